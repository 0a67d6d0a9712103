maxlen = best = total = dsum = odd = 0
x = steps = ds = y = 0
def collatz():
    global x, steps
    steps = 0
    while True:
        if x % 2 == 0:
            x = x // 2
        else:
            x = 3 * x + 1
        steps += 1
        if x == 1: break
def digits():
    global x, ds
    ds = 0
    while True:
        ds += x % 10
        x = x // 10
        if x == 0: break
def classify():
    global y, odd
    y = ds
    while True:
        y += 1
        if y % 3 == 0: continue
        if y % 7 == 0:
            odd += 1
            break
        if y > ds + 10: break
for n in range(1, 100001):
    x = n; collatz()
    if steps > maxlen:
        maxlen = steps; best = n
    total += steps
    x = n; digits()
    dsum += ds
    classify()
print("flow %d %d %d %d %d" % (best, maxlen, total, dsum, odd))
