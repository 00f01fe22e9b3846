#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build (with the editor),
# then the Qt-free core again with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== build"
BUILD_DIR="$root/build" "$root/scripts/build.sh"
echo "== tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== sanitizer build (core)"
BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DFRAMEWELL_GUI=OFF -DFRAMEWELL_BENCH=OFF -DFRAMEWELL_SANITIZE=ON
echo "== sanitizer tests (core)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L core
