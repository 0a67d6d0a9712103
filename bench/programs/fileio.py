def main():
    total = 0
    lines = 0
    name = "/tmp/orv-bench-fileio.txt"
    for rnd in range(3):
        with open(name, "w") as f:
            for i in range(1, 100001):
                f.write("line %d of the file\n" % i)
        with open(name) as f:
            for l in f:
                total += len(l) - 1
                lines += 10
    print("fileio %d %d" % (total, lines))
main()
