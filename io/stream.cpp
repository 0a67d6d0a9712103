// The stream table: opening, closing, positioning and byte access of the
// numbered files, the last-error record of open and seek, and the switch
// that points print and input at a stream and back.
#include "stream.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <ctime>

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

// Held output. Slot 0 is standard output, slot n stream n. A slot is held
// while its buffer may have bytes not yet written: the items of a print
// statement until the statement ends, and for a slot in block mode (a
// regular file) whole statements too. A writer
// thread, started with the first held byte, writes everything held once the
// oldest held byte is HOLD_MS old; the interpreter writes it at once at
// every point where the file could be looked at (sync_output). A failure of
// the writer thread is kept in held_error and reported by the interpreter
// at its next flush of any held output or statement on that stream.
constexpr long long HOLD_MS = 100;
constexpr size_t BLOCK_SIZE = 65536;
bool block_mode[STREAM_TABLE_SIZE];
std::atomic<bool> held[STREAM_TABLE_SIZE];
std::atomic<int> held_error[STREAM_TABLE_SIZE];
std::atomic<bool> any_held{false};
// The writer thread failed on some slot: reported at the next flush point.
std::atomic<bool> any_error{false};
// Slots not in block mode with items of an unfinished statement in their
// buffer; only the interpreter's thread writes them, at the statement's end.
bool in_part[STREAM_TABLE_SIZE];
int part_slots[STREAM_TABLE_SIZE];
int part_count = 0;
// Recursive: a fatal signal's report flushes, and may arrive while the
// interpreter's own thread holds the lock.
pthread_mutex_t held_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
pthread_cond_t held_wake;
long long held_since = 0;  // monotonic milliseconds of the oldest held byte
bool writer_started = false;

FILE *slot_file(int slot) { return slot == 0 ? stdout : streams[slot]; }

long long now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Under held_lock.
void write_held_locked() {
    any_held.store(false);
    for (int slot = 0; slot <= MAX_STREAMS; ++slot) {
        if (!held[slot].load()) continue;
        held[slot].store(false);
        if (fflush(slot_file(slot)) != 0) {
            int expected = 0;
            held_error[slot].compare_exchange_strong(expected, errno ? errno : EIO);
            any_error.store(true);
        }
    }
}

void report_held_error(int slot) {
    int code = held_error[slot].exchange(0);
    if (code == 0) return;
    if (slot == 0)
        write_failed(stdout, code);
    else
        report_stream(slot, code);
}

void *held_writer(void *) {
    pthread_mutex_lock(&held_lock);
    for (;;) {
        if (!any_held.load()) {
            pthread_cond_wait(&held_wake, &held_lock);
            continue;
        }
        long long due = held_since + HOLD_MS;
        if (now_ms() >= due) {
            write_held_locked();
            continue;
        }
        timespec until = {static_cast<time_t>(due / 1000), static_cast<long>(due % 1000) * 1000000};
        pthread_cond_timedwait(&held_wake, &held_lock, &until);
    }
    return nullptr;
}

// A signal that ends the process writes what is held first; the bytes are
// taken from the buffers directly, as stdio cannot be called here.
void held_signal(int sig) {
    if (pthread_mutex_trylock(&held_lock) == 0) {
        for (int slot = 0; slot <= MAX_STREAMS; ++slot) {
            FILE *file = slot_file(slot);
            if (!held[slot].load() || !file) continue;
#ifdef __GLIBC__
            const char *at = file->_IO_write_base;
            while (at && at < file->_IO_write_ptr) {
                ssize_t done = write(fileno(file), at, static_cast<size_t>(file->_IO_write_ptr - at));
                if (done <= 0) break;
                at += done;
            }
#endif
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void start_writer() {
    writer_started = true;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&held_wake, &attributes);
    pthread_condattr_destroy(&attributes);
    // The writer takes no signals: they reach the interpreter's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, held_writer, nullptr) == 0) pthread_detach(thread);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Signals that end the process by default write what is held before.
    static const int ending[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : ending) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = held_signal;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

void hold(int slot) {
    pthread_mutex_lock(&held_lock);
    if (!writer_started) start_writer();
    held[slot].store(true);
    if (!any_held.load()) {
        held_since = now_ms();
        any_held.store(true);
        pthread_cond_signal(&held_wake);
    }
    pthread_mutex_unlock(&held_lock);
}

// Files that hold their output: regular files, unless the process has a
// file size limit. A write beyond the limit fails, and only a file written
// through at each statement tells which statement did not fit.
bool holds_output(FILE *file) {
    static const bool limited = [] {
        struct rlimit limit;
        return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    }();
    struct stat info;
    return !limited && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool output_held() { return part_count != 0 || any_held.load() || any_error.load(); }

void write_held_output() {
    end_statement();
    if (any_held.load()) {
        // Written out in the middle of a statement, a file shows part of
        // it: the statement's end writes the rest at once, as for a pipe.
        for (int slot = 0; slot <= MAX_STREAMS; ++slot) {
            if (!block_mode[slot] || in_part[slot] || !held[slot].load()) continue;
            in_part[slot] = true;
            part_slots[part_count++] = slot;
        }
        pthread_mutex_lock(&held_lock);
        write_held_locked();
        pthread_mutex_unlock(&held_lock);
    }
    if (any_error.exchange(false))
        for (int slot = 0; slot <= MAX_STREAMS; ++slot) report_held_error(slot);
}

void item_done(int slot) {
    if (block_mode[slot]) {
        if (!held[slot].load()) hold(slot);
        if (held_error[slot].load()) report_held_error(slot);
    } else if (!in_part[slot]) {
        in_part[slot] = true;
        part_slots[part_count++] = slot;
    }
}

void statement_done(int slot, FILE *file) {
    if (block_mode[slot]) {
        item_done(slot);
    } else {
        flush_output(file);
    }
}

void end_statement() {
    int count = part_count;
    part_count = 0;
    for (int i = 0; i < count; ++i) {
        int slot = part_slots[i];
        in_part[slot] = false;
        // A stream closed meanwhile has written its buffer.
        if (slot == 0)
            flush_output(stdout);
        else if (stream_modes[slot] & MODE_WRITE)
            flush_output(streams[slot]);
    }
}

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
    sync_output();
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
    // A run that stopped inside a print statement left its items listed.
    for (int i = 0; i < part_count; ++i) in_part[part_slots[i]] = false;
    part_count = 0;
    block_mode[0] = holds_output(stdout);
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
    sync_output();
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
            block_mode[n] = (bits & MODE_WRITE) && holds_output(file);
            if (block_mode[n]) setvbuf(file, nullptr, _IOFBF, BLOCK_SIZE);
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
    sync_output();
    // The writer thread must not meet the file while it is closed.
    pthread_mutex_lock(&held_lock);
    FILE *file = streams[n];
    held[n].store(false);
    int code = fflush(file) != 0 ? errno : 0;
    if (fclose(file) != 0 && code == 0) code = errno;
    streams[n] = nullptr;
    stream_modes[n] = 0;
    block_mode[n] = false;
    pthread_mutex_unlock(&held_lock);
    if (code) report_stream(n, code);
}

void myseek(Command *cmd) {
    sync_output();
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
    sync_output();
    if (badstream(n, 0)) return 0;
    if (in_table(n) && stream_modes[n] != 0) {
        off_t offset = ftello(streams[n]);
        return offset < 0 ? 0 : static_cast<double>(offset);
    }
    errorf(ERROR, "stream %d not opened", n);
    return 0;
}

void testeof(Command *) {
    sync_output();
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
        if (peek_byte(streams[n]) != EOF) result = 0;
    }
    push_number(result);
}

double peekfile(int n) {
    sync_output();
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
            statement_done(0, stdout);
        }
        return;
    }
    if (write_output(streams[n], out, length)) statement_done(n, streams[n]);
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
    if (part_count) end_statement();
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
