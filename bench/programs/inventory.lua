-- inventory: a stock list kept in a table of fields, read again and again
-- from its start; totals per category found by searching an array of
-- category names, and the most valuable item.
local cat = {"tools", "paint", "garden", "wood", "metal"}
local value, units = {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}
local stock = {
  "hammer", "tools", 12, 9.5, "saw", "tools", 7, 14.25, "drill", "tools", 3, 59.9,
  "white", "paint", 40, 6.75, "red", "paint", 25, 7.1, "primer", "paint", 18, 5.5,
  "spade", "garden", 9, 19.99, "rake", "garden", 11, 12.5, "hose", "garden", 6, 24,
  "seeds", "garden", 120, 1.2, "pine", "wood", 60, 3.4, "oak", "wood", 20, 11.8,
  "birch", "wood", 35, 6.25, "ply", "wood", 15, 17.5, "nails", "metal", 300, 0.05,
  "screws", "metal", 250, 0.08, "bolts", "metal", 90, 0.3, "wire", "metal", 14, 8.9,
  "pliers", "tools", 8, 11.4, "stain", "paint", 10, 13.2}
local best, bestname, total = 0, "", 0
for round = 1, 160000 do
  local pos = 1
  for r = 1, 20 do
    local item, c, qty, price = stock[pos], stock[pos + 1], stock[pos + 2], stock[pos + 3]
    pos = pos + 4
    qty = qty + (round + r) % 7
    local k = 1
    while k <= 5 and cat[k] ~= c do
      k = k + 1
    end
    value[k] = value[k] + qty * price
    units[k] = units[k] + qty
    if qty * price > best then
      best = qty * price; bestname = item
    end
  end
end
for k = 1, 5 do total = total + value[k] end
print(string.format("inventory %.2f %d %d %s %.2f", total, units[1], units[5], bestname, best))
