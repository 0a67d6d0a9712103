# vmswitch: a small stack machine; the program is read from a list into
# arrays and run by a loop that dispatches on the opcode with an if chain.
# The program sums i*i mod 7 for i = 1 .. n.
# opcodes: 1 push, 2 load, 3 store, 4 add, 5 sub, 6 mul, 7 mod, 8 less,
# 9 jump if zero, 10 jump, 11 halt, 12 increment
DATA = [20,
        1, 0, 3, 1, 1, 1, 3, 0,
        2, 2, 2, 0, 8, 0, 9, 9, 10, 19,
        2, 0, 2, 0, 6, 0, 1, 7, 7, 0, 2, 1, 4, 0, 3, 1,
        12, 0, 10, 4, 11, 0]

def main():
    size = DATA[0]
    code = [DATA[1 + 2 * i] for i in range(size)]
    arg = [DATA[2 + 2 * i] for i in range(size)]
    st = [0] * 101
    v = [0] * 11
    v[2] = 700000
    pc = sp = steps = 0
    running = True
    while running:
        op = code[pc]
        a = arg[pc]
        pc += 1
        steps += 1
        if op == 1:
            sp += 1
            st[sp] = a
        elif op == 2:
            sp += 1
            st[sp] = v[a]
        elif op == 3:
            v[a] = st[sp]
            sp -= 1
        elif op == 4:
            sp -= 1
            st[sp] = st[sp] + st[sp + 1]
        elif op == 5:
            sp -= 1
            st[sp] = st[sp] - st[sp + 1]
        elif op == 6:
            sp -= 1
            st[sp] = st[sp] * st[sp + 1]
        elif op == 7:
            sp -= 1
            st[sp] = st[sp] % st[sp + 1]
        elif op == 8:
            sp -= 1
            st[sp] = 1 if st[sp] < st[sp + 1] else 0
        elif op == 9:
            if st[sp] == 0:
                pc = a
            sp -= 1
        elif op == 10:
            pc = a
        elif op == 11:
            running = False
        elif op == 12:
            v[a] += 1
        else:
            raise RuntimeError("bad opcode %d" % op)
    print("vmswitch %d %d" % (v[1], steps))

main()
