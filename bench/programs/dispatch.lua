local DATA = {"add", 5, "mul", 3, "sub", 2, "nop", 7, "add", 1,
              "div", 1, "mul", 2, "nop", 2, "sub", 4, "add", 9}
local acc, other = 0, 0
for rnd = 1, 50000 do
  local pos = 1
  for k = 1, 10 do
    local op, arg = DATA[pos], DATA[pos + 1]
    pos = pos + 2
    if op == "add" then acc = acc + arg
    elseif op == "sub" then acc = acc - arg
    elseif op == "mul" then acc = acc * arg
    elseif op == "div" then acc = acc / arg
    else other = other + arg end
    if arg == 1 then other = other + 1
    elseif arg == 2 then other = other + 2 end
  end
  acc = math.fmod(acc, 1000)
end
print(string.format("dispatch %d %d", acc, other))
