// The character reader under input and line input: the console is read a
// line at a time into `linebuffer`, other streams a character at a time.
// Both line and item are bounded by their 10000-byte buffers: a longer line
// arrives in pieces of at most 9999 bytes, a longer item is cut at 9999
// characters and the rest is read by the next item.
#include <cstdlib>
#include <cstring>

#include "stream.h"

char linebuffer[STRING_BUFFER_SIZE];
char *currchar = nullptr;
int prompted = 0;
int read_controls = 0;

namespace {

char buffer[STRING_BUFFER_SIZE];

bool dropped(int c) {
    if (read_controls || c == ' ' || c == '\t' || c == '\n') return false;
    return c < 32 || c == 127;
}

// Reads one console line (with its line feed when it fits). Zero bytes can
// not be part of a string, so they are left out instead of cutting the line.
void readline() {
    if (!checkstream()) return;
    linebuffer[0] = '\0';
    if (screen_active && cinstr == stdin) {
        screen_readline(linebuffer, STRING_BUFFER_SIZE);
        linebuffer[STRING_BUFFER_SIZE - 2] = '\0';
        strcat(linebuffer, "\n");
    } else {
        size_t length = 0;
        int c;
        while (length < STRING_BUFFER_SIZE - 1 && (c = getc(stdin)) != EOF) {
            if (c == 0) continue;
            linebuffer[length++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        // A line that fills the buffer exactly leaves its line feed behind;
        // taking it now keeps it from reading as an extra empty line.
        if (length == STRING_BUFFER_SIZE - 1 && linebuffer[length - 1] != '\n') {
            c = getc(stdin);
            if (c != '\n' && c != EOF) ungetc(c, stdin);
        }
        linebuffer[length] = '\0';
    }
    currchar = linebuffer;
    prompted = 0;
}

// The next character of the current input stream; 0 for the end of the
// line and for the end of the file. The caller has let the stream through
// checkstream once for the whole item: nothing can change it meanwhile.
int onechar() {
    if (cinstr == stdin) {
        if (!currchar || !*currchar) readline();
        if (!currchar) return 0;
        for (;;) {
            int c = static_cast<unsigned char>(*currchar);
            if (c == 0) return 0;  // left in place: the next call reads a new line
            ++currchar;
            if (c == '\n') return 0;
            if (!dropped(c)) return c;
        }
    }
    if (!cinstr) return 0;
    // Only the interpreter's thread reads program streams.
    for (;;) {
        int c = getc_unlocked(cinstr);
        if (c == EOF || c == '\n') return 0;
        if (c != 0 && !dropped(c)) return c;
    }
}

void backchar(int c) {
    if (cinstr == stdin) {
        if (currchar && currchar > linebuffer) --currchar;
    } else if (cinstr) {
        ungetc(c, cinstr);
    }
}

bool is_blank(int c) { return c == ' ' || c == '\t'; }

}  // namespace

void myread(Command *cmd) {
    bool whole_line = cmd->count != 0;
    size_t length = 0;
    int c = 0;
    // Nothing runs while an item is read: the stream is checked once.
    bool empty = !checkstream();
    if (!whole_line && !empty) {
        do c = onechar();
        while (is_blank(c));
        if (c == 0) {
            empty = true;
        } else {
            backchar(c);
        }
    }
    if (!empty) {
        for (;;) {
            c = onechar();
            if (c == 0 || (!whole_line && is_blank(c))) break;
            if (length == STRING_BUFFER_SIZE - 1) break;
            buffer[length++] = static_cast<char>(c);
        }
        if (c != 0) {
            backchar(c);
            if (!whole_line) {
                do c = onechar();
                while (is_blank(c));
                if (c != 0) backchar(c);
            }
        }
    }
    buffer[length] = '\0';
    if (cmd->aux == 's') {
        push_string(buffer);
    } else {
        double value = 0;
        if (length > 0) {
            char *end = nullptr;
            double parsed = strtod(buffer, &end);
            if (end != buffer) value = parsed;
        }
        push_number(value);
    }
}
