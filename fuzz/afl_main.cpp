// Entry of the whole-program fuzz targets (AFL++, one process per input: the
// interpreter keeps its state in globals, never frees commands and ends the
// process on a fatal error, so every input gets a fresh process).
//   fuzz_compile FILE   compiles FILE only (-check), no libraries
//   fuzz_run FILE       compiles and runs FILE under a command budget, with
//                       the file itself as standard input
// Shell commands, file writing, binding, sleeping, the terminal screen and
// the GUI are switched off in this build (ORV_FUZZ).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "host.h"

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
    return run_on_interpreter_thread(static_cast<int>(sizeof words / sizeof words[0]) - 1, words);
}
