#!/usr/bin/python3
"""Makes the program's fonts from DejaVu Sans.

"Gotham" (Bold, Book, Light, Medium) is DejaVu Sans under another family
name; "backwards" is DejaVu Sans with every glyph mirrored left-right.
The fonts are cut down to the scripts the program writes (Latin, Greek,
punctuation, arrows, maths and a few symbols) and carry no hinting.

usage: make_fonts.py <dejavu folder> <output folder>
"""
import os
import sys

from fontTools import subset
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

UNICODES = (list(range(0x20, 0x250)) + list(range(0x370, 0x400)) + list(range(0x2000, 0x2070))
            + list(range(0x20A0, 0x20D0)) + list(range(0x2100, 0x2150)) + list(range(0x2190, 0x2200))
            + list(range(0x2200, 0x2300)) + list(range(0x25A0, 0x2600)))

# output file, source file, style name, weight class
GOTHAM = [
    ("Gotham-Bold.otf", "DejaVuSans-Bold.ttf", "Bold", 700),
    ("Gotham-Book.otf", "DejaVuSans.ttf", "Book", 400),
    ("Gotham-Light.otf", "DejaVuSans-ExtraLight.ttf", "Light", 300),
    ("Gotham-Medium.otf", "DejaVuSans.ttf", "Medium", 500),
]


def load_subset(path):
    font = TTFont(path)
    options = subset.Options()
    options.hinting = False
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)
    return font


def rename(font, family, style, weight):
    name = font["name"]
    full = family if style in ("Regular", "Book") and family == "backwards" else family + " " + style
    postscript = (family + "-" + style).replace(" ", "")
    # Fonts whose style is not one of the four classic ones keep "Regular" in
    # the legacy names; the typographic names carry the real style.
    legacy_style = style if style in ("Regular", "Bold") else "Regular"
    for record in list(name.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 21, 22):
            name.removeNames(nameID=record.nameID)
    values = {1: family, 2: legacy_style, 3: postscript, 4: full, 6: postscript, 16: family, 17: style}
    for name_id, value in values.items():
        name.setName(value, name_id, 3, 1, 0x409)
        name.setName(value, name_id, 1, 0, 0)
    font["OS/2"].usWeightClass = weight
    if "CFF " in font:
        raise SystemExit("unexpected CFF outlines")


def mirror(font):
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    mirrored = {}
    for glyph_name in font.getGlyphOrder():
        advance, _ = hmtx[glyph_name]
        recording = DecomposingRecordingPen(glyph_set)
        glyph_set[glyph_name].draw(recording)
        pen = TTGlyphPen(None)
        recording.replay(ReverseContourPen(TransformPen(pen, (-1, 0, 0, 1, advance, 0))))
        mirrored[glyph_name] = pen.glyph()
    for glyph_name, glyph in mirrored.items():
        glyf[glyph_name] = glyph
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[glyph_name]
        hmtx[glyph_name] = (advance, getattr(glyph, "xMin", 0))
    # Kerning pairs would pull mirrored letters the wrong way.
    for tag in ("GPOS", "kern"):
        if tag in font:
            del font[tag]


def main():
    src, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for file_name, source, style, weight in GOTHAM:
        font = load_subset(os.path.join(src, source))
        rename(font, "Gotham", style, weight)
        font.save(os.path.join(out, file_name))
    font = load_subset(os.path.join(src, "DejaVuSans.ttf"))
    mirror(font)
    rename(font, "backwards", "Regular", 400)
    font.save(os.path.join(out, "BACKRG.TTF"))


if __name__ == "__main__":
    main()
