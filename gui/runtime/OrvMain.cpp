// Process entry: the interpreter runs on a thread of its own, so that the main
// thread stays free for the GUI event loop once a program opens a window.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "orv.h"

namespace {

struct Arguments {
    int argc;
    char **argv;
};

void *interpreter(void *raw) {
    Arguments *arguments = static_cast<Arguments *>(raw);
    pthread_setname_np(pthread_self(), "OrvInterpreter");
    mmain(arguments->argc, arguments->argv);
    return nullptr;
}

}  // namespace

void process_exit(int code) {
    fflush(nullptr);
    _exit(code & 0xff);
}

int main(int argc, char **argv) {
    Arguments arguments{argc, argv};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Deep parses and long expressions recurse; give the thread room.
    pthread_attr_setstacksize(&attributes, 256u * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, interpreter, &arguments) != 0) {
        fputs("Can not start thread. Out of memory or maximum thread amount reached.\n", stdout);
        fputs("Exiting now \n\n", stdout);
        fflush(stdout);
        return 1;
    }
    // The interpreter ends the process itself (process_exit).
    pthread_join(thread, nullptr);
    return 0;
}
