-- bfs: breadth-first search over a grid with walls (tables of tables),
-- from several start cells, with the queue in a pair of arrays; counts the
-- cells reached and sums their distances.
local w, h = 160, 160
local g, d, qx, qy = {}, {}, {}, {}
local dx = {1, -1, 0, 0}
local dy = {0, 0, 1, -1}
local seed = 99
for x = 0, w + 1 do g[x] = {}; d[x] = {} end
for y = 0, h + 1 do
  for x = 0, w + 1 do
    seed = seed * 16807 % 2147483647
    if x == 0 or y == 0 or x == w + 1 or y == h + 1 or seed % 100 < 28 then
      g[x][y] = 1
    else
      g[x][y] = 0
    end
  end
end
local total, reached = 0, 0
for s = 1, 72 do
  local sx, sy = 1 + s * 37 % w, 1 + s * 53 % h
  g[sx][sy] = 0
  for y = 0, h + 1 do
    for x = 0, w + 1 do
      d[x][y] = -1
    end
  end
  local head, tail = 1, 1
  qx[1], qy[1] = sx, sy
  d[sx][sy] = 0
  while head <= tail do
    local x, y = qx[head], qy[head]
    head = head + 1
    for k = 1, 4 do
      local nx, ny = x + dx[k], y + dy[k]
      if g[nx][ny] == 0 and d[nx][ny] < 0 then
        d[nx][ny] = d[x][y] + 1
        tail = tail + 1; qx[tail] = nx; qy[tail] = ny
        total = total + d[nx][ny]
      end
    end
  end
  reached = reached + tail
end
print(string.format("bfs %d %d", reached, total))
