# records: writes a file of records with file.write, then reads it back
# twice: word by word from each line with split(), and line by line with
# split(" "); totals the fields.

def main():
    name = "/tmp/orv-bench-records-py.txt"
    with open(name, "w") as out:
        for i in range(1, 200001):
            qty = 1 + i * 7 % 23
            price = (100 + i * 37 % 9900) / 100
            c = "red" if i % 4 == 0 else "blue"
            out.write("%d %d %g %s\n" % (i, qty, price, c))
    total = 0.0
    qtys = reds = 0
    with open(name) as inp:
        for line in inp:
            k, qty, price, c = line.split()
            qty = int(qty)
            qtys += qty
            total = total + qty * float(price)
            if c == "red":
                reds += 1
    lines = chars = 0
    with open(name) as inp:
        for l in inp:
            l = l.rstrip("\n")
            f = l.split(" ")
            lines += 1
            chars += len(l)
            total = total + float(f[2])
    print("records %d %.2f %d %d %d" % (qtys, total, reds, lines, chars))

main()
