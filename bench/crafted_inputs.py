#!/usr/bin/env python3
"""Writes small hostile files that declare huge pictures, for measuring what
framewell-cli and the editor take on them (see bench/crafted_measure.sh).

usage: crafted_inputs.py DIR
"""
import os
import struct
import sys
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows=0):
    """An RGBA PNG of width x height whose data holds `rows` rows of zeros."""
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    z = zlib.compressobj(9)
    row = b"\0" * (1 + width * 4)
    data = b"".join(z.compress(row) for _ in range(rows)) + z.flush()
    out += png_chunk(b"IDAT", data)
    return out + png_chunk(b"IEND", b"")


def bmp_rle8(width, height):
    """An 8-bit run-length BMP of width x height whose data is the end-of-bitmap code."""
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256))
    data = b"\x00\x01"
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def jpeg(width, height, progressive):
    """The start of a JPEG: quantisation table, frame header of width x height, one scan header."""
    soi = b"\xff\xd8"
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    sof = (b"\xff\xc2" if progressive else b"\xff\xc0") + struct.pack(">HBHHB", 17, 8, height, width, 3)
    sof += b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"
    dht = b"\xff\xc4" + struct.pack(">H", 3 + 16 + 1) + b"\x00" + bytes([1] + [0] * 15) + b"\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\x01\x00\x02\x00\x03\x00" + (b"\x00\x00\x00" if progressive else b"\x00\x3f\x00")
    return soi + dqt + sof + dht + sos + b"\x00" * 16 + b"\xff\xd9"


def gif(screen_w, screen_h, frames):
    """A GIF89a with a 4-colour global table and frames of (w, h): each one pixel of data, then the end code."""
    out = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x81, 0, 0) + bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0])
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for w, h in frames:
        out += b"\x21\xf9\x04\x00\x04\x00\x00\x00"
        # code size 2: clear (4), index 1, end (5) in 3-bit codes
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x02\x02\x4c\x01\x00"
    return out + b";"


def lzw_runs(area):
    """Code size 2: the code stream (without its code size byte) of `area` pixels of index 0 in the
    longest strings the table can give: each code the entry being defined, then, once the table is
    full, its last entry again and again. The most pixels per byte any real data gives."""
    codes = [4, 0]
    pixels, length, code = 1, 1, 6
    while pixels < area and code < 4096:
        length += 1
        codes.append(code)
        pixels += length
        code += 1
    while pixels < area:
        codes.append(4095)
        pixels += length
    codes.append(5)
    out, acc, bits, width, next_free = bytearray(), 0, 0, 3, 6
    for i, c in enumerate(codes):
        acc |= c << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
        if i >= 2 and next_free < 4096:
            next_free += 1
            if next_free >= 1 << width and width < 12:
                width += 1
    if bits:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return blocks + b"\0"


def gif_dense(screen_w, screen_h, frames):
    """A GIF89a whose frames of (w, h) hold the data of every pixel, as densely as LZW allows."""
    out = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x81, 0, 0) + bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0])
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for w, h in frames:
        out += b"\x21\xf9\x04\x00\x04\x00\x00\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x02" + lzw_runs(w * h)
    return out + b";"


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "png-16384.png": png(16384, 16384),
        "png-wide.png": png(1000001, 1),
        "png-13377-cut.png": png(13377, 13377, rows=2),
        "bmp-16384.bmp": bmp_rle8(16384, 16384),
        "bmp-13377.bmp": bmp_rle8(13377, 13377),
        "jpeg-16384.jpg": jpeg(16384, 16384, True),
        "jpeg-16384-baseline.jpg": jpeg(16384, 16384, False),
        "gif-screen-16384.gif": gif(16384, 16384, [(1, 1)] * 2),
        "gif-frame-16384.gif": gif(16, 16, [(16384, 16384)] * 2),
        "gif-screen-0x0.gif": gif(0, 0, [(0, 0)]),
        "gif-sum-of-areas.gif": gif(16, 16, [(1, 1)] + [(13000, 13000)] * 2000),
        # Just under 2^31 pixels in all: the most the commands that decode
        # every frame take on.
        "gif-sum-under-bound.gif": gif(16, 16, [(1, 1)] + [(13000, 13000)] * 12),
        # The same with the data of every pixel: the most work a file of its
        # size (about 750 KB) can ask for.
        "gif-dense-under-bound.gif": gif_dense(16, 16, [(1, 1)] + [(13000, 13000)] * 12),
        # A screen just under the pixel limit, each step of play a picture
        # of 537 MB.
        "gif-screen-13377.gif": gif(13377, 13377, [(1, 1)] * 3),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "zeros.png"), "wb") as f:
        f.truncate(1536 * 1024 * 1024)  # 1.5 GB of zeros, sparse


if __name__ == "__main__":
    main()
