#!/usr/bin/python3
"""Draws the pictures of the case editor: the tool, zone, tab, order and photo
icons under <output>/icon/, the side logo, the shade-difference scale and the
L*a*b* colour wheel under <output>/background/, and the resource list
<output>/kv_editor.qrc.

Shapes computed pixel by pixel with supersampling, with the drawing helpers of
make_icons.py; standard library only.

usage: make_editor_icons.py <output folder>
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402  (PNG writer)
from make_icons import (BLUE, GREY, HEADER_BLUE, LIGHT_GREY, WHITE, in_arrow, in_box,  # noqa: E402
                        in_circle, in_polygon, in_rounded_box, in_tooth, near_arc, near_segment)

SIZE = 64
SAMPLES = 4
RED = (214, 48, 49, 255)
ORANGE = (240, 150, 30, 255)
GREEN = (40, 170, 60, 255)
IVORY = (244, 238, 220, 255)
SHADES = [(238, 232, 210, 255), (226, 212, 178, 255), (210, 190, 146, 255)]


def write_png(path, width, height, pixels):
    make_icons.write_png(path, width, pixels, height)


def render(shade, width, height, samples):
    """shade(x, y) -> (r, g, b, a) or None; x in 0..1 across, y in 0..1 down."""
    pixels = []
    n = samples * samples
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = shade((px + (sx + 0.5) / samples) / width, (py + (sy + 0.5) / samples) / height)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            alpha = acc[3] / n
            if alpha > 0:
                pixels.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                               round(alpha * 255)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def checked(shape):
    """The checked look of a tool: the same drawing on a blue rounded square."""
    def shade(x, y):
        c = shape(x, y)
        if c:
            return c
        return HEADER_BLUE if in_rounded_box(x, y, 0.02, 0.02, 0.98, 0.98, 0.16) else None
    return shade


def tooth_with(fill):
    """A front tooth outline whose inside colour fill(x, y) gives."""
    def shade(x, y):
        if not in_tooth(x, y, 0.5, 0.52, 0.86):
            return None
        if not in_tooth(x, y, 0.5, 0.52, 0.74):
            return WHITE
        return fill(x, y)
    return shade


def zones(count):
    if count == 1:
        return tooth_with(lambda x, y: SHADES[0])
    if count == 3:
        return tooth_with(lambda x, y: SHADES[min(2, int((y - 0.14) / 0.2))] if y > 0.14 else SHADES[0])
    if count == 9:
        def fill(x, y):
            row, col = min(2, max(0, int((y - 0.14) / 0.2))), min(2, max(0, int((x - 0.2) / 0.2)))
            return SHADES[(row + col) % 3]
        return tooth_with(fill)
    # multizone: a fine mosaic
    return tooth_with(lambda x, y: SHADES[(int(x * 14) * 7 + int(y * 14) * 3) % 3])


def camera(x, y):
    if in_circle(x, y, 0.5, 0.56, 0.17):
        return GREY if in_circle(x, y, 0.5, 0.56, 0.11) else WHITE
    if in_rounded_box(x, y, 0.08, 0.30, 0.92, 0.82, 0.08) or in_box(x, y, 0.34, 0.20, 0.62, 0.32):
        return WHITE
    return None


def teintier(x, y):
    # A fan of shade tabs.
    for i, colour in enumerate([(250, 245, 225, 255), (236, 222, 190, 255), (222, 200, 160, 255),
                                (205, 180, 135, 255)]):
        angle = math.radians(-30 + i * 20)
        bx, by = 0.5 + 0.40 * math.sin(angle), 0.88 - 0.40 * math.cos(angle)
        if near_segment(x, y, 0.5, 0.88, bx, by, 0.07) and math.hypot(x - 0.5, y - 0.88) > 0.10:
            return colour
    return WHITE if in_circle(x, y, 0.5, 0.88, 0.06) else None


def contour(x, y):
    for cx, cy in ((0.5, 0.10), (0.14, 0.40), (0.86, 0.40), (0.30, 0.90), (0.70, 0.90)):
        if in_circle(x, y, cx, cy, 0.06):
            return BLUE
    inside = in_tooth(x, y, 0.5, 0.52, 0.86)
    return WHITE if inside and not in_tooth(x, y, 0.5, 0.52, 0.72) else None


def translu(x, y):
    return tooth_with(lambda u, v: (255, 255, 255, max(40, int(255 * (1.0 - v)))))(x, y)


def bl_wh(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.42):
        return None
    if not in_circle(x, y, 0.5, 0.5, 0.36):
        return WHITE
    return WHITE if x < 0.5 else (30, 30, 30, 255)


def measuring(x, y):
    # A ruler lying diagonally, with its ticks.
    u, v = (x - 0.5) * 0.7071 + (y - 0.5) * 0.7071, -(x - 0.5) * 0.7071 + (y - 0.5) * 0.7071
    if abs(u) <= 0.44 and abs(v) <= 0.14:
        tick = abs(v + 0.14) < (0.10 if int((u + 0.44) / 0.11) % 2 == 0 else 0.05) and abs(((u + 0.44) % 0.11) - 0.055) < 0.012
        return GREY if tick else WHITE
    return None


def ecart_teinte(x, y):
    # A square target on a tooth.
    if in_box(x, y, 0.36, 0.36, 0.64, 0.64) and not in_box(x, y, 0.41, 0.41, 0.59, 0.59):
        return GREEN
    return tooth_with(lambda u, v: SHADES[1])(x, y)


def shade_comment(x, y):
    bubble = in_rounded_box(x, y, 0.08, 0.12, 0.92, 0.70, 0.12) or in_polygon(
        x, y, [(0.24, 0.66), (0.44, 0.66), (0.20, 0.90)])
    if not bubble:
        return None
    if any(in_box(x, y, 0.22, top, 0.78, top + 0.06) for top in (0.26, 0.38, 0.50)):
        return HEADER_BLUE
    return WHITE


def fiche_commande(x, y):
    if in_polygon(x, y, [(0.16, 0.06), (0.64, 0.06), (0.84, 0.26), (0.84, 0.94), (0.16, 0.94)]):
        if in_tooth(x, y, 0.5, 0.55, 0.42):
            return HEADER_BLUE
        return WHITE
    return None


def av0(x, y):
    # Analysis: a magnifying glass over a tooth.
    if near_segment(x, y, 0.62, 0.62, 0.90, 0.90, 0.07):
        return WHITE
    if in_circle(x, y, 0.42, 0.42, 0.32):
        if not in_circle(x, y, 0.42, 0.42, 0.25):
            return WHITE
        return SHADES[1] if in_tooth(x, y, 0.42, 0.44, 0.34) else None
    return None


def av1(x, y):
    # Production: a crown on a stand.
    if in_box(x, y, 0.20, 0.80, 0.80, 0.90) or in_box(x, y, 0.45, 0.62, 0.55, 0.80):
        return WHITE
    return SHADES[0] if in_tooth(x, y, 0.5, 0.38, 0.56) else None


def send_button(x, y):
    # A paper plane.
    if in_polygon(x, y, [(0.06, 0.46), (0.94, 0.12), (0.62, 0.90), (0.46, 0.60)]):
        return GREY if in_polygon(x, y, [(0.46, 0.60), (0.94, 0.12), (0.52, 0.62)]) else WHITE
    return None


def photo_delete(x, y):
    if in_circle(x, y, 0.72, 0.72, 0.22):
        u, v = x - 0.72, y - 0.72
        return WHITE if abs(abs(u) - abs(v)) < 0.04 and abs(u) < 0.12 else RED
    if in_rounded_box(x, y, 0.06, 0.16, 0.80, 0.70, 0.05):
        if in_polygon(x, y, [(0.12, 0.64), (0.32, 0.36), (0.48, 0.56), (0.58, 0.46), (0.74, 0.64)]):
            return BLUE
        return WHITE
    return None


def gsm(x, y):
    if in_rounded_box(x, y, 0.26, 0.04, 0.74, 0.96, 0.08):
        if in_box(x, y, 0.31, 0.14, 0.69, 0.80):
            return HEADER_BLUE
        return GREY if in_circle(x, y, 0.5, 0.88, 0.04) else WHITE
    return None


def level(count):
    """A crown built in count layers (requirement A, B, C)."""
    def shade(x, y):
        if not in_tooth(x, y, 0.5, 0.52, 0.86):
            return None
        band = min(count - 1, int((y - 0.12) / (0.5 / count))) if y > 0.12 else 0
        return SHADES[band % 3] if count > 1 else SHADES[0]
    return shade


def trans_step(sign):
    def shade(x, y):
        if not in_circle(x, y, 0.5, 0.5, 0.46):
            return None
        if in_box(x, y, 0.24, 0.44, 0.76, 0.56) or (sign > 0 and in_box(x, y, 0.44, 0.24, 0.56, 0.76)):
            return WHITE
        return (120, 120, 130, 255)
    return shade


def on_off(x, y):
    if near_segment(x, y, 0.5, 0.10, 0.5, 0.48, 0.06):
        return HEADER_BLUE
    if near_arc(x, y, 0.5, 0.54, 0.32, 0.06, 120, 420):
        return HEADER_BLUE
    return None


def dent(x, y):
    return SHADES[0] if in_tooth(x, y, 0.5, 0.5, 0.9) else None


def oeil(x, y):
    eye = in_circle(x, y, 0.5, 0.95, 0.62) and in_circle(x, y, 0.5, 0.05, 0.62)
    if not eye:
        return None
    if in_circle(x, y, 0.5, 0.5, 0.16):
        return (30, 30, 30, 255) if in_circle(x, y, 0.5, 0.5, 0.08) else BLUE
    return WHITE


def annuler(x, y):
    if not in_circle(x, y, 0.5, 0.5, 0.46):
        return None
    u, v = x - 0.5, y - 0.5
    return WHITE if abs(abs(u) - abs(v)) < 0.06 and abs(u) < 0.24 else RED


def side_logo(x, y):
    # The window's vertical brand mark, mirrored: a tooth over a band of shades.
    if in_tooth(1 - x, y * 4.5, 0.5, 0.5, 0.8):
        return WHITE
    if 0.3 <= x <= 0.7 and 0.28 <= y <= 0.94:
        return SHADES[min(2, int((y - 0.28) / 0.22))] if int(y * 60) % 6 else (93, 93, 93, 255)
    return None


def ecart_scale(x, y):
    # The shade-difference scale: excellent (green), good (orange), fair (red)
    # bands over a graduated axis.
    if 0.12 <= y <= 0.62:
        if x < 0.05 or x > 0.95:
            return None
        t = (x - 0.05) / 0.9
        return GREEN if t < 1 / 3 else ORANGE if t < 2 / 3 else RED
    if 0.68 <= y <= 0.70 and 0.05 <= x <= 0.95:
        return WHITE
    if 0.66 <= y <= 0.78 and abs(((x - 0.05) % 0.09) - 0.0) < 0.004 and x <= 0.951:
        return WHITE
    return None


def lab_to_rgb(L, a, b):
    fy = (L + 16) / 116
    fx, fz = fy + a / 500, fy - b / 200

    def finv(t):
        return t ** 3 if t ** 3 > 0.008856 else (t - 16 / 116) / 7.787
    X, Y, Z = 0.95047 * finv(fx), finv(fy), 1.08883 * finv(fz)
    r = 3.2406 * X - 1.5372 * Y - 0.4986 * Z
    g = -0.9689 * X + 1.8758 * Y + 0.0415 * Z
    bl = 0.0557 * X - 0.2040 * Y + 1.0570 * Z

    def gamma(c):
        c = max(0.0, min(1.0, c))
        return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return tuple(round(255 * gamma(c)) for c in (r, g, bl)) + (255,)


def color_space(x, y):
    # The a*b* plane at L* 70: +a* right, +b* up, chroma growing outwards.
    r = math.hypot(x - 0.5, y - 0.5)
    if r > 0.48:
        return None
    if r > 0.47:
        return WHITE
    return lab_to_rgb(70, (x - 0.5) / 0.47 * 100, (0.5 - y) / 0.47 * 100)


# name: (shade, width, height, samples)
ICONS = {
    "fiche_commande.png": (fiche_commande, SIZE, SIZE, SAMPLES),
    "shadeComment_check.png": (checked(shade_comment), SIZE, SIZE, SAMPLES),
    "av0.png": (av0, SIZE, SIZE, SAMPLES),
    "av1.png": (av1, SIZE, SIZE, SAMPLES),
    "sendButton.png": (send_button, 96, 96, 3),
    "camera.png": (camera, SIZE, SIZE, SAMPLES),
    "camera_check.png": (checked(camera), SIZE, SIZE, SAMPLES),
    "0zone.png": (zones(1), SIZE, SIZE, SAMPLES),
    "0zone_check.png": (checked(zones(1)), SIZE, SIZE, SAMPLES),
    "2zone.png": (zones(3), SIZE, SIZE, SAMPLES),
    "2zone_check.png": (checked(zones(3)), SIZE, SIZE, SAMPLES),
    "5zone.png": (zones(9), SIZE, SIZE, SAMPLES),
    "5zone_check.png": (checked(zones(9)), SIZE, SIZE, SAMPLES),
    "6zone.png": (zones(0), SIZE, SIZE, SAMPLES),
    "6zone_check.png": (checked(zones(0)), SIZE, SIZE, SAMPLES),
    "teintier.png": (teintier, SIZE, SIZE, SAMPLES),
    "iconeContour.png": (contour, SIZE, SIZE, SAMPLES),
    "translu.png": (translu, SIZE, SIZE, SAMPLES),
    "translu_check.png": (checked(translu), SIZE, SIZE, SAMPLES),
    "toolBlWh.png": (bl_wh, SIZE, SIZE, SAMPLES),
    "toolBlWh_check.png": (checked(bl_wh), SIZE, SIZE, SAMPLES),
    "measuring.png": (measuring, SIZE, SIZE, SAMPLES),
    "measuring_check.png": (checked(measuring), SIZE, SIZE, SAMPLES),
    "toolEcartTeinte.png": (ecart_teinte, SIZE, SIZE, SAMPLES),
    "toolEcartTeinte_check.png": (checked(ecart_teinte), SIZE, SIZE, SAMPLES),
    "photo_delete.png": (photo_delete, SIZE, SIZE, SAMPLES),
    "gsm.png": (gsm, SIZE, SIZE, SAMPLES),
    "exigenceA.png": (level(1), SIZE, SIZE, SAMPLES),
    "exigenceB.png": (level(2), SIZE, SIZE, SAMPLES),
    "exigenceC.png": (level(3), SIZE, SIZE, SAMPLES),
    "trans2.png": (trans_step(-1), SIZE, SIZE, SAMPLES),
    "trans3.png": (trans_step(1), SIZE, SIZE, SAMPLES),
    "trans-OnOff.png": (on_off, SIZE, SIZE, SAMPLES),
    "dent.png": (dent, SIZE, SIZE, SAMPLES),
    "oeil.png": (oeil, SIZE, SIZE, SAMPLES),
    "annuler.png": (annuler, SIZE, SIZE, SAMPLES),
}

BACKGROUNDS = {
    "WPL_logo_trans2 - flip.png": (side_logo, 110, 500, 2),
    "ecart_teinte_info.png": (ecart_scale, 399, 199, 2),
    "color_space.png": (color_space, 400, 400, 2),
}


def draw(job):
    path, table, name = job
    shade, width, height, samples = (ICONS if table == "icon" else BACKGROUNDS)[name]
    write_png(path, width, height, render(shade, width, height, samples))


def main():
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "icon"), exist_ok=True)
    os.makedirs(os.path.join(out, "background"), exist_ok=True)
    jobs = [(os.path.join(out, "icon", n), "icon", n) for n in ICONS]
    jobs += [(os.path.join(out, "background", n), "background", n) for n in BACKGROUNDS]
    import multiprocessing
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        pool.map(draw, jobs)
    files = [("Icon/icon/" + n, "icon/" + n) for n in ICONS]
    files += [("BackGround/images/Background/" + n, "background/" + n) for n in BACKGROUNDS]
    qrc = ["<RCC>", '    <qresource prefix="/">']
    qrc += ['        <file alias="%s">%s</file>' % f for f in files]
    qrc += ["    </qresource>", "</RCC>", ""]
    with open(os.path.join(out, "kv_editor.qrc"), "w") as f:
        f.write("\n".join(qrc))


if __name__ == "__main__":
    main()
