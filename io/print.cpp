// Print items and the one routine through which program output leaves the
// interpreter. Every piece of output is flushed at once, so it reaches a
// pipe or a file as soon as it is printed.
#include <cmath>
#include <cstring>

#include "stream.h"

namespace {

// Kind of the previous print item: two numbers in a row get a blank between.
char last = 'n';

// The text of a `using` item: one leading blank plus the formatter's full
// 10000-byte destination.
char using_buffer[STRING_BUFFER_SIZE + 1];

const char *popped_text(StackEntry *entry) { return entry->data ? static_cast<const char *>(entry->data) : ""; }

}  // namespace

void console_write(const char *text) {
    if (curinized) {
        screen_output(text);
    } else {
        fputs(text, stdout);
        fflush(stdout);
    }
}

void onestring(const char *text) {
    if (!checkstream()) return;
    if (currstr == STDIO_STREAM || currstr == -STDIO_STREAM) {
        console_write(text);
    } else if (coutstr) {
        fputs(text, coutstr);
        fflush(coutstr);
    }
    prompted = 1;
}

void print(Command *cmd) {
    if (!checkstream()) return;
    char kind = static_cast<char>(cmd->aux);
    switch (kind) {
        case 'd': {
            double x = pop(stNUMBER)->value;
            char text[64];
            const char *blank = last == 'd' ? " " : "";
            if (x == std::trunc(x) && x > -2147483648.0 && x < 2147483647.0) {
                snprintf(text, sizeof text, "%s%ld", blank, static_cast<long>(x));
            } else {
                snprintf(text, sizeof text, "%s%g", blank, x);
            }
            onestring(text);
            break;
        }
        case 's': onestring(popped_text(pop(stSTRING))); break;
        case 't': onestring("\t"); break;
        case 'n':
            if (curinized && coutstr == stdout) {
                screen_newline();
                prompted = 1;
            } else {
                onestring("\n");
            }
            break;
        case 'u':
        case 'U': {
            const char *separator = kind == 'U' ? popped_text(pop(stSTRING)) : nullptr;
            const char *format = popped_text(pop(stSTRING));
            double x = pop(stNUMBER)->value;
            int offset = 0;
            if (last == 'd') using_buffer[offset++] = ' ';
            using_buffer[offset] = '\0';
            if (myformat(using_buffer + offset, x, format, separator)) {
                using_buffer[sizeof using_buffer - 1] = '\0';
                onestring(using_buffer);
            } else {
                errorf(ERROR, "'%s' is not a valid format", format);
            }
            kind = 'd';
            break;
        }
        default: break;
    }
    last = kind;
}

void chkprompt() {
    if (cinstr == stdin && (!currchar || !*currchar) && !prompted) onestring("?");
}
