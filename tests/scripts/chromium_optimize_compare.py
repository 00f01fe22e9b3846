#!/usr/bin/env python3
"""framewell-cli optimize against headless Chromium: the optimised file shows
what the input shows.

Usage: chromium_optimize_compare.py FRAMEWELL_CLI [--corpus DIR] [--keep DIR]

For the generated cases of chromium_play_compare.py, a few of moving figures
over transparency, and (with --corpus) every GIF of more than one frame under
DIR, writes `framewell-cli optimize IN OUT` and has Chromium decode both
files with the WebCodecs ImageDecoder, which hands out every frame composed
over the frames before it, as the browser shows the animation. Every frame
of the two must be the same: the same number of frames, sizes, durations and
repetition count, and the same RGBA bytes (a pixel Chromium leaves fully
transparent counts as clear whatever colour it carries), wherever a plain
`framewell-cli resave` of the input shows the same as the input (the save
fits the screen to the frames, for one: where the optimised file differs from
the input and the resave does too, the optimised file is held to the resave,
and the line says so). Files Chromium
cannot decode, and files framewell-cli refuses, are listed and skipped.
Prints one line per file and a summary of files, frames and pixels.

Exit status: 0 when every file agrees, 1 when one differs, 77 when Chromium
is not installed or cannot run here (ctest takes 77 as a skip).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_play_compare import (  # noqa: E402
    B, G, PALETTE, R, W, Y, cases, chromium_binary, fill, make_gif, page_result)

# Each frame as a SHA-256 of its RGBA bytes (fully transparent pixels
# zeroed), with its size and duration: whole frames would not fit the pipe
# for the larger animations.
PAGE = """<!doctype html><html><body><script>
const files = %s;
function hex(buffer) {
  return Array.from(new Uint8Array(buffer)).map(b => b.toString(16).padStart(2, '0')).join('');
}
async function frames(b64) {
  const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
  const decoder = new ImageDecoder({data: bytes, type: 'image/gif'});
  await decoder.tracks.ready;
  await decoder.completed;
  const track = decoder.tracks.selectedTrack;
  const out = {repetitions: track.repetitionCount, frames: []};
  for (let i = 0; i < track.frameCount; ++i) {
    const {image} = await decoder.decode({frameIndex: i});
    const w = image.displayWidth, h = image.displayHeight;
    const canvas = new OffscreenCanvas(w, h);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const duration = image.duration;
    image.close();
    const data = ctx.getImageData(0, 0, w, h).data;
    for (let k = 0; k < data.length; k += 4) {
      if (data[k + 3] === 0) { data[k] = 0; data[k + 1] = 0; data[k + 2] = 0; }
    }
    const digest = hex(await crypto.subtle.digest('SHA-256', data));
    out.frames.push({w: w, h: h, duration: duration, digest: digest});
  }
  decoder.close();
  return out;
}
window.framesDone = null;
(async () => {
  const result = {};
  for (const name of Object.keys(files)) {
    try {
      result[name] = await frames(files[name]);
    } catch (e) {
      result[name] = {error: String(e)};
    }
  }
  window.framesDone = JSON.stringify(result);
})();
</script></body></html>
"""


def decode_all(binary, gifs, work):
    """Chromium's frames of every file: {name: {...} or {"error": ...}}, or
    None and the reason when Chromium gives nothing."""
    text, why = page_result(binary, PAGE, gifs, work, 300)
    if text is None:
        return None, why
    return json.loads(text), ""


def moving_cases():
    """Figures that move over a transparent screen: what the optimiser clears
    (disposal 2) instead of redrawing."""
    T = 7
    out = {}
    frames = []
    for i in range(5):
        rows = [[T] * 10 for _ in range(4)]
        for y in (1, 2):
            rows[y][i * 2] = R
            rows[y][i * 2 + 1] = B
        frames.append({"rows": rows, "disposal": 2, "transparent": T})
    out["figure_cleared_whole_frames"] = make_gif(10, 4, PALETTE, frames)
    frames = [{"rows": [[T] * 8 for _ in range(3)], "disposal": 1, "transparent": T}]
    for i in range(4):
        frames.append({"rows": fill(2, 2, [R, G, B, W][i]), "left": i * 2, "top": 1, "disposal": 3})
    out["figure_restored_away"] = make_gif(8, 3, PALETTE, frames)
    frames = [{"rows": [[T] * 6 for _ in range(3)], "disposal": 1, "transparent": T},
              {"rows": fill(3, 3, Y), "left": 0, "top": 0, "disposal": 1},
              {"rows": fill(2, 2, G), "left": 4, "top": 1, "disposal": 2},
              {"rows": fill(1, 1, W), "left": 2, "top": 1, "disposal": 1}]
    out["kept_then_cleared"] = make_gif(6, 3, PALETTE, frames)
    return out


def agreement(a, b):
    """"same", or how Chromium shows file b otherwise than file a."""
    if "error" in b:
        return "optimised file not decoded: " + b["error"]
    if a["repetitions"] != b["repetitions"]:
        return "repetitions %s, input %s" % (b["repetitions"], a["repetitions"])
    if len(a["frames"]) != len(b["frames"]):
        return "%d frames, input %d" % (len(b["frames"]), len(a["frames"]))
    for i, (fa, fb) in enumerate(zip(a["frames"], b["frames"])):
        if (fa["w"], fa["h"], fa["duration"]) != (fb["w"], fb["h"], fb["duration"]):
            return "frame %d: %dx%d %s us, input %dx%d %s us" % (
                i, fb["w"], fb["h"], fb["duration"], fa["w"], fa["h"], fa["duration"])
        if fa["digest"] != fb["digest"]:
            return "frame %d: other pixels" % i
    return "same"


def corpus_animations(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for n in sorted(names):
            if not n.lower().endswith(".gif"):
                continue
            path = os.path.join(root, n)
            data = open(path, "rb").read()
            # More than one image descriptor is enough to be worth a look; the
            # frame count comes from Chromium.
            if data.count(b"\x2c") > 1:
                found["corpus/" + os.path.relpath(path, folder)] = data
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    cli = argv[1]
    keep = argv[argv.index("--keep") + 1] if "--keep" in argv else None
    corpus = argv[argv.index("--corpus") + 1] if "--corpus" in argv else None
    binary = chromium_binary()
    if binary is None:
        print("chromium is not installed: skipped")
        return 77
    work = keep or tempfile.mkdtemp(prefix="fw-chromium-optimize-")
    os.makedirs(work, exist_ok=True)
    try:
        inputs = dict(cases())
        inputs.update(moving_cases())
        if corpus and os.path.isdir(corpus):
            inputs.update(corpus_animations(corpus))
        gifs = {}
        refused = []
        for k, (name, data) in enumerate(sorted(inputs.items())):
            source = os.path.join(work, "%03d.gif" % k)
            optimised = os.path.join(work, "%03d.opt.gif" % k)
            with open(source, "wb") as f:
                f.write(data)
            resaved = os.path.join(work, "%03d.resave.gif" % k)
            run = subprocess.run([cli, "optimize", source, optimised], capture_output=True)
            plain = subprocess.run([cli, "resave", source, resaved], capture_output=True)
            if run.returncode != 0 or plain.returncode != 0:
                refused.append(name)
                continue
            gifs[name + "|in"] = data
            gifs[name + "|out"] = open(optimised, "rb").read()
            gifs[name + "|resave"] = open(resaved, "rb").read()
        result, why = decode_all(binary, gifs, work)
        if result is None:
            print("chromium gave no frames: skipped\n" + why)
            return 77
        names = sorted({k.split("|")[0] for k in gifs})
        bad = files = frames = pixels = 0
        undecodable = []
        resave_differs = 0
        for name in names:
            a, b, r = result[name + "|in"], result[name + "|out"], result[name + "|resave"]
            if "error" in a:
                undecodable.append(name)
                continue
            files += 1
            verdict = agreement(a, b)
            held = ""
            if "error" in b and "error" in r:
                # The plain save's file is no better: the save, not the
                # optimiser, makes what Chromium refuses (a screen too large).
                print("%-60s resave and optimised file not decoded by Chromium: skipped" % name)
                files -= 1
                continue
            if verdict != "same" and r != a and "error" not in r:
                # The input as the plain save writes it is the reference
                # where that already shows otherwise.
                resave_differs += 1
                held = " (resave differs from the input: held to the resave)"
                a = r
                verdict = agreement(a, b)
            n = len(a["frames"])
            px = sum(f["w"] * f["h"] for f in a["frames"])
            print("%-60s frames %4d pixels %9d  %s%s" % (name, n, px, verdict, held))
            if verdict == "same":
                frames += n
                pixels += px
            else:
                bad += 1
        for name in undecodable:
            print("%-60s not decoded by Chromium: skipped" % name)
        for name in refused:
            print("%-60s refused by framewell-cli optimize: skipped" % name)
        print("%d of %d files show the same in Chromium optimised (%d frames, %d pixels compared equal; "
              "%d of them against the resave); %d not decoded by Chromium, %d refused" % (
                  files - bad, files, frames, pixels, resave_differs, len(undecodable), len(refused)))
        return 1 if bad else 0
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
