#!/usr/bin/python3
"""Draws the pictures of the shell as PNG: the notice icons, the window icon,
the main window's buttons, the user and case-state icons, the splash picture
and the case list's background mark.

Plain shapes computed pixel by pixel with supersampling; standard library only.

usage: make_icons.py <icon folder> <background folder>
"""
import math
import os
import struct
import sys
import zlib

SIZE = 64
SAMPLES = 4


def write_png(path, size, pixels, height=None):
    """size x size pixels, or size wide and height high; pixels row by row as (r, g, b, a)."""
    width, height = size, height or size
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixels[y * width + x])

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def render(shade, size=SIZE, samples=SAMPLES):
    """shade(x, y) -> (r, g, b, a) or None, x and y in 0..1."""
    pixels = []
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    c = shade(x, y)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = samples * samples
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


BLUE = (4, 174, 209, 255)
DARK_BLUE = (1, 130, 180, 255)
HEADER_BLUE = (112, 179, 211, 255)
GREY = (72, 72, 72, 255)
LIGHT_GREY = (200, 200, 200, 255)
GREEN = (17, 150, 12, 255)


def near_arc(x, y, cx, cy, r, half_width, start_deg, end_deg):
    """On the circle of centre (cx, cy) and radius r, between two angles
    (degrees, counter-clockwise from the right, y pointing down on screen)."""
    d = math.hypot(x - cx, y - cy)
    if abs(d - r) > half_width:
        return False
    if end_deg - start_deg >= 360:
        return True
    angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
    start, end = start_deg % 360, end_deg % 360
    return start <= angle <= end if start <= end else angle >= start or angle <= end


def in_rounded_box(x, y, x0, y0, x1, y1, r):
    if not in_box(x, y, x0, y0, x1, y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def in_tooth(x, y, cx=0.5, cy=0.5, s=1.0):
    """A molar crown with two roots, centred on (cx, cy), about s wide."""
    u, v = (x - cx) / s + 0.5, (y - cy) / s + 0.5
    crown = (in_circle(u, v, 0.33, 0.32, 0.24) or in_circle(u, v, 0.67, 0.32, 0.24)
             or in_rounded_box(u, v, 0.16, 0.30, 0.84, 0.58, 0.03))
    return crown or near_segment(u, v, 0.30, 0.5, 0.35, 0.9, 0.11) or near_segment(u, v, 0.70, 0.5, 0.65, 0.9, 0.11)


def in_cloud(x, y, dx=0.0, dy=0.0, s=1.0):
    u, v = (x - dx - 0.5) / s + 0.5, (y - dy - 0.5) / s + 0.5
    return (in_circle(u, v, 0.30, 0.60, 0.16) or in_circle(u, v, 0.52, 0.45, 0.23)
            or in_circle(u, v, 0.73, 0.61, 0.15) or in_box(u, v, 0.30, 0.55, 0.73, 0.76))


def in_arrow(x, y, ax, ay, bx, by, shaft, head):
    """An arrow from a to b: a shaft of half width `shaft` and a head `head` long."""
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    # Coordinates along (t) and across (n) the arrow.
    t = (x - ax) * ux + (y - ay) * uy
    n = -(x - ax) * uy + (y - ay) * ux
    if 0 <= t <= length - head and abs(n) <= shaft:
        return True
    return length - head <= t <= length and abs(n) <= (length - t) / head * head * 0.8


def otn(x, y):
    # The hand-held camera seen from the side: a grip, a head with its lens.
    if in_circle(x, y, 0.66, 0.34, 0.12):
        return HEADER_BLUE if in_circle(x, y, 0.66, 0.34, 0.07) else GREY
    if in_rounded_box(x, y, 0.22, 0.16, 0.86, 0.52, 0.12):
        return WHITE
    if in_polygon(x, y, [(0.26, 0.48), (0.52, 0.48), (0.44, 0.94), (0.30, 0.94)]):
        return WHITE
    if in_rounded_box(x, y, 0.04, 0.28, 0.20, 0.40, 0.04):
        return WHITE
    return None


def help_icon(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.46):
        return None
    question = (near_arc(x, y, 0.5, 0.37, 0.15, 0.06, -60, 180)
                or near_segment(x, y, 0.5 + 0.15 * math.cos(math.radians(-60)),
                                0.37 + 0.15 * math.sin(math.radians(60)), 0.5, 0.60, 0.06)
                or in_circle(x, y, 0.5, 0.75, 0.065))
    return HEADER_BLUE if question else WHITE


def gear(x, y):
    d = math.hypot(x - 0.5, y - 0.5)
    if d <= 0.14:
        return None
    angle = math.atan2(y - 0.5, x - 0.5)
    tooth = math.cos(8 * angle) > 0.2
    if d <= 0.33 or (tooth and d <= 0.46):
        return WHITE
    return None


def logout(x, y):
    # An open door frame and an arrow leaving it.
    frame = (in_box(x, y, 0.12, 0.10, 0.20, 0.90) or in_box(x, y, 0.12, 0.10, 0.58, 0.18)
             or in_box(x, y, 0.12, 0.82, 0.58, 0.90) or in_box(x, y, 0.50, 0.10, 0.58, 0.30)
             or in_box(x, y, 0.50, 0.70, 0.58, 0.90))
    if frame or in_arrow(x, y, 0.34, 0.5, 0.94, 0.5, 0.06, 0.22):
        return WHITE
    return None


def plus(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.47):
        return None
    if in_box(x, y, 0.44, 0.22, 0.56, 0.78) or in_box(x, y, 0.22, 0.44, 0.78, 0.56):
        return WHITE
    return BLUE


def comparator(x, y):
    # Two cases side by side with a double arrow between them.
    if in_arrow(x, y, 0.5, 0.5, 0.64, 0.5, 0.035, 0.09) or in_arrow(x, y, 0.5, 0.5, 0.36, 0.5, 0.035, 0.09):
        return BLUE
    if in_rounded_box(x, y, 0.02, 0.16, 0.35, 0.84, 0.05) or in_rounded_box(x, y, 0.65, 0.16, 0.98, 0.84, 0.05):
        return GREY if in_tooth(x, y, 0.185, 0.5, 0.26) or in_tooth(x, y, 0.815, 0.5, 0.26) else WHITE
    return None


def tray(x, y):
    return (in_box(x, y, 0.10, 0.62, 0.18, 0.90) or in_box(x, y, 0.82, 0.62, 0.90, 0.90)
            or in_box(x, y, 0.10, 0.82, 0.90, 0.90))


def tray_arrow(start, end):
    """A tray with an arrow going into it (import) or out of it (export)."""
    def shade(x, y):
        if tray(x, y):
            return WHITE
        return BLUE if in_arrow(x, y, 0.5, start, 0.5, end, 0.07, 0.26) else None
    return shade


def cloud_reload(x, y):
    if near_arc(x, y, 0.5, 0.58, 0.16, 0.045, 60, 330) or in_polygon(
            x, y, [(0.52, 0.33), (0.68, 0.44), (0.51, 0.52)]):
        return BLUE
    if in_cloud(x, y, 0.0, 0.02, 1.05):
        return WHITE
    return None


def user(x, y):
    if in_circle(x, y, 0.5, 0.30, 0.19):
        return WHITE
    if y >= 0.55 and y <= 0.94 and in_circle(x, y, 0.5, 0.94, 0.40) and not in_circle(x, y, 0.5, 0.30, 0.25):
        return WHITE
    return None


def padlock(x, y):
    if in_rounded_box(x, y, 0.18, 0.44, 0.82, 0.94, 0.08):
        keyhole = in_circle(x, y, 0.5, 0.63, 0.07) or in_polygon(x, y, [(0.46, 0.64), (0.54, 0.64), (0.57, 0.82), (0.43, 0.82)])
        return GREY if keyhole else (230, 170, 30, 255)
    if near_arc(x, y, 0.5, 0.38, 0.20, 0.055, 0, 180) or in_box(x, y, 0.245, 0.38, 0.355, 0.46) or in_box(
            x, y, 0.645, 0.38, 0.755, 0.46):
        return LIGHT_GREY
    return None


def cloud_plain(x, y):
    return BLUE if in_cloud(x, y) else None


def check_mark(x, y, dx):
    return near_segment(x, y, 0.34 + dx, 0.60, 0.44 + dx, 0.70, 0.045) or near_segment(
        x, y, 0.44 + dx, 0.70, 0.64 + dx, 0.46, 0.045)


def cloud_sent(x, y):
    # Sent, not yet fetched: a pale cloud with an arrow going up.
    if in_cloud(x, y):
        return WHITE if in_arrow(x, y, 0.52, 0.76, 0.52, 0.36, 0.05, 0.16) else (150, 205, 225, 255)
    return None


def cloud_fetched(x, y):
    if in_cloud(x, y):
        return WHITE if check_mark(x, y, 0.0) else BLUE
    return None


def cloud_taken(x, y):
    if in_cloud(x, y):
        return WHITE if check_mark(x, y, -0.07) or check_mark(x, y, 0.09) else DARK_BLUE
    return None


def nothing(x, y):
    return None


def upload(x, y):
    if in_box(x, y, 0.16, 0.82, 0.84, 0.92):
        return BLUE
    if in_arrow(x, y, 0.5, 0.74, 0.5, 0.08, 0.09, 0.30):
        return BLUE
    return None


def minus(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.47):
        return None
    if in_box(x, y, 0.22, 0.44, 0.78, 0.56):
        return WHITE
    return BLUE



# ---- Settings dialog and first-run pictures

def building(x, y):
    # A company: an office block with rows of windows.
    if in_box(x, y, 0.18, 0.12, 0.82, 0.92):
        col = int((x - 0.18) / 0.16)
        row = int((y - 0.12) / 0.14)
        window = (0.05 < (x - 0.18) - col * 0.16 < 0.11) and (0.04 < (y - 0.12) - row * 0.14 < 0.10) and y < 0.74
        door = in_box(x, y, 0.42, 0.76, 0.58, 0.92)
        return HEADER_BLUE if window or door else WHITE
    return None


def superuser(x, y):
    # A user with a gold star: the company's administration.
    if in_circle(x, y, 0.76, 0.26, 0.18):
        a = math.atan2(y - 0.26, x - 0.76)
        r = math.hypot(x - 0.76, y - 0.26)
        if r <= 0.08 + 0.09 * (0.5 + 0.5 * math.cos(5 * (a + math.pi / 2))):
            return (230, 170, 30, 255)
    return user(x * 1.05 - 0.08, y)


def floppy(x, y):
    # A save disk: body, shutter and label.
    if not in_rounded_box(x, y, 0.12, 0.10, 0.88, 0.90, 0.06):
        return None
    if in_box(x, y, 0.30, 0.10, 0.66, 0.36):
        return LIGHT_GREY if not in_box(x, y, 0.52, 0.14, 0.60, 0.32) else DARK
    if in_box(x, y, 0.24, 0.52, 0.76, 0.86):
        return WHITE
    return BLUE


def db_delete(x, y):
    # A database cylinder with a red cross.
    if near_segment(x, y, 0.58, 0.58, 0.90, 0.90, 0.06) or near_segment(x, y, 0.90, 0.58, 0.58, 0.90, 0.06):
        return (220, 50, 50, 255)
    body = in_box(x, y, 0.12, 0.18, 0.62, 0.78) or ((x - 0.37) / 0.25) ** 2 + ((y - 0.78) / 0.08) ** 2 <= 1
    if ((x - 0.37) / 0.25) ** 2 + ((y - 0.18) / 0.08) ** 2 <= 1:
        return LIGHT_GREY
    if body:
        ring = any(abs(y - (0.38 + 0.2 * k) - 0.04 * (((x - 0.37) / 0.25) ** 2 - 1)) < 0.015 for k in range(2))
        return GREY if ring else WHITE
    return None


def map_pin(x, y):
    # An address: a map pin.
    if in_circle(x, y, 0.5, 0.38, 0.11):
        return WHITE
    if in_circle(x, y, 0.5, 0.38, 0.28) or in_polygon(x, y, [(0.26, 0.50), (0.74, 0.50), (0.5, 0.94)]):
        return HEADER_BLUE
    return None


def otn_memory(x, y):
    # The camera with a memory chip beside it.
    if in_box(x, y, 0.58, 0.58, 0.92, 0.92):
        return DARK if in_box(x, y, 0.62, 0.62, 0.88, 0.88) else LIGHT_GREY
    if (in_box(x, y, 0.54, 0.64, 0.58, 0.68) or in_box(x, y, 0.54, 0.74, 0.58, 0.78)
            or in_box(x, y, 0.54, 0.84, 0.58, 0.88)):
        return LIGHT_GREY
    return otn(x / 0.85, y / 0.85)


def fiche_save(x, y):
    # A case sheet with an arrow into a tray.
    if in_rounded_box(x, y, 0.20, 0.06, 0.70, 0.62, 0.04):
        lines = any(in_box(x, y, 0.28, 0.16 + 0.1 * k, 0.62, 0.19 + 0.1 * k) for k in range(4))
        return GREY if lines else WHITE
    if tray(x, y):
        return WHITE
    return BLUE if in_arrow(x, y, 0.80, 0.20, 0.80, 0.78, 0.05, 0.18) else None


def contact_save(x, y):
    # Two people (the favourite laboratories) with an arrow into a tray.
    if tray(x, y):
        return WHITE
    if in_arrow(x, y, 0.82, 0.14, 0.82, 0.76, 0.05, 0.16):
        return BLUE
    return user((x - 0.02) / 0.62, y / 0.70) or user((x - 0.30) / 0.62, y / 0.70)


def valider(x, y):
    # A green disc with a check mark.
    if not in_circle(x, y, 0.5, 0.5, 0.46):
        return None
    if near_segment(x, y, 0.28, 0.52, 0.44, 0.68, 0.06) or near_segment(x, y, 0.44, 0.68, 0.74, 0.34, 0.06):
        return WHITE
    return (60, 170, 80, 255)


GUM = (226, 132, 146, 255)
IVORY = (244, 238, 220, 255)
DARK = (70, 70, 80, 255)


def pontic(case):
    """A crown over the gum ridge; the base of the crown takes the pontic shape of the case:
    1 saddle over the whole ridge, 2 ridge lap on one side, 3 ovate tip pressed into the ridge,
    4 hygienic, clear of the ridge."""
    def shade(x, y):
        gum = in_circle(x, y, 0.5, 1.15, 0.50)
        bottom = 0.44 if case == 4 else 0.56
        body = in_rounded_box(x, y, 0.24, 0.06, 0.76, bottom, 0.12)
        # The base hugs the ridge: over its whole width (saddle) or its facial half (ridge lap).
        hug = y >= 0.4 and in_circle(x, y, 0.5, 1.15, 0.66) and not gum
        base = False
        if case == 1:
            base = hug and 0.24 <= x <= 0.76
        elif case == 2:
            base = hug and 0.24 <= x <= 0.5
        elif case == 3:
            base = in_circle(x, y, 0.5, 0.60, 0.14)
        if body or base:
            return IVORY
        if gum:
            return GUM
        return None
    return shade


def band(kind):
    """A crown outline seen from the side; the dark parts show the cervical finish:
    none, a band along the whole cervical edge, on its lingual half, or a metal occlusal face."""
    def shade(x, y):
        if not in_rounded_box(x, y, 0.16, 0.08, 0.84, 0.90, 0.14):
            return None
        edge = not in_rounded_box(x, y, 0.21, 0.13, 0.79, 0.85, 0.10)
        if edge:
            return DARK
        cervical = y >= 0.70
        if kind == "360" and cervical:
            return DARK
        if kind == "lingual" and cervical and x >= 0.5:
            return DARK
        if kind == "metal" and (y <= 0.30 or x >= 0.62):
            return DARK
        return IVORY
    return shade


def splash(x, y):
    # Dark card, blue ring, white tooth and a band of six shades below it.
    if not in_rounded_box(x, y, 0.0, 0.0, 1.0, 1.0, 0.06):
        return None
    if near_arc(x, y, 0.5, 0.42, 0.30, 0.018, 0, 360):
        return BLUE
    if in_tooth(x, y, 0.5, 0.43, 0.36):
        return WHITE
    shades = [(238, 232, 210), (230, 220, 190), (222, 206, 170), (212, 194, 150), (200, 180, 132), (186, 164, 116)]
    if 0.82 <= y <= 0.88 and 0.2 <= x < 0.8:
        return shades[min(5, int((x - 0.2) / 0.1))] + (255,)
    return GREY


def watermark(x, y):
    # Faint white mark behind the case list.
    if near_arc(x, y, 0.5, 0.5, 0.42, 0.02, 0, 360) or in_tooth(x, y, 0.5, 0.5, 0.5):
        return (255, 255, 255, 40)
    return None


def otn_usb(x, y):
    # The camera with a USB plug below its grip.
    if in_rounded_box(x, y, 0.58, 0.62, 0.92, 0.80, 0.03) or in_box(x, y, 0.62, 0.80, 0.88, 0.94):
        return BLUE if in_box(x, y, 0.66, 0.84, 0.72, 0.90) or in_box(x, y, 0.78, 0.84, 0.84, 0.90) else WHITE
    return otn(x, y)


def otn_wifi(x, y):
    # The camera with three Wi-Fi arcs beside its head.
    for r in (0.10, 0.19, 0.28):
        if near_arc(x, y, 0.72, 0.95, r, 0.03, 50, 130):
            return BLUE
    if in_circle(x, y, 0.70, 0.95, 0.04):
        return BLUE
    return otn(x, y)


def gsm(x, y):
    # A phone: rounded body, dark screen, home button.
    if not in_rounded_box(x, y, 0.28, 0.06, 0.72, 0.94, 0.08):
        return None
    if in_box(x, y, 0.33, 0.16, 0.67, 0.78):
        return HEADER_BLUE
    if in_circle(x, y, 0.5, 0.86, 0.04):
        return GREY
    return WHITE


def envelope(x, y):
    # A white letter with its flap drawn in grey.
    if not in_box(x, y, 0.12, 0.26, 0.88, 0.74):
        return None
    if near_segment(x, y, 0.12, 0.26, 0.5, 0.54, 0.03) or near_segment(x, y, 0.88, 0.26, 0.5, 0.54, 0.03):
        return GREY
    return WHITE


def printer_icon(x, y):
    # A sheet coming out of a grey printer body with a blue light.
    if in_box(x, y, 0.28, 0.12, 0.72, 0.40) or in_box(x, y, 0.30, 0.62, 0.70, 0.88):
        return WHITE
    if in_box(x, y, 0.12, 0.38, 0.88, 0.70):
        return BLUE if in_circle(x, y, 0.78, 0.47, 0.035) else LIGHT_GREY
    return None


def certificate(x, y):
    # A sheet with lines of text and a blue seal.
    if in_circle(x, y, 0.66, 0.70, 0.12):
        return BLUE
    if in_box(x, y, 0.2, 0.1, 0.8, 0.9):
        for line in (0.25, 0.36, 0.47):
            if in_box(x, y, 0.3, line - 0.025, 0.7, line + 0.025):
                return GREY
        return WHITE
    return None


def notif_webinar(x, y):
    # A screen on its foot playing a talk: a white triangle on blue.
    if in_rounded_box(x, y, 0.08, 0.14, 0.92, 0.70, 0.06):
        if in_polygon(x, y, [(0.40, 0.28), (0.40, 0.56), (0.64, 0.42)]):
            return WHITE
        return BLUE
    if in_box(x, y, 0.44, 0.70, 0.56, 0.80) or in_rounded_box(x, y, 0.28, 0.80, 0.72, 0.88, 0.03):
        return LIGHT_GREY
    return None


def notif_update(x, y):
    # A green disc with a white arrow coming down onto a line.
    if not in_circle(x, y, 0.5, 0.5, 0.47):
        return None
    if in_arrow(x, y, 0.5, 0.18, 0.5, 0.68, 0.06, 0.2) or in_box(x, y, 0.28, 0.72, 0.72, 0.79):
        return WHITE
    return GREEN


def with_check(shade):
    # The chosen state of a button: a green disc with a white tick over the lower right.
    def drawn(x, y):
        if in_circle(x, y, 0.76, 0.76, 0.2):
            if near_segment(x, y, 0.66, 0.77, 0.73, 0.84, 0.03) or near_segment(x, y, 0.73, 0.84, 0.86, 0.68, 0.03):
                return WHITE
            return GREEN
        return shade(x, y)
    return drawn


# name: (shade, size in pixels, samples per side)
ICONS = {
    "infoMini.png": (info, SIZE, SAMPLES),
    "warning.png": (warning, SIZE, SAMPLES),
    "temps_limite.png": (temps_limite, SIZE, SAMPLES),
    "LOGO KELVORANTE SOFT version b blanche.png": (logo, SIZE, SAMPLES),
    "icon-otn.png": (otn, SIZE, SAMPLES),
    "Kelvorante_logo.ico": (logo, 48, SAMPLES),
    "icon-otn-alone.png": (otn, SIZE, SAMPLES),
    "icon-otn-USB.png": (otn_usb, SIZE, SAMPLES),
    "icon-otn-WIFI.png": (otn_wifi, SIZE, SAMPLES),
    "gsm.png": (gsm, SIZE, SAMPLES),
    "help.png": (help_icon, 79, SAMPLES),
    "parametres.png": (gear, SIZE, SAMPLES),
    "logout.png": (logout, SIZE, SAMPLES),
    "plus.png": (plus, SIZE, SAMPLES),
    "comparator.png": (comparator, SIZE, SAMPLES),
    "import-icon.png": (tray_arrow(0.06, 0.76), SIZE, SAMPLES),
    "export-icon.png": (tray_arrow(0.76, 0.06), SIZE, SAMPLES),
    "cloud-reload.png": (cloud_reload, SIZE, SAMPLES),
    "user2.png": (user, SIZE, SAMPLES),
    "cadenas.png": (padlock, SIZE, SAMPLES),
    "cloud.png": (cloud_plain, SIZE, SAMPLES),
    "cloud1.png": (cloud_sent, SIZE, SAMPLES),
    "cloud2.png": (cloud_fetched, SIZE, SAMPLES),
    "cloud3.png": (cloud_taken, SIZE, SAMPLES),
    "null.png": (nothing, 20, 1),
    "upload.png": (upload, SIZE, SAMPLES),
    "minus.png": (minus, SIZE, SAMPLES),
    "type_commandes/inter1.png": (pontic(1), SIZE, SAMPLES),
    "type_commandes/inter2.png": (pontic(2), SIZE, SAMPLES),
    "type_commandes/inter3.png": (pontic(3), SIZE, SAMPLES),
    "type_commandes/inter4.png": (pontic(4), SIZE, SAMPLES),
    "type_commandes/bandeauSans.png": (band("sans"), SIZE, SAMPLES),
    "type_commandes/bandeau360.png": (band("360"), SIZE, SAMPLES),
    "type_commandes/bandeauLingual.png": (band("lingual"), SIZE, SAMPLES),
    "type_commandes/bandeauMetal.png": (band("metal"), SIZE, SAMPLES),
    "societe.png": (building, SIZE, SAMPLES),
    "superuser.png": (superuser, SIZE, SAMPLES),
    "sauver.png": (floppy, SIZE, SAMPLES),
    "db_delete.png": (db_delete, SIZE, SAMPLES),
    "adresse.png": (map_pin, SIZE, SAMPLES),
    "icon-otn-memory.png": (otn_memory, SIZE, SAMPLES),
    "fiche_sav.png": (fiche_save, SIZE, SAMPLES),
    "contact_sav.png": (contact_save, SIZE, SAMPLES),
    "validerPetit.png": (valider, SIZE, SAMPLES),
    "cloud_check.png": (with_check(cloud_plain), SIZE, SAMPLES),
    "mail.png": (envelope, SIZE, SAMPLES),
    "mail_check.png": (with_check(envelope), SIZE, SAMPLES),
    "printer.png": (printer_icon, SIZE, SAMPLES),
    "printer_check.png": (with_check(printer_icon), SIZE, SAMPLES),
    "certidficat.png": (certificate, SIZE, SAMPLES),
    "notif_webinar.png": (notif_webinar, SIZE, SAMPLES),
    "notif_update.png": (notif_update, SIZE, SAMPLES),
    "notif_info.png": (info, SIZE, SAMPLES),
}

BACKGROUNDS = {
    "WPL_logo_trans2.png": (splash, 360, 2),
    "NORVA_logo_Blanc_Transparent.png": (watermark, 300, 2),
}


def write_ico(path, size, pixels):
    """A Windows icon file holding one PNG picture of size x size pixels."""
    write_png(path + ".png", size, pixels)
    with open(path + ".png", "rb") as f:
        png = f.read()
    os.remove(path + ".png")
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + png)


def draw(job):
    # Workers get names, not shading functions (some are closures).
    path, table, name = job
    shade, size, samples = (ICONS if table == "icon" else BACKGROUNDS)[name]
    (write_ico if name.endswith(".ico") else write_png)(path, size, render(shade, size, samples))


def main():
    icons, backgrounds = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(icons, "type_commandes"), exist_ok=True)
    os.makedirs(backgrounds, exist_ok=True)
    jobs = [(os.path.join(icons, n), "icon", n) for n in ICONS]
    jobs += [(os.path.join(backgrounds, n), "background", n) for n in BACKGROUNDS]
    import multiprocessing
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        pool.map(draw, jobs)
    write_spinner_gif(os.path.join(icons, "loadinfGif.gif"))


if __name__ == "__main__":
    main()
