#!/usr/bin/env bash
# Runs one libFuzzer target for a while:  scripts/fuzz.sh TARGET SECONDS
#
# TARGET is a fuzz target's name, with or without its suffix (read_fuzz or
# read, from fuzz/read_fuzz.cpp). The targets are built with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/ (or
# $FUZZ_BUILD_DIR). The corpus is a scratch folder outside the repository
# (a new one under /tmp, or $FUZZ_CORPUS_DIR to go on with an earlier one),
# seeded with the GIF files of the shared corpus beside the clone and with
# tests/data/crashers. Inputs that crash are written into the scratch folder;
# the report at the end names them. Exit status: libFuzzer's (0 when nothing
# was found).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if (($# != 2)) || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
  echo "targets:" $(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//') >&2
  exit 2
fi
target="$1"
seconds="$2"
[[ "$target" == *_fuzz ]] || target="${target}_fuzz"
if [[ ! -f "$root/fuzz/$target.cpp" ]]; then
  echo "fuzz.sh: no fuzz/$target.cpp" >&2
  exit 2
fi

build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="$(nproc)"
((jobs > 2)) && jobs=2
echo "== build $target (clang, sanitizers, $build)" >&2
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAMEWELL_FUZZ=ON -DFRAMEWELL_GUI=OFF -DFRAMEWELL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "$target" >/dev/null

scratch="${FUZZ_CORPUS_DIR:-$(mktemp -d "/tmp/framewell-fuzz-$target.XXXXXX")}"
corpus="$scratch/corpus"
artifacts="$scratch/artifacts"
mkdir -p "$corpus" "$artifacts"

# Seeds: every GIF of the shared corpus and every crasher, flattened to
# unique names (the relative path with / turned into _).
seed() {
  local from="$1" prefix="$2" pattern="$3" n=0
  [[ -d "$from" ]] || { echo "   (no $from)" >&2; return 0; }
  while IFS= read -r -d '' f; do
    local rel="${f#"$from"/}"
    cp -f "$f" "$corpus/$prefix${rel//\//_}"
    n=$((n + 1))
  done < <(find "$from" -type f -iname "$pattern" -print0)
  echo "   seeded $n files from $from" >&2
}
seed "$root/../shared/corpus" "corpus_" "*.gif"
seed "$root/tests/data/crashers" "crasher_" "*"

echo "== fuzz $target for $seconds s (corpus $corpus)" >&2
log="$scratch/fuzz.log"
status=0
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  "$build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?

echo
grep -E "^(INFO: seed corpus|#[0-9]+ +DONE|Done [0-9]+ runs)" "$log" | tail -3 || true
grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb|new_units_added)" "$log" || true
shopt -s nullglob
# Slow units are inputs that took long (libFuzzer's -report_slow_units), not
# failures: they are listed, and the run still counts as clean.
slow=("$artifacts"/slow-unit-*)
found=()
for f in "$artifacts"/*; do [[ "$f" == */slow-unit-* ]] || found+=("$f"); done
for f in "${slow[@]}"; do echo "slow input (not a failure): $f ($(stat -c %s "$f") bytes)"; done
grep -E "^stat::slowest_unit_time_sec" "$log" || true
if ((status == 0)) && ((${#found[@]} == 0)); then
  echo "result: $target ran $seconds s without a finding; corpus now $(ls "$corpus" | wc -l) inputs in $corpus"
else
  echo "result: $target FOUND A PROBLEM (exit status $status)"
  grep -E "^(==[0-9]+==ERROR|SUMMARY|.*runtime error|ERROR: libFuzzer)" "$log" | head -10 || true
  for f in "${found[@]}"; do echo "   input: $f ($(stat -c %s "$f") bytes)"; done
  echo "   full log: $log"
  echo "   keep a crasher as a regression test: copy it into tests/data/crashers/"
fi
exit "$status"
