#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/, or $BENCH_BUILD_DIR), runs
# every bench/*_benchmark program with repetitions, and prints one table of
# medians: each Framewell workload beside giflib on the same input, measured
# in the same run, with the ratio. Then whole processes: framewell-cli
# against bench/giflib_peer (C on giflib) on the same files, and the peak
# memory of framewell-cli reading the 300-frame animation.
#
# Extra arguments go to every benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter=Decode
# BENCH_REPETITIONS (5) and BENCH_MIN_TIME (0.1 seconds of CPU per
# repetition) tune the run; BENCH_PROCESS_RUNS (9, at least 7) is the number
# of runs of each whole process.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
repetitions="${BENCH_REPETITIONS:-5}"
min_time="${BENCH_MIN_TIME:-0.1}"
process_runs="${BENCH_PROCESS_RUNS:-9}"
((process_runs < 7)) && process_runs=7
jobs="$(nproc)"
((jobs > 2)) && jobs=2

programs=()
for f in "$root"/bench/*_benchmark.cpp; do
  programs+=("$(basename "$f" .cpp)")
done

echo "== build (Release, $build)" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFRAMEWELL_GUI=OFF -DFRAMEWELL_TESTS=OFF -DFRAMEWELL_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${programs[@]}" make_workload framewell-cli giflib_peer >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for p in "${programs[@]}"; do
  echo "== $p" >&2
  "$build/bench/$p" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$scratch/$p.json" --benchmark_out_format=json \
    "$@" >"$scratch/$p.txt" 2>&1 || { cat "$scratch/$p.txt" >&2; exit 1; }
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$repetitions" "$load_before" "$load_after" "$scratch"/*.json <<'PY'
import json, re, sys

repetitions, load_before, load_after, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

# ns_per_code is a Google Benchmark rate counter inverted (kIsRate | kInvert)
# over codes x 1e-9, so its value is already nanoseconds per code.
# What each giflib benchmark does, for the table.
PEERS = {
    "BM_Decode_giflib": "DGifGetLine",
    "BM_Encode_giflib": "EGifPutLine",
    "BM_Open_giflib_lazy": "lazy open",
    "BM_Open_giflib_slurp": "DGifSlurp",
    "BM_Reduce_giflib": "GifQuantizeBuffer",
    "BM_Save_giflib": "quantize+EGifSpew",
}
# Minimum ratio (giflib time / Framewell time): (family, peer, workload pattern, ratio).
TARGETS = [
    ("BM_Decode", "BM_Decode_giflib", r"^photo_2048x2048$", 2.0),
    ("BM_Decode", "BM_Decode_giflib", r"^anim300_", 2.0),
    ("BM_Open", "BM_Open_giflib_lazy", r".", 1.0),
    ("BM_Open", "BM_Open_giflib_slurp", r".", 10.0),
    ("BM_Encode", "BM_Encode_giflib", r".", 1.5),
    ("BM_Save", "BM_Save_giflib", r".", 1.0),
]
NS_PER_CODE_AIM = 8.0
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

medians, errors, order = {}, {}, []
for path in files:
    with open(path) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        name = b.get("run_name", b["name"])
        if name not in order:
            order.append(name)
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if b.get("aggregate_name") != "median":
            continue
        medians[name] = {
            "ms": b["cpu_time"] * UNIT_MS[b.get("time_unit", "ns")],
            "ns_per_code": b.get("ns_per_code"),
        }

def split(name):
    family, _, workload = name.partition("/")
    return family, workload

def is_peer(family):
    return "_giflib" in family

def peer_prefix(family):
    return family.split("_giflib")[0]

def fmt_ms(v):
    return f"{v:10.2f}" if v < 1000 else f"{v:10.0f}"

rows = []
for name in order:
    family, workload = split(name)
    if is_peer(family):
        continue
    peers = []
    for other in order:
        of, ow = split(other)
        p = peer_prefix(of)
        if is_peer(of) and ow == workload and (family == p or family.startswith(p + "_")):
            peers.append(other)
    rows.append((name, peers or [None]))

header = f"{'benchmark':44} {'framewell':>10} {'ns/code':>7}  {'giflib peer':19} {'giflib':>10} {'ratio':>7}  target"
print()
print(f"Framewell against giflib: median CPU time of {repetitions} repetitions in milliseconds;")
print("ratio = giflib time / Framewell time on the same input (above 1: Framewell is faster).")
print(f"load average before/after: {load_before} / {load_after}")
print(header)
print("-" * len(header))
misses = 0
for name, peers in rows:
    family, workload = split(name)
    ours = medians.get(name)
    for i, peer in enumerate(peers):
        label = name if i == 0 else ""
        if ours is None:
            print(f"{label:44} error: {errors.get(name, 'no result')}")
            break
        ours_ms = fmt_ms(ours["ms"]) if i == 0 else " " * 10
        npc = ours["ns_per_code"]
        npc_text = f"{npc:7.2f}" if (npc is not None and i == 0) else " " * 7
        if peer is None:
            print(f"{label:44} {ours_ms} {npc_text}")
            continue
        pf, _ = split(peer)
        theirs = medians.get(peer)
        if theirs is None:
            print(f"{label:44} {ours_ms} {npc_text}  {PEERS.get(pf, pf):19} error: {errors.get(peer, 'no result')}")
            continue
        ratio = theirs["ms"] / ours["ms"]
        target = ""
        for tf, tp, pattern, minimum in TARGETS:
            if tf == family and tp == pf and re.search(pattern, workload):
                met = ratio >= minimum
                misses += not met
                target = f">= {minimum:.1f}x {'met' if met else 'MISSED'}"
        if npc is not None and i == 0 and target and npc > NS_PER_CODE_AIM:
            target += f" (aim <= {NS_PER_CODE_AIM:.0f} ns/code)"
        print(f"{label:44} {ours_ms} {npc_text}  {PEERS.get(pf, pf):19} {fmt_ms(theirs['ms'])} {ratio:6.2f}x  {target}")
print("-" * len(header))
print(f"targets missed: {misses}")
PY

# Whole processes, from the file on disk to the answer: framewell-cli and
# giflib_peer on the same files, run in pairs whose order alternates, so
# that both see the same load. Medians of wall-clock and of CPU time (user +
# system, what the process itself used: the steadier figure on a shared
# machine, and the one the targets are judged on); peak resident memory
# from /usr/bin/time, whose own small footprint is the floor.
"$build/bench/make_workload" anim300 "$scratch/anim300.gif" >/dev/null
"$build/bench/make_workload" photo "$scratch/photo.gif" >/dev/null
"$build/bench/make_workload" photo24 "$scratch/photo24.bmp" >/dev/null
echo "== whole processes ($process_runs pairs each)" >&2
python3 - "$build/src/framewell-cli" "$build/bench/giflib_peer" "$scratch" "$process_runs" <<'PY'
import os, statistics, subprocess, sys, time

cli, peer, scratch, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
anim, photo, bmp = (os.path.join(scratch, n) for n in ("anim300.gif", "photo.gif", "photo24.bmp"))
out_ours, out_peer = os.path.join(scratch, "built-ours.gif"), os.path.join(scratch, "built-peer.gif")
# (label, framewell-cli arguments, giflib_peer arguments, target ratio ours / giflib)
WORKLOADS = [
    ("info, 300-frame animation", ["info", anim], ["info", anim], 0.8),
    ("check, 2048x2048 photo", ["check", photo], ["check", photo], 0.5),
    ("check, 300-frame animation", ["check", anim], ["check", anim], 0.25),
    ("build, 2048x2048 24-bit BMP", ["build", out_ours, bmp], ["build", out_peer, bmp], 0.7),
]

def run(args):
    """Wall seconds and CPU seconds of one run, its output thrown away."""
    start = time.perf_counter()
    with subprocess.Popen(args, stdout=subprocess.DEVNULL) as p:
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"bench: {' '.join(args)} exited with {p.returncode}")
    return wall, usage.ru_utime + usage.ru_stime

def peak_kib(args):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    return int(r.stderr.strip().splitlines()[-1])

# Both programs must give the same answer before their times mean anything.
for f in (photo, anim):
    ours = subprocess.run([cli, "check", f], capture_output=True, text=True).stdout
    theirs = subprocess.run([peer, "check", f], capture_output=True, text=True).stdout
    if ours != theirs:
        sys.exit(f"bench: framewell-cli check and giflib_peer check disagree on {f}")

load_before = open("/proc/loadavg").read().split()[:3]
rows = []
for label, ours_args, peer_args, target in WORKLOADS:
    ours, theirs = [], []
    for i in range(runs):
        pair = [([cli] + ours_args, ours), ([peer] + peer_args, theirs)]
        for args, into in (pair if i % 2 == 0 else pair[::-1]):
            into.append(run(args))
    med = lambda xs, k: statistics.median(x[k] for x in xs)
    rss_ours = max(peak_kib([cli] + ours_args) for _ in range(3))
    rss_peer = max(peak_kib([peer] + peer_args) for _ in range(3))
    rows.append((label, med(ours, 0), med(theirs, 0), med(ours, 1), med(theirs, 1), rss_ours, rss_peer, target))
load_after = open("/proc/loadavg").read().split()[:3]

print()
print(f"Whole processes, framewell-cli against giflib_peer: medians of {runs} paired, interleaved runs;")
print("ratio = Framewell / giflib (below 1: Framewell is faster); targets are judged on CPU time.")
print(f"load average before/after: {' '.join(load_before)} / {' '.join(load_after)}")
header = (f"{'workload':30} {'wall ms':>8} {'giflib':>8} {'ratio':>6}   {'cpu ms':>8} {'giflib':>8} {'ratio':>6}"
          f"   {'peak KiB':>9} {'giflib':>8}  target")
print(header)
print("-" * len(header))
misses = 0
for label, w_ours, w_peer, c_ours, c_peer, r_ours, r_peer, target in rows:
    ratio = c_ours / c_peer
    met = ratio <= target
    misses += not met
    print(f"{label:30} {w_ours * 1e3:8.1f} {w_peer * 1e3:8.1f} {w_ours / w_peer:6.2f}   {c_ours * 1e3:8.1f} "
          f"{c_peer * 1e3:8.1f} {ratio:6.2f}   {r_ours:9d} {r_peer:8d}  <= {target:.2f} {'met' if met else 'MISSED'}")
print("-" * len(header))
file_kib = os.path.getsize(anim) // 1024
info_rss, photo_rss, photo_peer_rss = rows[0][5], rows[1][5], rows[1][6]
met = info_rss <= file_kib + 8192
misses += not met
print(f"peak memory, info of the animation: {info_rss} KiB for a {file_kib} KiB file "
      f"(<= file + 8 MiB {'met' if met else 'MISSED'})")
met = photo_rss <= 2 * photo_peer_rss
misses += not met
print(f"peak memory, check of the photo: {photo_rss} KiB, giflib {photo_peer_rss} KiB, "
      f"{photo_rss / photo_peer_rss:.2f}x (<= 2x {'met' if met else 'MISSED'})")
print(f"whole-process targets missed: {misses}")
PY

# Peak memory: framewell-cli info on the 300-frame animation, against the
# size of the file and a baseline run on a one-frame 16 x 16 file.
"$build/bench/make_workload" tiny "$scratch/tiny.gif" >/dev/null
peak_kb() {
  /usr/bin/time -v "$build/src/framewell-cli" info "$1" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ {print $2}'
}
file_kb=$(( $(stat -c %s "$scratch/anim300.gif") / 1024 ))
anim_kb="$(peak_kb "$scratch/anim300.gif")"
base_kb="$(peak_kb "$scratch/tiny.gif")"
frame_kb=$(( 480 * 270 / 1024 ))
echo
echo "peak memory, framewell-cli info on the 300-frame 480x270 animation:"
echo "  maximum resident set size ${anim_kb} KiB; file ${file_kb} KiB; one decoded frame ${frame_kb} KiB;"
echo "  baseline (one 16x16 frame) ${base_kb} KiB; above baseline $(( anim_kb - base_kb )) KiB" \
  "= $(awk -v a="$(( anim_kb - base_kb ))" -v f="$file_kb" 'BEGIN {printf "%.2f", a / f}') x the file size"

# Peak memory of resave: reading and writing keep frames encoded, so the peak
# is the file, its output and the one frame reading decodes. Measured on the
# 300-frame animation and on 300 frames that declare 4096 x 4096 each in a
# file of a few KB (holding them all decoded would take 2.4 GB).
python3 - "$scratch/huge300.gif" <<'PY'
import struct, sys
gif = b"GIF89a" + struct.pack("<HHBBB", 16, 16, 0x91, 0, 0) + bytes(12)
# Code size 2, one sub-block: clear code, index 1, end code.
frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, 4096, 4096, 0) + b"\x02\x02\x4c\x01\x00"
open(sys.argv[1], "wb").write(gif + frame * 300 + b"\x3b")
PY
resave_peak_kb() {
  /usr/bin/time -v "$build/src/framewell-cli" resave "$1" "$scratch/resaved.gif" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ {print $2}'
}
echo
echo "peak memory, framewell-cli resave:"
for name in anim300 huge300; do
  size_kb=$(( $(stat -c %s "$scratch/$name.gif") / 1024 ))
  echo "  $name: maximum resident set size $(resave_peak_kb "$scratch/$name.gif") KiB; file ${size_kb} KiB"
done
echo "  (one decoded frame: anim300 $(( 480 * 270 / 1024 )) KiB, huge300 $(( 4096 * 4096 / 2 / 1024 )) KiB)"

# Size and fidelity against ffmpeg (palettegen + paletteuse, dither=none) on
# four generated 60-frame sequences, when ffmpeg, ImageMagick, Pillow and
# numpy are there (bench/quality_peers.py says what it measures).
if command -v ffmpeg >/dev/null && command -v convert >/dev/null &&
   /usr/bin/python3 -c "import PIL, numpy" 2>/dev/null; then
  echo >&2
  echo "== size and PSNR against ffmpeg" >&2
  /usr/bin/python3 "$root/bench/quality_peers.py" "$build/src/framewell-cli" "$scratch/peers"
fi

# framewell-cli optimize against gifsicle -O3 over the corpus animations, per
# file and in total, with Pillow's composed frames checked (the gifsicle
# columns stay empty without gifsicle; bench/optimize_peers.py says more).
corpus_dir=$(sed -n 's/^FRAMEWELL_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
if [ -d "$corpus_dir" ] && /usr/bin/python3 -c "import PIL, numpy" 2>/dev/null; then
  echo >&2
  echo "== optimize against gifsicle -O3" >&2
  /usr/bin/python3 "$root/bench/optimize_peers.py" "$build/src/framewell-cli" "$corpus_dir" "$scratch/optimize" --check
fi
