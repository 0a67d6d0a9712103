# tak: the Takeuchi function, a recursion with three parameters and three
# locals, summed over a few starting points; counts the calls.
calls = 0

def tak(x, y, z):
    global calls
    calls += 1
    if y >= x:
        return z
    a = tak(x - 1, y, z)
    b = tak(y - 1, z, x)
    c = tak(z - 1, x, y)
    return tak(a, b, c)

def main():
    total = 0
    for i in range(4):
        total += tak(23 + i, 15 - i, 6)
    print("tak %d %d" % (total, calls))

main()
