local function pad(s, n)
  if #s >= n then return s end
  return pad(s .. "-", n)
end
local function word(i)
  return string.char(97 + i % 26) .. tostring(i)
end
local total = 0
for i = 1, 200000 do
  local w = pad(word(i), 12)
  total = total + #w + string.byte(w)
end
print("strcall " .. total)
