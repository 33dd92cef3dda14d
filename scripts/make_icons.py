#!/usr/bin/env python3
"""Draws the interface icons (assets/Images/*.png) from shapes; no image library needed."""
import math
import os
import struct
import zlib

N = 128  # pixels a side
SS = 3   # samples a side per pixel


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def render(shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 for x, y in -1..1 (y up); supersampled."""
    rows = []
    for py in range(N):
        row = []
        for px in range(N):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    x = ((px + (sx + 0.5) / SS) / N) * 2 - 1
                    y = 1 - ((py + (sy + 0.5) / SS) / N) * 2
                    r, g, b, a = shade(x, y)
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            a = acc[3] / (SS * SS)
            if a > 0:
                rgb = [acc[i] / acc[3] for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += [int(max(0, min(1, c)) * 255 + 0.5) for c in rgb] + [int(a * 255 + 0.5)]
        rows.append(row)
    return rows


def over(top, bottom):
    if top is None:
        return bottom
    return top


def mix(c1, c2, t):
    return tuple(c1[i] + (c2[i] - c1[i]) * t for i in range(len(c1)))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def star(lit):
    def f(x, y):
        inside = False
        edge = 9.0
        for i in range(10):
            ax, ay = STAR[i]
            bx, by = STAR[(i + 1) % 10]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            edge = min(edge, seg_dist(x, y, ax, ay, bx, by))
        if not inside:
            return (0, 0, 0, 0)
        if lit:
            base = mix((1.0, 0.62, 0.05, 1), (1.0, 0.92, 0.35, 1), (y + 1) / 2)
            rim = (0.85, 0.42, 0.02, 1)
        else:
            base = mix((0.42, 0.44, 0.52, 1), (0.62, 0.64, 0.72, 1), (y + 1) / 2)
            rim = (0.28, 0.3, 0.38, 1)
        return rim if edge < 0.08 else base
    return f


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "assets", "Images")
    os.makedirs(out, exist_ok=True)
    # The coin, key and video pictures come from tools/MakeIcons.cpp with the rest.
    for name, shade in [("star", star(True)), ("star_off", star(False))]:
        png(os.path.join(out, name + ".png"), render(shade))


if __name__ == "__main__":
    main()
