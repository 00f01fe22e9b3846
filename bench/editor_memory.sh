#!/bin/sh
# Peak memory of the editor on inputs that once cost it gigabytes: 8 BMPs of
# 13377 x 13377 given on the command line, and GIFs whose frame has a
# comment of 1 MB and 10 MB in lines of 3 bytes (3.3 million lines for 10 MB).
# The editor has no way to end by itself, so each run is ended after SECONDS
# (long enough for the load: peak memory is reached by then).
# usage: bench/editor_memory.sh FRAMEWELL [SECONDS]
set -u
editor=$1
seconds=${2:-30}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
here=$(dirname "$0")
python3 "$here/crafted_inputs.py" "$dir" >/dev/null
rm -f "$dir/zeros.png"
python3 - "$dir" <<'PY'
import struct, sys
def gif_with_comment(total, line=b"a\r\n"):
    out = b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + bytes([0, 0, 0, 255, 255, 255])
    data = (line * (total // len(line) + 1))[:total]
    out += b"\x21\xfe"  # one comment extension of 255-byte sub-blocks
    for i in range(0, len(data), 255):
        out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
    out += b"\x00" + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x4c\x01\x00"
    return out + b";"
for name, size in (("comment-1mb.gif", 1000 * 1000), ("comment-10mb.gif", 10 * 1000 * 1000)):
    with open(sys.argv[1] + "/" + name, "wb") as f:
        f.write(gif_with_comment(size))
PY
run() {
  label=$1
  shift
  QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%M' -o "$dir/time" timeout "$seconds" "$editor" "$@" >/dev/null 2>&1
  printf '%-26s peak %6s MiB (load %s)\n' "$label" "$(($(tail -n 1 "$dir/time") / 1024))" "$(cut -d' ' -f1 /proc/loadavg)"
}
b="$dir/bmp-13377.bmp"
run "8 x bmp-13377.bmp" "$b" "$b" "$b" "$b" "$b" "$b" "$b" "$b"
run "comment-1mb.gif" "$dir/comment-1mb.gif"
run "comment-10mb.gif" "$dir/comment-10mb.gif"
