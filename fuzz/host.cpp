// The process side of the fuzz builds, in place of gui/bridge/OrvMain.cpp:
// the GUI is switched off (no module is ever loaded, no window opened), and
// ending the process is immediate. In-process targets (libFuzzer) must never
// end the process: there a fatal error aborts, so that it is reported.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bridge.h"
#include "orv.h"

void gui_start() { error(FATAL, "the GUI is switched off in the fuzz build"); }

bool gui_started() { return false; }

void *gui_symbol(const char *) {
    gui_start();
    return nullptr;
}

void *gui_symbol_if_loaded(const char *) { return nullptr; }

// The fuzz entry gives the interpreter its own thread already.
void run_interpreter(void (*body)()) {
    body();
    process_exit(exitcode);
}

void process_exit(int code) {
    fflush(nullptr);
#ifdef ORV_FUZZ_IN_PROCESS
    fprintf(stderr, "orv fuzz: the process would have ended with status %d\n", code);
    abort();
#else
    _exit(code & 0xff);
#endif
}
