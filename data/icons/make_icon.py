#!/usr/bin/env python3
"""Draws the program's icon: framewell.svg and framewell-SIZE.png.

One list of shapes on a 256 x 256 canvas gives both the SVG and the PNG
sizes (16 to 256, drawn four times larger and scaled down with a smoothing
filter), so the two stay the same picture. Run it with a Python that has
Pillow (/usr/bin/python3 on Debian) from this folder; the files it writes
are checked in and installed into the hicolor icon theme.

The picture: a strip of film, its middle frame showing a sky, a hill and the
sun, on a rounded blue tile, with a red play button in the corner.
"""
import os

from PIL import Image, ImageDraw

OUT = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SUPER = 4  # PNGs are drawn at SUPER x 256 first

TILE = "#1f5fa8"
TILE_EDGE = "#174a84"
FILM = "#23272e"
HOLE = "#e8edf2"
SKY = "#96c8f0"
HILL = "#46a046"
SUN = "#fac828"
BUTTON = "#d83a2a"
WHITE = "#ffffff"


def shapes():
    """(kind, geometry, fill) in the 256 x 256 canvas, painted in order."""
    s = [
        ("rrect", (12, 12, 244, 244, 44), TILE_EDGE),
        ("rrect", (18, 18, 238, 238, 40), TILE),
        ("rect", (18, 60, 238, 196), FILM),
    ]
    for x in range(30, 230, 40):  # sprocket holes above and below the frames
        s.append(("rrect", (x, 70, x + 22, 88, 5), HOLE))
        s.append(("rrect", (x, 168, x + 22, 186, 5), HOLE))
    s += [
        ("rect", (40, 98, 216, 158), SKY),
        ("polygon", ((40, 158), (96, 116), (136, 140), (176, 110), (216, 140), (216, 158)), HILL),
        ("circle", (186, 118, 12), SUN),
        ("circle", (194, 194, 44), WHITE),
        ("circle", (194, 194, 38), BUTTON),
        ("polygon", ((180, 172), (180, 216), (216, 194)), WHITE),
    ]
    return s


def write_svg(path):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
             "  <title>Framewell</title>"]
    for kind, g, fill in shapes():
        if kind == "rect":
            x0, y0, x1, y1 = g
            parts.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' % (x0, y0, x1 - x0, y1 - y0, fill))
        elif kind == "rrect":
            x0, y0, x1, y1, r = g
            parts.append('  <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="%s"/>'
                         % (x0, y0, x1 - x0, y1 - y0, r, fill))
        elif kind == "circle":
            cx, cy, r = g
            parts.append('  <circle cx="%d" cy="%d" r="%d" fill="%s"/>' % (cx, cy, r, fill))
        elif kind == "polygon":
            points = " ".join("%d,%d" % p for p in g)
            parts.append('  <polygon points="%s" fill="%s"/>' % (points, fill))
    parts.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


def render():
    n = 256 * SUPER
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    k = SUPER
    for kind, g, fill in shapes():
        if kind == "rect":
            x0, y0, x1, y1 = g
            d.rectangle([x0 * k, y0 * k, x1 * k - 1, y1 * k - 1], fill=fill)
        elif kind == "rrect":
            x0, y0, x1, y1, r = g
            d.rounded_rectangle([x0 * k, y0 * k, x1 * k - 1, y1 * k - 1], radius=r * k, fill=fill)
        elif kind == "circle":
            cx, cy, r = g
            d.ellipse([(cx - r) * k, (cy - r) * k, (cx + r) * k - 1, (cy + r) * k - 1], fill=fill)
        elif kind == "polygon":
            d.polygon([(x * k, y * k) for x, y in g], fill=fill)
    return img


def main():
    write_svg(os.path.join(OUT, "framewell.svg"))
    big = render()
    for size in SIZES:
        big.resize((size, size), Image.LANCZOS).save(os.path.join(OUT, "framewell-%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
