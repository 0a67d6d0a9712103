local ones = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
  "seventeen", "eighteen", "nineteen"}
local tens = {"", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"}
local function words(n)
  if n >= 1000 then
    local head = words(n // 1000) .. " thousand"
    local rest = n % 1000
    if rest == 0 then return head end
    if rest < 100 then return head .. " and " .. words(rest) end
    return head .. " " .. words(rest)
  end
  if n >= 100 then
    local head = ones[n // 100] .. " hundred"
    local rest = n % 100
    if rest == 0 then return head end
    return head .. " and " .. words(rest)
  end
  if n >= 20 then
    local head = tens[n // 10]
    if n % 10 == 0 then return head end
    return head .. "-" .. ones[n % 10]
  end
  return ones[n]
end
local function capital(s)
  return string.upper(string.sub(s, 1, 1)) .. string.sub(s, 2)
end
local function initials(s)
  local out = string.sub(s, 1, 1)
  for i = 2, #s do
    if string.sub(s, i - 1, i - 1) == " " then out = out .. string.sub(s, i, i) end
  end
  return out
end
local total, sevens, longest, best, inits = 0, 0, 0, "", 0
for i = 1, 90000 do
  local w = capital(words(i))
  total = total + #w
  if string.find(w, "seven", 1, true) then sevens = sevens + 1 end
  if #w > longest then
    longest = #w; best = w
  end
  inits = inits + string.byte(initials(w)) + #initials(w)
end
print(string.format("numwords %d %d %d %d %s", total, sevens, longest, inits, initials(best)))
