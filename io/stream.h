// State shared by the stream table, print and input.
#pragma once

#include <cerrno>
#include <cstdio>

#include "orv.h"

constexpr int STREAM_TABLE_SIZE = 128;
constexpr int MODE_READ = 1;
constexpr int MODE_WRITE = 2;

extern FILE *streams[STREAM_TABLE_SIZE];
extern int stream_modes[STREAM_TABLE_SIZE];
extern FILE *cinstr;   // where reads go to
extern FILE *coutstr;  // where writes go to
extern int oldstream;

// Console input line and prompting state of the character reader.
extern char linebuffer[STRING_BUFFER_SIZE];
extern char *currchar;
extern int prompted;

// 1 when the selected stream can be used in its direction; reports otherwise.
int checkstream();
// A stream number as a 32-bit integer, truncated toward zero.
int stream_number(double value);
// A byte position as a 64-bit integer, truncated toward zero; beyond the
// range it saturates (and positioning there fails).
long long stream_offset(double value);
// The next byte of a stream, left in place (EOF at the end): a look into
// the stream's buffer while it has bytes (the C library's own unlocked
// reading, kept inline here), else a refill whose first byte is pushed
// back, which only moves the read position back over it.
inline int peek_byte(FILE *file) {
#ifdef __GLIBC__
    if (file->_IO_read_ptr < file->_IO_read_end) return static_cast<unsigned char>(*file->_IO_read_ptr);
#endif
    int c = getc_unlocked(file);
    if (c != EOF) ungetc(c, file);
    return c;
}

// Writes a zero-terminated text, as print does; false (reported) when it
// could not be written.
inline bool put_text(FILE *file, const char *text) {
    if (__builtin_expect(fputs(text, file) >= 0, 1)) return true;
    write_failed(file, errno);
    return false;
}
// The end of a print statement, or of a part of one that other code may
// follow: a terminal or pipe gets the text now, a regular file holds it (slot
// 0 is standard output, n stream n).
void statement_done(int slot, FILE *file);
// An item of a print statement or its line feed was written: its text goes
// out with the statement's end (end_statement, at the switch back from the
// statement's stream) or before anything could look at it.
void item_done(int slot);
void end_statement();
// Writes raw text to the console (the screen while it is active).
void console_write(const char *text);
