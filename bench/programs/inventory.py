# inventory: a stock list kept in a list of fields, read again and again
# from its start; totals per category found by searching a list of
# category names, and the most valuable item.
STOCK = [
    "hammer", "tools", 12, 9.5, "saw", "tools", 7, 14.25, "drill", "tools", 3, 59.9,
    "white", "paint", 40, 6.75, "red", "paint", 25, 7.1, "primer", "paint", 18, 5.5,
    "spade", "garden", 9, 19.99, "rake", "garden", 11, 12.5, "hose", "garden", 6, 24,
    "seeds", "garden", 120, 1.2, "pine", "wood", 60, 3.4, "oak", "wood", 20, 11.8,
    "birch", "wood", 35, 6.25, "ply", "wood", 15, 17.5, "nails", "metal", 300, 0.05,
    "screws", "metal", 250, 0.08, "bolts", "metal", 90, 0.3, "wire", "metal", 14, 8.9,
    "pliers", "tools", 8, 11.4, "stain", "paint", 10, 13.2]

def main():
    cat = ["", "tools", "paint", "garden", "wood", "metal"]
    value = [0] * 6
    units = [0] * 6
    best = 0
    bestname = ""
    total = 0
    for rnd in range(1, 160001):
        pos = 0
        for r in range(1, 21):
            item, c, qty, price = STOCK[pos], STOCK[pos + 1], STOCK[pos + 2], STOCK[pos + 3]
            pos += 4
            qty = qty + (rnd + r) % 7
            k = 1
            while k <= 5 and cat[k] != c:
                k += 1
            value[k] = value[k] + qty * price
            units[k] = units[k] + qty
            if qty * price > best:
                best = qty * price
                bestname = item
    for k in range(1, 6):
        total = total + value[k]
    print("inventory %.2f %d %d %s %.2f" % (total, units[1], units[5], bestname, best))

main()
