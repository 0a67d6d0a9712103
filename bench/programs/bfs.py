# bfs: breadth-first search over a grid with walls (lists of lists), from
# several start cells, with the queue in a pair of lists; counts the cells
# reached and sums their distances.

def main():
    w = h = 160
    g = [[0] * (h + 2) for _ in range(w + 2)]
    d = [[0] * (h + 2) for _ in range(w + 2)]
    qx = [0] * (w * h + 1)
    qy = [0] * (w * h + 1)
    dx = [0, 1, -1, 0, 0]
    dy = [0, 0, 0, 1, -1]
    seed = 99
    for y in range(h + 2):
        for x in range(w + 2):
            seed = seed * 16807 % 2147483647
            if x == 0 or y == 0 or x == w + 1 or y == h + 1 or seed % 100 < 28:
                g[x][y] = 1
            else:
                g[x][y] = 0
    total = reached = 0
    for s in range(1, 73):
        sx, sy = 1 + s * 37 % w, 1 + s * 53 % h
        g[sx][sy] = 0
        for y in range(h + 2):
            for x in range(w + 2):
                d[x][y] = -1
        head = tail = 1
        qx[1], qy[1] = sx, sy
        d[sx][sy] = 0
        while head <= tail:
            x, y = qx[head], qy[head]
            head += 1
            for k in range(1, 5):
                nx, ny = x + dx[k], y + dy[k]
                if g[nx][ny] == 0 and d[nx][ny] < 0:
                    d[nx][ny] = d[x][y] + 1
                    tail += 1
                    qx[tail] = nx
                    qy[tail] = ny
                    total += d[nx][ny]
        reached += tail
    print("bfs %d %d" % (reached, total))

main()
