def hash_(k):
    h = 7
    for i in range(len(k)):
        h = (h * 31 + ord(k[i])) % 1000003
    return h * 9973 % 1000003
def main():
    size = 8192
    hk = [""] * size
    hv = [0] * size
    seed = 2024
    distinct = probes = hits = 0
    for i in range(1, 600001):
        seed = seed * 16807 % 2147483647
        k = chr(97 + seed % 26) + str(seed // 26 % 200)
        slot = hash_(k) % size
        while hk[slot] != "" and hk[slot] != k:
            slot = (slot + 1) % size
            probes += 1
        if hk[slot] == "":
            hk[slot] = k; distinct += 1
        else:
            hits += 1
        hv[slot] += i
    best = check = 0
    for slot in range(size):
        if hv[slot] > hv[best]: best = slot
        check = (check * 7 + hv[slot]) % 1000003
    print("hashtab %d %d %d %s %d" % (distinct, hits, probes, hk[best], check))
main()
