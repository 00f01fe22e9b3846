#!/usr/bin/python3
"""Size of `framewell-cli optimize` against `gifsicle -O3` over the corpus animations.

Usage: optimize_peers.py FRAMEWELL_CLI CORPUS_DIR [WORKDIR] [--check]

For every GIF of more than one frame under CORPUS_DIR that framewell-cli
resaves, prints the input's size, framewell-cli optimize's and gifsicle -O3's,
and the ratio of the two, largest excess first, then the totals and the total
ratio. Without gifsicle the gifsicle columns are left out.
With --check it also decodes each input, its plain resave and its
optimised file with Pillow and says, per file, whether the composed frames
(pixels, delays, loop count; a pixel nothing covers counts as clear whatever
colour Pillow gives it) of the optimised file equal the input's wherever
the resave's do ("same", "DIFFERS", or "n/a" where the resave already differs).
Exit status 1 when a file DIFFERS.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from PIL import Image
except ImportError:
    Image = None


def frames_of(path):
    """Composed frames as Pillow shows them: (loop, [(duration, digest)]) or None."""
    try:
        im = Image.open(path)
        out = []
        for i in range(getattr(im, "n_frames", 1)):
            im.seek(i)
            rgba = np.array(im.convert("RGBA"))
            # A pixel nothing covers has no colour: Pillow shows it with the
            # transparent entry's, which differs from file to file.
            rgba[rgba[:, :, 3] == 0] = 0
            out.append((im.info.get("duration", 0), rgba.shape, hashlib.sha256(rgba.tobytes()).hexdigest()))
        return im.info.get("loop"), out
    except Exception:
        return None


def frame_count(path):
    try:
        with Image.open(path) as im:
            return getattr(im, "n_frames", 1)
    except Exception:
        return 0


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) < 2:
        print(__doc__)
        return 2
    cli, corpus = args[0], args[1]
    work = args[2] if len(args) > 2 else tempfile.mkdtemp(prefix="optimize_peers.")
    os.makedirs(work, exist_ok=True)
    gifsicle = shutil.which("gifsicle")
    if Image is None:
        print("needs Pillow and numpy")
        return 2
    files = []
    for root, _, names in os.walk(corpus):
        for n in sorted(names):
            if n.lower().endswith(".gif"):
                p = os.path.join(root, n)
                if frame_count(p) > 1:
                    files.append(p)
    files.sort()
    rows = []
    differs = 0
    for i, path in enumerate(files):
        ours = os.path.join(work, "%03d.opt.gif" % i)
        if subprocess.run([cli, "optimize", path, ours], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            continue
        theirs = os.path.join(work, "%03d.gifsicle.gif" % i)
        peer = None
        if gifsicle and subprocess.run([gifsicle, "-O3", path, "-o", theirs], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL).returncode == 0:
            peer = os.path.getsize(theirs)
        verdict = ""
        if check:
            plain = os.path.join(work, "%03d.resave.gif" % i)
            subprocess.run([cli, "resave", path, plain], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            a, r, o = frames_of(path), frames_of(plain), frames_of(ours)
            if a is None or r != a:
                verdict = "n/a"
            elif o == a:
                verdict = "same"
            else:
                verdict = "DIFFERS"
                differs += 1
        rows.append((os.path.relpath(path, corpus), os.path.getsize(path), os.path.getsize(ours), peer, verdict))
    rows.sort(key=lambda r: -((r[2] - r[3]) if r[3] else 0))
    print("%-40s %9s %9s %9s %7s %s" % ("file", "input", "optimize", "gifsicle", "ratio", "frames" if check else ""))
    for name, size, ours, peer, verdict in rows:
        print("%-40s %9d %9d %9s %7s %s" % (name, size, ours, peer if peer else "-",
                                            "%.3f" % (ours / peer) if peer else "-", verdict))
    with_peer = [r for r in rows if r[3]]
    print("files %d, input %d bytes, optimize %d bytes" % (len(rows), sum(r[1] for r in rows),
                                                           sum(r[2] for r in rows)))
    if with_peer:
        ours_total = sum(r[2] for r in with_peer)
        peer_total = sum(r[3] for r in with_peer)
        print("over %d files with gifsicle: optimize %d, gifsicle -O3 %d, ratio %.4f" %
              (len(with_peer), ours_total, peer_total, ours_total / peer_total))
    else:
        print("gifsicle not found: no ratio")
    if check:
        print("composed frames: %d same, %d differ, %d n/a" % (
            sum(r[4] == "same" for r in rows), differs, sum(r[4] == "n/a" for r in rows)))
    return 1 if differs else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
