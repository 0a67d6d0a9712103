// Bound programs: an executable that carries its own program behind a short
// trailer, and the documentation lines of a program (`docu$`, `-docu`).
//
// Layout behind the copied interpreter:
//   "\nimport LIB\n" + library text   (each library, in import order)
//   "\nimport main\n" "\nimport __END_OF_IMPORT\n" + main program text
//   "\nend\n" "rem %08d\n" "rem COOKIE\n"
// The length counts everything before "\nend\n". The whole appended text is
// itself a program the scanner can read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "orv.h"

Command *docuhead = nullptr;
Command *docutail = nullptr;
int docucount = 0;

namespace {

const char cookie[] = "__QuOrTeL_MaGiC_CoOkIe__";  // 24 characters
constexpr long COOKIE_LENGTH = sizeof cookie - 1;
constexpr long TRAILER_LENGTH = 47;          // "\nend\n" + length line + cookie line
constexpr long MAX_BOUND_LENGTH = 99999999;  // what 8 digits can hold
const char start_marker[] = "\nimport ";

void seek_failed(FILE *file) {
    errorf(WARNING, "Couldn't seek within '%s': %s", interpreter_path, my_strerror(errno));
    fclose(file);
}

// Lists the embedded program on standard error, each line indented.
void list_embedded(FILE *file, long length) {
    error(NOTE, "Dumping the embedded program, that will be executed:");
    flush_console_quietly();
    fputs("     ", stderr);
    int c = 0;
    for (long i = 0; i < length && (c = getc(file)) != EOF; ++i) {
        putc(c, stderr);
        if (c == '\n' && i + 1 < length) fputs("     ", stderr);
    }
    if (c != '\n') putc('\n', stderr);
    error(NOTE, "End of program, that will be executed");
}

// Two names denote the same file when they are equal or reach the same inode
// (another spelling of the path, a link).
bool same_file(const char *a, const char *b) {
    if (!a || !b) return false;
    if (strcmp(a, b) == 0) return true;
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Output of the binder: counts what it writes and remembers a failed write.
struct Writer {
    FILE *file;
    const char *name;
    long counted;
    bool failed;
    int code;  // the reason of the first failed write
};

void put(Writer &out, const void *bytes, size_t n, bool counted) {
    if (n && fwrite(bytes, 1, n, out.file) != n && !out.failed) {
        out.failed = true;
        out.code = errno;
    }
    if (counted) out.counted += static_cast<long>(n);
}

void put_text(Writer &out, const char *text, bool counted) { put(out, text, strlen(text), counted); }

// Copies an open file to the output; false when reading failed.
bool copy_file(Writer &out, FILE *in, bool counted) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) put(out, buffer, n, counted);
    return !ferror(in);
}

FILE *open_for_reading(const char *name) {
    FILE *file = fopen(name, "rb");
    if (!file) errorf(ERROR, "could not open '%s' for reading: %s", name, my_strerror(errno));
    return file;
}

bool refuse(const char *output, const char *input) {
    errorf(ERROR, "will not overwrite '%s' with '%s'", output, input);
    return false;
}

// Writes the appended part: libraries, markers, the main program, trailer.
bool write_program(Writer &out, FILE *main_file) {
    for (int i = 1; i < libfile_chain_length; ++i) {
        Library *lib = libfile_chain[i];
        if (!lib) continue;
        FILE *in = open_for_reading(lib->path);
        if (!in) return false;
        put_text(out, "\nimport ", true);
        put_text(out, lib->name, true);
        put_text(out, "\n", true);
        bool ok = copy_file(out, in, true);
        fclose(in);
        if (!ok) {
            errorf(ERROR, "could not read '%s': %s", lib->path, my_strerror(errno));
            return false;
        }
    }
    put_text(out, "\nimport main\n", true);
    put_text(out, "\nimport __END_OF_IMPORT\n", true);
    if (main_file) {
        if (!copy_file(out, main_file, true)) {
            errorf(ERROR, "could not read '%s': %s", main_file_name, my_strerror(errno));
            return false;
        }
    } else {
        put_text(out, explicit_program, true);
    }
    if (out.counted > MAX_BOUND_LENGTH) {
        errorf(ERROR, "program of %ld bytes is too long to be bound", out.counted);
        return false;
    }
    char line[32];
    snprintf(line, sizeof line, "rem %08ld\n", out.counted);
    put_text(out, "\nend\n", false);
    put_text(out, line, false);
    put_text(out, "rem ", false);
    put_text(out, cookie, false);
    put_text(out, "\n", false);
    return true;
}

}  // namespace

int isbound() {
    if (!interpreter_path || !*interpreter_path) error(FATAL, "interpreter_path is not set !");
    FILE *file = fopen(interpreter_path, "rb");
    if (!file) {
        errorf(WARNING, "Couldn't open '%s' to check, if it is bound: %s", interpreter_path, my_strerror(errno));
        return 0;
    }
    if (fseek(file, -(COOKIE_LENGTH + 1), SEEK_END) != 0) {
        seek_failed(file);
        return 0;
    }
    char tail[COOKIE_LENGTH];
    if (fread(tail, 1, sizeof tail, file) != sizeof tail || memcmp(tail, cookie, sizeof tail) != 0) {
        fclose(file);
        return 0;
    }
    if (fseek(file, -38, SEEK_END) != 0) {
        seek_failed(file);
        return 0;
    }
    // Exactly eight digits: anything else is a damaged trailer, not a length.
    char digits[8];
    long length = 0;
    bool readable = fread(digits, 1, sizeof digits, file) == sizeof digits;
    for (size_t i = 0; readable && i < sizeof digits; ++i) {
        if (digits[i] < '0' || digits[i] > '9') readable = false;
        length = length * 10 + (digits[i] - '0');
    }
    if (!readable) {
        error(WARNING, "Could not read length of embedded program");
        fclose(file);
        return 0;
    }
    if (fseek(file, -(TRAILER_LENGTH + length), SEEK_END) != 0) {
        seek_failed(file);
        return 0;
    }
    // The appended text always opens with an import line; if it does not, the
    // length does not belong to this file.
    char start[sizeof start_marker - 1];
    long where = ftell(file);
    if (fread(start, 1, sizeof start, file) != sizeof start || memcmp(start, start_marker, sizeof start) != 0 ||
        length < static_cast<long>(sizeof start)) {
        error(WARNING, "Could not read length of embedded program");
        fclose(file);
        return 0;
    }
    if (fseek(file, where, SEEK_SET) != 0) {
        seek_failed(file);
        return 0;
    }
    if (infolevel >= NOTE) {
        list_embedded(file, length);
        if (fseek(file, where, SEEK_SET) != 0) {
            seek_failed(file);
            return 0;
        }
    }
    bound_program = file;
    return 1;
}

int mybind(const char *output) {
#ifdef ORV_FUZZ
    (void)output;
    error(ERROR, "binding is switched off in the fuzz build");
    return 0;
#endif
    if (interactive) {
        error(ERROR, "cannot bind a program when called interactive");
        return 0;
    }
    if (!output || !*output) {
        error(ERROR, "name of bound program to be written is missing");
        return 0;
    }
    if (same_file(output, interpreter_path)) return refuse(output, interpreter_path);
    // A bound program's libraries and main text live inside the executable.
    if (!is_bound) {
        if (!explicit_program && same_file(output, main_file_name)) return refuse(output, main_file_name);
        for (int i = 1; i < libfile_chain_length; ++i)
            if (libfile_chain[i] && same_file(output, libfile_chain[i]->path))
                return refuse(output, libfile_chain[i]->path);
    }

    FILE *interpreter = open_for_reading(interpreter_path);
    if (!interpreter) return 0;
    FILE *main_file = nullptr;
    if (!is_bound && !explicit_program) {
        main_file = open_for_reading(main_file_name);
        if (!main_file) {
            fclose(interpreter);
            return 0;
        }
    }
    // The executable is written beside the target under a temporary name
    // and renamed into place only when complete: a failed bind leaves no
    // broken program behind, and an older one stays as it was.
    struct stat existing;
    int fd = -1;
    std::string temporary = std::string(output) + ".XXXXXX";
    if (stat(output, &existing) == 0 && S_ISDIR(existing.st_mode))
        errno = EISDIR;
    else
        fd = mkstemp(temporary.data());
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        errorf(ERROR, "could not open '%s' for writing: %s", output, my_strerror(errno));
        if (fd >= 0) {
            close(fd);
            unlink(temporary.c_str());
        }
        fclose(interpreter);
        if (main_file) fclose(main_file);
        return 0;
    }
    // The result is a program: executable as the umask allows.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0777 & ~mask);

    if (infolevel >= DEBUG) errorf(NOTE, "binding %s and %s into %s", interpreter_path, main_file_name, output);
    Writer out{file, output, 0, false, 0};
    // A bound executable already holds its program: copying it is binding it.
    bool ok = copy_file(out, interpreter, false);
    if (!ok) errorf(ERROR, "could not read '%s': %s", interpreter_path, my_strerror(errno));
    if (ok && !is_bound) ok = write_program(out, main_file);
    fclose(interpreter);
    if (main_file) fclose(main_file);
    if (fflush(file) != 0 && !out.failed) {
        out.failed = true;
        out.code = errno;
    }
    if (fclose(file) != 0 && !out.failed) {
        out.failed = true;
        out.code = errno;
    }
    if (ok && out.failed) {
        errorf(ERROR, "could not write '%s': %s", output, my_strerror(out.code));
        ok = false;
    }
    if (ok && rename(temporary.c_str(), output) != 0) {
        errorf(ERROR, "could not write '%s': %s", output, my_strerror(errno));
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok ? 1 : 0;
}

void create_docu(const char *text) {
    if (inlib) return;
    Command *cmd = add_command(cDOCU, nullptr);
    cmd->data = my_strdup(text);
    if (docutail)
        docutail->next_in_chain = cmd;
    else
        docuhead = cmd;
    docutail = cmd;
    ++docucount;
}

void create_docu_array() {
    Symbol *symbol = get_sym("main.docu$", syARRAY, gsMAKE_GLOBAL);
    Array *array = static_cast<Array *>(my_malloc(sizeof(Array)));
    memset(array, 0, sizeof(Array));
    array->dimensions = 1;
    array->bounds[0] = docucount + 1;
    array->kind = 's';
    char **texts = static_cast<char **>(my_malloc(sizeof(char *) * (docucount + 1)));
    texts[0] = my_strdup("");
    int i = 1;
    for (Command *cmd = docuhead; cmd && i <= docucount; cmd = cmd->next_in_chain)
        texts[i++] = my_strdup(static_cast<const char *>(cmd->data));
    while (i <= docucount) texts[i++] = my_strdup("");
    array->elements = texts;
    symbol->pointer = array;
}

void print_documentation() {
    int lines = 0;
    for (current = cmdroot; current && current != cmdhead; current = current->next) {
        if (current->type != cDOCU) {
            if (infolevel > NOTE) std_diag("skipping", current->type, current->name);
            continue;
        }
        if (infolevel > NOTE) std_diag("executing", current->type, current->name);
        const char *text = current->data ? static_cast<const char *>(current->data) : "";
        if (!write_output(stdout, text, strlen(text)) || !write_output(stdout, "\n", 1)) return;
        ++lines;
        if (hold_docu && lines % 24 == 0) {
            fputs("---Press RETURN to continue ", stdout);
            flush_console_quietly();
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
        }
    }
    if (!lines) fputs("---No embbeded documentation\n", stdout);
    if (hold_docu) {
        fputs("---End of embbedded documentation, press RETURN ", stdout);
        flush_console_quietly();
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
    flush_console_quietly();
}
