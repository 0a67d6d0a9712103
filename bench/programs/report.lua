-- report: a sales report printed with string.format: a line for every item,
-- a subtotal after every group of 40 items and a grand total at the end.
local grand, group = 0, 0
local n = 400000
for i = 1, n do
  local qty = 1 + i * 7 % 23
  local cents = 100 + i * 37 % 9900
  io.write(string.format("item %6d %4d %7.2f %9.2f\n", i, qty, cents / 100, qty * cents / 100))
  group = group + qty * cents
  if i % 40 == 0 then
    io.write(string.format("  subtotal%12.2f\n", group / 100))
    grand = grand + group; group = 0
  end
end
grand = grand + group
io.write(string.format("report %d %.2f\n", n, grand / 100))
