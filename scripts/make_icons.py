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


def coin(x, y):
    d = math.hypot(x, y)
    if d > 0.92:
        return (0, 0, 0, 0)
    if d > 0.80:  # rim, darker at the bottom
        return mix((0.85, 0.55, 0.05, 1), (1.0, 0.85, 0.3, 1), (y + 1) / 2)
    if 0.62 < d < 0.68:  # engraved ring
        return (0.8, 0.5, 0.05, 1)
    base = mix((0.95, 0.68, 0.1, 1), (1.0, 0.9, 0.35, 1), (y + 1) / 2)
    # a star in the middle
    ang = math.atan2(y, x)
    k = 0.42 + 0.16 * math.cos(5 * (ang - math.pi / 2))
    if d < k * 0.9:
        base = mix((0.85, 0.5, 0.05, 1), (0.95, 0.6, 0.1, 1), (y + 1) / 2)
    # highlight
    if math.hypot(x + 0.3, y - 0.35) < 0.18:
        base = mix(base, (1, 1, 0.85, 1), 0.6)
    return base


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def key(x, y):
    # rotated 45 degrees: bow up-left, shaft down-right
    c, s = math.cos(math.radians(45)), math.sin(math.radians(45))
    u, v = x * c - y * s, x * s + y * c
    gold = mix((0.8, 0.5, 0.05, 1), (1.0, 0.88, 0.3, 1), (y + 1) / 2)
    dark = (0.55, 0.32, 0.02, 1)
    bow = math.hypot(u + 0.48, v)
    if bow < 0.38:
        if bow < 0.17:
            return (0, 0, 0, 0)
        return dark if bow > 0.33 or bow < 0.21 else gold
    shaft = seg_dist(u, v, -0.15, 0, 0.85, 0)
    tooth1 = seg_dist(u, v, 0.75, 0, 0.75, -0.3)
    tooth2 = seg_dist(u, v, 0.52, 0, 0.52, -0.24)
    d = min(shaft, tooth1, tooth2)
    if d < 0.1:
        return dark if d > 0.065 else gold
    return (0, 0, 0, 0)


def video(x, y):
    # rounded red card with a white play triangle
    qx, qy = abs(x) - 0.72, abs(y) - 0.52
    r = 0.22
    d = math.hypot(max(qx + r, 0), max(qy + r, 0)) + min(max(qx + r, qy + r), 0) - r
    if d > 0:
        return (0, 0, 0, 0)
    base = mix((0.75, 0.1, 0.12, 1), (0.98, 0.3, 0.3, 1), (y + 1) / 2)
    if d > -0.06:
        base = (0.6, 0.05, 0.08, 1)
    # triangle pointing right
    tx, ty = x + 0.1, y
    if tx > -0.22 and tx < 0.34 and abs(ty) < (0.34 - tx) * 0.62:
        return (1, 1, 1, 1)
    return base


STAR = [((0.92 if i % 2 == 0 else 0.4) * math.cos(math.pi / 2 + i * math.pi / 5),
         (0.92 if i % 2 == 0 else 0.4) * math.sin(math.pi / 2 + i * math.pi / 5) - 0.06)
        for i in range(10)]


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
    for name, shade in [("coin", coin), ("key", key), ("video", video), ("star", star(True)),
                        ("star_off", star(False))]:
        png(os.path.join(out, name + ".png"), render(shade))


if __name__ == "__main__":
    main()
