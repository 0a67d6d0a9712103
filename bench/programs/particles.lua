local np = 40
local px, py, vx, vy = {}, {}, {}, {}
local function clamp(x, lo, hi)
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end
local function frac(x)
  if x >= 0 then return x - math.floor(x) end
  return x + math.floor(-x)
end
local function wave(t)
  return math.sin(t) * 0.5 + math.abs(frac(t) - 0.5)
end
local function speed(a, b)
  return math.sqrt(a * a + b * b)
end
local function cell(x, y)
  return math.floor(x * 8) % 8 + 8 * math.floor(y * 8)
end
for i = 1, np do
  px[i] = frac(i * 0.618034); py[i] = frac(i * 0.414214)
  vx[i] = math.cos(i) * 0.01; vy[i] = math.sin(i) * 0.01
end
local dt, energy, bounces, cells = 0.05, 0, 0, 0
for s = 1, 20000 do
  local t = s * dt
  for i = 1, np do
    local ax = wave(t + px[i] * 3) * 0.002
    local ay = wave(t * 1.3 + py[i] * 5) * 0.002 - 0.001
    vx[i] = clamp(vx[i] + ax, -0.05, 0.05)
    vy[i] = clamp(vy[i] + ay, -0.05, 0.05)
    local x, y = px[i] + vx[i], py[i] + vy[i]
    if x < 0 or x > 1 then
      vx[i] = -vx[i] * 0.9; x = clamp(x, 0, 1); bounces = bounces + 1
    end
    if y < 0 or y > 1 then
      vy[i] = -vy[i] * 0.9; y = clamp(y, 0, 1); bounces = bounces + 1
    end
    px[i] = x; py[i] = y
    energy = energy + speed(vx[i], vy[i])
    cells = cells + cell(math.min(x, 0.999), math.max(y * 0.999, 0))
  end
end
print(string.format("particles %d %d %d", bounces, math.floor(energy * 1000), cells))
