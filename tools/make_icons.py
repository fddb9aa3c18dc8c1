#!/usr/bin/python3
"""Draws the small pictures of the shell (notice icons, window icon) as PNG.

Plain shapes computed pixel by pixel with 4 x 4 supersampling; standard
library only.

usage: make_icons.py <output folder>
"""
import math
import os
import struct
import sys
import zlib

SIZE = 64
SAMPLES = 4


def write_png(path, size, pixels):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            raw.extend(pixels[y * size + x])

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def render(shade, size=SIZE):
    """shade(x, y) -> (r, g, b, a) or None, x and y in 0..1."""
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    c = shade(x, y)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                pixels.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                               round(alpha * 255)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def near_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width


WHITE = (255, 255, 255, 255)


def info(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.47):
        return None
    if in_circle(x, y, 0.5, 0.27, 0.07) or in_box(x, y, 0.44, 0.40, 0.56, 0.78):
        return WHITE
    return (4, 174, 209, 255)


def warning(x, y):
    # Triangle with rounded look: inside the three edges.
    top, left, right, bottom = (0.5, 0.06), (0.04, 0.92), (0.96, 0.92), 0.92
    def side(ax, ay, bx, by):
        return (bx - ax) * (y - ay) - (by - ay) * (x - ax)
    if side(*top, *right) < 0 or side(*right, *left) < 0 or side(*left, *top) < 0:
        return None
    if in_box(x, y, 0.45, 0.32, 0.55, 0.66) or in_circle(x, y, 0.5, 0.78, 0.06):
        return (0, 0, 0, 255)
    return (255, 140, 0, 255)


def temps_limite(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.47):
        return None
    if not in_circle(x, y, 0.5, 0.5, 0.40):
        return (255, 69, 0, 255)
    if near_segment(x, y, 0.5, 0.5, 0.5, 0.18, 0.045) or near_segment(x, y, 0.5, 0.5, 0.72, 0.62, 0.045):
        return (255, 69, 0, 255)
    return WHITE


def logo(x, y):
    # A white tooth crown on transparent ground.
    crown = in_circle(x, y, 0.33, 0.32, 0.24) or in_circle(x, y, 0.67, 0.32, 0.24) or in_box(x, y, 0.16, 0.32, 0.84, 0.55)
    root_left = near_segment(x, y, 0.28, 0.5, 0.34, 0.9, 0.11)
    root_right = near_segment(x, y, 0.72, 0.5, 0.66, 0.9, 0.11)
    return WHITE if crown or root_left or root_right else None


ICONS = {
    "infoMini.png": info,
    "warning.png": warning,
    "temps_limite.png": temps_limite,
    "LOGO KELVORANTE SOFT version b blanche.png": logo,
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, shade in ICONS.items():
        write_png(os.path.join(out, name), SIZE, render(shade))


if __name__ == "__main__":
    main()
