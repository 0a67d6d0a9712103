-- tak: the Takeuchi function, a recursion with three parameters and three
-- locals, summed over a few starting points; counts the calls.
local calls = 0
local function tak(x, y, z)
  local a, b, c
  calls = calls + 1
  if y >= x then return z end
  a = tak(x - 1, y, z)
  b = tak(y - 1, z, x)
  c = tak(z - 1, x, y)
  return tak(a, b, c)
end
local total = 0
for i = 0, 3 do
  total = total + tak(23 + i, 15 - i, 6)
end
print(string.format("tak %d %d", total, calls))
