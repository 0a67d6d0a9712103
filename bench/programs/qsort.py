# qsort: sorts a list of pseudo-random numbers with a recursive
# quicksort (a function with parameters and locals), then checks it.

def qs(a, lo, hi):
    while lo < hi:
        pivot = a[(lo + hi) // 2]
        i, j = lo, hi
        while True:
            while a[i] < pivot:
                i += 1
            while a[j] > pivot:
                j -= 1
            if i <= j:
                a[i], a[j] = a[j], a[i]
                i += 1
                j -= 1
            if i > j:
                break
        if j - lo < hi - i:
            qs(a, lo, j)
            lo = i
        else:
            qs(a, i, hi)
            hi = j

def main():
    n = 600000
    a = [0] * (n + 1)
    seed = 42
    for i in range(1, n + 1):
        seed = seed * 16807 % 2147483647
        a[i] = seed % 1000000
    qs(a, 1, n)
    bad = chk = 0
    for i in range(1, n):
        if a[i] > a[i + 1]:
            bad += 1
        chk = (chk * 31 + a[i]) % 1000003
    print("qsort %d %d %d %d" % (bad, a[1], a[n], chk))

main()
