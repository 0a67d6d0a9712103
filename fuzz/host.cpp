// The process side of the builds that run the interpreter without a GUI (the
// fuzz targets and the unit tests), in place of gui/bridge/OrvMain.cpp: no
// GUI module is ever loaded, no window opened, and the interpreter runs on
// the calling thread. In-process fuzz targets (libFuzzer) must never end the
// process: there a fatal error aborts, so that it is reported.
#include "host.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bridge.h"
#include "orv.h"

void gui_start() {
#ifdef ORV_FUZZ
    error(FATAL, "the GUI is switched off in the fuzz build");
#else
    error(FATAL, "the GUI is not available in unit tests");
#endif
}

bool gui_started() { return false; }

void *gui_symbol(const char *) {
    gui_start();
    return nullptr;
}

void *gui_symbol_if_loaded(const char *) { return nullptr; }

// The fuzz entry and the unit tests give the interpreter its thread already.
void run_interpreter(void (*body)()) {
    body();
    process_exit(exitcode);
}

void process_exit(int code) {
    fflush(nullptr);
#if defined(ORV_FUZZ_IN_PROCESS)
    fprintf(stderr, "orv fuzz: the process would have ended with status %d\n", code);
    abort();
#elif defined(ORV_FUZZ)
    _exit(code & 0xff);
#else
    exit(code);
#endif
}

namespace {

struct Arguments {
    int argc;
    char **argv;
};

void *interpreter(void *data) {
    Arguments *arguments = static_cast<Arguments *>(data);
    mmain(arguments->argc, arguments->argv);
}

}  // namespace

int run_on_interpreter_thread(int argc, char **argv) {
    Arguments arguments{argc, argv};
    // Like the real entry: deep parses and long expressions recurse.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256u * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, interpreter, &arguments) != 0) return 2;
    pthread_join(thread, nullptr);
    return 0;
}
