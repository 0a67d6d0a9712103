# strsort: makes a list of pseudo-random words and sorts it with a
# shell sort comparing strings, then checks the order.

def main():
    n = 80000
    s = [""] * (n + 1)
    seed = 7
    for i in range(1, n + 1):
        w = ""
        for k in range(3 + i % 5):
            seed = seed * 16807 % 2147483647
            w = w + chr(97 + seed % 26)
        s[i] = w
    h = 1
    while h < n / 3:
        h = 3 * h + 1
    while h >= 1:
        for i in range(h + 1, n + 1):
            t = s[i]
            j = i
            while j > h and s[j - h] > t:
                s[j] = s[j - h]
                j = j - h
            s[j] = t
        h = h // 3
    bad = chk = 0
    for i in range(1, n):
        if s[i] > s[i + 1]:
            bad += 1
        chk = (chk * 31 + ord(s[i][-1]) + len(s[i])) % 1000003
    print("strsort %d %s %s %d" % (bad, s[1], s[n], chk))

main()
