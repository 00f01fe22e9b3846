#!/usr/bin/env bash
# Pictures of the real program on a virtual X display (xvfb-run).
#
#   scripts/screenshot.sh [BUILD_DIR]
#       makes docs/screenshot.png, the README's picture: the main window with
#       a frame of a small animation.
#   scripts/screenshot.sh --all OUT_DIR [BUILD_DIR]
#       every window at scale 1 and 2 (QT_SCALE_FACTOR), each closed again by
#       Esc, and the main window maximised with a 640 x 480 frame, as
#       OUT_DIR/<scale>-<window>.png, for a look before a release.
#
# Needs xvfb-run (Debian: xvfb), xdotool, ImageMagick's import and twm (the
# window manager that maximises; only --all needs it). The program runs with
# a scratch HOME, so no settings of the user's are read or written.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
self="$source_dir/scripts/screenshot.sh"
inside=""
if [[ "${1:-}" == "--inside" ]]; then
  # Run again inside the virtual display: --inside MODE FILE SCALE OUT.
  inside=1
  shift
fi
all_dir=""
if [[ "${1:-}" == "--all" ]]; then
  all_dir="$(realpath -m "$2")"
  shift 2
fi
if [[ -n "$inside" ]]; then
  build="$FRAMEWELL_BUILD"
else
  build="$(realpath "${1:-$source_dir/build}")"
fi
editor="$build/src/app/framewell"
cli="$build/src/framewell-cli"
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done
[[ -x "$editor" && -x "$cli" ]] || { echo "screenshot.sh: build framewell and framewell-cli first" >&2; exit 1; }

if [[ -z "$inside" ]]; then
work="$(mktemp -d "${TMPDIR:-/tmp}/fw-screenshot-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Frames of a ball crossing an evening sky, written as 24-bit BMP files.
python3 - "$work" <<'EOF'
import struct, sys, math
out = sys.argv[1]
def bmp(path, w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    open(path, 'wb').write(header + info + data)
def frames(name, w, h, count):
    for i in range(count):
        t = i / count
        cx = w * (0.15 + 0.7 * t)
        cy = h * (0.75 - 0.5 * math.sin(math.pi * t))
        rad = h * 0.12
        def pixel(x, y):
            if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
                shade = 1.0 - 0.5 * ((x - cx + rad * 0.4) ** 2 + (y - cy + rad * 0.4) ** 2) / (2 * rad * rad)
                return (int(250 * shade), int(140 * shade), int(30 * shade))
            if y > h * 0.85:
                return (40, 110 + int(40 * x / w), 50)
            k = y / h
            return (int(30 + 200 * k), int(40 + 90 * k), int(120 + 60 * (1 - k)))
        bmp(f"{out}/{name}-{i:02d}.bmp", w, h, pixel)
frames("ball", 200, 150, 8)
frames("large", 640, 480, 2)
EOF
"$cli" build "$work/ball.gif" --delay 90 "$work"/ball-*.bmp >/dev/null
"$cli" build "$work/large.gif" --delay 200 "$work"/large-*.bmp >/dev/null

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" FRAMEWELL_BUILD="$build"
mkdir -p "$HOME"
fi

# Runs inside the virtual display: starts the editor on a file and takes the
# pictures the mode asks for.
shoot() {
  local mode="$1" file="$2" scale="$3" out="$4"
  export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale"
  "$editor" "$file" &
  local pid=$!
  local main
  main="$(timeout 20 xdotool search --sync --onlyvisible --name '^Framewell v' | head -n 1)"
  sleep 1
  if [[ "$mode" == readme ]]; then
    import -window "$main" "$out"
  elif [[ "$mode" == maximised ]]; then
    # twm has no maximise key: the window is given the whole screen.
    xdotool windowmove "$main" 0 0 windowsize "$main" 100% 100%
    sleep 1
    import -window "$main" "$out/$scale-main-maximised.png"
  else
    import -window "$main" "$out/$scale-main.png"
    local x y
    eval "$(xdotool getwindowgeometry --shell "$main")"
    x="$X"
    y="$Y"
    # A window by a key, or by a click on its button of the right column
    # (design coordinates times the scale), then its picture, then Esc.
    open_window() {
      local name="$1" title="$2" how="$3"
      if [[ "$how" == key:* ]]; then
        xdotool windowfocus --sync "$main" key "${how#key:}"
      else
        local bx=$(((380 + 42) * scale)) by=$(((20 + ${how#click:}) * scale))
        xdotool mousemove "$((x + bx))" "$((y + by))" click 1
      fi
      local id
      id="$(timeout 15 xdotool search --sync --onlyvisible --name "$title" | head -n 1)"
      if [[ -z "$id" ]]; then
        echo "$scale $name: did not open"
        return
      fi
      sleep 0.7
      import -window "$id" "$out/$scale-$name.png"
      xdotool windowfocus --sync "$id" key Escape
      sleep 0.5
      if xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then
        echo "$scale $name: still open after Esc"
        # Out of the way of the next button.
        xdotool windowunmap --sync "$id"
      else
        echo "$scale $name: closed by Esc"
      fi
    }
    open_window help '^Framewell  - ' key:F1
    open_window preview 'GIF View' key:F5
    open_window properties 'Свойства GIF' click:238
    open_window settings '^Настройки$' click:292
    open_window about 'О программе' click:338
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
if [[ -n "$inside" ]]; then
  shoot "$@"
  exit 0
fi

if [[ -z "$all_dir" ]]; then
  mkdir -p "$source_dir/docs"
  xvfb-run -a -s "-screen 0 640x560x24" "$self" --inside readme "$work/ball.gif" 1 "$source_dir/docs/screenshot.png"
  echo "docs/screenshot.png"
  exit 0
fi

command -v twm >/dev/null || { echo "screenshot.sh: --all needs twm" >&2; exit 1; }
mkdir -p "$all_dir"
# New windows where the program puts them, not placed by hand.
printf 'RandomPlacement\nUsePPosition "on"\nNoTitleFocus\n' >"$work/twmrc"
for scale in 1 2; do
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
    "twm -f '$work/twmrc' >/dev/null 2>&1 & sleep 1; '$self' --inside windows '$work/ball.gif' $scale '$all_dir'"
done
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  "twm -f '$work/twmrc' >/dev/null 2>&1 & sleep 1; '$self' --inside maximised '$work/large.gif' 1 '$all_dir'"
ls "$all_dir"
