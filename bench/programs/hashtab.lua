local size = 8192
local hk, hv = {}, {}
for s = 0, size - 1 do hk[s] = ""; hv[s] = 0 end
local function hash(k)
  local h = 7
  for i = 1, #k do
    h = (h * 31 + string.byte(string.sub(k, i, i))) % 1000003
  end
  return h * 9973 % 1000003
end
local seed, distinct, probes, hits = 2024, 0, 0, 0
for i = 1, 600000 do
  seed = seed * 16807 % 2147483647
  local k = string.char(97 + seed % 26) .. tostring(seed // 26 % 200)
  local slot = hash(k) % size
  while hk[slot] ~= "" and hk[slot] ~= k do
    slot = (slot + 1) % size
    probes = probes + 1
  end
  if hk[slot] == "" then
    hk[slot] = k; distinct = distinct + 1
  else
    hits = hits + 1
  end
  hv[slot] = hv[slot] + i
end
local best, check = 0, 0
for slot = 0, size - 1 do
  if hv[slot] > hv[best] then best = slot end
  check = (check * 7 + hv[slot]) % 1000003
end
print(string.format("hashtab %d %d %d %s %d", distinct, hits, probes, hk[best], check))
