# matmul: multiplies two n x n matrices of reals held in lists of lists,
# a few times, feeding the product back in; prints the trace.

def main():
    n = 150
    a = [[0.0] * (n + 1) for _ in range(n + 1)]
    b = [[0.0] * (n + 1) for _ in range(n + 1)]
    c = [[0.0] * (n + 1) for _ in range(n + 1)]
    for i in range(1, n + 1):
        for j in range(1, n + 1):
            a[i][j] = ((i * 7 + j * 3) % 17 - 8) / 16
            b[i][j] = ((i * 5 + j * 11) % 13 - 6) / 12
    for rnd in range(6):
        for i in range(1, n + 1):
            ai = a[i]
            ci = c[i]
            for j in range(1, n + 1):
                s = 0.0
                for k in range(1, n + 1):
                    s = s + ai[k] * b[k][j]
                ci[j] = s
        for i in range(1, n + 1):
            for j in range(1, n + 1):
                b[i][j] = c[i][j] / n
    tr = 0.0
    for i in range(1, n + 1):
        tr = tr + c[i][i]
    print("matmul %.6e %.6e" % (tr, c[1][n]))

main()
