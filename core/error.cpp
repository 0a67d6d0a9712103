// The one reporting channel of the interpreter.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "orv.h"

// Writes messages to stderr and records how badly the run has gone. errorf formats a text and
// hands it to error, which asks find_location whether a source line applies, and error_with_line
// then does the printing and the bookkeeping. Lower level numbers are more severe: a message is
// shown when its level is at most infolevel, while errorlevel sinks to the most severe level
// reported so far. A level of ERROR or below also sets endreason, which stops the run loop, and
// lists the calls in progress if the program was running and the message is shown.
int infolevel = WARNING;
int errorlevel = DEBUG;
int debug_count = 0, note_count = 0, warning_count = 0, error_count = 0;
int program_state = psSTARTING;
int endreason = erNONE;
int exitcode = 0;
char *string = nullptr;
char *errorstring = nullptr;
int errorcode = 0;

namespace {

// The location of the last located message: a location is printed once per
// line number, so several messages about one line read as a block.
int last_line = -1;
bool first_message = true;

// Indexed by message level, so the order here must follow the numeric order of the levels.
const char *const prefixes[] = {"---Fatal", "---Error", "---Info", "---Dump", "---Warning", "---Note", "---Debug"};

// A fallback for messages formatted before the driver allocated `string`.
char early_buffer[STRING_BUFFER_SIZE];

char *scratch() { return string ? string : early_buffer; }

// Levels without a counter, such as FATAL and DUMP, give null, and the caller then counts nothing.
int *counter_of(int level) {
    switch (level) {
        case ERROR: return &error_count;
        case WARNING: return &warning_count;
        case NOTE: return &note_count;
        case DEBUG: return &debug_count;
        default: return nullptr;
    }
}

// Finds where the message belongs: while compiling the scanner's line, while
// running the line of the executing command.
bool find_location(int &line, const char *&file) {
    if (program_state == psCOMPILING) {
        line = yylineno;
        file = currlib ? currlib->path : nullptr;
        return true;
    }
    // Before compiling, after the run has finished, or at a command without a positive line there
    // is no location, and the message is printed without one.
    if (program_state == psRUNNING && current && current->line > 0) {
        line = current->line;
        file = current->library ? current->library->path : nullptr;
        return true;
    }
    return false;
}

}  // namespace

// The result lies in a shared buffer that the next fmt or errorf overwrites, so a caller that
// needs it longer must copy it. Text beyond STRING_BUFFER_SIZE - 1 characters is cut off.
char *fmt(const char *format, ...) {
    char *buffer = scratch();
    va_list args;
    va_start(args, format);
    // Formatting into a copy lets callers pass `string` itself as an argument.
    char local[STRING_BUFFER_SIZE];
    vsnprintf(local, sizeof local, format, args);
    va_end(args);
    memcpy(buffer, local, strlen(local) + 1);
    return buffer;
}

void errorf(int level, const char *format, ...) {
    char local[STRING_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(local, sizeof local, format, args);
    va_end(args);
    char *buffer = scratch();
    memcpy(buffer, local, strlen(local) + 1);
    error(level, buffer);
}

void error(int level, const char *message) {
    int line = -1;
    const char *file = nullptr;
    if (find_location(line, file))
        error_with_line(level, message, line);
    else
        error_with_line(level, message, -1);
}

// A negative line means that no location is printed; for any other, find_location supplies the
// line and file shown.
void error_with_line(int level, const char *message, int line) {
    bool shown = level <= infolevel;
    if (shown) {
        if (screen_active) screen_to_shell();
        // Only messages that are shown are counted.
        if (int *counter = counter_of(level)) ++*counter;
        flush_console_quietly();
        // A level outside the table is clamped: below 0 it prints as "---Fatal", above DEBUG as
        // "---Debug".
        fputs(prefixes[level < 0 ? 0 : level > DEBUG ? DEBUG : level], stderr);
        int where = -1;
        const char *file = nullptr;
        if (line >= 0 && find_location(where, file)) {
            if (first_message || where != last_line) fprintf(stderr, " in %s, line %d", file ? file : "", where);
            last_line = where;
            first_message = false;
        }
        fprintf(stderr, ": %s\n", message);
        // This must come before program_state changes below. The dump calls back into this
        // function at level DUMP, which is above ERROR, so it neither dumps again nor ends the
        // run.
        if (program_state == psRUNNING && level <= ERROR) dump_sub(1);
    }
    // Done for hidden messages too, since run_it picks its closing message by errorlevel.
    if (level < errorlevel) errorlevel = level;
    if (level <= ERROR) {
        program_state = psFINISHED;
        endreason = erERROR;
        exitcode = 1;
    }
    if (level == FATAL) {
        fputs("---Immediate exit to system, due to a fatal error.\n", stderr);
        end_it();
    }
    if (shown && screen_active) screen_to_program();
}

const char *my_strerror(int code) { return strerror(code); }

// Flag 0 adds a heading and a closing "main program" line; error_with_line passes 1 to get the
// calls alone.
void dump_sub(int flag) {
    if (flag == 0) error(DUMP, "Executing in:");
    auto listed = [](const StackEntry *entry) -> Command * {
        if (entry->type != stRETADDCALL) return nullptr;
        Command *call = static_cast<Command *>(entry->data);
        return call && (call->type == cCALL || call->type == cQCALL) ? call : nullptr;
    };
    // A runaway recursion has millions of calls in progress: the innermost
    // and the outermost calls are listed, the ones between only counted.
    constexpr long SHOWN = 10;
    // The total is needed first, because it decides which calls are left out.
    long total = 0, index = 0;
    for (StackEntry *entry = stackhead ? stackhead->next : nullptr; entry; entry = entry->next)
        if (listed(entry)) ++total;
    for (StackEntry *entry = stackhead ? stackhead->next : nullptr; entry; entry = entry->next) {
        Command *call = listed(entry);
        if (!call) continue;
        long at = index++;
        // With 31 calls, 0 to 9 and 21 to 30 are listed and one line stands for the 11 between;
        // with 30 or fewer all are listed.
        if (total > 3 * SHOWN && at >= SHOWN && at < total - SHOWN) {
            if (at == SHOWN) {
                char skipped[100];
                snprintf(skipped, sizeof skipped, "... %ld more calls ...", total - 2 * SHOWN);
                error_with_line(DUMP, skipped, -1);
            }
            continue;
        }
        // A call keeps the called subroutine's qualified name as its operand.
        const char *name = call->data ? static_cast<const char *>(call->data) : call->name ? call->name : "";
        // Cuts the name after its first dot, so "lib.area" is shown as "area".
        if (const char *dot = strchr(name, '.')) name = dot + 1;
        char local[STRING_BUFFER_SIZE];
        snprintf(local, sizeof local, "sub %s() called in %s,%d", name,
                 call->library && call->library->path ? call->library->path : "", call->line);
        error_with_line(DUMP, local, -1);
    }
    if (flag == 0) error(DUMP, "main program");
}

// The command takes over the line and library of the innermost call, so that when it is the
// current command the message points at the caller. Outside a subroutine it keeps its own.
void do_error(Command *cmd) {
    for (StackEntry *entry = stackhead->next; entry; entry = entry->next) {
        if (entry->type == stRETADDCALL) {
            Command *call = static_cast<Command *>(entry->data);
            if (call) {
                cmd->line = call->line;
                cmd->library = call->library;
            }
            break;
        }
    }
    StackEntry *message = pop(stSTRING);
    char local[STRING_BUFFER_SIZE];
    snprintf(local, sizeof local, "%s", message->data ? static_cast<char *>(message->data) : "");
    error(ERROR, local);
}
