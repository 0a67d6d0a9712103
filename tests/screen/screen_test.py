#!/usr/bin/env python3
"""Runs BASIC programs on the text-mode screen inside a real terminal and
checks what a person would see there.

Usage: screen_test.py ORV SCENARIO

Each scenario starts a private tmux server with one 80x25 pane running a
plain shell, types command lines into it, sends keys, and reads the pane back
(capture-pane, with -e for colours and attributes). Everything waits by
polling for the expected screen content with a generous time-out, never by a
fixed sleep, so a loaded machine only makes the test slower.

Exit status: 0 passed, 1 failed, 77 skipped (no tmux).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 80, 25
PATIENCE = 40.0  # seconds to wait for any one expected screen state
NOISE = re.compile(r"XDG_RUNTIME_DIR|propagateSizeHints|Failed to set fd limit|QStandardPaths")


class Failure(Exception):
    pass


class Cell:
    __slots__ = ("ch", "fg", "bg", "reverse")

    def __init__(self, ch, fg, bg, reverse):
        self.ch, self.fg, self.bg, self.reverse = ch, fg, bg, reverse

    def __repr__(self):
        return f"{self.ch!r}(fg={self.fg},bg={self.bg}{',rev' if self.reverse else ''})"


# Colour numbers as the terminal reports them (SGR 30-37 / 40-47); None is
# the terminal's default colour.
BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8)


def parse_cells(text):
    """Turns capture-pane -e output into rows of Cells."""
    rows = []
    fg = bg = None
    reverse = False
    for line in text.split("\n")[:HEIGHT]:
        row = []
        i = 0
        while i < len(line):
            c = line[i]
            if c == "\x1b":
                m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
                if not m:
                    # Other sequences (character sets) carry no attributes.
                    m2 = re.match(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][0-9A-Za-z]|.)", line[i:])
                    i += len(m2.group(0)) if m2 else 1
                    continue
                params = [p for p in re.split(r"[;:]", m.group(1))] or ["0"]
                j = 0
                while j < len(params):
                    p = int(params[j]) if params[j] else 0
                    if p == 0:
                        fg = bg = None
                        reverse = False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif p == 49:
                        bg = None
                    elif 90 <= p <= 97:
                        fg = p - 90
                    elif 100 <= p <= 107:
                        bg = p - 100
                    elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == "5":
                        value = int(params[j + 2])
                        if p == 38:
                            fg = value % 8
                        else:
                            bg = value % 8
                        j += 2
                    j += 1
                i += len(m.group(0))
                continue
            row.append(Cell(c, fg, bg, reverse))
            i += 1
        while len(row) < WIDTH:
            row.append(Cell(" ", fg, bg, reverse))
        rows.append(row)
    while len(rows) < HEIGHT:
        rows.append([Cell(" ", None, None, False) for _ in range(WIDTH)])
    return rows


class Pane:
    def __init__(self, orv, name, term="screen"):
        self.orv = os.path.abspath(orv)
        self.name = name
        self.dir = tempfile.mkdtemp(prefix=f"orv-screen-{name}-")
        self.socket = f"orv-screen-{name}-{os.getpid()}"
        self.term = term
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
            f.write(f"set -g default-terminal {term}\n")
            f.write("set -g escape-time 0\n")
            f.write("set -g history-limit 100\n")
        env = (f"env -i PATH={shlex_quote(os.environ.get('PATH', '/usr/bin:/bin'))} HOME={self.dir} "
               f"TERM={term} LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen PS1='$ ' HISTFILE= bash --norc --noprofile")
        self.tmux("-f", conf, "new-session", "-d", "-x", str(WIDTH), "-y", str(HEIGHT), "-s", "t",
                  "-c", self.dir, env)
        self.wait_for(lambda: self.text().rstrip().endswith("$"), "the shell prompt")
        self.runs = 0

    # ---- tmux plumbing --------------------------------------------------

    def tmux(self, *args, check=True):
        run = subprocess.run(["tmux", "-L", self.socket] + list(args), capture_output=True, text=True,
                             errors="replace")
        if check and run.returncode != 0:
            raise Failure(f"tmux {' '.join(args)} failed: {run.stderr.strip()}")
        return run.stdout

    def close(self):
        # The shell keeps no history file (HISTFILE is empty): one written
        # as it dies would land in the folder while it is being removed.
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def keys(self, *names):
        self.tmux("send-keys", "-t", "t", *names)

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "t")

    def lines(self):
        rows = self.text().split("\n")[:HEIGHT]
        rows += [""] * (HEIGHT - len(rows))
        return [r.ljust(WIDTH) for r in rows]

    def cells(self):
        return parse_cells(self.tmux("capture-pane", "-p", "-e", "-N", "-t", "t"))

    def info(self, what):
        return self.tmux("display-message", "-p", "-t", "t", what).strip()

    def wait_for(self, condition, what, patience=PATIENCE):
        deadline = time.monotonic() + patience
        while True:
            try:
                if condition():
                    return
            except (IndexError, ValueError):
                pass
            if time.monotonic() > deadline:
                err = ""
                if getattr(self, "runs", 0) and self.exists(f"err{self.runs}.txt"):
                    err = f"\nstandard error of the program:\n{self.stderr()}"
                raise Failure(f"timed out waiting for {what}; the screen shows:\n{self.text()}{err}")
            time.sleep(0.05)

    def wait_at(self, x, y, text, patience=PATIENCE):
        self.wait_for(lambda: self.lines()[y][x:x + len(text)] == text, f"{text!r} at column {x}, row {y}",
                      patience)

    def wait_text(self, text, patience=PATIENCE):
        """Waits for text anywhere on the screen, also wrapped over two lines."""
        self.wait_for(lambda: text in self.tmux("capture-pane", "-p", "-J", "-t", "t"), repr(text), patience)

    def file(self, name):
        with open(os.path.join(self.dir, name), encoding="utf-8", errors="replace") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.dir, name))

    # ---- running programs -----------------------------------------------

    def start(self, program, args="", pipe="", words=""):
        """Types the command line that runs program (with the program's own
        words); its standard error goes to a file. The terminal settings are
        saved before and after."""
        self.runs += 1
        n = self.runs
        self.prog = f"prog{n}"
        with open(os.path.join(self.dir, self.prog + ".orv"), "w") as f:
            f.write(program)
        self.type(f"clear; stty -a > before{n}.txt; {self.orv} {args} {self.prog}.orv {words} 2> err{n}.txt {pipe}; "
                  f"echo EXIT=$? > status{n}.txt")
        self.keys("Enter")

    def finish(self, status=0, prompt=True, killed=False):
        """Waits for the closing prompt, answers it with RETURN, and checks the
        exit status and that the terminal settings are what they were. A
        killed program may leave no status (the shell drops the rest of the
        command line)."""
        n = self.runs
        if prompt:
            self.wait_text("---Program done, press RETURN---")
            # A carriage return, as the RETURN key sends it.
            self.keys("Enter")
        # The shell creates the status file before echo writes into it: only
        # a complete line counts.
        def written():
            return self.exists(f"status{n}.txt") and self.file(f"status{n}.txt").endswith("\n")

        self.wait_for(lambda: written() or
                      (killed and self.info("#{pane_current_command}") == "bash" and
                       [l for l in self.text().split("\n") if l.strip()][-1].rstrip() == "$"),
                      "the program to end")
        if not written() and self.exists(f"status{n}.txt"):
            # Killed, yet the shell was just writing the status: let it finish.
            self.wait_for(written, "the exit status to be written")
        got = self.file(f"status{n}.txt").strip() if self.exists(f"status{n}.txt") else "killed"
        if status is not None and got != f"EXIT={status}":
            raise Failure(f"exit status: {got}, expected EXIT={status}\nstderr:\n{self.stderr()}")
        self.type(f"stty -a > after{n}.txt; touch finished{n}")
        self.keys("Enter")
        self.wait_for(lambda: self.exists(f"finished{n}"), "the shell after the program")
        self.check_terminal_restored()
        return got

    def stderr(self):
        text = self.file(f"err{self.runs}.txt")
        return "".join(l for l in text.splitlines(keepends=True) if not NOISE.search(l))

    def check_terminal_restored(self):
        n = self.runs
        before, after = self.file(f"before{n}.txt"), self.file(f"after{n}.txt")
        if not after:
            raise Failure("the command typed after the program did not reach the shell intact "
                          f"(a key lost to a left-over reader?); the screen shows:\n{self.text()}")
        if before != after:
            raise Failure(f"terminal settings changed by the program:\nbefore:\n{before}\nafter:\n{after}")

    def program_pid(self):
        """The process the shell in the pane runs at the moment."""
        shell = int(self.info("#{pane_pid}"))
        for task in os.listdir(f"/proc/{shell}/task"):
            with open(f"/proc/{shell}/task/{task}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
        raise Failure("the shell runs no program")

    def tty_settings(self):
        """The settings of the pane's terminal as they are right now."""
        tty = self.info("#{pane_tty}")
        return subprocess.run(["stty", "-F", tty, "-a"], capture_output=True, text=True).stdout


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_cell(cells, x, y, ch, fg="any", bg="any", reverse="any"):
    cell = cells[y][x]
    ok = cell.ch == ch and (fg == "any" or cell.fg == fg) and (bg == "any" or cell.bg == bg) and (
        reverse == "any" or cell.reverse == reverse)
    expect(ok, f"cell at column {x}, row {y} is {cell}, expected {ch!r} fg={fg} bg={bg} reverse={reverse}")


def expect_run(cells, x, y, text, **attrs):
    for i, ch in enumerate(text):
        expect_cell(cells, x + i, y, ch, **attrs)


# ---------------------------------------------------------------------------
# Scenarios


def scenario_positions(orv):
    """Text at positions, clamping of coordinates, the bottom-right cell, the
    screen size, and where the closing prompt appears."""
    p = Pane(orv, "positions")
    try:
        p.start('clear screen\n'
                'print "hello"\n'
                'print at(10,5) "ten-five"\n'
                'print at(-4,-9) "Z";\n'
                'print @(200,200) "X";\n'
                'print at(0,8) peek("screenwidth"), peek("screenheight")\n'
                'print at(3,9) "done"\n'
                'print "next line"\n')
        p.wait_at(0, 11, "---Program done, press RETURN---")
        rows = p.lines()
        expect(rows[0].rstrip() == "Zello", f"row 0: {rows[0]!r}: negative coordinates count as 0")
        expect(rows[5][10:18] == "ten-five", f"row 5: {rows[5]!r}")
        # The last cell holds the X and nothing scrolled away.
        expect(rows[24][79] == "X" and rows[24][:79].strip() == "", f"row 24: {rows[24]!r}")
        expect(rows[8].rstrip() == "80 25", f"screen size row: {rows[8]!r}")
        expect(rows[9].rstrip() == "   done" and rows[10].rstrip() == "next line", f"rows 9, 10: {rows[9:11]}")
        expect(p.info("#{alternate_on}") == "1", "the program's screen is not the alternate screen")
        p.finish()
        # After the end the shell's own screen is back.
        p.wait_for(lambda: "Zello" not in p.text(), "the shell's screen to come back")
    finally:
        p.close()


def scenario_scroll(orv):
    """A newline on the last line scrolls the whole screen by one line."""
    p = Pane(orv, "scroll")
    try:
        p.start('clear screen\n'
                'print "top"\n'
                'for i = 1 to 30\n'
                '  print "row ", i\n'
                'next i\n'
                'print "last";\n'
                'k$ = inkey$\n')
        p.wait_at(0, 24, "last")
        rows = [r.rstrip() for r in p.lines()]
        expected = [f"row {i}" for i in range(7, 31)] + ["last"]
        expect(rows == expected, f"screen after scrolling:\n" + "\n".join(rows))
        p.type("q")
        p.finish()

        # Text that ends in the last cell scrolls once, at the newline, as on
        # a terminal, not once for the wrap and again for the newline.
        p.start('clear screen\n'
                'print "first"\n'
                'print at(75,24) "abcde"\n'
                'print "after";\n'
                'inkey$\n')
        p.wait_at(0, 24, "after")
        rows = p.lines()
        expect(rows[23] == " " * 75 + "abcde" and rows[0].rstrip() == "", f"rows 0, 23: {rows[0]!r} {rows[23]!r}")
        p.type("q")
        p.finish()
    finally:
        p.close()


def scenario_colours(orv):
    """Colours by full, short and mixed-case names, reverse video, and the
    reset to the default colours at the end of every print."""
    p = Pane(orv, "colours")
    try:
        p.start('clear screen\n'
                'print "plain"\n'
                'print colour("red") "R"\n'
                'print colour("Red","BLUE") "RB"\n'
                'print color("yel","gre") "YG"\n'
                'print reverse "REV"\n'
                'print at(10,7) colour("cyan","MAGENTA") "CM"\n'
                'print colour("whi","red") at(20,8) "WR";\n'
                'print colour("black","white") "BW";\n'
                'print " after"\n'
                'print "end"\n'
                'k$ = inkey$\n')
        p.wait_at(0, 9, "end")
        c = p.cells()
        expect_run(c, 0, 0, "plain", fg=WHITE, bg=BLACK, reverse=False)
        expect_cell(c, 0, 1, "R", fg=RED, bg=BLACK)
        expect_cell(c, 1, 1, " ", bg=BLACK)
        expect_run(c, 0, 2, "RB", fg=RED, bg=BLUE)
        expect_run(c, 0, 3, "YG", fg=YELLOW, bg=GREEN)
        # Reverse swaps the default colours.
        expect_run(c, 0, 4, "REV", fg=BLACK, bg=WHITE)
        expect_run(c, 10, 7, "CM", fg=CYAN, bg=MAGENTA)
        expect_run(c, 20, 8, "WR", fg=WHITE, bg=RED)
        expect_run(c, 22, 8, "BW", fg=BLACK, bg=WHITE)
        # The colour of a print ends with the print's items.
        expect_run(c, 24, 8, " after", fg=WHITE, bg=BLACK)
        expect_run(c, 0, 9, "end", fg=WHITE, bg=BLACK)
        p.type("q")
        p.finish()

        # An unknown colour name is an error; the name is shown lower-cased.
        p.start('clear screen\n'
                'print "shown"\n'
                'print colour("Pink") "x"\n'
                'print "never"\n')
        p.wait_text("---Program done, press RETURN---")
        expect("never" not in p.text(), "the program went on after the error")
        p.finish(status=1)
        err = p.stderr()
        expect(err.startswith(f"---Error in {p.prog}.orv, line 3: unknown foreground colour: 'pink'\n"),
               f"stderr: {err!r}")

        p.start('clear screen\n'
                'print colour("red","violet") "x"\n')
        p.finish(status=1)
        err = p.stderr()
        expect(err.startswith(f"---Error in {p.prog}.orv, line 2: unknown background colour: 'violet'\n"),
               f"stderr: {err!r}")
    finally:
        p.close()


def scenario_nocolour(orv):
    """On a terminal without colours, colours and reverse print in reverse
    video, and screen strings carry no colour names."""
    p = Pane(orv, "nocolour", term="vt100")
    try:
        p.start('clear screen\n'
                'print "plain"\n'
                'print colour("red") "R"\n'
                'print colour("red","blue") "RB"\n'
                'print reverse "REV"\n'
                'print "normal"\n'
                'print getscreen$(0,0,1,0)\n'
                'k$ = inkey$\n')
        p.wait_at(0, 5, "2,1:p:???:???,l:???:???")
        c = p.cells()
        expect_run(c, 0, 0, "plain", reverse=False)
        expect_cell(c, 0, 1, "R", reverse=True)
        expect_run(c, 0, 2, "RB", reverse=True)
        expect_run(c, 0, 3, "REV", reverse=True)
        expect_run(c, 0, 4, "normal", reverse=False)
        p.type("q")
        p.finish()
    finally:
        p.close()


KEYS = [
    ("Up", "up"), ("Down", "down"), ("Left", "left"), ("Right", "right"), ("Home", "home"), ("End", "end"),
    ("IC", "ins"), ("DC", "del"), ("PPage", "scrnup"), ("NPage", "scrndown"), ("F1", "f1"), ("F2", "f2"),
    ("F5", "f5"), ("F10", "f10"), ("F12", "f12"), ("Enter", "enter"), ("C-j", "enter"), ("Tab", "tab"),
    ("Escape", "esc"), ("BSpace", "backspace"), ("C-a", "key1"), (["-H", "1b"], "esc"), ("a", "a"), ("Z", "Z"), ("5", "5"), ("Space", " "),
    ("~", "~"),
]


def scenario_keys(orv):
    """inkey$ names the arrow, function and editing keys, RETURN as a carriage
    return and as a line feed, control characters and plain characters."""
    p = Pane(orv, "keys")
    try:
        p.start('clear screen\n'
                'print "keys"\n'
                'n = 0\n'
                'do\n'
                '  k$ = inkey$\n'
                '  n = n + 1\n'
                '  print n, ":<" + k$ + ">"\n'
                '  if k$ = "q" then break endif\n'
                'loop\n')
        p.wait_at(0, 0, "keys")
        for count, (key, name) in enumerate(KEYS, 1):
            p.keys(*(key if isinstance(key, list) else [key]))
            # Row n until the screen is full; then every line scrolls up.
            row = count if count < HEIGHT - 1 else HEIGHT - 2
            p.wait_at(0, row, f"{count}:<{name}>")
        p.type("q")
        p.finish()
    finally:
        p.close()


def scenario_timeout(orv):
    """inkey$ with a time-out: the empty string when it passes, the key when
    one comes in time, and the screen and terminal unharmed by the key
    readers that are ended each time."""
    p = Pane(orv, "timeout")
    try:
        p.start('clear screen\n'
                'print "start"\n'
                'a$ = inkey$(4)\n'
                'print "timeout <" + a$ + ">"\n'
                'for i = 1 to 40\n'
                '  b$ = inkey$(0)\n'
                '  c$ = inkey$(0.02)\n'
                'next i\n'
                'print "zero <" + b$ + c$ + ">"\n'
                'd$ = inkey$(60)\n'
                'print "key <" + d$ + ">"\n'
                'inkey$\n'
                'print "bye"\n')
        p.wait_at(0, 0, "start")
        started = time.monotonic()
        p.wait_at(0, 1, "timeout <>")
        waited = time.monotonic() - started
        # Measured from when "start" was seen, which a loaded machine delays.
        expect(1.0 <= waited < 30, f"inkey$(4) returned after {waited:.2f} seconds")
        p.wait_at(0, 2, "zero <>")
        # Ending the key readers must leave the screen in program mode: the
        # program's own screen still up, no echo, single characters.
        expect(p.info("#{alternate_on}") == "1", "the key readers threw the terminal off the program's screen")
        expect(p.lines()[0].rstrip() == "start", f"row 0: {p.lines()[0]!r}")
        settings = p.tty_settings()
        expect(re.search(r"(^|\s)-icanon(\s|$)", settings) and re.search(r"(^|\s)-echo(\s|$)", settings),
               f"terminal not in program mode after the time-outs:\n{settings}")
        asked = time.monotonic()
        p.type("k")
        p.wait_at(0, 3, "key <k>")
        expect(time.monotonic() - asked < 30, "inkey$(60) did not return at the key")
        # inkey$ as a statement waits for a key and throws it away.
        expect("bye" not in p.text(), "inkey$ as a statement did not wait")
        p.keys("Down")
        p.wait_at(0, 4, "bye")
        p.finish()

        # With the program's own signal handling the key readers must still
        # end when their time is up.
        p.start('on interrupt break\n'
                'clear screen\n'
                'for i = 1 to 10\n'
                '  a$ = inkey$(0.05)\n'
                'next i\n'
                'print "survived <" + a$ + ">"\n')
        p.wait_at(0, 0, "survived <>")
        expect(p.info("#{alternate_on}") == "1", "the key readers threw the terminal off the program's screen")
        p.finish()
    finally:
        p.close()


def scenario_screenstring(orv):
    """getscreen$ and putscreen: the text format, a round trip with colours to
    another place, swapped corners, cells off the screen, a whole screen put
    back without scrolling, and a bad screen string."""
    p = Pane(orv, "screenstring")
    try:
        p.start('clear screen\n'
                'print at(2,1) colour("red","blue") "ab"\n'
                'print at(2,2) "cd"\n'
                'a$ = getscreen$(2,1,4,2)\n'
                'print at(0,5) a$\n'
                'putscreen a$, 40, 10\n'
                'b$ = getscreen$(40,10 to 42,11)\n'
                'if b$ = a$ then\n'
                '  print at(0,6) "same"\n'
                'else\n'
                '  print at(0,6) "differs: ", b$\n'
                'endif\n'
                'if getscreen$(4,2,2,1) = a$ then\n'
                '  print at(0,7) "swapped same"\n'
                'endif\n'
                'print at(78,20) "yz"\n'
                'print at(0,8) getscreen$(78,20,80,20)\n'
                'print at(79,24) "Q";\n'
                's$ = getscreen$(0,0,79,24)\n'
                'clear screen\n'
                'print "cleared"\n'
                'inkey$\n'
                'putscreen s$ to 0, 0\n'
                'inkey$\n')
        p.wait_text("cleared")
        p.keys("x")
        p.wait_at(0, 5, "3,2:a:Red:Blu,c:Whi:Bla,b:Red:Blu,d:Whi:Bla, :Whi:Bla, :Whi:Bla")
        rows = p.lines()
        expect(rows[6].rstrip() == "same", f"round trip: {rows[6]!r}")
        expect(rows[7].rstrip() == "swapped same", f"swapped corners: {rows[7]!r}")
        expect(rows[8].rstrip() == "3,1:y:Whi:Bla,z:Whi:Bla, :Whi:Bla", f"off-screen cells: {rows[8]!r}")
        expect(rows[24][79] == "Q", f"bottom-right cell after putscreen: {rows[24]!r}")
        expect(rows[0].strip() == "", f"row 0 after putscreen: {rows[0]!r} (did the screen scroll?)")
        c = p.cells()
        expect_run(c, 2, 1, "ab", fg=RED, bg=BLUE)
        expect_run(c, 40, 10, "ab", fg=RED, bg=BLUE)
        expect_cell(c, 42, 10, " ", fg=WHITE, bg=BLACK)
        expect_run(c, 40, 11, "cd", fg=WHITE, bg=BLACK)
        p.keys("x")
        p.finish()

        p.start('clear screen\n'
                'putscreen "2,1:a:Red:Blu", 0, 0\n'
                'putscreen "1,1:q:Gre:Yel,", 0, 1\n'
                'putscreen "1,1:w:pink:no", 0, 2\n'
                'putscreen " 1, 1:v:Cya:Mag", 0, 3\n'
                'print at(0,4) "drawn"\n'
                'inkey$\n'
                'putscreen "junk", 1, 1\n')
        p.wait_at(0, 4, "drawn")
        c = p.cells()
        # A string that ends early gives blanks in the default colours.
        expect_cell(c, 0, 0, "a", fg=RED, bg=BLUE)
        expect_cell(c, 1, 0, " ", fg=WHITE, bg=BLACK)
        expect_cell(c, 0, 1, "q", fg=GREEN, bg=YELLOW)
        # Unknown names count as white.
        expect_cell(c, 0, 2, "w", fg=WHITE, bg=WHITE)
        # Blanks may stand before the numbers.
        expect_cell(c, 0, 3, "v", fg=CYAN, bg=MAGENTA)
        p.keys("x")
        p.finish(status=1)
        err = p.stderr()
        expect(err.startswith(f"---Error in {p.prog}.orv, line 8: illegal screen string\n"), f"stderr: {err!r}")

        # Huge rectangles: putscreen visits only the cells on the screen (a
        # string that ends early blanks them); getscreen$ refuses.
        p.start('clear screen\n'
                'print at(70,20) "xxxx"\n'
                'print at(0,21) "yyyy"\n'
                'putscreen "100000000,100000000:", 71, 20\n'
                'print at(0,0) "put done"\n'
                'inkey$\n'
                'a$ = getscreen$(0,0,5000,5000)\n')
        p.wait_at(0, 0, "put done")
        rows = p.lines()
        expect(rows[20][70:] == "x" + " " * 9 and rows[21].startswith("yyyy"), f"rows 20, 21: {rows[20:22]}")
        p.keys("x")
        p.finish(status=1)
        err = p.stderr()
        expect(err.startswith(f"---Error in {p.prog}.orv, line 7: screen rectangle too large for getscreen$: "
                              "5001 x 5001\n"), f"stderr: {err!r}")
    finally:
        p.close()


def scenario_ending(orv):
    """A program ending normally, with an error, or killed while the screen is
    active leaves the terminal as it was; the closing prompt ends on RETURN."""
    p = Pane(orv, "ending")
    try:
        p.start('clear screen\n'
                'print "before the error"\n'
                'x$ = getscreen$(0,0,0,0)\n'
                'putscreen "nonsense", 0, 0\n'
                'print "never"\n')
        p.wait_text("---Program done, press RETURN---")
        expect(p.lines()[0].startswith("before the error"), f"row 0: {p.lines()[0]!r}")
        p.finish(status=1)
        expect(p.stderr().startswith(f"---Error in {p.prog}.orv, line 4: illegal screen string\n"),
               f"stderr: {p.stderr()!r}")

        # Killed by the keyboard interrupt while waiting for keys.
        p.start('clear screen\n'
                'i = 0\n'
                'do\n'
                '  i = i + 1\n'
                '  print at(0,0) "running ", i\n'
                '  k$ = inkey$(0.05)\n'
                'loop\n')
        p.wait_text("running 3")
        p.keys("C-c")
        n = p.runs
        p.wait_for(lambda: p.exists(f"status{n}.txt") or "press RETURN" in p.text() or
                   p.info("#{pane_current_command}") == "bash", "the program to stop")
        if "press RETURN" in p.text():
            p.keys("Enter")
        status = p.finish(status=None, prompt=False, killed=True)
        expect(status != "EXIT=0", f"interrupted program ended with {status}")

        # The interrupt again, now with the program's own signal handling:
        # a fatal error, the closing prompt, RETURN.
        p.start('on interrupt break\n'
                'clear screen\n'
                'print "waiting"\n'
                'k$ = inkey$\n'
                'print "never"\n')
        p.wait_text("waiting")
        p.keys("C-c")
        p.wait_text("---Program done, press RETURN---")
        p.finish(status=1)
        expect("keyboard interrupt, cannot proceed." in p.stderr(), f"stderr: {p.stderr()!r}")

        # The termination signal from outside, while keys are being read.
        p.start('clear screen\n'
                'i = 0\n'
                'do\n'
                '  i = i + 1\n'
                '  print at(0,0) "looping ", i\n'
                '  if inkey$(0.05) = "q" then break endif\n'
                'loop\n')
        p.wait_text("looping 3")
        n = p.runs
        orv = p.program_pid()
        os.kill(orv, signal.SIGTERM)
        # Whether the program stops or carries on, the terminal stays usable.
        # Curses ends the program at once; the long wait only serves a loaded
        # machine, where typing q at a shell would hang the test.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and os.path.exists(f"/proc/{orv}"):
            time.sleep(0.05)
        if os.path.exists(f"/proc/{orv}"):
            p.type("q")
            p.finish()
        else:
            if "press RETURN" in p.text():
                p.keys("Enter")
            p.finish(status=None, prompt=False, killed=True)

        # exit ends at once, without the closing prompt.
        p.start('clear screen\nprint "leaving"\nexit 3\n')
        p.finish(status=3, prompt=False)

        # The -enter option waits for RETURN too, also on the screen.
        p.start('clear screen\nprint "with enter"\n', args="-enter")
        p.wait_text("---Press RETURN to continue")
        p.keys("Enter")
        p.finish()

        # system() runs its command in the shell's terminal mode.
        p.start('clear screen\n'
                'print "sys"\n'
                'system("stty -a > during.txt")\n'
                'print at(0,3) "after system"\n')
        p.wait_text("after system")
        p.finish()
        expect(p.file("during.txt") == p.file(f"before{p.runs}.txt"),
               f"terminal settings during system():\n{p.file('during.txt')}")
    finally:
        p.close()


def scenario_output(orv):
    """While the screen is active, output to a file stays plain text, and the
    screen still works when standard output is a pipe."""
    p = Pane(orv, "output")
    try:
        program = ('print "before the screen"\n'
                   'clear screen\n'
                   'open #1, "out.txt", "w"\n'
                   'print #1 "first line"\n'
                   'print #1 "second ";\n'
                   'print #1 42\n'
                   'close #1\n'
                   'print at(5,5) "on screen"\n'
                   'open #2, "out.txt", "r"\n'
                   'line input #2 a$\n'
                   'close #2\n'
                   'print at(5,6) colour("green") a$\n'
                   'k$ = inkey$\n'
                   'print at(5,7) "key ", k$\n')
        p.start(program)
        p.wait_at(5, 6, "first line")
        expect(p.file("out.txt") == "first line\nsecond 42\n", f"file written: {p.file('out.txt')!r}")
        expect(p.lines()[5][5:14] == "on screen", f"row 5: {p.lines()[5]!r}")
        p.keys("Left")
        p.wait_at(5, 7, "key left")
        p.finish()

        # Standard output to a pipe. The pipe's reader writes to a file: on
        # the terminal its copy of the program's first line would race with
        # the screen.
        os.remove(os.path.join(p.dir, "out.txt"))
        p.start(program, pipe="| cat > piped.txt")
        p.wait_at(5, 6, "first line")
        expect_cell(p.cells(), 5, 6, "f", fg=GREEN)
        expect(p.file("out.txt") == "first line\nsecond 42\n", f"file written: {p.file('out.txt')!r}")
        p.keys("x")
        p.wait_at(5, 7, "key x")
        p.finish()
        expect(p.file("piped.txt") == "before the screen\n", f"through the pipe: {p.file('piped.txt')!r}")

        # Standard output to a file: the screen still shows on the terminal,
        # and the file gets the program's plain output, no screen codes.
        os.remove(os.path.join(p.dir, "out.txt"))
        p.start(program, pipe="> stdout.txt")
        p.wait_at(5, 6, "first line")
        expect_cell(p.cells(), 5, 6, "f", fg=GREEN)
        p.keys("Up")
        p.wait_at(5, 7, "key up")
        p.finish()
        expect(p.file("stdout.txt") == "before the screen\n", f"standard output: {p.file('stdout.txt')!r}")
    finally:
        p.close()


def scenario_input(orv):
    """input at a position, and input on the last line, which scrolls."""
    p = Pane(orv, "input")
    try:
        p.start('clear screen\n'
                'print "top"\n'
                'input at(5,5) "name? " a$\n'
                'print at(0,7) "got <" + a$ + ">"\n'
                'print at(0,24) "bottom";\n'
                'line input b$\n'
                'print "after <" + b$ + ">";\n'
                'inkey$\n')
        p.wait_at(5, 5, "name? ")
        p.type("bob")
        p.wait_at(5, 5, "name? bob")
        p.keys("Enter")
        p.wait_at(0, 7, "got <bob>")
        p.wait_at(0, 24, "bottom")
        p.type("two words")
        p.keys("Enter")
        p.wait_at(0, 24, "after <two words>")
        rows = p.lines()
        expect(rows[23].startswith("bottom?two words"), f"row 23: {rows[23]!r}")
        expect(rows[0].rstrip() == "", f"row 0 should have scrolled away: {rows[0]!r}")
        p.keys("x")
        p.finish()
    finally:
        p.close()


def scenario_example_slide(orv):
    """The example game examples/slide.orv, played: the practice board is
    solved with three arrow keys, a new shuffled game starts, q ends it."""
    with open(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "..", "examples",
                           "slide.orv")) as f:
        program = f.read()
    p = Pane(orv, "slide")
    try:
        p.start(program, words="practice")
        p.wait_text("S L I D E")
        p.wait_text("moves: 0")
        lines = p.lines()
        expect(not any("Solved" in line for line in lines), "the practice board is solved before a move")
        for count, key in enumerate(["Up", "Left", "Up"], 1):
            p.keys(key)
            p.wait_text(f"moves: {count}")
        p.wait_text("Solved in 3 move(s)!")
        # The solved board: 1 to 15 in order, the gap last.
        rows = [line for line in p.lines() if re.search(r"\b1  +2  +3  +4\b", line)]
        expect(rows, f"no solved first row on the screen:\n{p.text()}")
        p.type("n")
        p.wait_text("moves: 0")
        p.wait_for(lambda: "Solved" not in p.text(), "the solved message to go")
        p.type("q")
        p.finish(prompt=False)
        expect(p.stderr() == "", f"standard error: {p.stderr()}")
    finally:
        p.close()


SCENARIOS = {name[len("scenario_"):]: f for name, f in globals().items() if name.startswith("scenario_")}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in SCENARIOS:
        print(f"usage: {sys.argv[0]} ORV {{{'|'.join(SCENARIOS)}}}", file=sys.stderr)
        return 2
    if not shutil.which("tmux"):
        print("tmux not installed; skipped")
        return 77
    try:
        SCENARIOS[sys.argv[2]](sys.argv[1])
    except Failure as e:
        print(f"FAIL {sys.argv[2]}: {e}")
        return 1
    print(f"ok {sys.argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
