-- wrap: fills paragraphs of text to a width: finds the breaks with
-- string.sub and string.find, cuts the lines with string.sub and a pattern,
-- centres them with a string function; counts the lines and their characters.
local w = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs",
           "while", "seven", "wizards", "quietly", "hum", "a", "strange", "tune"}
local width = 50
local function centre(s, width)
  local pad = (width - #s) // 2
  return string.rep(" ", pad) .. s
end
local lines, chars, chk = 0, 0, 0
for p = 1, 28000 do
  local text = ""
  for k = 1, 40 do
    text = text .. w[1 + (p * 7 + k * k) % 16] .. " "
  end
  local pos = 1
  while pos <= #text do
    local e = pos + width
    local line
    if e > #text then
      line = text:sub(pos):match("^(.-)%s*$")
      pos = #text + 1
    else
      local b = e
      while text:sub(b, b) ~= " " do
        b = b - 1
      end
      line = text:sub(pos, b - 1)
      pos = b + 1
    end
    line = centre(line, width)
    lines = lines + 1
    chars = chars + #line
    local trimmed = line:match("^%s*(.-)%s*$")
    chk = (chk * 31 + (trimmed:byte(1) or 0) + (line:find("o", 1, true) or 0)) % 1000003
  end
end
print(string.format("wrap %d %d %d", lines, chars, chk))
