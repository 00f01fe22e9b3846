#!/usr/bin/env python3
"""What Pillow, an independent GIF decoder, makes of a GIF file.

Usage: pillow_gif_frames.py FILE

Prints one line per fact, so a test in any language can read it:
    frames N
    loop COUNT|none
    frame I duration MS disposal M transparency INDEX|none size WxH rgba HEX
HEX is the frame as Pillow shows it (composed onto the frames before it),
converted to RGBA, four bytes a pixel, rows top to bottom.
Exit status 3 when Pillow is not available, 1 when it refuses the file.
"""
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(3)


def main(path):
    try:
        im = Image.open(path)
        n = getattr(im, "n_frames", 1)
        print("frames %d" % n)
        loop = im.info.get("loop")
        print("loop %s" % ("none" if loop is None else loop))
        for i in range(n):
            im.seek(i)
            transparency = im.info.get("transparency")
            rgba = im.convert("RGBA")
            print("frame %d duration %d disposal %d transparency %s size %dx%d rgba %s" % (
                i, im.info.get("duration", 0), getattr(im, "disposal_method", 0),
                "none" if transparency is None else transparency,
                rgba.width, rgba.height, rgba.tobytes().hex()))
    except Exception as e:  # Pillow refuses the file
        print("error %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
