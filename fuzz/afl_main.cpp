// Entry of the whole-program fuzz targets (AFL++, one process per input: the
// interpreter keeps its state in globals, never frees commands and ends the
// process on a fatal error, so every input gets a fresh process).
//   fuzz_compile FILE   compiles FILE only (-check), no libraries
//   fuzz_run FILE       compiles and runs FILE under a command budget, with
//                       the file itself as standard input
// Shell commands, file writing, binding, sleeping, the terminal screen and
// the GUI are switched off in this build (ORV_FUZZ).
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "orv.h"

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

int main(int argc, char **argv) {
#ifdef __AFL_HAVE_MANUAL_CONTROL
    // The fork server starts here, after the loader and sanitizer set-up.
    __AFL_INIT();
#endif
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    // Libraries are looked for in the current folder and the library path:
    // neither holds any.
    static char self[] = "orv", check[] = "-check", libpath[] = "-librarypath", nowhere[] = "/nonexistent/orv-fuzz";
#ifdef ORV_FUZZ_COMPILE_ONLY
    char *words[] = {self, check, libpath, nowhere, argv[1], nullptr};
#else
    (void)check;
    char *words[] = {self, libpath, nowhere, argv[1], nullptr};
    int input = open(argv[1], O_RDONLY);
    if (input >= 0) {
        dup2(input, 0);
        close(input);
    }
#endif
    Arguments arguments{static_cast<int>(sizeof words / sizeof words[0]) - 1, words};
    // Like the real entry: deep parses and long expressions recurse.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256u * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, interpreter, &arguments) != 0) return 1;
    pthread_join(thread, nullptr);
    return 0;
}
