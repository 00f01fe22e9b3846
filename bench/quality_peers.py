#!/usr/bin/python3
"""Size and fidelity of framewell-cli's GIFs against ffmpeg's.

Usage: quality_peers.py FRAMEWELL_CLI [WORKDIR] [--corpus DIR]

Makes four 60-frame 480x270 sequences (ffmpeg's testsrc2 pattern; a pan and
zoom over a photo of the corpus with a small red jacket painted in, moved by
ImageMagick; a screen recording with typing and a moving pointer; a flat-colour
cartoon with anti-aliased edges, both drawn with Pillow), encodes each with
ffmpeg (palettegen + paletteuse, dither=none) and with
`framewell-cli build --reduce quality --optimize` (and the design's default
for reference), and prints for each: file size, mean PSNR of the composed
frames against the source frames (Pillow decodes), CPU seconds, and for the
photo the share of saturated red source pixels (R - G > 70, G < 70) that stay
saturated red. Needs ffmpeg, ImageMagick's convert, Pillow and numpy.
"""
import os
import resource
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageDraw, ImageFont

W, H, N = 480, 270, 60


def cpu_children():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(cmd):
    before = cpu_children()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cpu_children() - before


def save(frames, folder):
    os.makedirs(folder, exist_ok=True)
    for i, f in enumerate(frames):
        f.convert("RGB").save(os.path.join(folder, "%03d.png" % i))


def make_testsrc(folder):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=25" % (W, H),
                    "-frames:v", str(N), "-start_number", "0", os.path.join(folder, "%03d.png")], check=True)


def make_photo(folder, corpus, work):
    src = Image.open(os.path.join(corpus, "wuffs", "harvesters.gif")).convert("RGB")
    # A red jacket of a few hundred pixels, shaded as cloth is.
    d = ImageDraw.Draw(src)
    cx, cy = 560, 430
    for k in range(9):
        shade = (235 - k * 12, 20 + k * 2, 25 + k * 2)
        d.ellipse([cx - 9 + k // 2, cy - 14 + k, cx + 9 - k // 2, cy + 14 - k // 2], fill=shade)
    photo = os.path.join(work, "photo_src.png")
    src.save(photo)
    os.makedirs(folder, exist_ok=True)
    for i in range(N):
        t = i / (N - 1)
        cw = int(960 - 420 * t)  # zoom in while panning
        ch = cw * H // W
        x = int(40 + (cx - 40 - cw / 2) * t + 100 * (1 - t))
        y = int(60 + (cy - 60 - ch / 2) * t)
        x = max(0, min(src.width - cw, x))
        y = max(0, min(src.height - ch, y))
        subprocess.run(["convert", photo, "-crop", "%dx%d+%d+%d" % (cw, ch, x, y), "+repage",
                        "-resize", "%dx%d!" % (W, H), os.path.join(folder, "%03d.png" % i)], check=True)


def font(size):
    for path in ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    return ImageFont.load_default()


def make_screen(folder):
    text = ("int main(int argc, char** argv) {\n  for (int i = 0; i < argc; ++i)\n"
            "    printf(\"%s\\n\", argv[i]);\n  return 0;\n}\n")
    f = font(14)
    frames = []
    for i in range(N):
        im = Image.new("RGB", (W, H), (236, 236, 236))
        d = ImageDraw.Draw(im)
        d.rectangle([0, 0, W, 24], fill=(52, 101, 164))
        d.text((8, 4), "editor - main.c", font=f, fill=(255, 255, 255))
        d.rectangle([10, 34, W - 10, H - 10], fill=(255, 255, 255), outline=(160, 160, 160))
        shown = text[: int(len(text) * (i + 1) / N)]
        d.multiline_text((18, 42), shown, font=f, fill=(30, 30, 30), spacing=4)
        if i % 8 < 4:
            lines = shown.split("\n")
            x = 18 + int(d.textlength(lines[-1], font=f))
            y = 42 + 18 * (len(lines) - 1)
            d.rectangle([x, y, x + 1, y + 15], fill=(0, 0, 0))
        px, py = 300 - i * 3, 200 - i
        d.polygon([(px, py), (px, py + 16), (px + 4, py + 12), (px + 8, py + 19), (px + 10, py + 18),
                   (px + 6, py + 11), (px + 11, py + 11)], fill=(0, 0, 0), outline=(255, 255, 255))
        frames.append(im)
    save(frames, folder)


def make_cartoon(folder):
    S = 4
    frames = []
    for i in range(N):
        im = Image.new("RGB", (W * S, H * S), (120, 190, 240))
        d = ImageDraw.Draw(im)
        d.ellipse([360 * S, 20 * S, 420 * S, 80 * S], fill=(255, 220, 40))
        d.ellipse([-100 * S, 170 * S, 300 * S, 420 * S], fill=(90, 170, 70))
        d.ellipse([200 * S, 190 * S, 620 * S, 460 * S], fill=(70, 150, 60))
        x = (40 + i * 6) * S
        d.ellipse([x, 150 * S, x + 60 * S, 210 * S], fill=(230, 90, 60), outline=(40, 20, 20), width=2 * S)
        d.ellipse([x + 15 * S, 165 * S, x + 25 * S, 175 * S], fill=(255, 255, 255))
        d.ellipse([x + 35 * S, 165 * S, x + 45 * S, 175 * S], fill=(255, 255, 255))
        d.rectangle([(100 + (i % 20)) * S, 40 * S, (160 + (i % 20)) * S, 60 * S], fill=(250, 250, 250))
        frames.append(im.resize((W, H), Image.LANCZOS))
    save(frames, folder)


def composed(path):
    im = Image.open(path)
    out = []
    for i in range(getattr(im, "n_frames", 1)):
        im.seek(i)
        out.append(np.asarray(im.convert("RGB"), dtype=np.float64))
    return out


def source(folder):
    return [np.asarray(Image.open(os.path.join(folder, "%03d.png" % i)).convert("RGB"), dtype=np.float64)
            for i in range(N)]


def mean_psnr(src, gif):
    values = []
    for a, b in zip(src, gif):
        mse = np.mean((a - b) ** 2)
        values.append(99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse))
    return float(np.mean(values))


def red_kept(src, gif):
    total = kept = 0
    for a, b in zip(src, gif):
        red = (a[..., 0] - a[..., 1] > 70) & (a[..., 1] < 70)
        still = (b[..., 0] - b[..., 1] > 70) & (b[..., 1] < 70)
        total += int(red.sum())
        kept += int((red & still).sum())
    return kept, total


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    corpus = "/work/shared/corpus"
    if "--corpus" in sys.argv:
        corpus = sys.argv[sys.argv.index("--corpus") + 1]
        args.remove(corpus)
    cli = os.path.abspath(args[0])
    work = args[1] if len(args) > 1 else tempfile.mkdtemp(prefix="fw_peers_")
    kinds = [("testsrc2", lambda f: make_testsrc(f)), ("photo", lambda f: make_photo(f, corpus, work)),
             ("screen", make_screen), ("cartoon", make_cartoon)]
    totals = {"ffmpeg": 0.0, "quality": 0.0}
    print("%-9s %-8s %9s %7s %6s %s" % ("sequence", "encoder", "bytes", "PSNR", "cpu s", "red kept"))
    for name, make in kinds:
        folder = os.path.join(work, name)
        if not os.path.exists(os.path.join(folder, "%03d.png" % (N - 1))):
            make(folder)
        pngs = [os.path.join(folder, "%03d.png" % i) for i in range(N)]
        src = source(folder)
        outs = {
            "ffmpeg": (os.path.join(work, name + "_ffmpeg.gif"),
                       ["ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", os.path.join(folder, "%03d.png"),
                        "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none"]),
            "quality": (os.path.join(work, name + "_quality.gif"),
                        [cli, "build", None, "--delay", "40", "--reduce", "quality", "--optimize"] + pngs),
            "design": (os.path.join(work, name + "_design.gif"), [cli, "build", None, "--delay", "40"] + pngs),
        }
        for enc, (path, cmd) in outs.items():
            cmd = [path if c is None else c for c in cmd]
            if enc == "ffmpeg":
                cmd.append(path)
            cpu = run(cmd)
            if enc in totals:
                totals[enc] += cpu
            gif = composed(path)
            extra = ""
            if name == "photo":
                k, t = red_kept(src, gif)
                extra = "%d/%d = %.0f %%" % (k, t, 100.0 * k / max(t, 1))
            print("%-9s %-8s %9d %7.2f %6.2f %s" % (name, enc, os.path.getsize(path), mean_psnr(src, gif), cpu,
                                                   extra))
    print("cpu total: ffmpeg %.2f s, quality %.2f s (%.2fx)" % (totals["ffmpeg"], totals["quality"],
                                                               totals["quality"] / max(totals["ffmpeg"], 1e-9)))


if __name__ == "__main__":
    main()
