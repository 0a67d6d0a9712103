lines = [
    "The quick brown fox jumps over the lazy dog, 12 times!",
    "Pack my box with five dozen liquor jugs; order 7 more.",
    "Sphinx of black quartz, judge my vow: 3 votes remain.",
    "How vexingly quick daft zebras jump over 45 fences.",
    "Bright vixens jump; dozy fowl quack at 6 in the morning.",
    "Waltz, nymph, for quick jigs vex Bud at noon 89 times.",
]
def main():
    key = "orvbasic"
    klen = len(key)
    bad = hits = total = caps = found = numbers = 0
    for round in range(1, 6001):
        src = lines[round % 6] + " #" + str(round)
        k = 1 + round % klen
        enc = ""
        for i in range(len(src)):
            c = src[i]
            l = c.lower()
            a = ord(l)
            if 97 <= a <= 122:
                sh = ord(key[k - 1]) - 96
                k += 1
                if k > klen: k = 1
                if c == l:
                    c = chr(97 + (a - 97 + sh) % 26)
                else:
                    c = chr(97 + (a - 97 + sh) % 26).upper()
                    caps += 1
            elif "0123456789".find(c) >= 0:
                c = chr(48 + (a - 48 + 5) % 10)
            enc = enc + c
        k = 1 + round % klen
        dec = ""
        for i in range(len(enc)):
            c = enc[i]
            u = c.upper()
            a = ord(u)
            if 65 <= a <= 90:
                if src.upper().find(u) >= 0: hits += 1
                sh = ord(key[k - 1]) - 96
                k += 1
                if k > klen: k = 1
                if c == u:
                    c = chr(65 + (a - 65 - sh + 26) % 26)
                else:
                    c = chr(65 + (a - 65 - sh + 26) % 26).lower()
            elif 48 <= a <= 57:
                c = chr(48 + (a - 48 + 5) % 10)
            dec = dec + c
            total += a
        if dec != src: bad += 1
        p = dec.find("#") + 1
        numbers += float(dec[len(dec) - (len(dec) - p):])
        if enc.find("x") + 1 > enc.find(" ") + 1: found += 1
    print("cipher %d %d %d %d %d %d" % (bad, hits, total, caps, found, numbers))
main()
