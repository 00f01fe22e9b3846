#!/usr/bin/env python3
"""What Pillow, an independent GIF decoder, makes of a GIF file.

Usage: pillow_gif_frames.py [--digest] FILE...

Prints one line per fact, so a test in any language can read it:
    frames N
    loop COUNT|none
    frame I duration MS disposal M transparency INDEX|none size WxH rgba HEX
HEX is the frame as Pillow shows it (composed onto the frames before it),
converted to RGBA, four bytes a pixel, rows top to bottom. With --digest it is
the SHA-256 of those bytes instead, for large files. With several files,
each file's lines follow a line "file PATH".
Exit status 3 when Pillow is not available, 1 when it refuses the file.
"""
import hashlib
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(3)


def main(path, digest=False):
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
                rgba.width, rgba.height,
                hashlib.sha256(rgba.tobytes()).hexdigest() if digest else rgba.tobytes().hex()))
    except Exception as e:  # Pillow refuses the file
        print("error %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    digest = "--digest" in args
    files = [a for a in args if a != "--digest"]
    status = 0
    for path in files:
        if len(files) > 1:
            print("file %s" % path)
        status = max(status, main(path, digest))
    sys.exit(status)
