local lines = {
  "The quick brown fox jumps over the lazy dog, 12 times!",
  "Pack my box with five dozen liquor jugs; order 7 more.",
  "Sphinx of black quartz, judge my vow: 3 votes remain.",
  "How vexingly quick daft zebras jump over 45 fences.",
  "Bright vixens jump; dozy fowl quack at 6 in the morning.",
  "Waltz, nymph, for quick jigs vex Bud at noon 89 times.",
}
local key = "orvbasic"
local klen = #key
local bad, hits, total, caps, found, numbers = 0, 0, 0, 0, 0, 0
local function instr(s, p)
  return string.find(s, p, 1, true) or 0
end
for round = 1, 6000 do
  local src = lines[1 + round % 6] .. " #" .. tostring(round)
  local k = 1 + round % klen
  local enc = ""
  for i = 1, #src do
    local c = string.sub(src, i, i)
    local l = string.lower(c)
    local a = string.byte(l)
    if a >= 97 and a <= 122 then
      local sh = string.byte(string.sub(key, k, k)) - 96
      k = k + 1; if k > klen then k = 1 end
      if c == l then
        c = string.char(97 + (a - 97 + sh) % 26)
      else
        c = string.upper(string.char(97 + (a - 97 + sh) % 26))
        caps = caps + 1
      end
    elseif instr("0123456789", c) ~= 0 then
      c = string.char(48 + (a - 48 + 5) % 10)
    end
    enc = enc .. c
  end
  k = 1 + round % klen
  local dec = ""
  for i = 1, #enc do
    local c = string.sub(enc, i, i)
    local u = string.upper(c)
    local a = string.byte(u)
    if a >= 65 and a <= 90 then
      if instr(string.upper(src), u) ~= 0 then hits = hits + 1 end
      local sh = string.byte(string.sub(key, k, k)) - 96
      k = k + 1; if k > klen then k = 1 end
      if c == u then
        c = string.char(65 + (a - 65 - sh + 26) % 26)
      else
        c = string.lower(string.char(65 + (a - 65 - sh + 26) % 26))
      end
    elseif a >= 48 and a <= 57 then
      c = string.char(48 + (a - 48 + 5) % 10)
    end
    dec = dec .. c
    total = total + a
  end
  if dec ~= src then bad = bad + 1 end
  local p = instr(dec, "#")
  numbers = numbers + tonumber(string.sub(dec, -(#dec - p)))
  if instr(enc, "x") > instr(enc, " ") then found = found + 1 end
end
print(string.format("cipher %d %d %d %d %d %d", bad, hits, total, caps, found, numbers))
