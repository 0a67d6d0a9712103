// Source files: the main program, imported libraries and run-time compiled
// text, the stack of open sources, and the library records.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "frontend.h"

Library *currlib = nullptr;
int inlib = 0;
Library *libfile_chain[MAX_LIBRARIES] = {};
int libfile_chain_length = 0;

Library *libfile_stack[SOURCE_STACK_SIZE] = {};
YY_BUFFER_STATE include_stack[SOURCE_STACK_SIZE] = {};
int include_stack_ptr = -1;
int end_of_import = 0;
int reading_bound = 0;
int reading_typed = 0;
int import_line_form = 0;
int import_opened_file = 0;

namespace {

constexpr int FILE_BUFFER_SIZE = 16384;
FILE *source_files[SOURCE_STACK_SIZE] = {};  // library files to close at their end
Library *first_library = nullptr;
Library *last_library = nullptr;

// The short name of a library: the file name without directory and without
// everything from its first '.' (a leading '.' does not count).
char *short_name(const char *path) {
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char *dot = base[0] ? strchr(base + 1, '.') : nullptr;
    size_t length = dot ? static_cast<size_t>(dot - base) : strlen(base);
    return my_strndup(base, length);
}

// A bound program's text holds, before the end-of-import marker, one section
// line "import NAME" per library and, inside the library texts, the import
// lines those libraries wrote themselves. A library can be imported only once,
// so its own section line is the last line of that form naming it: these
// counts tell an import line of a library text from a section line.
std::unordered_map<std::string, int> &section_lines() {
    static std::unordered_map<std::string, int> lines;
    return lines;
}

void count_section_lines(const char *text, size_t length) {
    static const char marker[] = "\nimport __END_OF_IMPORT\n";
    const char *end = text + length;
    for (const char *p = text; p + sizeof marker - 1 <= end; ++p)
        if (memcmp(p, marker, sizeof marker - 1) == 0) {
            end = p;
            break;
        }
    const char *line = text;
    while (line < end) {
        const char *stop = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!stop) stop = end;
        size_t n = static_cast<size_t>(stop - line);
        if (n > 7 && memcmp(line, "import ", 7) == 0) ++section_lines()[std::string(line + 7, n - 7)];
        line = stop + 1;
    }
}

// Reads what is left of a bound executable: the program text and its trailer.
char *read_rest(FILE *file, size_t *length) {
    size_t room = 65536, used = 0;
    char *text = static_cast<char *>(my_malloc(room));
    size_t got;
    while ((got = fread(text + used, 1, room - used, file)) > 0) {
        used += got;
        if (used == room) {
            room *= 2;
            text = static_cast<char *>(my_realloc(text, room));
        }
    }
    *length = used;
    return text;
}

// Opens a library file for reading; a directory of that name is no library
// (opening it succeeds, but reading it fails).
FILE *open_source(const char *path) {
    FILE *file = fopen(path, "r");
    struct stat info;
    if (file && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        fclose(file);
        return nullptr;
    }
    return file;
}

// The last '/' of the main program's file name, or null when the program
// does not come from a file with a folder in its name (a program in the
// current folder, -execute, typed in, bound).
const char *program_file_slash() {
    if (is_bound || explicit_program || interactive || !main_file_name) return nullptr;
    return strrchr(main_file_name, '/');
}

Library *find_by_name(const char *name) {
    for (Library *lib = first_library; lib; lib = lib->next)
        if (strcmp(lib->name, name) == 0) return lib;
    return nullptr;
}

Library *make_record(const char *path, const char *name) {
    Library *lib = static_cast<Library *>(my_malloc(sizeof(Library)));
    memset(lib, 0, sizeof(Library));
    lib->path = my_strdup(path);
    lib->path_length = static_cast<int>(strlen(lib->path));
    lib->name = name ? my_strdup(name) : short_name(path);
    lib->name_length = static_cast<int>(strlen(lib->name));
    lib->line = 1;
    if (last_library)
        last_library->next = lib;
    else
        first_library = lib;
    last_library = lib;
    return lib;
}

bool append_to_chain(Library *lib) {
    if (libfile_chain_length < MAX_LIBRARIES) libfile_chain[libfile_chain_length++] = lib;
    if (libfile_chain_length >= MAX_LIBRARIES) {
        errorf(ERROR, "Cannot import more than %d libraries", MAX_LIBRARIES);
        return false;
    }
    return true;
}

// A bound program carries all its libraries in one text, each introduced by
// an import line. Those lines switch between sections; they do not nest, so
// any number of libraries fits: the main program is level 0, the library
// section being read is level 1.
int import_bound_section(const char *name) {
    auto lines = section_lines().find(name);
    bool section = import_line_form && lines != section_lines().end() && lines->second > 0 && --lines->second == 0;
    if (!section) {
        // An import written in a library text: its library has a section of
        // its own further on.
        libfile_stack[include_stack_ptr]->line = yylineno;
        return 1;
    }
    if (strcmp(name, "main") == 0) {
        include_stack_ptr = 0;
        libfile_stack[0]->line = 0;  // the line end of the import line follows
        return 1;
    }
    Library *lib = find_by_name(name);
    if (!lib) {
        lib = make_record(name, name);
        if (!append_to_chain(lib)) return 0;
    }
    lib->line = 0;
    include_stack_ptr = 1;
    libfile_stack[1] = lib;
    return 1;
}

}  // namespace

Library *new_file(const char *path, const char *name) {
    for (Library *lib = first_library; lib; lib = lib->next)
        if (strcmp(lib->path, path) == 0) return reading_bound ? lib : nullptr;
    return make_record(path, name);
}

void open_main(FILE *file, const char *text, const char *name) {
    include_stack_ptr = 0;
    reading_bound = is_bound && file && file == bound_program;
    reading_typed = !text && !reading_bound;
    YY_BUFFER_STATE buffer;
    if (text) {
        buffer = yy_scan_string(text);
    } else if (reading_bound) {
        size_t length = 0;
        char *program = read_rest(file, &length);
        count_section_lines(program, length);
        buffer = yy_scan_bytes(program, static_cast<int>(length));
        my_free(program);
    } else {
        buffer = yy_create_buffer(file ? file : stdin, FILE_BUFFER_SIZE);
    }
    Library *main_lib = make_record(name ? name : "", "main");
    libfile_stack[0] = main_lib;
    include_stack[0] = buffer;
    append_to_chain(main_lib);
    yy_switch_to_buffer(buffer);
    if (!text && !reading_bound && (!file || file == stdin)) scanner_read_lines();
    scanner_reset_state();
    currlib = main_lib;
    inlib = 0;
}

void open_string(const char *text) {
    YY_BUFFER_STATE buffer = yy_scan_string(text);
    yy_switch_to_buffer(buffer);
    scanner_reset_state();
    reading_bound = 0;
    reading_typed = 0;
    // Text compiled at run time belongs to the current library. Giving it the
    // bottom of the otherwise empty source stack lets it import libraries.
    if (include_stack_ptr < 0 && currlib) {
        include_stack_ptr = 0;
        libfile_stack[0] = currlib;
        include_stack[0] = buffer;
    }
}

FILE *open_library(const char *name, char **path_out, int try_plain) {
    static char path[STRING_BUFFER_SIZE];
    *path_out = path;
    path[0] = '\0';
    while (*name == ' ' || *name == '\t' || *name == '"' || *name == '\'' || *name == '`') ++name;
    char plain[201];
    int n = 0;
    while (n < 200 && name[n] && !isspace(static_cast<unsigned char>(name[n])) && name[n] != '"' && name[n] != '\'' &&
           name[n] != '`') {
        plain[n] = name[n];
        ++n;
    }
    plain[n] = '\0';
    if (strchr(plain, '.')) {
        errorf(ERROR, "library name '%s' contains '.'", plain);
        return nullptr;
    }
    if (strcmp(plain, "main") == 0) {
        error(ERROR, "invalid library name 'main'");
        return nullptr;
    }
    snprintf(path, sizeof path, "%s.orv", plain);
    if (FILE *file = open_source(path)) return file;
    if (try_plain) {
        snprintf(path, sizeof path, "%s", plain);
        if (FILE *file = open_source(path)) return file;
    }
    // Then the program file's own folder, so a program started from
    // elsewhere (a "#!" script on PATH) finds the libraries beside it.
    if (const char *slash = program_file_slash()) {
        snprintf(path, sizeof path, "%.*s/%s.orv", static_cast<int>(slash - main_file_name), main_file_name, plain);
        if (FILE *file = open_source(path)) return file;
    }
    const char *folder = library_folder();
    size_t length = strlen(folder);
    bool slash = length == 0 || folder[length - 1] == '/' || folder[length - 1] == '\\';
    // The library name never contains a '.', so the extension is always
    // added, whatever the directory's name looks like.
    snprintf(path, sizeof path, "%s%s%s.orv", folder, slash ? "" : "/", plain);
    if (FILE *file = open_source(path)) return file;
    errorf(ERROR, "couldn't open library '%s'", path);
    return nullptr;
}

int import_lib(const char *text) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    char name[201];
    snprintf(name, sizeof name, "%s", text);
    if (strcmp(name, "__END_OF_IMPORT") == 0) {
        end_of_import = 1;
        // The main program's text follows the line end of this line.
        if (reading_bound && include_stack_ptr >= 0) libfile_stack[include_stack_ptr]->line = 0;
        return 1;
    }
    if (end_of_import) {
        // The parser switches back to the top of the stack after every import
        // statement; keep the line count running across an ignored one.
        if (include_stack_ptr >= 0) libfile_stack[include_stack_ptr]->line = yylineno;
        return 1;
    }
    if (include_stack_ptr < 0) {
        errorf(ERROR, "Could not import '%s': nested too deep", name);
        return 0;
    }
    libfile_stack[include_stack_ptr]->line = yylineno;
    if (reading_bound) return import_bound_section(name);
    if (include_stack_ptr + 1 >= SOURCE_STACK_SIZE) {
        errorf(ERROR, "Could not import '%s': nested too deep", name);
        return 0;
    }
    char *path = nullptr;
    FILE *file = open_library(name, &path, 0);
    if (!file) return 0;
    Library *lib = new_file(path, nullptr);
    if (!lib) {
        fclose(file);
        errorf(ERROR, "library '%s' has already been imported", path);
        return 0;
    }
    if (!append_to_chain(lib)) {
        fclose(file);
        return 0;
    }
    YY_BUFFER_STATE buffer = yy_create_buffer(file, FILE_BUFFER_SIZE);
    ++include_stack_ptr;
    include_stack[include_stack_ptr] = buffer;
    libfile_stack[include_stack_ptr] = lib;
    source_files[include_stack_ptr] = file;
    yy_switch_to_buffer(buffer);
    import_opened_file = 1;
    if (infolevel >= NOTE) errorf(NOTE, "importing from file '%s'", path);
    return 1;
}

void switchlib() {
    if (include_stack_ptr < 0) return;
    Library *next = libfile_stack[include_stack_ptr];
    if (!next) return;
    if (infolevel >= DEBUG) errorf(DEBUG, "switching from '%s' to '%s'", currlib ? currlib->name : "", next->name);
    currlib = next;
    yylineno = next->line;
    inlib = include_stack_ptr > 0 ? 1 : 0;
}

int end_of_source(int *separator) {
    if (include_stack_ptr <= 0) {
        include_stack_ptr = -1;
        return 0;
    }
    if (!reading_bound) {
        yy_delete_buffer(include_stack[include_stack_ptr]);
        include_stack[include_stack_ptr] = nullptr;
        if (source_files[include_stack_ptr]) fclose(source_files[include_stack_ptr]);
        source_files[include_stack_ptr] = nullptr;
    }
    --include_stack_ptr;
    if (!reading_bound) yy_switch_to_buffer(include_stack[include_stack_ptr]);
    *separator = -1;
    return 1;
}
