// Print items and the one routine through which program output leaves the
// interpreter. A statement's text goes out when the statement ends (or
// before anything else can run): a terminal or pipe gets it at once, a
// regular file holds it in its buffer (see statement_done).
#include <cmath>
#include <cstring>

#include "maths.h"
#include "stream.h"

namespace {

// Kind of the previous print item: two numbers in a row get a blank between.
char last = 'n';

const char *popped_text(StackEntry *entry) { return entry->data ? static_cast<const char *>(entry->data) : ""; }

}  // namespace

void console_write(const char *text) {
    if (screen_active) {
        screen_output(text);
    } else if (put_text(stdout, text)) {
        statement_done(0, stdout);
    }
}

namespace {

// Writes an item to the current stream, which the caller has checked.
void write_item(const char *text, bool flush) {
    if (currstr == STDIO_STREAM || currstr == -STDIO_STREAM) {
        if (screen_active) {
            screen_output(text);
        } else if (put_text(stdout, text) && flush) {
            item_done(0);
        }
    } else if (coutstr) {
        if (put_text(coutstr, text) && flush) item_done(-currstr);
    }
    prompted = 1;
}

void write_text(const char *text, bool flush) {
    if (checkstream()) write_item(text, flush);
}

// The line feed or tab that ends a print statement: one character, written
// as one (it is the most frequent write of all), then flushed.
void write_char(char c) {
    if (!checkstream()) return;
    FILE *file = coutstr;
    int slot = -currstr;
    if (currstr == STDIO_STREAM || currstr == -STDIO_STREAM) {
        if (screen_active) {
            const char text[2] = {c, '\0'};
            screen_output(text);
            prompted = 1;
            return;
        }
        file = stdout;
        slot = 0;
    }
    if (file) {
        if (putc(c, file) != EOF)
            item_done(slot);
        else
            write_failed(file, errno);
    }
    prompted = 1;
}

// Commands that only push a value and can report nothing.
bool only_pushes(int type) {
    switch (type) {
        case cPUSHSTR:
        case cPUSHDBL:
        case cPUSHDBLSYM:
        case cPUSHSTRSYM:
        case cPUSHSTRPTR: return true;
        default: return false;
    }
}

// An item of a statement that ends in a line feed or tab, when all that runs
// before that ending is printed (and flushes everything) is further items of
// constants and variables and the colour reset: the item need not be flushed
// on its own, as nothing can happen in between.
bool ending_follows_at(const Command *cmd) {
    const Command *next = cmd->next;
    for (int steps = 0; next && steps < 64; ++steps, next = next->next) {
        if (next->type == cCOLOUR && next->aux == 0) {
            next = next->next;
            return next && next->type == cPRINT && (next->aux == 'n' || next->aux == 't');
        }
        bool item = next->type == cPRINT && (next->aux == 'd' || next->aux == 's');
        if (!item && !only_pushes(next->type)) return false;
    }
    return false;
}

// The commands after an item do not change while the program runs: the
// answer is kept in the item's count (0 not known yet, 1 no, 2 yes). With
// the trace on, the trace lines of those commands come in between: every
// item is flushed then, as it is on the plain engine.
bool ending_follows(Command *cmd) {
    if (infolevel > NOTE || plain_engine) return false;
    if (cmd->count == 0) cmd->count = ending_follows_at(cmd) ? 2 : 1;
    return cmd->count == 2;
}

}  // namespace

void onestring(const char *text) { write_text(text, true); }

void print(Command *cmd) {
    if (!checkstream()) return;
    char kind = static_cast<char>(cmd->aux);
    switch (kind) {
        case 'd': {
            double x = pop(stNUMBER)->value;
            char text[64];
            char *out = text;
            if (last == 'd') *out++ = ' ';
            if (x == maths::trunc(x) && x > -2147483648.0 && x < 2147483647.0) {
                format_integer(out, static_cast<long>(x));
            } else {
                format_g(out, sizeof text - 1, x);
            }
            write_item(text, !ending_follows(cmd));
            break;
        }
        case 's': write_item(popped_text(pop(stSTRING)), !ending_follows(cmd)); break;
        case 't': write_char('\t'); break;
        case 'n':
            if (screen_active && coutstr == stdout) {
                screen_newline();
                prompted = 1;
            } else {
                write_char('\n');
            }
            break;
        case 'u':
        case 'U': {
            const char *separator = kind == 'U' ? popped_text(pop(stSTRING)) : nullptr;
            const char *format = popped_text(pop(stSTRING));
            double x = pop(stNUMBER)->value;
            if (char *text = myformat(x, format, separator)) {
                if (last == 'd') {
                    // One write for the item, so that a failure is reported
                    // once: the blank goes in front, on the stack if short.
                    size_t length = strlen(text);
                    char here[128];
                    char *spaced = length + 2 <= sizeof here ? here : static_cast<char *>(my_malloc(length + 2));
                    spaced[0] = ' ';
                    memcpy(spaced + 1, text, length + 1);
                    write_item(spaced, !ending_follows(cmd));
                    if (spaced != here) my_free(spaced);
                } else {
                    write_item(text, !ending_follows(cmd));
                }
                my_free(text);
            } else {
                report_bad_format(format);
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
