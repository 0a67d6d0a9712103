-- qsort: sorts an array of pseudo-random numbers with a recursive
-- quicksort (a function with parameters and locals), then checks it.
local n = 600000
local a = {}
local seed = 42
for i = 1, n do
  seed = seed * 16807 % 2147483647
  a[i] = seed % 1000000
end

local function qs(lo, hi)
  local i, j, pivot, t
  while lo < hi do
    pivot = a[(lo + hi) // 2]
    i, j = lo, hi
    repeat
      while a[i] < pivot do
        i = i + 1
      end
      while a[j] > pivot do
        j = j - 1
      end
      if i <= j then
        t = a[i]; a[i] = a[j]; a[j] = t
        i = i + 1; j = j - 1
      end
    until i > j
    if j - lo < hi - i then
      qs(lo, j); lo = i
    else
      qs(i, hi); hi = j
    end
  end
end

qs(1, n)
local bad, chk = 0, 0
for i = 1, n - 1 do
  if a[i] > a[i + 1] then bad = bad + 1 end
  chk = (chk * 31 + a[i]) % 1000003
end
print(string.format("qsort %d %d %d %d", bad, a[1], a[n], chk))
