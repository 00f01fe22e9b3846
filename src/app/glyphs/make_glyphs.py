#!/usr/bin/env python3
"""Draws the button glyphs of the editor as PNG files (16 px and 32 px @2x).

Every glyph is drawn on a 64 x 64 canvas in simple shapes and scaled down with
a smoothing filter, so the same drawing gives both sizes. Run it with a Python
that has Pillow (/usr/bin/python3 on Debian) from this folder; the PNGs it
writes are checked in and listed in ../glyphs.qrc.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

S = 64  # drawing canvas
OUT = os.path.dirname(os.path.abspath(__file__))
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

INK = (40, 40, 40, 255)
PAPER = (255, 255, 255, 255)
BLUE = (30, 100, 200, 255)
LIGHT_BLUE = (120, 170, 230, 255)
GREEN = (30, 150, 50, 255)
RED = (200, 30, 30, 255)
YELLOW = (240, 200, 60, 255)
DARK_YELLOW = (180, 140, 30, 255)
GREY = (150, 150, 150, 255)
LIGHT_GREY = (215, 215, 215, 255)
SKY = (150, 200, 240, 255)
HILL = (70, 160, 70, 255)
SUN = (250, 200, 40, 255)


def canvas():
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def page(d, x0, y0, x1, y1, fold=14):
    d.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], fill=PAPER, outline=INK)
    d.line([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1), (x0, y0)], fill=INK, width=3)
    d.line([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=INK, width=3)


def frame(d, x0, y0, x1, y1, fill=LIGHT_GREY):
    """A film frame: a picture with sprocket holes above and below."""
    d.rectangle([x0, y0, x1, y1], fill=INK)
    d.rectangle([x0 + 4, y0 + 9, x1 - 4, y1 - 9], fill=fill)
    step = 8
    x = x0 + 4
    while x + 4 <= x1 - 3:
        d.rectangle([x, y0 + 2, x + 3, y0 + 5], fill=PAPER)
        d.rectangle([x, y1 - 5, x + 3, y1 - 2], fill=PAPER)
        x += step


def picture(d, x0, y0, x1, y1):
    d.rectangle([x0, y0, x1, y1], fill=SKY, outline=INK, width=3)
    d.polygon([(x0 + 3, y1 - 3), (x0 + (x1 - x0) * 2 // 5, y0 + (y1 - y0) * 2 // 5),
               (x0 + (x1 - x0) * 3 // 5, y1 - (y1 - y0) // 3),
               (x0 + (x1 - x0) * 4 // 5, y0 + (y1 - y0) // 2), (x1 - 3, y1 - 3)], fill=HILL)
    r = (x1 - x0) // 9
    cx, cy = x1 - (x1 - x0) // 4, y0 + (y1 - y0) // 4
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=SUN)


def plus(d, cx, cy, r, color=GREEN, w=8):
    d.rectangle([cx - r, cy - w // 2, cx + r, cy + w // 2], fill=color)
    d.rectangle([cx - w // 2, cy - r, cx + w // 2, cy + r], fill=color)


def arrow(d, x0, y, x1, color=BLUE, head=14, w=8):
    """A horizontal arrow from x0 to x1 (the head at x1)."""
    sign = 1 if x1 > x0 else -1
    d.rectangle([min(x0, x1 - sign * head), y - w // 2, max(x0, x1 - sign * head), y + w // 2], fill=color)
    d.polygon([(x1, y), (x1 - sign * head, y - head), (x1 - sign * head, y + head)], fill=color)


def floppy(d, x0, y0, x1, y1, body=BLUE):
    d.polygon([(x0, y0), (x1 - 8, y0), (x1, y0 + 8), (x1, y1), (x0, y1)], fill=body)
    w = x1 - x0
    d.rectangle([x0 + w // 5, y0, x1 - w // 4, y0 + (y1 - y0) * 3 // 10], fill=LIGHT_GREY)
    d.rectangle([x1 - w // 4 - 9, y0 + 4, x1 - w // 4 - 4, y0 + (y1 - y0) * 3 // 10 - 4], fill=body)
    d.rectangle([x0 + w // 6, y0 + (y1 - y0) // 2, x1 - w // 6, y1 - 3], fill=PAPER)


def circle_letter(d, letter, color=BLUE, size=40):
    d.ellipse([4, 4, 60, 60], fill=color)
    font = ImageFont.truetype(BOLD, size)
    box = d.textbbox((0, 0), letter, font=font)
    w, h = box[2] - box[0], box[3] - box[1]
    d.text(((S - w) / 2 - box[0], (S - h) / 2 - box[1]), letter, font=font, fill=PAPER)


def g_new():
    img, d = canvas()
    page(d, 12, 4, 52, 60)
    return img


def g_open():
    img, d = canvas()
    d.polygon([(4, 14), (22, 14), (28, 20), (54, 20), (54, 56), (4, 56)], fill=DARK_YELLOW)
    d.polygon([(12, 28), (62, 28), (54, 56), (4, 56)], fill=YELLOW, outline=DARK_YELLOW)
    return img


def g_save():
    img, d = canvas()
    floppy(d, 6, 6, 58, 58)
    return img


def g_add():
    img, d = canvas()
    frame(d, 2, 14, 40, 50)
    plus(d, 48, 32, 14)
    return img


def g_insert():
    img, d = canvas()
    frame(d, 2, 26, 28, 58)
    frame(d, 36, 26, 62, 58)
    d.rectangle([28, 2, 36, 14], fill=GREEN)
    d.polygon([(32, 26), (20, 12), (44, 12)], fill=GREEN)
    return img


def g_delete():
    img, d = canvas()
    d.line([(12, 12), (52, 52)], fill=RED, width=12)
    d.line([(52, 12), (12, 52)], fill=RED, width=12)
    return img


def g_left():
    img, d = canvas()
    frame(d, 26, 12, 62, 52)
    arrow(d, 40, 32, 2, color=BLUE)
    return img


def g_right():
    img, d = canvas()
    frame(d, 2, 12, 38, 52)
    arrow(d, 24, 32, 62, color=BLUE)
    return img


def g_load():
    img, d = canvas()
    picture(d, 4, 4, 50, 44)
    d.rectangle([40, 40, 48, 52], fill=GREEN)
    d.polygon([(44, 62), (30, 48), (58, 48)], fill=GREEN)
    return img


def g_prev():
    img, d = canvas()
    d.polygon([(10, 32), (42, 8), (42, 56)], fill=BLUE)
    d.rectangle([46, 8, 54, 56], fill=BLUE)
    return img


def g_next():
    img, d = canvas()
    d.polygon([(54, 32), (22, 8), (22, 56)], fill=BLUE)
    d.rectangle([10, 8, 18, 56], fill=BLUE)
    return img


def g_properties():
    img, d = canvas()
    page(d, 10, 4, 54, 60, fold=0)
    for y in (16, 28, 40):
        d.rectangle([18, y, 24, y + 6], fill=BLUE)
        d.rectangle([30, y + 1, 46, y + 5], fill=INK)
    return img


def g_test():
    img, d = canvas()
    d.ellipse([4, 4, 60, 60], fill=GREEN)
    d.polygon([(24, 16), (24, 48), (50, 32)], fill=PAPER)
    return img


def g_settings():
    img, d = canvas()
    import math
    cx = cy = 32
    pts = []
    teeth = 8
    for i in range(teeth * 2):
        a = math.pi * i / teeth
        r = 28 if i % 2 == 0 else 20
        for da in (-0.18, 0.18):
            pts.append((cx + r * math.cos(a + da), cy + r * math.sin(a + da)))
    d.polygon(pts, fill=GREY, outline=INK)
    d.ellipse([cx - 9, cy - 9, cx + 9, cy + 9], fill=PAPER, outline=INK, width=3)
    return img


def g_help():
    img, d = canvas()
    circle_letter(d, "?")
    return img


def g_about():
    img, d = canvas()
    circle_letter(d, "i")
    return img


def g_homepage():
    img, d = canvas()
    d.polygon([(32, 4), (62, 32), (2, 32)], fill=RED)
    d.rectangle([10, 32, 54, 60], fill=YELLOW, outline=INK, width=3)
    d.rectangle([26, 40, 38, 60], fill=DARK_YELLOW)
    return img


def g_exit():
    img, d = canvas()
    d.rectangle([6, 4, 34, 60], fill=DARK_YELLOW, outline=INK, width=3)
    d.ellipse([26, 30, 31, 35], fill=INK)
    arrow(d, 34, 32, 62, color=RED, head=12, w=8)
    return img


def g_copy():
    img, d = canvas()
    page(d, 4, 4, 40, 46, fold=10)
    page(d, 22, 18, 58, 60, fold=10)
    return img


def g_paste():
    img, d = canvas()
    d.rectangle([8, 8, 50, 60], fill=DARK_YELLOW, outline=INK, width=3)
    d.rectangle([20, 2, 38, 14], fill=GREY, outline=INK, width=3)
    page(d, 26, 22, 60, 62, fold=10)
    return img


def g_savepic():
    img, d = canvas()
    picture(d, 2, 2, 46, 40)
    floppy(d, 30, 30, 62, 62)
    return img


def g_all():
    img, d = canvas()
    for i, off in enumerate((0, 10, 20)):
        d.rectangle([2 + off, 2 + off, 34 + off, 30 + off], fill=LIGHT_BLUE if i < 2 else BLUE,
                    outline=INK, width=3)
    return img


def g_play():
    img, d = canvas()
    d.polygon([(14, 6), (14, 58), (56, 32)], fill=GREEN, outline=INK)
    return img


def g_stop():
    img, d = canvas()
    d.rectangle([10, 10, 54, 54], fill=RED, outline=INK, width=3)
    return img


def g_first():
    img, d = canvas()
    d.rectangle([8, 10, 16, 54], fill=BLUE)
    d.polygon([(18, 32), (38, 10), (38, 54)], fill=BLUE)
    d.polygon([(36, 32), (56, 10), (56, 54)], fill=BLUE)
    return img


def g_back():
    img, d = canvas()
    d.polygon([(12, 32), (50, 8), (50, 56)], fill=BLUE)
    return img


def g_forward():
    img, d = canvas()
    d.polygon([(52, 32), (14, 8), (14, 56)], fill=BLUE)
    return img


def g_last():
    img, d = canvas()
    d.polygon([(28, 32), (8, 10), (8, 54)], fill=BLUE)
    d.polygon([(46, 32), (26, 10), (26, 54)], fill=BLUE)
    d.rectangle([48, 10, 56, 54], fill=BLUE)
    return img


def g_undo():
    img, d = canvas()
    # A hook bending back to the left: the path of the change undone.
    d.arc([13, 11, 59, 57], start=180, end=90, fill=BLUE, width=8)
    d.polygon([(4, 30), (30, 30), (17, 47)], fill=BLUE)
    return img


def g_redo():
    return g_undo().transpose(Image.FLIP_LEFT_RIGHT)


GLYPHS = {
    "new": g_new, "open": g_open, "save": g_save, "add": g_add, "insert": g_insert,
    "delete": g_delete, "left": g_left, "right": g_right, "load": g_load, "prev": g_prev,
    "next": g_next, "properties": g_properties, "test": g_test, "settings": g_settings,
    "help": g_help, "about": g_about, "homepage": g_homepage, "exit": g_exit, "copy": g_copy,
    "paste": g_paste, "savepic": g_savepic, "all": g_all, "undo": g_undo, "redo": g_redo,
    # the preview window's tool bar
    "play": g_play, "stop": g_stop, "first": g_first, "back": g_back, "forward": g_forward,
    "last": g_last,
}


def main():
    for name, draw in GLYPHS.items():
        img = draw()
        img.resize((16, 16), Image.LANCZOS).save(os.path.join(OUT, name + ".png"))
        img.resize((32, 32), Image.LANCZOS).save(os.path.join(OUT, name + "@2x.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
