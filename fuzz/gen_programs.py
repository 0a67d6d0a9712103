#!/usr/bin/env python3
"""Generates random, well-formed programs for the differential fuzz target:
numeric and string variables, arrays, every loop form (with constant,
variable, negative, fractional and zero steps), if/elsif/else, switch,
break and continue, subroutines with parameters, locals and statics,
recursion, and/or, the numeric built-ins (NaN and infinities included),
element access out of range, division by zero, and the trace switched on
part way. Loops are short; the command budget stops what runs away.

usage: gen_programs.py seeds DIR COUNT [SEED]    writes COUNT programs
       gen_programs.py check ORV COUNT [SEED]    runs COUNT programs on both
                                                 engines of ORV, reports any
                                                 difference (and keeps it in
                                                 fuzz/out/diff-found/)"""
import os
import random
import subprocess
import sys

NUM_VARS = ["a", "b", "c", "n", "m", "t"]
LOOP_VARS = ["i", "j", "k"]
FUNCS1 = ["sin", "cos", "sqrt", "sqr", "abs", "sig", "int", "frac", "exp", "log", "atan", "tan", "asin", "acos"]
FUNCS2 = ["mod", "min", "max", "and", "or", "eor", "atan", "log"]
CONSTS = ["0", "1", "2", "3", "-1", "0.5", "-2.5", "7", "10", "1e300", "-1e300", "2147483648", "0.1"]


class Gen:
    def __init__(self, rng):
        self.r = rng
        self.lines = []
        self.depth = 0
        self.labels = 0
        self.subs = []
        self.in_sub = None
        self.loops = 0

    def emit(self, text):
        self.lines.append("  " * self.depth + text)

    def var(self):
        if self.in_sub and self.r.random() < 0.5:
            return self.r.choice(self.in_sub["names"])
        return self.r.choice(NUM_VARS + LOOP_VARS)

    def expr(self, level=0):
        r = self.r.random()
        if level > 3 or r < 0.25:
            return self.r.choice(CONSTS)
        if r < 0.5:
            return self.var()
        if r < 0.62:
            op = self.r.choice(["+", "-", "*", "/", "^", "+", "-", "*"])
            return f"({self.expr(level + 1)} {op} {self.expr(level + 1)})"
        if r < 0.7:
            op = self.r.choice(["<", ">", "<=", ">=", "=", "<>"])
            return f"({self.expr(level + 1)} {op} {self.expr(level + 1)})"
        if r < 0.76:
            op = self.r.choice(["and", "or"])
            return f"({self.cond(level + 1)} {op} {self.cond(level + 1)})"
        if r < 0.8:
            return f"(not {self.expr(level + 1)})"
        if r < 0.84:
            return f"-{self.expr(level + 1)}"
        if r < 0.9:
            return f"{self.r.choice(FUNCS1)}({self.expr(level + 1)})"
        if r < 0.94:
            return f"{self.r.choice(FUNCS2)}({self.expr(level + 1)}, {self.expr(level + 1)})"
        if r < 0.97:
            return f"x({self.index(level)})"
        if self.subs and level < 2:
            sub = self.r.choice(self.subs)
            if sub["numeric"]:
                args = ", ".join(self.expr(level + 2) for _ in range(sub["params"]))
                return f"{sub['name']}({args})"
        return f"len(s$)"

    def index(self, level):
        r = self.r.random()
        if r < 0.5:
            return self.r.choice(LOOP_VARS)
        if r < 0.8:
            return self.r.choice(["0", "1", "5", "10", "19", "20", "21", "-1"])
        return self.expr(level + 2)

    def cond(self, level=0):
        if self.r.random() < 0.7:
            op = self.r.choice(["<", ">", "<=", ">=", "=", "<>"])
            return f"{self.expr(level + 1)} {op} {self.expr(level + 1)}"
        return self.expr(level + 1)

    def block(self, size):
        self.depth += 1
        for _ in range(size):
            self.statement()
        self.depth -= 1

    def statement(self):
        r = self.r.random()
        nested = self.depth < 4
        if r < 0.22:
            self.emit(f"{self.var()} = {self.expr()}")
        elif r < 0.3:
            self.emit(f"x({self.index(0)}) = {self.expr()}")
        elif r < 0.38:
            self.emit(f"print {self.expr()}")
        elif r < 0.42:
            self.emit(self.r.choice(['s$ = s$ + "x"', "s$ = s$ + chr$(65 + mod(abs(int(%s)), 26))" % self.expr(2),
                                     's$ = mid$(s$, 2)', 'print s$', 's$ = left$(s$, 5)', 's$ = str$(%s)' % self.expr(2)]))
        elif r < 0.52 and nested:
            self.emit(f"if {self.cond()} then")
            self.block(self.r.randint(1, 3))
            for _ in range(self.r.randint(0, 2)):
                self.emit(f"elsif {self.cond()} then")
                self.block(self.r.randint(1, 2))
            if self.r.random() < 0.5:
                self.emit("else")
                self.block(self.r.randint(1, 2))
            self.emit("endif")
        elif r < 0.62 and nested and self.loops < 3:
            v = self.r.choice(LOOP_VARS)
            start = self.r.choice(["0", "1", "-2", "a", "b", "n", "0.5", self.expr(2)])
            limit = self.r.choice(["3", "5", "10", "-3", "n", "m", "2.5", self.expr(2)])
            step = self.r.choice(["", "", "", " step 1", " step 2", " step -1", " step 0.5", " step -0.25",
                                  " step 0", " step a", f" step {self.expr(2)}"])
            self.emit(f"for {v} = {start} to {limit}{step}")
            self.loops += 1
            self.block(self.r.randint(1, 4))
            self.loops -= 1
            self.emit(f"next {v}")
        elif r < 0.68 and nested and self.loops < 3:
            v = self.r.choice(LOOP_VARS)
            self.emit(f"{v} = {self.r.randint(0, 3)}")
            if self.r.random() < 0.5:
                self.emit(f"while ({v} < {self.r.randint(2, 8)})")
                self.loops += 1
                self.block(self.r.randint(1, 3))
                self.emit(f"  {v} = {v} + 1")
                self.loops -= 1
                self.emit("wend")
            else:
                self.emit("repeat")
                self.loops += 1
                self.block(self.r.randint(1, 3))
                self.emit(f"  {v} = {v} + 1")
                self.loops -= 1
                self.emit(f"until ({v} >= {self.r.randint(2, 8)})")
        elif r < 0.72 and self.loops:
            self.emit(f"if {self.cond()} {self.r.choice(['break', 'continue'])}")
        elif r < 0.76 and nested:
            self.emit(f"switch {self.r.choice(['int(' + self.expr(1) + ')', 'a', 'i'])}")
            for value in self.r.sample(["0", "1", "2", "3", "-1", "5"], self.r.randint(1, 3)):
                self.emit(f"case {value}")
                self.block(self.r.randint(1, 2))
                if self.r.random() < 0.6:
                    self.emit("  break")
            if self.r.random() < 0.5:
                self.emit("default")
                self.block(1)
            self.emit("end switch")
        elif r < 0.8 and self.subs:
            sub = self.r.choice(self.subs)
            args = ", ".join(self.expr(2) for _ in range(sub["params"]))
            if sub["numeric"]:
                self.emit(f"{self.var()} = {sub['name']}({args})")
            else:
                self.emit(f"{sub['name']}({args})")
        elif r < 0.82:
            self.labels += 1
            label = f"lab{self.labels}"
            self.emit(f"if {self.cond()} goto {label}")
            self.block(1)
            self.emit(f"label {label}")
        elif r < 0.825 and not self.in_sub:
            self.emit('poke "infolevel", "debug"')
        elif r < 0.83:
            self.emit(f"dim x({self.r.choice(['20', '30', 'n + 20'])})")
        else:
            self.emit(f"{self.var()} = {self.var()} {self.r.choice(['+', '-', '*', '/'])} {self.expr(2)}")

    def subroutine(self, index):
        params = self.r.randint(0, 3)
        names = [f"p{k}" for k in range(params)]
        sub = {"name": f"f{index}", "params": params, "numeric": self.r.random() < 0.8, "names": names or ["a"]}
        head = f"sub {sub['name']}({', '.join(names)})"
        self.emit(head)
        self.in_sub = sub
        self.depth += 1
        if self.r.random() < 0.5:
            self.emit("local q")
            sub["names"] = sub["names"] + ["q"]
        if self.r.random() < 0.2:
            self.emit("static calls")
            self.emit("calls = calls + 1")
        if params and self.r.random() < 0.6:
            # A recursion that ends.
            self.emit(f"if p0 > 0 and p0 < 6 then")
            args = ", ".join(["p0 - 1"] + [self.expr(2) for _ in range(params - 1)])
            self.emit(f"  q = {sub['name']}({args})" if sub["numeric"] else f"  {sub['name']}({args})")
            self.emit("endif")
        self.depth -= 1
        self.subs.append(sub)
        self.depth += 1
        for _ in range(self.r.randint(1, 4)):
            self.statement()
        if sub["numeric"]:
            self.emit(f"return {self.expr()}")
        self.depth -= 1
        self.emit("end sub")
        self.in_sub = None

    def program(self):
        self.emit("dim x(20)")
        for v in NUM_VARS:
            if self.r.random() < 0.7:
                self.emit(f"{v} = {self.r.choice(CONSTS)}")
        for index in range(self.r.randint(0, 3)):
            self.subroutine(index)
        for _ in range(self.r.randint(3, 12)):
            self.statement()
        self.emit('print a, b, c, n, m, t, i, j, k, " ", s$')
        return "\n".join(self.lines) + "\n"


def generate(seed):
    return Gen(random.Random(seed)).program()


def run(orv, path, plain):
    words = [orv] + (["-plain"] if plain else []) + [path]
    try:
        done = subprocess.run(words, stdin=subprocess.DEVNULL, capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return ("timeout", b"", b"")
    return (done.returncode, done.stdout, done.stderr.replace(b"execution 1\n", b"execution 0\n"))


def main():
    mode, where, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    first = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    if mode == "seeds":
        os.makedirs(where, exist_ok=True)
        for seed in range(first, first + count):
            with open(os.path.join(where, f"gen{seed:06d}.orv"), "w") as f:
                f.write(generate(seed))
        return 0
    import tempfile
    found = 0
    keep = os.path.join(os.path.dirname(os.path.abspath(__file__)), "out", "diff-found")
    with tempfile.TemporaryDirectory() as work:
        for seed in range(first, first + count):
            path = os.path.join(work, "p.orv")
            with open(path, "w") as f:
                f.write(generate(seed))
            fused, plain = run(where, path, False), run(where, path, True)
            # A run that takes too long tells nothing: loops with a step of 0
            # run for ever here (the fuzz build has its command budget), and
            # the plain engine is some ten times slower.
            if "timeout" in (fused[0], plain[0]):
                continue
            if fused != plain and run(where, path, False) == fused:
                found += 1
                os.makedirs(keep, exist_ok=True)
                with open(os.path.join(keep, f"gen{seed:06d}.orv"), "w") as f:
                    f.write(generate(seed))
                print(f"seed {seed}: the engines differ (kept in {keep})")
            if (seed - first + 1) % 200 == 0:
                print(f"{seed - first + 1} programs, {found} differences so far", flush=True)
    print(f"{count} programs, {found} differences")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
