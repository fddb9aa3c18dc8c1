#!/usr/bin/env python3
"""Draws the order documents' page frame (2480 x 3508, transparent) and its resource file.

Usage: make_pdfpage.py <output folder>
Writes <output>/images/Background/PDF_Page.png and <output>/kv_pdfpage.qrc
(resource path ":/BackGround/images/Background/PDF_Page.png").
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 2480, 3508
BLUE = (0, 175, 209, 255)
LINE = 4
# The five frames, inclusive corners in page pixels.
FRAMES = [
    (128, 214, 1227, 847),  # sender
    (1254, 214, 2354, 847),  # recipient
    (128, 875, 2354, 1000),  # delivery date and order number
    (128, 1027, 2354, 1233),  # patient and order type
    (128, 1262, 2354, 3381),  # content
]
LOGO = (126, 74, 536, 176)


def row_spans(y):
    """(x0, x1, colour) spans of row y, painted in order."""
    spans = []
    lx0, ly0, lx1, ly1 = LOGO
    if ly0 <= y <= ly1:
        # A rounded blue bar with a lighter band: the product mark.
        inset = max(0, 12 - min(y - ly0, ly1 - y))
        spans.append((lx0 + inset, lx1 - inset, BLUE))
        if ly0 + 40 <= y <= ly0 + 60:
            spans.append((lx0 + 30, lx1 - 30, (255, 255, 255, 255)))
    for x0, y0, x1, y1 in FRAMES:
        if y0 <= y <= y1:
            if y - y0 < LINE or y1 - y < LINE:
                spans.append((x0, x1, BLUE))
            else:
                spans.append((x0, x0 + LINE - 1, BLUE))
                spans.append((x1 - LINE + 1, x1, BLUE))
    return spans


def main():
    out = sys.argv[1]
    folder = os.path.join(out, "images", "Background")
    os.makedirs(folder, exist_ok=True)
    blank = bytes(WIDTH * 4)
    compressor = zlib.compressobj(6)
    data = bytearray()
    for y in range(HEIGHT):
        row = bytearray(blank)
        for x0, x1, colour in row_spans(y):
            row[x0 * 4:(x1 + 1) * 4] = bytes(colour) * (x1 - x0 + 1)
        data += compressor.compress(b"\x00" + bytes(row))
    data += compressor.flush()

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(os.path.join(folder, "PDF_Page.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", bytes(data)))
        f.write(chunk(b"IEND", b""))
    with open(os.path.join(out, "kv_pdfpage.qrc"), "w") as f:
        f.write('<RCC>\n    <qresource prefix="/BackGround">\n')
        f.write("        <file>images/Background/PDF_Page.png</file>\n")
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
