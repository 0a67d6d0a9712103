def main():
    w, h = 64, 48
    g = [[0] * h for _ in range(w)]
    n = [[0] * h for _ in range(w)]
    seed = 4242
    for y in range(h):
        for x in range(w):
            seed = seed * 16807 % 2147483647
            if seed < 644245094: g[x][y] = 1
    total = peak = alive = 0
    for gen in range(1, 901):
        for y in range(h):
            up, dn = (y + h - 1) % h, (y + 1) % h
            for x in range(w):
                lf, rt = (x + w - 1) % w, (x + 1) % w
                c = g[lf][up] + g[x][up] + g[rt][up] + g[lf][y] + g[rt][y] + g[lf][dn] + g[x][dn] + g[rt][dn]
                if c == 3 or (c == 2 and g[x][y] == 1):
                    n[x][y] = 1
                else:
                    n[x][y] = 0
        alive = 0
        for y in range(h):
            for x in range(w):
                g[x][y] = n[x][y]
                alive += g[x][y]
        total += alive
        if alive > peak: peak = alive
    print("life %d %d %d" % (alive, peak, total))
main()
