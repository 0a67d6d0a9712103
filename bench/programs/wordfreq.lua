-- wordfreq: builds lines of words from syllables, splits them into words
-- and counts every word in a sorted array of strings (binary search and
-- sorted insert); reports the most frequent word.
local syl = {"ka", "lo", "mi", "ne", "ru", "to", "sa", "vi", "de", "po", "xu", "ba"}
local keys, counts = {}, {}
local nkeys = 0
local seed = 12345
local words = 0
for ln = 1, 70000 do
  local line = ""
  for k = 1, 8 do
    seed = seed * 16807 % 2147483647
    local r = seed // 65536
    local wd = syl[1 + r % 12] .. syl[1 + r // 12 % 12]
    if r % 5 == 0 then wd = wd .. syl[1 + r // 144 % 3] end
    line = line .. wd .. " "
  end
  for wd in line:gmatch("%S+") do
    words = words + 1
    local lo, hi = 1, nkeys
    local found = 0
    while lo <= hi do
      local mid = (lo + hi) // 2
      if keys[mid] == wd then
        found = mid break
      elseif keys[mid] < wd then
        lo = mid + 1
      else
        hi = mid - 1
      end
    end
    if found > 0 then
      counts[found] = counts[found] + 1
    else
      for j = nkeys, lo, -1 do
        keys[j + 1] = keys[j]; counts[j + 1] = counts[j]
      end
      keys[lo] = wd; counts[lo] = 1
      nkeys = nkeys + 1
    end
  end
end
local best = 1
for j = 2, nkeys do
  if counts[j] > counts[best] then best = j end
end
print(string.format("wordfreq %d %d %s %d", words, nkeys, keys[best], counts[best]))
