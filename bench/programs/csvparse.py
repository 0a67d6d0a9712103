# csvparse: builds comma-separated records with str, the % operator and
# concatenation, then takes them apart again with split, int, float, find
# and slices, and totals the fields.

def main():
    total = 0.0
    qtys = namelen = tagged = 0
    for i in range(1, 240001):
        price = (i * 13 % 1000) / 100
        rec = "item" + str(i) + "," + str(i * 7 % 100) + "," + "%.2f" % price + ","
        if i % 3 == 0:
            rec = rec + "red"
        else:
            rec = rec + "blue"
        f = rec.split(",")
        qty = int(f[1])
        qtys += qty
        total = total + qty * float(f[2])
        namelen += len(f[0])
        if rec.find(",red") >= 0:
            tagged += int(f[0][4:]) % 1000
    print("csvparse %d %.2f %d %d" % (qtys, total, namelen, tagged))

main()
