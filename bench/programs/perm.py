# perm: every permutation of 1..9 in lexicographic order (four rounds), made by a
# function that takes the list; counts fixed points and a checksum.

def nextperm(p, n):
    i = n - 1
    while i >= 1 and p[i] >= p[i + 1]:
        i -= 1
    if i < 1:
        return False
    j = n
    while p[j] <= p[i]:
        j -= 1
    p[i], p[j] = p[j], p[i]
    lo, hi = i + 1, n
    while lo < hi:
        p[lo], p[hi] = p[hi], p[lo]
        lo, hi = lo + 1, hi - 1
    return True

def main():
    n = 9
    perms = fixed = chk = 0
    for rnd in range(1, 5):
        p = list(range(n + 1))
        while True:
            perms += 1
            for i in range(1, n + 1):
                if p[i] == i:
                    fixed += 1
            chk = (chk * 7 + p[1] * p[2] + p[n] + rnd) % 1000003
            if not nextperm(p, n):
                break
    print("perm %d %d %d" % (perms, fixed, chk))

main()
