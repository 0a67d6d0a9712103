local w, h = 64, 48
local g, n = {}, {}
for x = 0, w - 1 do
  g[x], n[x] = {}, {}
  for y = 0, h - 1 do g[x][y] = 0; n[x][y] = 0 end
end
local seed = 4242
for y = 0, h - 1 do
  for x = 0, w - 1 do
    seed = seed * 16807 % 2147483647
    if seed < 644245094 then g[x][y] = 1 end
  end
end
local total, peak, alive = 0, 0, 0
for gen = 1, 900 do
  for y = 0, h - 1 do
    local up, dn = (y + h - 1) % h, (y + 1) % h
    for x = 0, w - 1 do
      local lf, rt = (x + w - 1) % w, (x + 1) % w
      local c = g[lf][up] + g[x][up] + g[rt][up] + g[lf][y] + g[rt][y] + g[lf][dn] + g[x][dn] + g[rt][dn]
      if c == 3 or (c == 2 and g[x][y] == 1) then
        n[x][y] = 1
      else
        n[x][y] = 0
      end
    end
  end
  alive = 0
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      g[x][y] = n[x][y]
      alive = alive + g[x][y]
    end
  end
  total = total + alive
  if alive > peak then peak = alive end
end
print(string.format("life %d %d %d", alive, peak, total))
