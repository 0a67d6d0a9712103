# wordfreq: builds lines of words from syllables, splits them into words
# and counts every word in a sorted list of strings (binary search and
# sorted insert); reports the most frequent word.

def main():
    syl = ["ka", "lo", "mi", "ne", "ru", "to", "sa", "vi", "de", "po", "xu", "ba"]
    keys, counts = [], []
    seed = 12345
    words = 0
    for ln in range(70000):
        line = ""
        for k in range(8):
            seed = seed * 16807 % 2147483647
            r = seed // 65536
            wd = syl[r % 12] + syl[r // 12 % 12]
            if r % 5 == 0:
                wd = wd + syl[r // 144 % 3]
            line = line + wd + " "
        for wd in line.split():
            words += 1
            lo, hi = 0, len(keys) - 1
            found = -1
            while lo <= hi:
                mid = (lo + hi) // 2
                if keys[mid] == wd:
                    found = mid
                    break
                elif keys[mid] < wd:
                    lo = mid + 1
                else:
                    hi = mid - 1
            if found >= 0:
                counts[found] += 1
            else:
                keys.insert(lo, wd)
                counts.insert(lo, 1)
    best = 0
    for j in range(1, len(keys)):
        if counts[j] > counts[best]:
            best = j
    print("wordfreq %d %d %s %d" % (words, len(keys), keys[best], counts[best]))

main()
