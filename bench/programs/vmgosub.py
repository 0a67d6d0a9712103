# vmgosub: a small stack machine; the program is read from a list into
# arrays and run by a loop that dispatches on the opcode through a list of
# functions. The program counts the primes up to n by trial division.
# opcodes: 1 push, 2 load, 3 store, 4 add, 5 sub, 6 mul, 7 mod, 8 less,
# 9 jump if zero, 10 jump, 11 halt, 12 increment
DATA = [28,
        1, 2, 3, 0, 1, 0, 3, 2,
        2, 3, 2, 0, 8, 0, 9, 9, 10, 27,
        1, 2, 3, 1,
        2, 0, 2, 1, 2, 1, 6, 0, 8, 0, 9, 19, 12, 2, 10, 25,
        2, 0, 2, 1, 7, 0, 9, 25, 12, 1, 10, 11,
        12, 0, 10, 4, 11, 0]

st = [0] * 101
v = [0] * 11
pc = sp = 0
running = True

def opush(a):
    global sp
    sp += 1
    st[sp] = a

def oload(a):
    global sp
    sp += 1
    st[sp] = v[a]

def ostore(a):
    global sp
    v[a] = st[sp]
    sp -= 1

def oadd(a):
    global sp
    sp -= 1
    st[sp] = st[sp] + st[sp + 1]

def osub(a):
    global sp
    sp -= 1
    st[sp] = st[sp] - st[sp + 1]

def omul(a):
    global sp
    sp -= 1
    st[sp] = st[sp] * st[sp + 1]

def omod(a):
    global sp
    sp -= 1
    st[sp] = st[sp] % st[sp + 1]

def oless(a):
    global sp
    sp -= 1
    st[sp] = 1 if st[sp] < st[sp + 1] else 0

def ojz(a):
    global sp, pc
    if st[sp] == 0:
        pc = a
    sp -= 1

def ojmp(a):
    global pc
    pc = a

def ohalt(a):
    global running
    running = False

def oinc(a):
    v[a] += 1

OPS = [None, opush, oload, ostore, oadd, osub, omul, omod, oless, ojz, ojmp, ohalt, oinc]

def main():
    global pc
    size = DATA[0]
    code = [DATA[1 + 2 * i] for i in range(size)]
    arg = [DATA[2 + 2 * i] for i in range(size)]
    v[3] = 30000
    steps = 0
    while running:
        op = code[pc]
        a = arg[pc]
        pc += 1
        steps += 1
        OPS[op](a)
    print("vmgosub %d %d" % (v[2], steps))

main()
