local maxlen, best, total, dsum, odd = 0, 0, 0, 0, 0
local x, steps, ds, y = 0, 0, 0, 0
local function collatz()
  steps = 0
  repeat
    if x % 2 == 0 then
      x = x // 2
    else
      x = 3 * x + 1
    end
    steps = steps + 1
  until x == 1
end
local function digits()
  ds = 0
  while true do
    ds = ds + x % 10
    x = x // 10
    if x == 0 then break end
  end
end
local function classify()
  y = ds
  while true do
    y = y + 1
    if y % 3 ~= 0 then
      if y % 7 == 0 then
        odd = odd + 1
        break
      end
      if y > ds + 10 then break end
    end
  end
end
for n = 1, 100000 do
  x = n; collatz()
  if steps > maxlen then
    maxlen = steps; best = n
  end
  total = total + steps
  x = n; digits()
  dsum = dsum + ds
  classify()
end
print(string.format("flow %d %d %d %d %d", best, maxlen, total, dsum, odd))
