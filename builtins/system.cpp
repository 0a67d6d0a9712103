// System services: shell commands, pausing, the bell, peek and poke,
// data/read/restore and the choice of what an interrupt does.
#include <sys/select.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "bridge.h"
#include "builtins.h"

namespace {

// peek keys the graphical interface answers. Without a started GUI there is
// no menu, and the scroll bar width is fixed; only the desktop size needs
// the GUI running.
double gui_peek(const char *key) {
    if (!strcmp(key, "desktopwidth")) return OI(oi_DesktopWidth)();
    if (!strcmp(key, "desktopheight")) return OI(oi_DesktopHeight)();
    if (!strcmp(key, "menuheight")) return gui_started() ? OI(oi_MenuHeight)() : -1;
    // The caller passes one of four keys, so what arrives here is "scrollbarwidth".
    return gui_started() ? OI(oi_ScrollbarWidth)() : 14;
}

// Copies key into buffer in lower case (ASCII only).
const char *lower_key(const char *key, char *buffer, size_t size) {
    // A key that does not fit is cut short. The callers therefore also check its full length, so
    // that a long key whose first 39 characters match a name is not accepted.
    size_t i = 0;
    for (; key[i] && i + 1 < size; ++i) {
        char c = key[i];
        buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    buffer[i] = '\0';
    return buffer;
}

}  // namespace

// Returns what the command wrote to its standard output in a block the caller owns, or an empty
// string when the command could not be started.
char *do_system(const char *command) {
#ifdef ORV_FUZZ
    errorf(ERROR, "couldn't execute '%s'", command);
    return my_strdup("");
#endif
    // Output still held back goes out before the command starts, so that it comes ahead of
    // anything the command writes to the terminal itself.
    sync_output();
    flush_console_quietly();
    FILE *pipe = popen(command, "r");
    if (!pipe) {
        errorf(ERROR, "couldn't execute '%s'", command);
        return my_strdup("");
    }
    size_t capacity = 128, used = 0;
    char *text = static_cast<char *>(my_malloc(capacity));
    while (true) {
        // A read needs 100 bytes and the final NUL one more. After a first full read only 28 of
        // the 128 bytes are left, so the block grows to 256; one doubling is enough, as it adds at
        // least 128.
        if (capacity - used < 101) {
            capacity *= 2;
            text = static_cast<char *>(my_realloc(text, capacity));
        }
        size_t got = fread(text + used, 1, 100, pipe);
        if (got == 0) break;
        used += got;
    }
    text[used] = '\0';
    pclose(pipe);
    return text;
}

// Unlike do_system, the command uses the terminal directly and only its status is returned. An
// active screen is therefore given up before the command and taken back after it.
double do_system2(const char *command) {
#ifdef ORV_FUZZ
    errorf(ERROR, "couldn't execute '%s'", command);
    return -1;
#endif
    if (screen_active) screen_to_shell();
    sync_output();
    flush_console_quietly();
    int status = system(command);
    if (screen_active) screen_to_program();
    // The command's exit code, as a program expects it; a command killed by
    // a signal counts as 128 plus the signal, as in the shell.
    if (status == -1) return -1;
    // An exit with 3 returns 3; a command ended by signal 9 returns 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return status;
}

// An unknown or overlong key is reported and gives 0, so the caller has a number to go on with.
double peek_number(const char *key) {
    char buffer[40];
    const char *s = lower_key(key, buffer, sizeof buffer);
    if (strlen(key) < sizeof buffer) {
        if (!strcmp(s, "screenheight")) return screen_height();
        if (!strcmp(s, "screenwidth")) return screen_width();
        if (!strcmp(s, "desktopwidth") || !strcmp(s, "desktopheight") || !strcmp(s, "scrollbarwidth") ||
            !strcmp(s, "menuheight"))
            return gui_peek(s);
        // This is the number of arguments still to be fetched: peek_string lowers it with each one
        // it hands out.
        if (!strcmp(s, "argument") || !strcmp(s, "arguments")) return orvargc;
        if (!strcmp(s, "version")) return 1.0;
        if (!strcmp(s, "error")) return errorcode;
        if (!strcmp(s, "read_controls")) return read_controls;
        if (!strcmp(s, "isbound")) return is_bound ? 1 : 0;
    }
    if (key[0] == '#')
        error(ERROR, "don't use quotes when peeking into a file");
    else
        error(ERROR, "invalid peek");
    return 0;
}

// The result is a fresh copy on every path, which the caller owns, so none of the interpreter's
// own strings is given away.
char *peek_string(const char *key) {
    char buffer[40];
    const char *s = lower_key(key, buffer, sizeof buffer);
    if (strlen(key) < sizeof buffer) {
        if (!strcmp(s, "infolevel")) {
            switch (infolevel) {
                case DEBUG: return my_strdup("debug");
                case NOTE: return my_strdup("note");
                case WARNING: return my_strdup("warning");
                case ERROR: return my_strdup("error");
                case FATAL: return my_strdup("fatal");
                default: return my_strdup("unkown");
            }
        }
        if (!strcmp(s, "error")) return my_strdup(errorstring ? errorstring : "");
        if (!strcmp(s, "library"))
            return my_strdup(current && current->library && current->library->name ? current->library->name : "main");
        if (!strcmp(s, "os")) return my_strdup("ZETA");
        if (!strcmp(s, "directory")) return my_strdup(application_folder());
        if (!strcmp(s, "argument") || !strcmp(s, "arguments")) {
            if (orvargc <= 0 || !orvargv) return my_strdup("");
            char *argument = my_strdup(orvargv[0] ? orvargv[0] : "");
            // Reading an argument uses it up: with two arguments, two calls return them in order
            // and a third returns "".
            --orvargc;
            ++orvargv;
            return argument;
        }
    }
    error(ERROR, "invalid peek");
    return my_strdup("");
}

char *peek_string2(const char *key, const char *name) {
    char buffer[40];
    const char *s = lower_key(key, buffer, sizeof buffer);
    if (strlen(key) < sizeof buffer && (!strcmp(s, "env") || !strcmp(s, "environment"))) {
        // Only the key is compared without regard to case; the variable's name is looked up as
        // given. An unset variable reads as "".
        const char *value = getenv(name);
        return my_strdup(value ? value : "");
    }
    error(ERROR, "invalid peek");
    return my_strdup("");
}

// The command's aux tells whether the value is a string or a number. The value was pushed after
// the key and is popped first. A known key with a value of the wrong type ends in the error at the
// bottom.
void poke(Command *cmd) {
    bool string_value = cmd->aux == 's';
    StackEntry *value = pop(string_value ? stSTRING : stNUMBER);
    const char *raw = entry_text(pop(stSTRING));
    const char *text = string_value ? entry_text(value) : "";
    char buffer[40];
    const char *key = lower_key(raw, buffer, sizeof buffer);
    bool short_key = strlen(raw) < sizeof buffer;
    if (short_key && string_value) {
        // Any other dump text leaves this branch without returning and is reported as an invalid
        // poke.
        if (!strcmp(key, "dump")) {
            if (!strcmp(text, "symbols")) {
                dump_sym();
                return;
            }
            if (!strcmp(text, "sub") || !strcmp(text, "subs") || !strcmp(text, "subroutine") ||
                !strcmp(text, "subroutines")) {
                dump_sub(0);
                return;
            }
        } else if (!strcmp(key, "infolevel")) {
            // Only the first letter counts, in either case, so "Debug" and "d" do the same. An
            // empty text gives NUL here and is refused.
            char letter = text[0];
            if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
            switch (letter) {
                case 'd': infolevel = DEBUG; break;
                case 'e': infolevel = ERROR; break;
                case 'f': infolevel = FATAL; break;
                case 'n': infolevel = NOTE; break;
                case 'w': infolevel = WARNING; break;
                default: error(ERROR, "invalid infolevel"); return;
            }
            if (infolevel == DEBUG) errorf(DEBUG, "switching infolevel to '%c'", letter);
            return;
        } else if (!strcmp(key, "stdout")) {
            write_output(stdout, text, strlen(text));
            return;
        }
    } else if (short_key && !strcmp(key, "read_controls")) {
        // Any nonzero number is stored as 1.
        read_controls = value->value != 0 ? 1 : 0;
        return;
    }
    if (raw[0] == '#')
        error(ERROR, "don't use quotes when poking into file");
    else
        error(ERROR, "invalid poke");
}

void mywait() {
    double seconds = pop(stNUMBER)->value;
    sync_output();
    // What the program asked of the GUI so far is on screen while it waits.
    gui_sync();
    if (!(seconds > 0)) seconds = 0;  // also NaN
    // The limit also catches infinity and keeps the conversion to whole seconds in range.
    if (seconds > 1e9) seconds = 1e9;
#ifdef ORV_FUZZ
    seconds = 0;
#endif
    struct timeval delay;
    delay.tv_sec = static_cast<time_t>(seconds);
    // The fraction is passed in microseconds: 2.5 becomes 2 seconds and 500000 microseconds.
    delay.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(delay.tv_sec)) * 1e6);
    // select leaves the time still to wait in delay when a signal ends it early.
    while (select(0, nullptr, nullptr, nullptr, &delay) == -1 && errno == EINTR) {
    }
}

void mybell() {
    // The flush makes the bell sound at once instead of waiting in the output buffer.
    if (write_output(stdout, "\a", 1)) flush_output(stdout);
}

// A nonzero count routes all five signals to signal_handler; zero makes the process ignore them.
void exception(Command *cmd) {
    static const int signals[] = {SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGTERM};
    for (int sig : signals) signal(sig, cmd->count ? signal_handler : SIG_IGN);
}

namespace {

// The data item the library's next read takes, or null when none is left.
Command *next_data_item(Library *library) {
    // The chain may hold data of several libraries, so foreign items are passed over. The link is
    // followed only from a cDATA command; any other type ends the search with null.
    Command *item = library ? library->current_data : nullptr;
    while (item && !(item->type == cDATA && item->library == library))
        item = item->type == cDATA ? item->next_in_chain : nullptr;
    return item;
}

}  // namespace

// One value of the type the READ asked for is pushed on every path, errors included, so the stack
// stays balanced.
void readdata(Command *cmd) {
    Library *library = cmd->library;
    Command *item = next_data_item(library);
    if (!item) {
        error(ERROR, "run out of data items");
        if (cmd->aux == 's')
            push_string("");
        else
            push_number(0);
        return;
    }
    // The position is not advanced on a mismatch, so the same item is offered to the next read.
    if (item->aux != cmd->aux) {
        error(ERROR, "type of READ and DATA don't match");
        if (cmd->aux == 's')
            push_string("");
        else
            push_number(0);
        return;
    }
    if (item->aux == 's')
        push_string(item->data ? static_cast<const char *>(item->data) : "");
    else
        push_number(item->data ? *static_cast<double *>(item->data) : 0);
    library->current_data = item->next_in_chain;
}

// The first successful run looks up the position, stores it in the command and changes its type to
// cQRESTORE; later runs take the short path and search no more.
void restore(Command *cmd) {
    Library *library = cmd->library;
    if (!library) return;
    if (cmd->type == cQRESTORE) {
        library->current_data = cmd->target;
        return;
    }
    const char *label = cmd->data ? static_cast<const char *>(cmd->data) : cmd->name;
    Command *position;
    if (!label || !*label) {
        // Without a label, reading starts again at the library's first item.
        position = library->first_data;
    } else {
        Command *found = search_label(label, 4);
        if (!found) {
            errorf(ERROR, "can't find label '%s'", strip(label));
            return;
        }
        // The label need not stand directly before the data: the walk goes on to the next cDATA
        // command.
        position = found;
        while (position && position != cmdhead && position->type != cDATA) position = position->next;
        // No data follows the label. The position becomes null, and the next read reports that the
        // items have run out.
        if (position == cmdhead) position = nullptr;
    }
    library->current_data = position;
    cmd->target = position;
    // This is reached only after a successful lookup, so a missing label is searched for and
    // reported again on the next run.
    cmd->type = cQRESTORE;
}
