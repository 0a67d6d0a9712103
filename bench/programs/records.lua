-- records: writes a file of records with file:write, then reads it back
-- twice: number by number with file:read("n"), and line by line with
-- io.lines and a split function; totals the fields.
local function split(s, f, sep)
  local n = 0
  for field in (s .. sep):gmatch("([^" .. sep .. "]*)" .. sep) do
    n = n + 1
    f[n] = field
  end
  return n
end
local name = "/tmp/orv-bench-records-lua.txt"
local out = assert(io.open(name, "w"))
for i = 1, 200000 do
  local qty = 1 + i * 7 % 23
  local price = (100 + i * 37 % 9900) / 100
  local c
  if i % 4 == 0 then c = "red" else c = "blue" end
  out:write(string.format("%d %d %g %s\n", i, qty, price, c))
end
out:close()
local total, qtys, reds = 0.0, 0, 0
local inp = assert(io.open(name, "r"))
while true do
  local k, qty, price = inp:read("n", "n", "n")
  if not k then break end
  local c = inp:read("l")
  qtys = qtys + qty
  total = total + qty * price
  if c == " red" then reds = reds + 1 end
end
inp:close()
local lines, chars = 0, 0
local f = {}
for l in io.lines(name) do
  split(l, f, " ")
  lines = lines + 1
  chars = chars + #l
  total = total + tonumber(f[3])
end
print(string.format("records %d %.2f %d %d %d", qtys, total, reds, lines, chars))
