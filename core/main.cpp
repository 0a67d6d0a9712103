// The driver: reads the command line, decides where the program comes from,
// initialises the engine, compiles, then binds, checks or runs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "orv.h"

// The compiler's target triplet, found when the build was configured.
#ifndef ORV_BUILD_PLATFORM
#define ORV_BUILD_PLATFORM "unknown"
#endif

char *interpreter_path = nullptr;
int is_bound = 0;
FILE *bound_program = nullptr;
char *main_file_name = nullptr;
char *progname = nullptr;
int interactive = 0;
char *explicit_program = nullptr;
char *to_bind = nullptr;
int check_compat = 0;
int enterkeyflag = 0;
bool plain_engine = false;
int print_docu = 0, hold_docu = 0;
char library_path[200];
int orvargc = 0;
char **orvargv = nullptr;
int in_wait_child = 0;
time_t compilation_start = 0;

namespace {

time_t compilation_end, execution_end;
FILE *main_file = nullptr;
bool library_path_given = false;  // -librarypath was given, even as ""

const char *const authors = "Copyright 1995-2026 the orv authors\n";

void banner(FILE *out) {
    fprintf(out, "\n orv %s, built on %s (%s)\n", ORV_VERSION, ORV_BUILD_PLATFORM, __DATE__);
    fputs(" an interpreter for structured BASIC with desktop GUI statements\n", out);
    fprintf(out, " %s\n", authors);
}

const char *const licence_text =
    "\norv may be copied only under the terms of either the Artistic License\n"
    "or the GNU General Public License, which may be found in the orv\n"
    "documentation.\n\n"
    "This software is provided \"as is\" and without any express or implied\n"
    "warranties, including, without limitation, the implied warranties of\n"
    "merchantability and fitness for a particular purpose.\n\n";

void usage() {
    fputs("\nUsage:        orv [OPTIONS] [FILENAME [ARGUMENTS]]\n\n", stderr);
    fputs("FILENAME  : file, which contains the orv program; omit it to type\n", stderr);
    fputs("            in your program on the fly (terminated by a double newline)\n", stderr);
    fputs("ARGUMENTS : strings, that are available from within the orv program\n\n", stderr);
    fputs("available OPTIONS:\n", stderr);
    fputs("   -help               : print help message and other help options\n", stderr);
    fputs("   -version            : show version of orv\n", stderr);
    fputs("   -infolevel [dnwefb] : set infolevel to debug,note,warning,error or fatal\n", stderr);
    fputs("   -execute COMMANDS   : execute orv COMMANDS right away\n", stderr);
    fputs("   -bind BOUND         : bind interpreter with FILENAME into BOUND\n", stderr);
    fputs("   -docu NAME          : print embedded docu of program or library\n", stderr);
    fputs("   -check              : check for possible compatibility problems\n", stderr);
    fputs("   --                  : pass any subsequent words as arguments to orv\n", stderr);
    fputs("   -librarypath PATH   : directory to search libraries not found in\n", stderr);
    fprintf(stderr, "                         current dir (default %s)\n", library_default());
    fputs("   -enter              : waits for the user to press the return key after\n", stderr);
    fputs("                         the program finished\n", stderr);
    fputs("   -plain              : run every command through its own executor, without\n", stderr);
    fputs("                         fused runs or other fast paths (slower, same results)\n", stderr);
    fputs("\n", stderr);
}

// Option matching: a leading "--" counts as "-"; a positive minimum accepts
// prefixes of the option name that long, a negative one compares only the
// first |minimum| characters of the word.
bool equal(const char *option, const char *word, int minimum) {
    if (word[0] == '-' && word[1] == '-' && word[2]) ++word;
    if (minimum > 0) {
        size_t length = strlen(word);
        return length >= static_cast<size_t>(minimum) && strncmp(option, word, length) == 0 && length <= strlen(option);
    }
    return strncmp(option, word, static_cast<size_t>(-minimum)) == 0;
}

bool is_prefix(const char *word, const char *of, size_t minimum) {
    size_t length = strlen(word);
    return length >= minimum && length <= strlen(of) && strncmp(word, of, length) == 0;
}

void do_help(const char *word) {
    if (word[0] == '-' && word[1] == '-') ++word;
    const char *further = strchr(word + 1, '-');
    if (!further) {
        if (is_prefix(word, "-version", 2)) {
            fprintf(stderr, "orv %s, built on %s\n%s", ORV_VERSION, ORV_BUILD_PLATFORM, authors);
        } else if (is_prefix(word, "-license", 2) || is_prefix(word, "-licence", 2)) {
            fputs(licence_text, stderr);
        } else {
            banner(stderr);
            fputs("For more help try one of these options:\n", stderr);
            fputs("  -help-license : show license and conditions of copying\n", stderr);
            fputs("  -help-usage   : invoking orv and commandline options\n\n", stderr);
            fputs("Read the documentation for a description of the language.\n\n", stderr);
        }
        return;
    }
    if (is_prefix(further, "-license", 2) || is_prefix(further, "-licence", 2))
        fputs(licence_text, stderr);
    else if (is_prefix(further, "-usage", 2))
        usage();
    else
        errorf(ERROR, "unknown or ambigous option '%s' (type 'orv -help' for help)", word);
}

void missing(const char *message) {
    error(ERROR, message);
    end_it();
}

void add_program_argument(const char *word) {
    orvargv = static_cast<char **>(my_realloc(orvargv, sizeof(char *) * (orvargc + 1)));
    orvargv[orvargc++] = my_strdup(word);
}

void set_progname(const char *name) {
    const char *slash = strrchr(name, '/');
    const char *backslash = strrchr(name, '\\');
    const char *base = name;
    if (slash && slash + 1 > base) base = slash + 1;
    if (backslash && backslash + 1 > base) base = backslash + 1;
    progname = my_strdup(base);
}

void set_infolevel(const char *word) {
    struct Level {
        const char *name;
        int level;
    };
    const Level levels[] = {{"debug", DEBUG}, {"note", NOTE},   {"warning", WARNING},
                            {"error", ERROR}, {"fatal", FATAL}, {"bison", DEBUG}};
    size_t length = strlen(word);
    for (const Level &level : levels) {
        if (length <= strlen(level.name) && strncmp(word, level.name, length) == 0) {
            infolevel = level.level;
            if (strcmp(level.name, "bison") == 0) yydebug = 1;
            return;
        }
    }
    errorf(ERROR, "there's no infolevel '%s' (type 'orv -help' for help)", word);
    end_it();
}

void parse_arguments(int argc, char **argv) {
    // The first argument is split at blanks so that "#!" lines work. A bound
    // executable is never started through "#!": its words reach the program
    // as given.
    char **words = static_cast<char **>(my_malloc(sizeof(char *) * (argc + 2)));
    int count = 0;
    words[count++] = argv[0];
    if (is_bound) {
        for (int i = 1; i < argc; ++i) words[count++] = argv[i];
    } else if (argc > 1) {
        char *first = my_strdup(argv[1]);
        for (char *word = strtok(first, " \t"); word; word = strtok(nullptr, " \t")) {
            words = static_cast<char **>(my_realloc(words, sizeof(char *) * (count + argc + 2)));
            words[count++] = word;
        }
        for (int i = 2; i < argc; ++i) words[count++] = argv[i];
    }

    bool pass_through = is_bound;
    bool docu_mode = false;
    for (int i = 1; i < count; ++i) {
        const char *word = words[i];
        if (pass_through) {
            add_program_argument(word);
            continue;
        }
        if (word[0] == '-') {
            const char *next = i + 1 < count ? words[i + 1] : nullptr;
            bool matched = true;
            if (equal("-h", word, -2) || strcmp(word, "-?") == 0 || equal("-version", word, 2) ||
                equal("-licence", word, 4) || equal("-license", word, 4)) {
                do_help(word);
                end_it();
            } else if (equal("-check", word, 2)) {
                check_compat = 1;
            } else if (strcmp(word, "--") == 0) {
                pass_through = true;
            } else if (equal("-enter", word, 2)) {
                enterkeyflag = 1;
            } else if (equal("-plain", word, 3)) {
                plain_engine = true;
            } else if (equal("-infolevel", word, 2)) {
                if (!next) missing("no infolevel specified (type 'orv -help' for help)");
                set_infolevel(next);
                ++i;
            } else if (equal("-bind", word, 3)) {
                if (!next) missing("name of bound program to be written is missing");
                to_bind = my_strdup(next);
                ++i;
            } else if (equal("-execute", word, 2)) {
                if (!next) missing("no commands specified (-h for help)");
                explicit_program = my_strdup(next);
                ++i;
            } else if (equal("-librarypath", word, 4)) {
                if (!next) missing("no library path specified (-h for help)");
                snprintf(library_path, sizeof library_path, "%s", next);
                library_path_given = true;
                ++i;
            } else if (docu_mode) {
                // Once documenting, anything else is a file or an argument.
                matched = false;
            } else if (strcmp(word, "-doc") == 0 || strcmp(word, "-docu") == 0) {
                if (!next) missing("no filename specified (-h for help)");
                print_docu = 1;
                hold_docu = 0;
                docu_mode = true;
                main_file_name = my_strdup(next);
                word = next;
                ++i;
                matched = false;
            } else if (strncmp(word, "-doc_", 5) == 0 || strncmp(word, "-docu_", 6) == 0) {
                print_docu = 1;
                hold_docu = 1;
                docu_mode = true;
                word = strchr(word, '_') + 1;
                main_file_name = my_strdup(word);
                matched = false;
            } else {
                errorf(ERROR, "unknown or ambigous option '%s' (type 'orv -help' for help)", word);
                end_it();
            }
            if (matched) continue;
        }
        if (is_bound || main_file || explicit_program) {
            add_program_argument(word);
            continue;
        }
        if (!main_file_name || !print_docu) main_file_name = my_strdup(word);
        main_file = fopen(word, "rb");
        // A directory opens, but reading it would fail like an empty program.
        struct stat info;
        if (main_file && fstat(fileno(main_file), &info) == 0 && S_ISDIR(info.st_mode)) {
            fclose(main_file);
            main_file = nullptr;
            errno = EISDIR;
        }
        if (!main_file) {
            errorf(ERROR, "could not open '%s': %s", word, my_strerror(errno));
            endreason = erERROR;
            exitcode = 1;
            end_it();
        }
        set_progname(word);
    }

    if (is_bound) {
        main_file_name = my_strdup(interpreter_path);
        set_progname(interpreter_path);
        main_file = bound_program;
    } else if (explicit_program) {
        main_file_name = my_strdup("command line");
        progname = my_strdup("command line");
    } else if (!main_file) {
        interactive = 1;
        main_file_name = my_strdup("standard input");
        progname = my_strdup("standard input");
        main_file = stdin;
    }
    open_main(explicit_program ? nullptr : main_file, explicit_program, main_file_name);
}

void statistics() {
    errorf(NOTE, "%d debug(s), %d note(s), %d warning(s), %d error(s)", debug_count, note_count, warning_count,
           error_count);
    execution_end = time(nullptr);
    errorf(NOTE, "compilation time %g second(s), execution %g", difftime(compilation_end, compilation_start),
           difftime(execution_end, compilation_end));
}

[[noreturn]] void finish() {
    program_state = psFINISHED;
    statistics();
    end_it();
}

[[noreturn]] void run_and_finish() {
    run_it();
    finish();
}

// Two runs started within the same second must not draw the same numbers:
// the seed mixes the nanoseconds of the clock with the process id.
void seed_random() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    x ^= static_cast<uint64_t>(getpid()) << 32;
    // splitmix64's finaliser spreads every input bit over the result.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    x ^= x >> 31;
    srand(static_cast<unsigned>(x ^ (x >> 32)));
}

}  // namespace

void mmain(int argc, char **argv) {
    string = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    errorstring = static_cast<char *>(my_malloc(STRING_BUFFER_SIZE));
    string[0] = errorstring[0] = '\0';
    errorcode = 0;
    program_state = psSTARTING;
    infolevel = WARNING;
    library_path[0] = '\0';

    // Beyond a file size limit a write fails with "File too large" and is
    // reported like any other failed write, instead of the signal killing
    // the process. A handler rather than SIG_IGN: commands the program runs
    // get the default back.
    struct sigaction size_limit = {};
    size_limit.sa_handler = [](int) {};
    sigemptyset(&size_limit.sa_mask);
    sigaction(SIGXFSZ, &size_limit, nullptr);

    interpreter_path = find_interpreter(argv[0]);
    is_bound = isbound();
    parse_arguments(argc, argv);
    // Without -librarypath the default folder is looked up when a library
    // needs it: most programs import nothing.
    size_t length = strlen(library_path);
    if (length && (library_path[length - 1] == '/' || library_path[length - 1] == '\\'))
        library_path[length - 1] = '\0';

    compilation_start = time(nullptr);
    error(DEBUG, "this is orv 1.0");
    initialize();
    program_state = psINITIALISED;
    error(NOTE, "calling parser/compiler");

    if (interactive) {
        banner(stdout);
        fputs("Enter your program and type RETURN twice when done.\n\n", stdout);
        fputs("Your program will execute immediately and CANNOT BE SAVED;\n", stdout);
        fputs("create your program with an EXTERNAL EDITOR, if you want to keep it.\n", stdout);
        fputs("See the documentation for more information.\n\n", stdout);
        flush_console_quietly();
    }

    program_state = psCOMPILING;
    if (yyparse() && errorlevel > ERROR) error(ERROR, "Couldn't parse program");
    if (errorlevel > ERROR) create_docu_array();

    add_command(cEND, nullptr);
    errorf(NOTE, "read %d line(s) and generated %d command(s)", yylineno, commandcount);
    compilation_end = time(nullptr);

    if (to_bind) {
        // A program that did not compile would bind into an executable that
        // only repeats the errors: no output is written and the bind fails.
        if (errorlevel > ERROR && mybind(to_bind))
            errorf(INFO, "Successfully bound '%s' and '%s' into '%s'", interpreter_path, main_file_name, to_bind);
        else
            errorf(ERROR, "could not bind '%s' and '%s' into '%s'", interpreter_path, main_file_name, to_bind);
        end_it();
    }

    if (errorlevel > ERROR && !check_compat) {
        program_state = psRUNNING;
        run_interpreter(run_and_finish);
    }
    program_state = psFINISHED;
    if (check_compat && errorlevel <= ERROR)
        error(ERROR, "Check for possible compatibility problems failed: the program does not compile");
    else if (check_compat)
        printf(
            "Check for possible compatibility problems done\nProgram will not be executed, %d possible "
            "problem(s) reported\n",
            warning_count);
    else
        error(ERROR, "Program not executed");
    finish();
}

void initialize() {
    errorlevel = DEBUG;
    debug_count = note_count = warning_count = error_count = 0;
    pushsymlist();
#ifdef ORV_FUZZ
    // A fuzzed program's random numbers are the same in every run of it.
    srand(1);
#else
    seed_random();
#endif
    init_stack();
    init_commands();
    // The predefined variable lives under a name no qualified name can reach.
    Symbol *os = get_sym("orvos$", sySTRING, gsMAKE_GLOBAL);
    os->pointer = my_strdup("BeOS");
    init_streams();
    init_keynames();
}

void end_it() {
    // Operations still queued for the GUI are done (or fail) before the end.
    if (!in_wait_child) gui_sync();
    // What the program wrote must have arrived before it counts as ended.
    if (in_wait_child)
        fflush(stdout);
    else
        flush_all_output();
    if (enterkeyflag) {
        if (screen_active) {
            screen_prompt("---Press RETURN to continue ");
        } else {
            fputs("---Press RETURN to continue ", stdout);
            fflush(stdout);
            getchar();
        }
    }
    if (in_wait_child) _exit(1);
    if ((screen_active || winopened) && endreason != erEXIT) {
        if (screen_active) {
            screen_prompt("---Program done, press RETURN---\n");
        } else {
            fputs("---Program done, press RETURN---\n", stdout);
            fflush(stdout);
            int c;
            while ((c = getchar()) != EOF && c != '\n' && c != '\r') {
            }
        }
    }
    if (screen_active) end_screen();
    process_exit(exitcode);
}

void signal_handler(int sig) {
    signal(sig, SIG_DFL);
    if (program_state == psFINISHED) _exit(1);
    switch (sig) {
        case SIGINT: error(FATAL, "keyboard interrupt, cannot proceed."); break;
        case SIGHUP: error(FATAL, "received signal HANGUP, cannot proceed."); break;
        case SIGQUIT: error(FATAL, "received signal QUIT, cannot proceed."); break;
        case SIGABRT: error(FATAL, "received signal ABORT, cannot proceed."); break;
        default: break;
    }
}

namespace {

bool same_inode(const char *path, const struct stat &self) {
    struct stat candidate;
    return stat(path, &candidate) == 0 && candidate.st_dev == self.st_dev && candidate.st_ino == self.st_ino;
}

// The directory holding the executable, or "" when the path has none.
char *application_directory(const char *name) {
    char resolved[PATH_MAX];
    const char *path = realpath(name, resolved) ? resolved : name;
    const char *slash = strrchr(path, '/');
    if (!slash) return my_strdup("");
    if (slash == path) return my_strdup("/");
    return my_strndup(path, static_cast<size_t>(slash - path));
}

}  // namespace

const char *application_folder() {
    static char *folder = nullptr;
    if (!folder) folder = application_directory(interpreter_path ? interpreter_path : "");
    return folder;
}

const char *library_default() {
    static char *folder = nullptr;
    if (folder) return folder;
    // The executable is resolved, not the word it was started with: a link
    // in a PATH folder still finds the prefix it was installed into.
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        if (char *slash = strrchr(self, '/')) {
            std::string beside = std::string(self, static_cast<size_t>(slash - self)) + "/../lib/orv";
            char resolved[PATH_MAX];
            struct stat info;
            if (realpath(beside.c_str(), resolved) && stat(resolved, &info) == 0 && S_ISDIR(info.st_mode))
                folder = my_strdup(resolved);
        }
    }
    if (!folder) folder = my_strdup(ORV_LIBRARY_DIR);
    return folder;
}

const char *library_folder() { return library_path_given ? library_path : library_default(); }

// The name the process was started with, found as a shell would (the current
// directory, then PATH), is what messages show; it is only trusted when it
// really is the running executable, which the kernel knows exactly.
char *find_interpreter(const char *name) {
    char self_path[4096];
    ssize_t length = readlink("/proc/self/exe", self_path, sizeof self_path - 1);
    struct stat self;
    bool known = length > 0;
    if (known) {
        self_path[length] = '\0';
        known = stat(self_path, &self) == 0;
    }
    if (!name || !*name) return my_strdup(known ? self_path : "");
    auto acceptable = [&](const char *path) { return access(path, R_OK) == 0 && (!known || same_inode(path, self)); };
    if (acceptable(name)) return my_strdup(name);
    if (!strchr(name, '/')) {
        if (const char *path = getenv("PATH")) {
            char *copy = my_strdup(path);
            for (char *entry = strtok(copy, ":"); entry; entry = strtok(nullptr, ":")) {
                char candidate[4096];
                size_t n = strlen(entry);
                snprintf(candidate, sizeof candidate, "%s%s%s", entry, n && entry[n - 1] == '/' ? "" : "/", name);
                if (acceptable(candidate)) {
                    my_free(copy);
                    return my_strdup(candidate);
                }
            }
            my_free(copy);
        }
    }
    return my_strdup(known ? self_path : name);
}

namespace {

// The first `size` bytes of the main program bound into the executable: its
// text follows the end-of-import line of the appended part. 0 when they cannot
// be read.
size_t bound_program_head(char *head, size_t size) {
    FILE *file = interpreter_path ? fopen(interpreter_path, "rb") : nullptr;
    if (!file) return 0;
    char digits[9] = "";
    long left = 0;
    if (fseek(file, -38, SEEK_END) == 0 && fread(digits, 1, 8, file) == 8) left = strtol(digits, nullptr, 10);
    size_t n = 0;
    if (left > 0 && fseek(file, -(47 + left), SEEK_END) == 0) {
        // The marker holds a line feed only at its ends, so a mismatch can
        // restart only at a line feed.
        static const char marker[] = "\nimport __END_OF_IMPORT\n";
        size_t matched = 0;
        int c;
        while (matched < sizeof marker - 1 && left > 0 && (c = getc(file)) != EOF) {
            --left;
            matched = c == marker[matched] ? matched + 1 : c == '\n' ? 1 : 0;
        }
        if (matched == sizeof marker - 1) n = fread(head, 1, std::min(size, static_cast<size_t>(left)), file);
    }
    fclose(file);
    return n;
}

}  // namespace

char *readSignature(int argc, char **argv) {
    const char *fallback = "application/x-vnd.orv-app";
    char head[1025];
    size_t n = 0;
    if (is_bound) {
        // A bound program's words are its own arguments, never its text.
        n = bound_program_head(head, 1024);
    } else if (main_file_name && !explicit_program && !interactive) {
        // The program file is known already, so the value of an option in
        // front of it (-infolevel note) is not taken for it.
        if (FILE *file = fopen(main_file_name, "rb")) {
            n = fread(head, 1, 1024, file);
            fclose(file);
        }
    } else {
        for (int i = 1; i < argc; ++i) {
            if (argv[i][0] == '-') continue;
            FILE *file = fopen(argv[i], "rb");
            if (!file) break;
            n = fread(head, 1, 1024, file);
            fclose(file);
            break;
        }
    }
    head[n] = '\0';
    for (size_t k = 0; k + 8 <= n; ++k) {
        if (strncasecmp(head + k, "MIMETYPE", 8) != 0) continue;
        char *open = strchr(head + k + 8, '"');
        char *close = open ? strchr(open + 1, '"') : nullptr;
        if (close) return my_strndup(open + 1, static_cast<size_t>(close - open - 1));
        break;
    }
    return my_strdup(fallback);
}
