-- perm: every permutation of 1..9 in lexicographic order (four rounds), made by a
-- function that takes the array; counts fixed points and a checksum.
local function nextperm(p, n)
  local i, j, t, lo, hi
  i = n - 1
  while i >= 1 and p[i] >= p[i + 1] do
    i = i - 1
  end
  if i < 1 then return false end
  j = n
  while p[j] <= p[i] do
    j = j - 1
  end
  p[i], p[j] = p[j], p[i]
  lo, hi = i + 1, n
  while lo < hi do
    p[lo], p[hi] = p[hi], p[lo]
    lo, hi = lo + 1, hi - 1
  end
  return true
end

local n = 9
local p = {}
local perms, fixed, chk = 0, 0, 0
for round = 1, 4 do
  for i = 1, n do p[i] = i end
  repeat
    perms = perms + 1
    for i = 1, n do
      if p[i] == i then fixed = fixed + 1 end
    end
    chk = (chk * 7 + p[1] * p[2] + p[n] + round) % 1000003
  until not nextperm(p, n)
end
print(string.format("perm %d %d %d", perms, fixed, chk))
