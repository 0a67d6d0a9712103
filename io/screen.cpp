// The text-mode screen: clear screen, cursor placement, reverse video and
// colours, key reading with a time-out, and saving and restoring rectangles
// of the screen as strings. Wraps curses; only the interpreter thread touches
// it, the key-reading helpers are child processes.
#include <curses.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "maths.h"
#include "orv.h"

int screen_active = 0;

namespace {

int default_fg = 1;  // colour index of the default foreground
int default_bg = 0;  // and background
int colours_usable = 0;
int initcol_first = 1;

// A character written into the bottom-right cell leaves the cursor there with
// the line wrap still to come, the way a terminal does; curses would scroll the
// whole screen at once, which ruins boxes and full-screen pictures.
bool pending_wrap = false;

FILE *screen_out = stdout;  // where curses draws

constexpr int KEYNAMES = 41;
const char *ykey[KEYNAMES];

enum {
    kERROR = 0,
    kUP = 1,
    kDOWN,
    kLEFT,
    kRIGHT,
    kDEL,
    kINS,
    kCLEAR,
    kHOME,
    kEND,
    kF0,  // f0 .. f24 follow
    kBACKSPACE = 35,
    kSCRNDOWN,
    kSCRNUP,
    kENTER,
    kESC,
    kTAB,
};

struct ColourName {
    const char *full;
    const char *brief;
    int curses;
    const char *shortform;
};

const ColourName colour_table[8] = {
    {"black", "bla", COLOR_BLACK, "Bla"}, {"white", "whi", COLOR_WHITE, "Whi"},
    {"red", "red", COLOR_RED, "Red"},     {"blue", "blu", COLOR_BLUE, "Blu"},
    {"green", "gre", COLOR_GREEN, "Gre"}, {"yellow", "yel", COLOR_YELLOW, "Yel"},
    {"cyan", "cya", COLOR_CYAN, "Cya"},   {"magenta", "mag", COLOR_MAGENTA, "Mag"},
};

// Lower-cases name in place; the index of a full or short colour name, else -1.
int name2yc(char *name) {
    for (char *p = name; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    for (int i = 0; i < 8; ++i)
        if (!strcmp(name, colour_table[i].full) || !strcmp(name, colour_table[i].brief)) return i;
    return -1;
}

int yc2oc(int index) { return index >= 0 && index < 8 ? colour_table[index].curses : COLOR_WHITE; }

int oc2yc(int curses_colour) {
    for (int i = 0; i < 8; ++i)
        if (colour_table[i].curses == curses_colour) return i;
    return -1;
}

const char *yc2short(int index) { return index >= 0 && index < 8 ? colour_table[index].shortform : "***"; }

attr_t pair_attr(int fg, int bg) { return COLOR_PAIR(fg * 8 + bg); }

attr_t default_attr() { return colours_usable ? pair_attr(default_fg, default_bg) : A_NORMAL; }

// A number from the program as a screen coordinate or count, without the
// undefined behaviour of converting a huge or NaN double.
int screen_int(double value) {
    if (std::isnan(value)) return 0;
    if (value > 1e9) return 1000000000;
    if (value < -1e9) return -1000000000;
    return static_cast<int>(value);
}

void initcol() {
    if (!initcol_first) return;
    initcol_first = 0;
    // Pair fg*8+bg must exist for every combination of the eight colours.
    if (!has_colors() || start_color() == ERR || COLORS < 8 || COLOR_PAIRS < 64) return;
    colours_usable = 1;
    for (int fg = 0; fg < 8; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            if (fg || bg)
                init_pair(static_cast<short>(fg * 8 + bg), static_cast<short>(yc2oc(fg)),
                          static_cast<short>(yc2oc(bg)));
    init_color(COLOR_YELLOW, 1000, 1000, 0);
    short f = COLOR_WHITE, b = COLOR_BLACK;
    pair_content(static_cast<short>(PAIR_NUMBER(winch(stdscr) & A_COLOR)), &f, &b);
    default_fg = oc2yc(f);
    default_bg = oc2yc(b);
    if (default_fg < 0) default_fg = 1;
    if (default_bg < 0) default_bg = 0;
    wbkgdset(stdscr, ' ' | pair_attr(default_fg, default_bg));
}

void curinit() {
#ifdef ORV_FUZZ
    error(ERROR, "the screen is switched off in the fuzz build");
    return;
#endif
    // The screen belongs on the terminal: when standard output goes to a file
    // or a pipe, draw on the controlling terminal instead, so that the file
    // gets no screen codes and the terminal gets its modes set.
    screen_out = stdout;
    if (!isatty(fileno(stdout)))
        if (FILE *tty = fopen("/dev/tty", "w")) screen_out = tty;
    // newterm rather than initscr: a terminal curses cannot drive is reported
    // like any other error instead of ending the process from inside curses.
    if (!newterm(nullptr, screen_out, stdin)) {
        if (screen_out != stdout) fclose(screen_out);
        screen_out = stdout;
        const char *term = getenv("TERM");
        errorf(ERROR, "cannot use the terminal '%s' for the screen", term ? term : "");
        return;
    }
    initcol();
    scrollok(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    curs_set(0);
    def_prog_mode();
    screen_active = 1;
}

bool need_screen() {
    if (screen_active) return true;
    error(ERROR, "need to call 'clear screen' first");
    return false;
}

int last_row() { return LINES - 1; }
int last_col() { return COLS - 1; }

// Carries out a pending wrap in the bottom-right cell: scroll up one line and
// continue at the start of the last line.
void do_pending_wrap() {
    pending_wrap = false;
    wscrl(stdscr, 1);
    wmove(stdscr, last_row(), 0);
}

// Writes one character at the cursor, holding back the wrap after the last cell.
void put_one(unsigned char c) {
    if (pending_wrap) {
        if (c == '\n') {
            do_pending_wrap();
            return;
        }
        if (c == '\r' || c == '\b') {
            pending_wrap = false;
        } else {
            do_pending_wrap();
        }
    }
    if (c != '\n' && c != '\r' && c != '\b' && getcury(stdscr) == last_row() && getcurx(stdscr) == last_col()) {
        scrollok(stdscr, FALSE);
        waddch(stdscr, c);
        scrollok(stdscr, TRUE);
        wmove(stdscr, last_row(), last_col());
        pending_wrap = true;
        return;
    }
    waddch(stdscr, c);
}

// ---- key reading ------------------------------------------------------------

// Names the next key; false when the terminal cannot be read any more.
bool gettermkey(char *buffer, size_t size) {
    int c;
    for (;;) {
        errno = 0;
        c = wgetch(stdscr);
        if (c != ERR) break;
        if (errno != EINTR) return false;
    }
    const char *name = nullptr;
    switch (c) {
        case KEY_UP: name = ykey[kUP]; break;
        case KEY_DOWN: name = ykey[kDOWN]; break;
        case KEY_LEFT: name = ykey[kLEFT]; break;
        case KEY_RIGHT: name = ykey[kRIGHT]; break;
        case KEY_HOME: name = ykey[kHOME]; break;
        case KEY_END: name = ykey[kEND]; break;
        case KEY_BACKSPACE: name = ykey[kBACKSPACE]; break;
        case KEY_IL:
        case KEY_IC: name = ykey[kINS]; break;
        case KEY_DC:
        case 127: name = ykey[kDEL]; break;
        case KEY_CLEAR: name = ykey[kCLEAR]; break;
        case KEY_NPAGE: name = ykey[kSCRNDOWN]; break;
        case KEY_PPAGE: name = ykey[kSCRNUP]; break;
        case KEY_ENTER:
        case 10: name = ykey[kENTER]; break;
        case 9: name = ykey[kTAB]; break;
        case 27: name = ykey[kESC]; break;
        default: break;
    }
    if (!name && c >= KEY_F(0) && c <= KEY_F(24)) name = ykey[kF0 + (c - KEY_F(0))];
    if (name) {
        snprintf(buffer, size, "%s", name);
    } else if (c < 256 && isprint(c)) {
        snprintf(buffer, size, "%c", c);
    } else if (c < 511) {
        snprintf(buffer, size, "key%x", static_cast<unsigned>(c));
    } else {
        buffer[0] = '\0';
    }
    usleep(20000);
    return true;
}

void restore_signals() {
    signal(SIGINT, SIG_DFL);
    signal(SIGFPE, SIG_DFL);
    signal(SIGSEGV, SIG_DFL);
    // Ending the helper with the termination signal must not run the
    // clean-up curses installs for it: that would reset the real terminal.
    signal(SIGTERM, SIG_DFL);
}

// Forks a key-reading helper. The signals it can be ended by are blocked
// across the fork until the helper has their default handling back: a helper
// ended before that would run the handler it inherited, and the curses one
// throws the real terminal out of program mode.
pid_t fork_helper() {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    pid_t pid = fork();
    if (pid == 0) restore_signals();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

long long monotonic_micros() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

void end_child(pid_t &pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

}  // namespace

// ---- the screen ---------------------------------------------------------------

void init_keynames() {
    static const char *const fnames[25] = {"f0",  "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",
                                           "f9",  "f10", "f11", "f12", "f13", "f14", "f15", "f16", "f17",
                                           "f18", "f19", "f20", "f21", "f22", "f23", "f24"};
    ykey[kERROR] = "error";
    ykey[kUP] = "up";
    ykey[kDOWN] = "down";
    ykey[kLEFT] = "left";
    ykey[kRIGHT] = "right";
    ykey[kDEL] = "del";
    ykey[kINS] = "ins";
    ykey[kCLEAR] = "clear";
    ykey[kHOME] = "home";
    ykey[kEND] = "end";
    for (int i = 0; i <= 24; ++i) ykey[kF0 + i] = fnames[i];
    ykey[kBACKSPACE] = "backspace";
    ykey[kSCRNDOWN] = "scrndown";
    ykey[kSCRNUP] = "scrnup";
    ykey[kENTER] = "enter";
    ykey[kESC] = "esc";
    ykey[kTAB] = "tab";
}

void clearscreen() {
    if (!screen_active) curinit();
    if (!screen_active) return;
    pending_wrap = false;
    wclear(stdscr);
    wrefresh(stdscr);
}

void mymove() {
    int y = screen_int(pop(stNUMBER)->value);
    int x = screen_int(pop(stNUMBER)->value);
    if (!need_screen()) return;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (y > last_row()) y = last_row();
    if (x > last_col()) x = last_col();
    pending_wrap = false;
    wmove(stdscr, y, x);
    wrefresh(stdscr);
}

void colour(Command *cmd) {
    int operand = cmd->aux;
    if (operand == 0) {
        if (screen_active) wattrset(stdscr, default_attr());
        return;
    }
    char *fore = nullptr, *back = nullptr;
    if (operand == 3) back = static_cast<char *>(pop(stSTRING)->data);
    if (operand >= 2) fore = static_cast<char *>(pop(stSTRING)->data);
    if (!need_screen()) return;
    if (operand == 1) {
        wattrset(stdscr, colours_usable ? pair_attr(default_bg, default_fg) : A_REVERSE);
        return;
    }
    if (!colours_usable) {
        // Coloured text still stands out on a terminal without colours.
        wattrset(stdscr, A_REVERSE);
        return;
    }
    char empty[1] = "";
    int fg = name2yc(fore ? fore : empty);
    if (fg < 0) {
        errorf(ERROR, "unknown foreground colour: '%s'", fore ? fore : "");
        return;
    }
    int bg = default_bg;
    if (operand == 3) {
        bg = name2yc(back ? back : empty);
        if (bg < 0) {
            errorf(ERROR, "unknown background colour: '%s'", back ? back : "");
            return;
        }
    }
    wattrset(stdscr, pair_attr(fg, bg));
}

void screen_output(const char *text) {
    if (!screen_active) return;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) put_one(*p);
    wrefresh(stdscr);
}

void screen_newline() {
    if (!screen_active) return;
    if (pending_wrap) {
        do_pending_wrap();
    } else {
        int y = getcury(stdscr);
        if (y >= last_row()) {
            wscrl(stdscr, 1);
            y = last_row() - 1;
        }
        wmove(stdscr, y + 1, 0);
    }
    wrefresh(stdscr);
}

void screen_readline(char *buffer, int size) {
    if (size <= 0) return;
    buffer[0] = '\0';
    if (!screen_active || size < 2) return;
    if (pending_wrap) do_pending_wrap();
    if (wgetnstr(stdscr, buffer, size - 2) == ERR) buffer[0] = '\0';
    buffer[size - 1] = '\0';
    // Curses echoes the RETURN that ends the line, so the cursor is already
    // at the start of the next row, the screen scrolled when that was needed.
    wrefresh(stdscr);
}

void screen_to_shell() {
    if (!screen_active) return;
    // Let the text that follows start where the program's cursor is.
    leaveok(stdscr, FALSE);
    wrefresh(stdscr);
    leaveok(stdscr, TRUE);
    reset_shell_mode();
}

void screen_to_program() {
    if (!screen_active) return;
    reset_prog_mode();
}

void screen_prompt(const char *text) {
    if (screen_active) screen_to_shell();
    fputs(text, screen_out);
    fflush(screen_out);
    // RETURN may come as a carriage return as well as a line feed.
    int c;
    while ((c = getchar()) != EOF && c != '\n' && c != '\r') {
    }
}

void end_screen() {
    if (!screen_active) return;
    endwin();
    fflush(stdout);
}

int screen_width() { return screen_active ? COLS : 0; }
int screen_height() { return screen_active ? LINES : 0; }

char *inkey(double timeout) {
    if (std::isnan(timeout)) timeout = 0.01;
    if (timeout >= 0 && timeout < 0.01) timeout = 0.01;
    if (!need_screen()) return my_strdup("");
    int watch[2] = {-1, -1}, key[2] = {-1, -1};
    if (pipe(watch) || pipe(key)) {
        for (int *fd : {&watch[0], &watch[1], &key[0], &key[1]}) close_fd(*fd);
        error(ERROR, "Couldn't open pipes");
        return my_strdup("");
    }
    char result[101] = "";
    pid_t watcher = -1, reader = -1;
    flush_console_quietly();
    fflush(stderr);
    watcher = fork_helper();
    if (watcher == 0) _exit(0);
    if (watcher < 0) {
        error(ERROR, "couldn't fork child");
    } else {
        pid_t parent = getpid();
        reader = fork_helper();
        if (reader == 0) {
            // A reader left behind by an interpreter that died would steal
            // the next key typed at the shell.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);
            close(key[0]);
            close(watch[0]);
            noecho();
            cbreak();
            wtimeout(stdscr, -1);
            char name[100];
            // A key without a name is skipped; inkey$ waits for one that has one.
            while (gettermkey(name, sizeof name)) {
                size_t length = strlen(name);
                if (length) {
                    ssize_t written = write(key[1], name, length);
                    (void)written;
                    break;
                }
            }
            _exit(0);
        }
        if (reader < 0) error(ERROR, "Couldn't fork child");
    }
    if (reader > 0) {
        // Only the reader writes the key pipe; closing our end lets its end
        // (the terminal gone) show as end of file instead of a wait forever.
        close_fd(key[1]);
        double whole = maths::floor(timeout);
        bool limited = timeout >= 0 && timeout < 1e8;
        long long deadline = 0;  // microseconds on the monotonic clock
        if (limited)
            deadline = monotonic_micros() + static_cast<long long>(whole) * 1000000LL +
                       static_cast<long long>((timeout - whole) * 1e6);
        for (;;) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(watch[0], &readable);
            FD_SET(key[0], &readable);
            struct timeval span {};
            if (limited) {
                long long left = std::max(0LL, deadline - monotonic_micros());
                span.tv_sec = static_cast<time_t>(left / 1000000);
                span.tv_usec = static_cast<suseconds_t>(left % 1000000);
            }
            int top = watch[0] > key[0] ? watch[0] : key[0];
            int ready = select(top + 1, &readable, nullptr, nullptr, limited ? &span : nullptr);
            if (ready < 0) {
                // A signal (a resized window, say) only interrupts the wait.
                if (errno == EINTR) continue;
                error(ERROR, "select failed");
                break;
            }
            if (ready > 0) {
                int from = FD_ISSET(key[0], &readable) ? key[0] : watch[0];
                ssize_t got = read(from, result, 100);
                result[got > 0 ? got : 0] = '\0';
            }
            break;
        }
    }
    for (int *fd : {&watch[0], &watch[1], &key[0], &key[1]}) close_fd(*fd);
    end_child(watcher);
    end_child(reader);
    reset_prog_mode();
    return my_strdup(result);
}

char *getchars(int x1, int y1, int x2, int y2) {
    if (!need_screen()) return my_strdup("");
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    long long width = static_cast<long long>(x2) - x1 + 1;
    long long height = static_cast<long long>(y2) - y1 + 1;
    if (width * height > 1000000) {
        errorf(ERROR, "screen rectangle too large for getscreen$: %lld x %lld", width, height);
        return my_strdup("");
    }
    size_t size = static_cast<size_t>(width * height) * 10 + 32;
    char *out = static_cast<char *>(my_malloc(size));
    size_t at = static_cast<size_t>(snprintf(out, size, "%lld,%lld:", width, height));
    int oldy = getcury(stdscr), oldx = getcurx(stdscr);
    for (int x = x1; x <= x2; ++x) {
        for (int y = y1; y <= y2; ++y) {
            char c = ' ';
            const char *fg = "???", *bg = "???";
            if (x >= 0 && x <= last_col() && y >= 0 && y <= last_row()) {
                chtype cell = mvwinch(stdscr, y, x);
                int ch = static_cast<int>(cell & A_CHARTEXT);
                if (ch < 256 && isprint(ch)) c = static_cast<char>(ch);
                if (colours_usable) {
                    short f = COLOR_WHITE, b = COLOR_BLACK;
                    pair_content(static_cast<short>(PAIR_NUMBER(cell & A_COLOR)), &f, &b);
                    fg = yc2short(oc2yc(f));
                    bg = yc2short(oc2yc(b));
                }
            } else if (colours_usable) {
                // Off the screen: a blank in the default colours, which
                // putscreen reads back as one cell like any other.
                fg = yc2short(default_fg);
                bg = yc2short(default_bg);
            }
            at += static_cast<size_t>(snprintf(out + at, size - at, "%c:%s:%s,", c, fg, bg));
        }
    }
    if (out[at - 1] == ',') out[--at] = '\0';
    wmove(stdscr, oldy, oldx);
    return out;
}

void putchars() {
    int y = screen_int(pop(stNUMBER)->value);
    int x = screen_int(pop(stNUMBER)->value);
    StackEntry *entry = pop(stSTRING);
    const char *s = entry->data ? static_cast<const char *>(entry->data) : "";
    if (!need_screen()) return;
    // width,height: then the cells (blanks before either number allowed)
    char *end = nullptr;
    errno = 0;
    long w = strtol(s, &end, 10);
    bool ok = end != s && errno == 0 && *end == ',';
    long h = 0;
    if (ok) {
        const char *rest = end + 1;
        h = strtol(rest, &end, 10);
        ok = end != rest && errno == 0 && *end == ':';
    }
    if (!ok) {
        error(ERROR, "illegal screen string");
        return;
    }
    const char *body = end + 1;
    long long length = static_cast<long long>(strlen(body));
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (w > 1000000000L) w = 1000000000L;
    if (h > 1000000000L) h = 1000000000L;
    // Only the cells on the screen are visited; those off it just use up
    // their text, found by their place in the string.
    long long first_col = x < 0 ? -static_cast<long long>(x) : 0;
    long long end_col = std::min<long long>(w, static_cast<long long>(COLS) - x);
    long long first_row = y < 0 ? -static_cast<long long>(y) : 0;
    long long end_row = std::min<long long>(h, static_cast<long long>(LINES) - y);
    scrollok(stdscr, FALSE);
    for (long long i = first_col; i < end_col; ++i) {
        for (long long j = first_row; j < end_row; ++j) {
            long long offset = (i * h + j) * 10;
            chtype c = ' ';
            attr_t attr = A_NORMAL;
            if (offset < length) {
                const char *cell = body + offset;
                long long left = length - offset;
                unsigned char ch = static_cast<unsigned char>(cell[0]);
                if (isprint(ch)) c = ch;
                char fore[4] = "", back[4] = "";
                if (left > 2) snprintf(fore, sizeof fore, "%.*s", static_cast<int>(std::min(3LL, left - 2)), cell + 2);
                if (left > 6) snprintf(back, sizeof back, "%.*s", static_cast<int>(std::min(3LL, left - 6)), cell + 6);
                int fg = name2yc(fore), bg = name2yc(back);
                if (fg < 0) fg = 1;
                if (bg < 0) bg = 1;
                if (colours_usable) attr = pair_attr(fg, bg);
            }
            wattrset(stdscr, attr);
            mvwaddch(stdscr, static_cast<int>(y + j), static_cast<int>(x + i), c);
        }
    }
    scrollok(stdscr, TRUE);
    wattrset(stdscr, default_attr());
    long long row = static_cast<long long>(y) + h, col = static_cast<long long>(x) + w;
    row = std::max(0LL, std::min<long long>(row, last_row()));
    col = std::max(0LL, std::min<long long>(col, last_col()));
    pending_wrap = false;
    wmove(stdscr, static_cast<int>(row), static_cast<int>(col));
    wrefresh(stdscr);
}
