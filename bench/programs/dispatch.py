DATA = ["add", 5, "mul", 3, "sub", 2, "nop", 7, "add", 1,
        "div", 1, "mul", 2, "nop", 2, "sub", 4, "add", 9]
def main():
    acc = 0
    other = 0
    for rnd in range(50000):
        pos = 0
        for k in range(10):
            op = DATA[pos]; arg = DATA[pos + 1]; pos += 2
            if op == "add": acc = acc + arg
            elif op == "sub": acc = acc - arg
            elif op == "mul": acc = acc * arg
            elif op == "div": acc = acc / arg
            else: other = other + arg
            if arg == 1: other = other + 1
            elif arg == 2: other = other + 2
        acc = acc % 1000
    print("dispatch %d %d" % (acc, other))
main()
