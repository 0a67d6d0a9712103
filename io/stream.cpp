// The stream table: opening, closing, positioning and byte access of the
// numbered files, the last-error record of open and seek, and the switch
// that points print and input at a stream and back.
#include "stream.h"

#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

FILE *streams[STREAM_TABLE_SIZE];
int stream_modes[STREAM_TABLE_SIZE];
FILE *cinstr = nullptr;
FILE *coutstr = nullptr;
int currstr = STDIO_STREAM;
int oldstream = STDIO_STREAM;

namespace {

// Stores a failure of open or seek for peek("error") and the statement forms.
void set_error(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
void set_error(int code, const char *format, ...) {
    errorcode = code;
    if (!errorstring) return;
    va_list args;
    va_start(args, format);
    vsnprintf(errorstring, STRING_BUFFER_SIZE, format, args);
    va_end(args);
}

// A number that passed badstream and is not the console indexes the table.
bool in_table(int n) { return n >= 1 && n <= MAX_STREAMS; }

int mode_bits(const char *mode) {
    static const char *const modes[] = {"r", "w", "a", "rb", "wb", "ab"};
    static const int bits[] = {MODE_READ, MODE_WRITE, MODE_WRITE, MODE_READ, MODE_WRITE, MODE_WRITE};
    for (int i = 0; i < 6; ++i)
        if (strcmp(mode, modes[i]) == 0) return bits[i];
    return 0;
}

const char *popped_text(StackEntry *entry) { return entry->data ? static_cast<const char *>(entry->data) : ""; }

// Standard output is reported once: after that the run is ending, and the
// closing steps would only meet the same failure again.
bool console_reported = false;
// The reason of a failed flush of standard output inside a report.
int console_pending = 0;

int stream_of(FILE *file) {
    for (int n = 1; n <= MAX_STREAMS; ++n)
        if (streams[n] == file) return n;
    return 0;
}

void report_stream(int n, int code) { errorf(ERROR, "could not write to stream %d: %s", n, my_strerror(code)); }

}  // namespace

void write_failed(FILE *file, int code) {
    if (file != stdout) {
        report_stream(stream_of(file), code);
        return;
    }
    if (console_reported) return;
    console_reported = true;
    errorf(ERROR, "could not write to standard output: %s", my_strerror(code));
}

bool write_output(FILE *file, const char *bytes, size_t n) {
    if (n == 0 || fwrite(bytes, 1, n, file) == n) return true;
    write_failed(file, errno);
    return false;
}

bool flush_output(FILE *file) {
    int code = 0;
    if (fflush(file) != 0) {
        code = errno;
    } else if (file == stdout && ferror(file)) {
        // Only standard output is written unchecked (inside reports): its
        // error flag can hold a failure not reported yet.
        code = console_pending ? console_pending : EIO;
    }
    if (code == 0) return true;
    write_failed(file, code);
    return false;
}

void flush_console_quietly() {
    if (fflush(stdout) != 0 && !console_pending) console_pending = errno;
}

void flush_all_output() {
    for (int n = 1; n <= MAX_STREAMS; ++n)
        if ((stream_modes[n] & MODE_WRITE) && fflush(streams[n]) != 0) report_stream(n, errno);
    flush_output(stdout);
}

int stream_number(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

long long stream_offset(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is the first double beyond the range.
    if (value >= 9223372036854775808.0) return LLONG_MAX;
    if (value <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(value);
}

void init_streams() {
    for (int i = 0; i < STREAM_TABLE_SIZE; ++i) {
        streams[i] = nullptr;
        stream_modes[i] = 0;
    }
    currstr = oldstream = STDIO_STREAM;
    cinstr = stdin;
    coutstr = stdout;
    errorcode = 0;
    if (errorstring) errorstring[0] = '\0';
}

int badstream(int n, int code) {
    if (n == STDIO_STREAM || in_table(n)) return 0;
    if (code == 0) {
        errorf(ERROR, "invalid stream: %d (can handle only streams from 1 to %d)", n, MAX_STREAMS);
    } else {
        set_error(code, "invalid stream: %d (can handle only streams from 1 to %d)", n, MAX_STREAMS);
    }
    return 1;
}

void myopen(Command *cmd) {
    int pattern = cmd->count;
    const char *mode = (pattern & 2) ? popped_text(pop(stSTRING)) : "r";
    const char *name = popped_text(pop(stSTRING));
    int n = 0;
    if (pattern & 1) {
        n = stream_number(pop(stNUMBER)->value);
    } else {
        for (int i = 1; i < MAX_STREAMS; ++i) {
            if (stream_modes[i] == 0) {
                n = i;
                break;
            }
        }
        if (n == 0) {
            set_error(5, "reached maximum number of open files");
            push_number(0);
            return;
        }
    }
    // Everything is checked before the result is pushed: pushing reuses the
    // stack nodes that still hold the popped name and mode.
    int result = 0;
    int bits = mode_bits(mode);
    // The console has no table entry and cannot be opened.
    if (badstream(n, 9) || !in_table(n)) {
        set_error(9, "invalid stream number %d", n);
    } else if (stream_modes[n] != 0) {
        set_error(2, "stream already in use");
    } else if (bits == 0) {
        set_error(3, "'%s' is not a valid filemode", mode);
#ifdef ORV_FUZZ
    } else if (bits & MODE_WRITE) {
        set_error(4, "could not open '%s': writing is switched off in the fuzz build", name);
#endif
    } else {
        FILE *file = fopen(name, mode);
        if (!file) {
            set_error(4, "could not open '%s': %s", name, my_strerror(errno));
        } else {
            streams[n] = file;
            stream_modes[n] = bits;
            errorcode = 0;
            result = n;
        }
    }
    push_number(result);
}

void checkopen() {
    if (pop(stNUMBER)->value <= 0) error(ERROR, errorstring ? errorstring : "");
}

void myclose() {
    int n = stream_number(pop(stNUMBER)->value);
    if (n == STDIO_STREAM || n == -STDIO_STREAM) return;
    if (badstream(n, 0)) return;
    if (stream_modes[n] == 0) {
        errorf(WARNING, "stream %d already closed", n);
        return;
    }
    // Bytes still buffered are written by the close: a failure there is a
    // write of this stream that did not happen.
    FILE *file = streams[n];
    int code = fflush(file) != 0 ? errno : 0;
    if (fclose(file) != 0 && code == 0) code = errno;
    streams[n] = nullptr;
    stream_modes[n] = 0;
    if (code) report_stream(n, code);
}

void myseek(Command *cmd) {
    // The mode is matched, and reported, in lower case.
    char *mode = my_strdup((cmd->type == cSEEK2) ? popped_text(pop(stSTRING)) : "begin");
    for (char *p = mode; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    long long position = stream_offset(pop(stNUMBER)->value);
    int n = stream_number(pop(stNUMBER)->value);
    int result = 0;
    int whence = -1;
    if (strcmp(mode, "begin") == 0) {
        whence = SEEK_SET;
    } else if (strcmp(mode, "end") == 0) {
        whence = SEEK_END;
    } else if (strcmp(mode, "here") == 0) {
        whence = SEEK_CUR;
    }
    if (whence < 0) {
        set_error(12, "seek mode '%s' is none of begin,end,here", mode);
    } else if (n == STDIO_STREAM || n == -STDIO_STREAM) {
        // The console cannot be positioned; say so rather than leave an older reason.
        set_error(10, "could not position stream %d to byte %lld", n, position);
    } else if (badstream(n, 0)) {
        // reported
    } else if (stream_modes[n] == 0) {
        set_error(11, "stream %d not open", n);
    } else if (position != static_cast<off_t>(position) ||
               fseeko(streams[n], static_cast<off_t>(position), whence) != 0) {
        set_error(10, "could not position stream %d to byte %lld", n, position);
    } else {
        result = 1;
    }
    my_free(mode);
    push_number(result);
}

double mytell(int n) {
    if (badstream(n, 0)) return 0;
    if (in_table(n) && stream_modes[n] != 0) {
        off_t offset = ftello(streams[n]);
        return offset < 0 ? 0 : static_cast<double>(offset);
    }
    errorf(ERROR, "stream %d not opened", n);
    return 0;
}

void testeof(Command *) {
    int n = stream_number(pop(stNUMBER)->value);
    if (badstream(n, 0)) {
        push_number(0);
        return;
    }
    int result = 1;
    if (n == STDIO_STREAM) {
        // The console is at its end when the current line is used up and
        // standard input has nothing more.
        if (currchar && *currchar) {
            result = 0;
        } else {
            int c = getc(stdin);
            if (c != EOF) {
                ungetc(c, stdin);
                result = 0;
            }
        }
    } else if (stream_modes[n] & MODE_READ) {
        int c = getc(streams[n]);
        if (c != EOF) {
            ungetc(c, streams[n]);
            result = 0;
        }
    }
    push_number(result);
}

double peekfile(int n) {
    if (n == 0 || n == STDIO_STREAM) {
        int c = getc(stdin);
        return c == EOF ? -1 : c;
    }
    if (badstream(n, 0)) return 0;
    if (!(stream_modes[n] & MODE_READ)) {
        errorf(ERROR, "stream %d not open for reading", n);
        return 0;
    }
    int c = getc(streams[n]);
    return c == EOF ? -1 : c;
}

void pokefile(Command *cmd) {
    char text[2] = {0, 0};
    const char *out = text;
    bool is_string = cmd->aux == 'S';
    size_t length = 1;
    double value = 0;
    if (is_string) {
        out = popped_text(pop(stSTRING));
        length = strlen(out);
    } else {
        value = pop(stNUMBER)->value;
    }
    int n = stream_number(pop(stNUMBER)->value);
    if (badstream(n, 0)) return;
    bool console = n == STDIO_STREAM;
    if (!console && !(stream_modes[n] & MODE_WRITE)) {
        errorf(ERROR, "Stream %d not open for writing", n);
        return;
    }
    if (!is_string) {
        if (!(value >= 0 && value <= 255)) {
            error(ERROR, "stream poke out of byte range (0..255)");
            return;
        }
        text[0] = static_cast<char>(static_cast<int>(value));
    }
    if (console) {
        if (text[0] || is_string) {
            console_write(out);
        } else if (write_output(stdout, text, 1)) {
            flush_output(stdout);
        }
        return;
    }
    if (write_output(streams[n], out, length)) flush_output(streams[n]);
}

void myswitch(int s) {
    currstr = s;
    if (s == INT_MIN) return;
    int n = s < 0 ? -s : s;
    if (badstream(n, 0)) return;
    if (n == STDIO_STREAM) {
        cinstr = stdin;
        coutstr = stdout;
        return;
    }
    cinstr = coutstr = nullptr;
    if (s <= 0) {
        coutstr = streams[n];
    } else {
        cinstr = streams[n];
    }
}

void push_switch(Command *cmd) {
    int n = stream_number(pop(stNUMBER)->value);
    if (badstream(n, 0)) return;
    int wanted = cmd->count ? n : -n;
    if (infolevel >= DEBUG) errorf(DEBUG, "pushing %d on stack, switching to %d", oldstream, wanted);
    push_number(oldstream);
    oldstream = wanted;
    myswitch(wanted);
}

void pop_switch() {
    int saved = stream_number(pop(stNUMBER)->value);
    if (infolevel >= DEBUG) errorf(DEBUG, "popping %d from stack, switching to it", saved);
    oldstream = saved;
    myswitch(saved);
}

int checkstream() {
    int s = currstr;
    if (s == STDIO_STREAM || s == -STDIO_STREAM) return 1;
    int n = s < 0 ? -s : s;
    if (!in_table(n)) return 0;  // the switch has reported it
    if (s > 0) {
        if (!(stream_modes[n] & MODE_READ)) {
            errorf(ERROR, "stream %d not open for reading", n);
            return 0;
        }
        // The handle is taken from the table each time, so a stream closed
        // and opened again inside a print item is never used stale.
        cinstr = streams[n];
    } else {
        if (!(stream_modes[n] & MODE_WRITE)) {
            errorf(ERROR, "stream %d not open for writing or printing", n);
            return 0;
        }
        coutstr = streams[n];
    }
    return 1;
}
