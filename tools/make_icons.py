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


def lzw_encode(indices, min_code_size):
    """GIF flavour of LZW: variable-width codes, packed least significant bit first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code, width = end + 1, min_code_size + 1
    out, bit_buffer, bit_count = bytearray(), 0, 0

    def emit(code):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    emit(clear)
    current = b""
    for index in indices:
        candidate = current + bytes([index])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            next_code, width = end + 1, min_code_size + 1
        current = bytes([index])
    if current:
        emit(table[current])
    emit(end)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def write_spinner_gif(path, size=32, frames=8):
    """A ring of eight dots, the bright one going round: the loading animation."""
    palette = [(255, 255, 255), (4, 174, 209), (190, 225, 235), (93, 93, 93)]
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", size, size, 0xF1, 0, 0)  # global table of 4 colours
    for colour in palette:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for frame in range(frames):
        pixels = []
        for y in range(size):
            for x in range(size):
                index = 0
                for dot in range(8):
                    angle = 2 * math.pi * dot / 8
                    cx = size / 2 + size * 0.34 * math.cos(angle)
                    cy = size / 2 + size * 0.34 * math.sin(angle)
                    if in_circle(x + 0.5, y + 0.5, cx, cy, size * 0.09):
                        index = 1 if dot == frame else 2
                pixels.append(index)
        data += b"\x21\xF9\x04\x04" + struct.pack("<H", 10) + b"\x00\x00"  # 100 ms, keep frame
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        data += bytes([2])
        encoded = lzw_encode(pixels, 2)
        for start in range(0, len(encoded), 255):
            block = encoded[start:start + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(bytes(data))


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
    write_spinner_gif(os.path.join(out, "loadinfGif.gif"))


if __name__ == "__main__":
    main()
