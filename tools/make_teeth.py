#!/usr/bin/python3
"""Draws the tooth templates of the order preview and the error picture.

For every FDI tooth (11-18, 21-28, 31-38, 41-48) it writes, under
<output>/maskExigenceDent/<n>/:
  <n>.png           the plain tooth: white inside, black outline
  <n>-1.png         collar 111, rest of the tooth 112
  <n>-2.png         collar 111, bands 11, 21, 31 from the collar
  <n>-3.png         collar 111, nine zones 11..33 (tens = band, units = column)
All are 400 x 400 RGBA, opaque blue outside, black on the outline, drawn
without antialiasing so every inside pixel is an exact grey code. The collar
faces the gum: top for upper teeth, bottom for lower ones.
It also writes <output>/icon/image_erreur.png, left-right symmetric, and the
resource list <output>/kv_teeth.qrc.

usage: make_teeth.py <output folder>
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402  (PNG writer)

SIZE = 400
BLUE = (0, 0, 255, 255)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
OUTSIDE, OUTLINE = -1, -2
COLLAR_SHARE = 0.15


def write_png(path, rows):
    """rows: SIZE lists of RGBA tuples."""
    make_icons.write_png(path, SIZE, [px for row in rows for px in row])


def tooth_type(position):
    if position <= 2:
        return "incisor"
    if position == 3:
        return "canine"
    if position <= 5:
        return "premolar"
    return "molar"


def rounded_end(t, start):
    """1 above start, easing to 0.55 at t = 1: rounded corners at the free edge."""
    if t <= start:
        return 1.0
    u = (t - start) / (1.0 - start)
    return 0.55 + 0.45 * math.sqrt(max(0.0, 1.0 - u * u))


def half_width(kind, t, scale):
    if kind == "incisor":
        w = 70 + 45 * math.sin(min(t / 0.7, 1.0) * math.pi / 2)
        w *= rounded_end(t, 0.9)
    elif kind == "canine":
        w = 70 + 40 * math.sin(min(t / 0.55, 1.0) * math.pi / 2) if t <= 0.55 else 110 - 95 * (t - 0.55) / 0.45
    elif kind == "premolar":
        w = 130 * math.sqrt(max(0.0, 1.0 - ((t - 0.45) / 0.58) ** 2))
    else:
        w = 115 + 35 * math.sin(min(t / 0.5, 1.0) * math.pi / 2)
        w *= rounded_end(t, 0.85)
    return w * scale


def tooth_spans(fdi):
    """Per row (upper orientation), the inside span (left, right) or None, and the row's t."""
    quadrant, position = divmod(fdi, 10)
    kind = tooth_type(position)
    scale = {1: 1.0, 2: 0.85, 3: 1.0, 4: 1.0, 5: 0.92, 6: 1.0, 7: 0.94, 8: 0.86}[position]
    top, bottom = (60, 340) if kind == "molar" else (40, 360)
    skew = 1 if quadrant in (1, 4) else -1
    spans = []
    for y in range(SIZE):
        if y < top or y > bottom:
            spans.append((None, 0.0))
            continue
        t = (y - top) / (bottom - top)
        w = half_width(kind, t, scale)
        cx = 200 + skew * 12 * (t - 0.5)
        left, right = int(round(cx - w)), int(round(cx + w))
        spans.append(((max(left, 1), min(right, SIZE - 2)) if w >= 2 else None, t))
    return spans


def code_grid(spans, level):
    """Zone code per pixel (upper orientation): OUTSIDE, OUTLINE or a code."""
    grid = [[OUTSIDE] * SIZE for _ in range(SIZE)]
    for y, (span, t) in enumerate(spans):
        if span is None:
            continue
        left, right = span
        width = right - left + 1
        for x in range(left, right + 1):
            if level == 0:
                code = 255  # plain tooth: white
            elif t < COLLAR_SHARE:
                code = 111
            elif level == 1:
                code = 112
            else:
                band = 1 + min(2, int((t - COLLAR_SHARE) / (1.0 - COLLAR_SHARE) * 3))
                col = 1 + min(2, (x - left) * 3 // width)
                code = band * 10 + (1 if level == 2 else col)
            grid[y][x] = code
    outline = []
    for y in range(SIZE):
        row = grid[y]
        for x in range(SIZE):
            if row[x] < 0:
                continue
            if (row[x - 1] == OUTSIDE or row[x + 1] == OUTSIDE or
                    grid[y - 1][x] == OUTSIDE or grid[y + 1][x] == OUTSIDE):
                outline.append((x, y))
    for x, y in outline:
        grid[y][x] = OUTLINE
    return grid


def grid_rows(grid, lower):
    order = range(SIZE - 1, -1, -1) if lower else range(SIZE)
    rows = []
    for y in order:
        row = []
        for c in grid[y]:
            if c == OUTSIDE:
                row.append(BLUE)
            elif c == OUTLINE:
                row.append(BLACK)
            else:
                row.append((c, c, c, 255))
        rows.append(row)
    return rows


def error_rows():
    """Red ring and cross on white: symmetric left to right."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx, dy = abs(x - 199.5), y - 199.5
            r = math.hypot(dx, dy)
            ring = 150 <= r <= 175
            cross = r < 150 and abs(abs(dy) - dx) <= 14
            row.append((210, 30, 30, 255) if ring or cross else WHITE)
        rows.append(row)
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    files = []
    for quadrant in (1, 2, 3, 4):
        for position in range(1, 9):
            fdi = quadrant * 10 + position
            folder = os.path.join(out, "maskExigenceDent", str(fdi))
            os.makedirs(folder, exist_ok=True)
            spans = tooth_spans(fdi)
            lower = quadrant >= 3
            for level in range(4):
                grid = code_grid(spans, level)
                name = "%d.png" % fdi if level == 0 else "%d-%d.png" % (fdi, level)
                rel = "maskExigenceDent/%d/%s" % (fdi, name)
                write_png(os.path.join(out, rel), grid_rows(grid, lower))
                files.append(("maskExigenceDent/images/" + rel, rel))
    os.makedirs(os.path.join(out, "icon"), exist_ok=True)
    write_png(os.path.join(out, "icon", "image_erreur.png"), error_rows())
    files.append(("Icon/icon/image_erreur.png", "icon/image_erreur.png"))
    qrc = ["<RCC>", '    <qresource prefix="/">']
    qrc += ['        <file alias="%s">%s</file>' % f for f in files]
    qrc += ["    </qresource>", "</RCC>", ""]
    with open(os.path.join(out, "kv_teeth.qrc"), "w") as f:
        f.write("\n".join(qrc))

if __name__ == "__main__":
    main()
