-- vmgosub: a small stack machine; the program is read from a table into
-- arrays and run by a loop that dispatches on the opcode through a table of
-- functions. The program counts the primes up to n by trial division.
-- opcodes: 1 push, 2 load, 3 store, 4 add, 5 sub, 6 mul, 7 mod, 8 less,
-- 9 jump if zero, 10 jump, 11 halt, 12 increment
local data = {28,
  1, 2, 3, 0, 1, 0, 3, 2,
  2, 3, 2, 0, 8, 0, 9, 9, 10, 27,
  1, 2, 3, 1,
  2, 0, 2, 1, 2, 1, 6, 0, 8, 0, 9, 19, 12, 2, 10, 25,
  2, 0, 2, 1, 7, 0, 9, 25, 12, 1, 10, 11,
  12, 0, 10, 4, 11, 0}
local size = data[1]
local code, arg, st, v = {}, {}, {}, {}
for i = 0, 9 do v[i] = 0 end
for i = 0, size - 1 do code[i] = data[2 + 2 * i]; arg[i] = data[3 + 2 * i] end
v[3] = 30000
local pc, sp, steps, running = 0, 0, 0, true
local ops = {
  function(a) sp = sp + 1; st[sp] = a end,
  function(a) sp = sp + 1; st[sp] = v[a] end,
  function(a) v[a] = st[sp]; sp = sp - 1 end,
  function(a) sp = sp - 1; st[sp] = st[sp] + st[sp + 1] end,
  function(a) sp = sp - 1; st[sp] = st[sp] - st[sp + 1] end,
  function(a) sp = sp - 1; st[sp] = st[sp] * st[sp + 1] end,
  function(a) sp = sp - 1; st[sp] = st[sp] % st[sp + 1] end,
  function(a) sp = sp - 1; st[sp] = (st[sp] < st[sp + 1]) and 1 or 0 end,
  function(a) if st[sp] == 0 then pc = a end; sp = sp - 1 end,
  function(a) pc = a end,
  function(a) running = false end,
  function(a) v[a] = v[a] + 1 end,
}
while running do
  local op, a = code[pc], arg[pc]
  pc = pc + 1
  steps = steps + 1
  ops[op](a)
end
print(string.format("vmgosub %d %d", v[2], steps))
