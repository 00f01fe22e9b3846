#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate (Debian: desktop-file-utils).
# Usage: desktop_entry_test.sh DESKTOP_FILE
set -euo pipefail
if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate not installed (Debian package desktop-file-utils)"
  exit 77
fi
# desktop-file-validate reports hints and errors on standard output; a valid
# entry prints nothing at all.
out="$(desktop-file-validate "$1" 2>&1)" || { echo "$out"; exit 1; }
if [[ -n "$out" ]]; then echo "$out"; exit 1; fi
echo "desktop entry valid"
