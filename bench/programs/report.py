# report: a sales report printed with the % operator: a line for every item,
# a subtotal after every group of 40 items and a grand total at the end.

def main():
    grand = group = 0
    n = 400000
    for i in range(1, n + 1):
        qty = 1 + i * 7 % 23
        cents = 100 + i * 37 % 9900
        print("item %6d %4d %7.2f %9.2f" % (i, qty, cents / 100, qty * cents / 100))
        group += qty * cents
        if i % 40 == 0:
            print("  subtotal%12.2f" % (group / 100))
            grand += group
            group = 0
    grand += group
    print("report %d %.2f" % (n, grand / 100))

main()
