#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build (with the editor) and
# the windows' tests, then the Qt-free code again (the core, the editor's
# logic, the command-line tool) with AddressSanitizer and
# UndefinedBehaviorSanitizer, and its tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

# Line tables (-g1) rather than full debug information: enough for a failing
# test's backtrace, and a good part of the build's time saved. The Qt-free
# code's tests are built and run once, in the sanitizer build below (test
# code compiled twice was a third of the whole run); this build runs the
# windows' tests, the layering and installation checks.
echo "== build"
BUILD_DIR="$root/build" "$root/scripts/build.sh" -DFRAMEWELL_CORE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
echo "== tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

# The sanitizers' own advice: -O1 keeps reports exact at a fraction of the
# compile time of -O2; line tables are enough for their stack traces.
echo "== sanitizer build (Qt-free code)"
BUILD_DIR="$root/build-asan" "$root/scripts/build.sh" -DFRAMEWELL_GUI=OFF -DFRAMEWELL_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
echo "== sanitizer tests (Qt-free code)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L core
