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
// Writes a zero-terminated text, as print does; false (reported) when it
// could not be written.
inline bool put_text(FILE *file, const char *text) {
    if (__builtin_expect(fputs(text, file) >= 0, 1)) return true;
    write_failed(file, errno);
    return false;
}
// Writes raw text to the console (the screen while it is active).
void console_write(const char *text);
