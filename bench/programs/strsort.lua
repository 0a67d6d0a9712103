-- strsort: makes an array of pseudo-random words and sorts it with a
-- shell sort comparing strings, then checks the order.
local n = 80000
local s = {}
local seed = 7
for i = 1, n do
  local w = ""
  for k = 1, 3 + i % 5 do
    seed = seed * 16807 % 2147483647
    w = w .. string.char(97 + seed % 26)
  end
  s[i] = w
end
local h = 1
while h < n / 3 do
  h = 3 * h + 1
end
while h >= 1 do
  for i = h + 1, n do
    local t = s[i]
    local j = i
    while j > h and s[j - h] > t do
      s[j] = s[j - h]
      j = j - h
    end
    s[j] = t
  end
  h = h // 3
end
local bad, chk = 0, 0
for i = 1, n - 1 do
  if s[i] > s[i + 1] then bad = bad + 1 end
  chk = (chk * 31 + s[i]:byte(-1) + #s[i]) % 1000003
end
print(string.format("strsort %d %s %s %d", bad, s[1], s[n], chk))
