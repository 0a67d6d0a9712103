local total, lines = 0, 0
local name = "/tmp/orv-bench-fileio.txt"
for rnd = 1, 3 do
  local f = io.open(name, "w")
  for i = 1, 100000 do f:write("line ", i, " of the file\n") end
  f:close()
  for l in io.lines(name) do
    total = total + #l
    lines = lines + 10
  end
end
print(string.format("fileio %d %d", total, lines))
