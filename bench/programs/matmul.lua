-- matmul: multiplies two n x n matrices of reals held in nested tables,
-- a few times, feeding the product back in; prints the trace.
local n = 150
local a, b, c = {}, {}, {}
for i = 1, n do
  a[i], b[i], c[i] = {}, {}, {}
  for j = 1, n do
    a[i][j] = ((i * 7 + j * 3) % 17 - 8) / 16
    b[i][j] = ((i * 5 + j * 11) % 13 - 6) / 12
    c[i][j] = 0.0
  end
end
for round = 1, 6 do
  for i = 1, n do
    local ai, ci = a[i], c[i]
    for j = 1, n do
      local s = 0.0
      for k = 1, n do
        s = s + ai[k] * b[k][j]
      end
      ci[j] = s
    end
  end
  for i = 1, n do
    for j = 1, n do
      b[i][j] = c[i][j] / n
    end
  end
end
local tr = 0.0
for i = 1, n do tr = tr + c[i][i] end
print(string.format("matmul %.6e %.6e", tr, c[1][n]))
