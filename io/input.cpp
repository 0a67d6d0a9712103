// The character reader under input and line input: the console is read a
// line at a time into `linebuffer`, other streams straight from the
// stream's buffer: runs of printable bytes copied at once, the bytes around
// them looked at one by one (an item and a whole line each in one loop).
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

// The next byte of a program stream: taken from the stream's buffer in
// place while it has bytes (the C library's own unlocked reading, kept
// inline here), refilled a block at a time.
inline int next_byte(FILE *file) {
#ifdef __GLIBC__
    if (file->_IO_read_ptr < file->_IO_read_end) return static_cast<unsigned char>(*file->_IO_read_ptr++);
#endif
    return getc_unlocked(file);
}

inline void skip_byte(FILE *file) {
#ifdef __GLIBC__
    if (file->_IO_read_ptr < file->_IO_read_end) {
        ++file->_IO_read_ptr;
        return;
    }
#endif
    getc_unlocked(file);
}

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
        while (length < STRING_BUFFER_SIZE - 1 && (c = next_byte(stdin)) != EOF) {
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
        int c = next_byte(cinstr);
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

// Copies the printable bytes at the stream's read position that are in its
// buffer (the common case, byte for byte what the loops below take)
// until a control byte, a blank, or `out` holds STRING_BUFFER_SIZE - 1;
// returns the new length. Blanks end an item only: `whole_line` keeps them.
inline size_t copy_plain(FILE *file, char *out, size_t length, bool whole_line = false) {
#ifdef __GLIBC__
    const char *p = file->_IO_read_ptr, *end = file->_IO_read_end;
    size_t room = STRING_BUFFER_SIZE - 1 - length;
    if (static_cast<size_t>(end - p) > room) end = p + room;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127 || (c == ' ' && !whole_line)) break;
        out[length++] = static_cast<char>(c);
        ++p;
    }
    file->_IO_read_ptr = const_cast<char *>(p);
#else
    (void)file;
    (void)out;
    (void)whole_line;
#endif
    return length;
}

// Skips the blanks (and the bytes the reader drops) ahead of a program
// stream's next item; a line feed met on the way is taken and ends the
// line. Returns false at the end of the line or of the file.
bool skip_blanks(FILE *file) {
    for (;;) {
        int c = peek_byte(file);
        if (c == EOF) return false;
        if (c != '\n' && c != 0 && !is_blank(c) && !dropped(c)) return true;
        skip_byte(file);
        if (c == '\n') return false;
    }
}

// One blank-separated item of a program stream, read the way onechar and
// backchar read it on the console: the item ends before a blank, at a line
// feed (taken) or at the end of the file; the blanks after it are taken,
// and the line feed behind them too.
size_t read_stream_item(FILE *file, char *out) {
    size_t length = 0;
    if (!skip_blanks(file)) return 0;
    for (;;) {
        length = copy_plain(file, out, length);
        int c = peek_byte(file);
        if (c == EOF) return length;
        if (c == '\n') {
            skip_byte(file);
            return length;
        }
        if (is_blank(c) || length == STRING_BUFFER_SIZE - 1) break;
        skip_byte(file);
        if (c != 0 && !dropped(c)) out[length++] = static_cast<char>(c);
    }
    skip_blanks(file);
    return length;
}

}  // namespace

void myread(Command *cmd) {
    bool whole_line = cmd->count != 0;
    size_t length = 0;
    int c = 0;
    // Whatever was written can be read back, by this program or another.
    sync_output();
    // Nothing runs while an item is read: the stream is checked once.
    bool empty = !checkstream();
    // An item of a program stream has a reader of its own.
    bool item_read = !whole_line && !empty && cinstr && cinstr != stdin;
    if (item_read) length = read_stream_item(cinstr, buffer);
    if (!whole_line && !empty && !item_read) {
        do c = onechar();
        while (is_blank(c));
        if (c == 0) {
            empty = true;
        } else {
            backchar(c);
        }
    }
    if (!empty && whole_line && cinstr && cinstr != stdin) {
        // A whole line of a program stream, as the loop below reads it: the
        // line feed is taken, a character beyond the buffer is left.
        FILE *file = cinstr;
        for (;;) {
            length = copy_plain(file, buffer, length, true);
            c = next_byte(file);
            if (c == EOF || c == '\n') break;
            if (c == 0 || dropped(c)) continue;
            if (length == STRING_BUFFER_SIZE - 1) {
                ungetc(c, file);
                break;
            }
            buffer[length++] = static_cast<char>(c);
        }
    } else if (!empty && !item_read) {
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
        char *text = static_cast<char *>(my_malloc(length + 1));
        memcpy(text, buffer, length + 1);
        push_string_owned(text);
    } else {
        double value = 0;
        if (length > 0) {
            const char *end = nullptr;
            double parsed = text_to_number(buffer, &end);
            if (end != buffer) value = parsed;
        }
        push_number(value);
    }
}
