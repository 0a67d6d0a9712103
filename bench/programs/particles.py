import math
def clamp(x, lo, hi):
    if x < lo: return lo
    if x > hi: return hi
    return x
def frac(x):
    if x >= 0: return x - math.floor(x)
    return x + math.floor(-x)
def wave(t):
    return math.sin(t) * 0.5 + abs(frac(t) - 0.5)
def speed(a, b):
    return math.sqrt(a * a + b * b)
def cell(x, y):
    return int(x * 8) % 8 + 8 * int(y * 8)
def main():
    np = 40
    px = [0.0] * (np + 1); py = [0.0] * (np + 1)
    vx = [0.0] * (np + 1); vy = [0.0] * (np + 1)
    for i in range(1, np + 1):
        px[i] = frac(i * 0.618034); py[i] = frac(i * 0.414214)
        vx[i] = math.cos(i) * 0.01; vy[i] = math.sin(i) * 0.01
    dt = 0.05; energy = 0; bounces = 0; cells = 0
    for s in range(1, 20001):
        t = s * dt
        for i in range(1, np + 1):
            ax = wave(t + px[i] * 3) * 0.002
            ay = wave(t * 1.3 + py[i] * 5) * 0.002 - 0.001
            vx[i] = clamp(vx[i] + ax, -0.05, 0.05)
            vy[i] = clamp(vy[i] + ay, -0.05, 0.05)
            x = px[i] + vx[i]; y = py[i] + vy[i]
            if x < 0 or x > 1:
                vx[i] = -vx[i] * 0.9; x = clamp(x, 0, 1); bounces += 1
            if y < 0 or y > 1:
                vy[i] = -vy[i] * 0.9; y = clamp(y, 0, 1); bounces += 1
            px[i] = x; py[i] = y
            energy += speed(vx[i], vy[i])
            cells += cell(min(x, 0.999), max(y * 0.999, 0))
    print("particles %d %d %d" % (bounces, int(energy * 1000), cells))
main()
