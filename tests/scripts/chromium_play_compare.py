#!/usr/bin/env python3
"""framewell-cli play against headless Chromium, frame by frame.

Usage: chromium_play_compare.py FRAMEWELL_CLI [--keep DIR] [--verbose]

Writes small GIF files for the cases below, has Chromium decode each one
with the WebCodecs ImageDecoder (which hands out every frame composed over
the frames before it, as the browser shows the animation), and runs
`framewell-cli play` over the same file. Every pixel Chromium shows opaque
must have the same colour in framewell's picture of that frame; pixels
Chromium leaves transparent are not compared (framewell fills them with its
background colour). Prints one line per case and a summary line.

Exit status: 0 when every case agrees, 1 when one differs, 77 when Chromium
is not installed or cannot run here (ctest takes 77 as a skip).
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# ---------------------------------------------------------------------------
# GIF writing: enough of the format for the cases, nothing more.
# ---------------------------------------------------------------------------


def lzw_uncompressed(indices, min_code_size):
    """An LZW stream that never grows its table: a clear code before the
    table would need a wider code, so every code is min_code_size + 1 bits."""
    clear = 1 << min_code_size
    end = clear + 1
    width = min_code_size + 1
    # After a clear code, the table gains one entry per code from the
    # second one on; it may reach 2^width - 1 entries before the width grows.
    run = (1 << width) - 2 - end
    codes = []
    for i, index in enumerate(indices):
        if i % run == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    out = bytearray()
    acc = 0
    bits = 0
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def table_bits(count):
    bits = 1
    while (1 << bits) < count:
        bits += 1
    return bits


def colour_table(colours, bits):
    out = bytearray()
    for i in range(1 << bits):
        r, g, b = colours[i] if i < len(colours) else (0, 0, 0)
        out += bytes((r, g, b))
    return bytes(out)


def make_gif(width, height, palette, frames, background=0, loop=0):
    """palette: global colours [(r, g, b)...]; frames: dicts with rows (lists
    of palette indices), left, top, disposal, transparent (index or None),
    delay (hundredths), and optionally palette (a local table)."""
    gbits = table_bits(len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | ((gbits - 1) << 4) | (gbits - 1), background, 0)
    out += colour_table(palette, gbits)
    if loop is not None:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\x00"
    for f in frames:
        rows = f["rows"]
        fw, fh = len(rows[0]), len(rows)
        transparent = f.get("transparent")
        flags = (f.get("disposal", 0) & 7) << 2
        if transparent is not None:
            flags |= 1
        out += b"\x21\xF9\x04" + struct.pack("<BHB", flags, f.get("delay", 10),
                                             transparent if transparent is not None else 0) + b"\x00"
        local = f.get("palette")
        packed = 0
        if local is not None:
            lbits = table_bits(len(local))
            packed = 0x80 | (lbits - 1)
        out += b"\x2C" + struct.pack("<HHHHB", f.get("left", 0), f.get("top", 0), fw, fh, packed)
        if local is not None:
            out += colour_table(local, lbits)
        indices = [i for row in rows for i in row]
        min_code = max(2, table_bits(max(max(indices) + 1, len(local or palette))))
        out.append(min_code)
        out += sub_blocks(lzw_uncompressed(indices, min_code))
    out += b"\x3B"
    return bytes(out)


# ---------------------------------------------------------------------------
# The cases: each disposal method, 3 after 3, 2 then 3, offsets, frames
# partly outside the screen, a key colour on the active frame, a transparent
# index past the colour table, opaque pixels of the key colour.
# ---------------------------------------------------------------------------

RED, GREEN, BLUE, WHITE, BLACK, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (255, 255, 0)
PALETTE = [RED, GREEN, BLUE, WHITE, BLACK, YELLOW, (0, 255, 255), (255, 0, 255)]
R, G, B, W, K, Y, C, M = range(8)


def fill(w, h, index):
    return [[index] * w for _ in range(h)]


def pattern(w, h, a, b):
    return [[a if (x + y) % 2 else b for x in range(w)] for y in range(h)]


def cases():
    out = {}
    base = {"rows": pattern(6, 4, R, Y), "disposal": 1}
    for disposal in range(8):
        # Frame 1, a 3 x 2 patch with a hole, carries the disposal under
        # test; frame 2 shows what it left.
        patch = [[G, G, 7], [G, G, G]]
        out["disposal_%d" % disposal] = make_gif(6, 4, PALETTE, [
            base,
            {"rows": patch, "left": 1, "top": 1, "disposal": disposal, "transparent": 7},
            {"rows": [[B]], "left": 5, "top": 0, "disposal": 1},
            {"rows": [[W]], "left": 0, "top": 3, "disposal": 1},
        ])
    out["three_after_three"] = make_gif(6, 4, PALETTE, [
        base,
        {"rows": fill(2, 2, G), "left": 0, "top": 0, "disposal": 3},
        {"rows": fill(2, 2, B), "left": 3, "top": 1, "disposal": 3},
        {"rows": fill(1, 1, W), "left": 1, "top": 1, "disposal": 1},
    ])
    out["two_then_three"] = make_gif(6, 4, PALETTE, [
        base,
        {"rows": fill(3, 2, G), "left": 1, "top": 1, "disposal": 2},
        {"rows": fill(2, 2, B), "left": 2, "top": 2, "disposal": 3},
        {"rows": fill(1, 1, W), "left": 0, "top": 0, "disposal": 1},
    ])
    out["offset_full_size_frame"] = make_gif(6, 4, PALETTE, [
        {"rows": pattern(6, 4, R, Y), "disposal": 1},
        {"rows": fill(6, 4, G), "left": 0, "top": 2, "disposal": 1},
        {"rows": fill(2, 1, B), "left": 1, "top": 0, "disposal": 3},
        {"rows": fill(1, 1, W), "left": 5, "top": 3, "disposal": 1},
    ])
    out["partly_outside"] = make_gif(6, 4, PALETTE, [
        {"rows": pattern(6, 4, R, Y), "disposal": 1},
        {"rows": fill(4, 3, G), "left": 4, "top": 2, "disposal": 2},
        {"rows": fill(3, 3, B), "left": 5, "top": 3, "disposal": 1},
        {"rows": fill(2, 2, W), "left": 0, "top": 0, "disposal": 1},
    ])
    out["key_on_active_frame"] = make_gif(6, 4, PALETTE, [
        {"rows": [[7, R, R, G, G, 7], [R, 7, 7, G, G, G], [B, B, 7, 7, W, W], [B, B, B, 7, W, W]],
         "transparent": 7, "disposal": 1},
        {"rows": fill(2, 2, Y), "left": 1, "top": 1, "disposal": 2, "transparent": 7},
        {"rows": [[C, 7], [7, C]], "left": 4, "top": 0, "transparent": 7, "disposal": 1},
    ])
    # The key colour (green, entry 1) also stands at entry 6 of frame 1's
    # own table: those pixels are opaque green and must stay.
    local = [RED, GREEN, BLUE, WHITE, BLACK, YELLOW, GREEN, (255, 0, 255)]
    out["opaque_pixels_of_the_key_colour"] = make_gif(6, 4, PALETTE, [
        {"rows": [[1, 1, 0, 0, 1, 1], [0, 0, 1, 1, 0, 0], [2, 2, 2, 2, 1, 1], [1, 3, 3, 3, 3, 1]],
         "transparent": 1, "disposal": 1},
        {"rows": [[6, 6, 1], [1, 6, 6]], "left": 2, "top": 1, "transparent": 1, "disposal": 1,
         "palette": local},
        {"rows": [[4]], "left": 0, "top": 0, "disposal": 1},
    ])
    # Frame 1's table has 4 entries; its transparent index 6 lies past it.
    out["transparent_index_past_the_table"] = make_gif(6, 4, PALETTE, [
        {"rows": pattern(6, 4, R, Y), "disposal": 1},
        {"rows": [[0, 6, 1], [6, 2, 6]], "left": 1, "top": 1, "transparent": 6, "disposal": 1,
         "palette": [WHITE, BLACK, BLUE, GREEN]},
        {"rows": [[B]], "left": 5, "top": 3, "disposal": 1},
    ])
    return out


# ---------------------------------------------------------------------------
# Chromium
# ---------------------------------------------------------------------------

PAGE = """<!doctype html><html><body><script>
const files = %s;
async function frames(b64) {
  const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
  const decoder = new ImageDecoder({data: bytes, type: 'image/gif'});
  await decoder.tracks.ready;
  const count = decoder.tracks.selectedTrack.frameCount;
  const out = [];
  for (let i = 0; i < count; ++i) {
    const {image} = await decoder.decode({frameIndex: i});
    const w = image.displayWidth, h = image.displayHeight;
    const canvas = new OffscreenCanvas(w, h);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(image, 0, 0);
    image.close();
    const data = ctx.getImageData(0, 0, w, h).data;
    let bin = '';
    for (let k = 0; k < data.length; ++k) bin += String.fromCharCode(data[k]);
    out.push({w: w, h: h, rgba: btoa(bin)});
  }
  decoder.close();
  return out;
}
window.framesDone = null;
(async () => {
  const result = {};
  try {
    for (const name of Object.keys(files)) result[name] = await frames(files[name]);
    window.framesDone = JSON.stringify(result);
  } catch (e) {
    window.framesDone = JSON.stringify({error: String(e)});
  }
})();
</script></body></html>
"""


def chromium_binary():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class DevTools:
    """The DevTools protocol over the pipe Chromium opens on fds 3 and 4
    (--remote-debugging-pipe): JSON messages ended by a NUL byte."""

    def __init__(self, binary, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        def fds():
            # Through fds above 4 first, so that neither end overwrites the
            # other on its way to 3 and 4.
            read_end, write_end = os.dup(to_chrome_r) + 10, os.dup(from_chrome_w) + 10
            os.dup2(to_chrome_r, read_end)
            os.dup2(from_chrome_w, write_end)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.proc = subprocess.Popen(
            [binary, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=fds, pass_fds=(3, 4))
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_chrome, 1 << 20)
                if not chunk:
                    raise RuntimeError("chromium closed the pipe")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(str(reply["error"]))
                return reply["result"]

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_chrome)
        os.close(self.from_chrome)


def page_result(binary, page_html, gifs, work, seconds):
    """Opens page_html (a %s for the files, base64) in headless Chromium and
    waits for its window.framesDone: the text, or None and the reason."""
    page = os.path.join(work, "page.html")
    with open(page, "w") as f:
        f.write(page_html % json.dumps({k: base64.b64encode(v).decode() for k, v in gifs.items()}))
    try:
        tools = DevTools(binary, os.path.join(work, "profile"))
    except OSError as e:
        return None, str(e)
    try:
        target = tools.call("Target.createTarget", {"url": "file://" + page})["targetId"]
        session = tools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = tools.call("Runtime.evaluate", {"expression": "window.framesDone || null",
                                                    "returnByValue": True}, session)
            text = value.get("result", {}).get("value")
            if text:
                return text, ""
            time.sleep(0.1)
        return None, "no result within %d seconds" % seconds
    except (RuntimeError, OSError) as e:
        return None, str(e)
    finally:
        tools.close()


def chromium_frames(binary, gifs, work):
    text, why = page_result(binary, PAGE, gifs, work, 60)
    if text is None:
        return None, why
    result = json.loads(text)
    if "error" in result:
        return None, result["error"]
    for name, frames in result.items():
        for fr in frames:
            fr["rgba"] = base64.b64decode(fr["rgba"])
    return result, ""


# ---------------------------------------------------------------------------
# framewell-cli play
# ---------------------------------------------------------------------------


def read_bmp24(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 24, path
    stride = (width * 3 + 3) & ~3
    top_down = height < 0
    height = abs(height)
    pixels = []
    for y in range(height):
        row = y if top_down else height - 1 - y
        base = offset + row * stride
        pixels.append([(data[base + 3 * x + 2], data[base + 3 * x + 1], data[base + 3 * x])
                       for x in range(width)])
    return pixels


def framewell_frames(cli, gif_path, out_dir):
    run = subprocess.run([cli, "play", gif_path, out_dir], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("framewell-cli play failed: " + run.stderr)
    shown = {}
    for line in run.stdout.splitlines():
        step, frame = line.split()[:2]
        if int(frame) not in shown:
            shown[int(frame)] = read_bmp24(os.path.join(out_dir, "step-%03d.bmp" % int(step)))
    return shown


def compare(chromium, framewell):
    """Counts the opaque pixels of Chromium's frames that framewell shows in
    another colour; returns (compared, differing, first difference)."""
    compared = differing = 0
    first = None
    for index, fr in enumerate(chromium):
        mine = framewell.get(index)
        if mine is None:
            return compared, differing + 1, "frame %d not shown by framewell" % index
        if len(mine) != fr["h"] or len(mine[0]) != fr["w"]:
            return compared, differing + 1, "frame %d size %dx%d, Chromium %dx%d" % (
                index, len(mine[0]), len(mine), fr["w"], fr["h"])
        rgba = fr["rgba"]
        for y in range(fr["h"]):
            for x in range(fr["w"]):
                p = 4 * (y * fr["w"] + x)
                if rgba[p + 3] != 255:
                    continue
                compared += 1
                theirs = tuple(rgba[p:p + 3])
                if mine[y][x] != theirs:
                    differing += 1
                    if first is None:
                        first = "frame %d (%d, %d): framewell %s, Chromium %s" % (index, x, y, mine[y][x], theirs)
    return compared, differing, first


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    cli = argv[1]
    keep = argv[argv.index("--keep") + 1] if "--keep" in argv else None
    binary = chromium_binary()
    if binary is None:
        print("chromium is not installed: skipped")
        return 77
    work = keep or tempfile.mkdtemp(prefix="fw-chromium-")
    os.makedirs(work, exist_ok=True)
    try:
        gifs = cases()
        for name, data in gifs.items():
            with open(os.path.join(work, name + ".gif"), "wb") as f:
                f.write(data)
        result, why = chromium_frames(binary, gifs, work)
        if result is None:
            print("chromium gave no frames: skipped\n" + why)
            return 77
        bad = 0
        for name in gifs:
            mine = framewell_frames(cli, os.path.join(work, name + ".gif"), os.path.join(work, name))
            compared, differing, first = compare(result[name], mine)
            print("%-34s frames %d opaque pixels %4d differing %d%s" % (
                name, len(result[name]), compared, differing, "" if not first else "  first: " + first))
            bad += differing > 0
        print("%d of %d cases agree with Chromium on opaque pixels" % (len(gifs) - bad, len(gifs)))
        return 1 if bad else 0
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
