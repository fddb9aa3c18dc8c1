#!/usr/bin/python3
"""Draws the pictures of the tooth picker: both dental arches, 600 x 220 RGBA.

The mask carries each tooth's FDI number in red over the tooth's whole band (from the
middle line to the tooth's outer edge); the tooth's drawing and its number label box are
opaque, the gaps beside them transparent. Every other picture is drawn on the same outline:
the base picture, the reference, first and further production overlays, their printer
variants and the variants labelled in universal numbering.

usage: make_arcade.py <output folder>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402  (PNG writer)

W, H = 600, 220
MIDDLE_TOP, MIDDLE_BOTTOM = 110, 118  # last row of the upper arch, first of the lower
LABEL = 15  # height of a number label box

# tooth: (first column, last column, first row, last row), inclusive
REGIONS = {
    11: (265, 296, 3, 110), 12: (239, 263, 12, 110), 13: (209, 238, 15, 110), 14: (178, 209, 25, 109),
    15: (141, 176, 27, 110), 16: (106, 139, 16, 110), 17: (70, 104, 8, 110), 18: (33, 68, 22, 110),
    21: (298, 330, 2, 110), 22: (332, 356, 12, 110), 23: (357, 384, 13, 110), 24: (384, 416, 24, 110),
    25: (419, 454, 28, 110), 26: (457, 489, 16, 110), 27: (491, 526, 9, 110), 28: (529, 564, 23, 109),
    31: (299, 320, 118, 218), 32: (321, 343, 118, 216), 33: (344, 368, 118, 218), 34: (367, 394, 118, 206),
    35: (398, 427, 118, 212), 36: (431, 464, 120, 216), 37: (466, 504, 118, 217), 38: (508, 542, 120, 211),
    41: (276, 297, 120, 219), 42: (253, 275, 118, 217), 43: (229, 254, 120, 219), 44: (203, 229, 118, 206),
    45: (173, 201, 118, 212), 46: (133, 168, 120, 217), 47: (94, 130, 118, 217), 48: (55, 90, 118, 212),
}

# 3 x 5 digits
DIGITS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "001", "001", "001"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
}


def universal(fdi):
    q, t = divmod(fdi, 10)
    return {1: 9 - t, 2: 8 + t, 3: 25 - t, 4: 24 + t}[q]


def upper(tooth):
    return tooth < 30


def label_rows(tooth):
    c0, c1, r0, r1 = REGIONS[tooth]
    return (r1 - LABEL + 1, r1) if upper(tooth) else (r0, r0 + LABEL - 1)


def crown_rows(tooth):
    c0, c1, r0, r1 = REGIONS[tooth]
    return (r0, r1 - LABEL - 3) if upper(tooth) else (r0 + LABEL + 3, r1)


def in_crown(tooth, x, y):
    """A rounded tooth shape filling its band between the label box and the outer edge."""
    c0, c1, _, _ = REGIONS[tooth]
    t0, t1 = crown_rows(tooth)
    if not (c0 + 1 <= x <= c1 - 1 and t0 <= y <= t1):
        return False
    r = min(8, (c1 - c0) // 3)
    # round the corners on the outer edge only
    cy = t0 + r if upper(tooth) else t1 - r
    outer = y < cy if upper(tooth) else y > cy
    if not outer:
        return True
    for cx in (c0 + 1 + r, c1 - 1 - r):
        if (x < c0 + 1 + r and cx == c0 + 1 + r) or (x > c1 - 1 - r and cx == c1 - 1 - r):
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return True


def in_label(tooth, x, y):
    c0, c1, _, _ = REGIONS[tooth]
    l0, l1 = label_rows(tooth)
    return c0 + 2 <= x <= c1 - 2 and l0 <= y <= l1


def text_pixels(tooth, number):
    """Pixels of the number written in the middle of the label box."""
    c0, c1, _, _ = REGIONS[tooth]
    l0, l1 = label_rows(tooth)
    s = str(number)
    scale = 2
    width = len(s) * 4 * scale - scale
    x0 = (c0 + c1 + 1) // 2 - width // 2
    y0 = (l0 + l1 + 1) // 2 - 5
    pixels = set()
    for i, ch in enumerate(s):
        for row, bits in enumerate(DIGITS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels.add((x0 + i * 4 * scale + col * scale + dx, y0 + row * scale + dy))
    return pixels


def write_png(path, pixels):
    make_icons.write_png(path, W, pixels, H)


def outline(inside, tooth, x, y):
    return inside(tooth, x, y) and not all(inside(tooth, x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))


def draw(fill, text, printer, us):
    """fill: the tooth colour; printer: outlines (and fill when the colour is given)."""
    pixels = [(0, 0, 0, 0)] * (W * H)
    for tooth in REGIONS:
        c0, c1, r0, r1 = REGIONS[tooth]
        digits = text_pixels(tooth, universal(tooth) if us else tooth)
        for y in range(r0, r1 + 1):
            for x in range(c0, c1 + 1):
                crown, label = in_crown(tooth, x, y), in_label(tooth, x, y)
                if not (crown or label):
                    continue
                if (x, y) in digits:
                    pixels[y * W + x] = text
                elif printer:
                    if outline(in_crown, tooth, x, y) or outline(in_label, tooth, x, y):
                        pixels[y * W + x] = (0, 0, 0, 255)
                    elif fill is not None:
                        pixels[y * W + x] = fill
                else:
                    pixels[y * W + x] = fill
    return pixels


def mask():
    pixels = [(0, 0, 0, 0)] * (W * H)
    for tooth in REGIONS:
        c0, c1, r0, r1 = REGIONS[tooth]
        for y in range(r0, r1 + 1):
            for x in range(c0, c1 + 1):
                opaque = in_crown(tooth, x, y) or in_label(tooth, x, y)
                pixels[y * W + x] = (tooth, 0, 0, 255 if opaque else 0)
    return pixels


GREY = (200, 200, 200, 255)
REF = (0, 168, 168, 255)
AMBER = (255, 176, 0, 255)
BEIGE = (240, 222, 176, 255)
BLACK = (0, 0, 0, 255)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "arcadeMask.png"), mask())
    for us in (False, True):
        suffix = "US.png" if us else ".png"
        write_png(os.path.join(out, "arcadeBase" + suffix), draw(GREY, BLACK, False, us))
        write_png(os.path.join(out, "arcadeBasePrinter" + suffix), draw(None, BLACK, True, us))
        write_png(os.path.join(out, "arcadeRef" + suffix), draw(REF, (255, 255, 255, 255), False, us))
        write_png(os.path.join(out, "arcadeProdFirst" + suffix), draw(AMBER, BLACK, False, us))
        write_png(os.path.join(out, "arcadeProdFirstPrinter" + suffix), draw(AMBER, BLACK, True, us))
        write_png(os.path.join(out, "arcadeProdOpt" + suffix), draw(BEIGE, BLACK, False, us))
        write_png(os.path.join(out, "arcadeProdOptPrinter" + suffix), draw(BEIGE, BLACK, True, us))
    with open(os.path.join(out, "kv_arcade.qrc"), "w") as f:
        f.write('<RCC>\n    <qresource prefix="/images/images/arcade">\n')
        for name in sorted(os.listdir(out)):
            if name.endswith(".png"):
                f.write(f"        <file>{name}</file>\n")
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
