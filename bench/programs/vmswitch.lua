-- vmswitch: a small stack machine; the program is read from a table into
-- arrays and run by a loop that dispatches on the opcode with an if chain.
-- The program sums i*i mod 7 for i = 1 .. n.
-- opcodes: 1 push, 2 load, 3 store, 4 add, 5 sub, 6 mul, 7 mod, 8 less,
-- 9 jump if zero, 10 jump, 11 halt, 12 increment
local data = {20,
  1, 0, 3, 1, 1, 1, 3, 0,
  2, 2, 2, 0, 8, 0, 9, 9, 10, 19,
  2, 0, 2, 0, 6, 0, 1, 7, 7, 0, 2, 1, 4, 0, 3, 1,
  12, 0, 10, 4, 11, 0}
local size = data[1]
local code, arg, st, v = {}, {}, {}, {}
for i = 0, 9 do v[i] = 0 end
for i = 0, size - 1 do code[i] = data[2 + 2 * i]; arg[i] = data[3 + 2 * i] end
v[2] = 700000
local pc, sp, steps, running = 0, 0, 0, true
while running do
  local op, a = code[pc], arg[pc]
  pc = pc + 1
  steps = steps + 1
  if op == 1 then sp = sp + 1; st[sp] = a
  elseif op == 2 then sp = sp + 1; st[sp] = v[a]
  elseif op == 3 then v[a] = st[sp]; sp = sp - 1
  elseif op == 4 then sp = sp - 1; st[sp] = st[sp] + st[sp + 1]
  elseif op == 5 then sp = sp - 1; st[sp] = st[sp] - st[sp + 1]
  elseif op == 6 then sp = sp - 1; st[sp] = st[sp] * st[sp + 1]
  elseif op == 7 then sp = sp - 1; st[sp] = st[sp] % st[sp + 1]
  elseif op == 8 then sp = sp - 1; st[sp] = (st[sp] < st[sp + 1]) and 1 or 0
  elseif op == 9 then
    if st[sp] == 0 then pc = a end
    sp = sp - 1
  elseif op == 10 then pc = a
  elseif op == 11 then running = false
  elseif op == 12 then v[a] = v[a] + 1
  else error("bad opcode " .. op)
  end
end
print(string.format("vmswitch %d %d", v[1], steps))
