def pad(s, n):
    if len(s) >= n: return s
    return pad(s + "-", n)
def word(i):
    return chr(97 + i % 26) + str(i)
def main():
    total = 0
    for i in range(1, 200001):
        w = pad(word(i), 12)
        total = total + len(w) + ord(w[0])
    print("strcall", total)
main()
