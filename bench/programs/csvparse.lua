-- csvparse: builds comma-separated records with tostring, string.format
-- and concatenation, then takes them apart again with a split function,
-- tonumber, string.find and string.sub, and totals the fields.
local function split(s, f, sep)
  local n = 0
  for field in (s .. sep):gmatch("([^" .. sep .. "]*)" .. sep) do
    n = n + 1
    f[n] = field
  end
  return n
end
local f = {}
local total, qtys, namelen, tagged = 0, 0, 0, 0
for i = 1, 240000 do
  local price = (i * 13 % 1000) / 100
  local rec = "item" .. tostring(i) .. "," .. tostring(i * 7 % 100) .. "," .. string.format("%.2f", price) .. ","
  if i % 3 == 0 then
    rec = rec .. "red"
  else
    rec = rec .. "blue"
  end
  local n = split(rec, f, ",")
  local qty = tonumber(f[2])
  qtys = qtys + qty
  total = total + qty * tonumber(f[3])
  namelen = namelen + #f[1]
  if rec:find(",red", 1, true) then tagged = tagged + tonumber(f[1]:sub(5)) % 1000 end
end
print(string.format("csvparse %d %.2f %d %d", qtys, total, namelen, tagged))
