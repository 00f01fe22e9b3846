#!/usr/bin/env bash
# Sets up, builds and starts the editor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
BUILD_DIR="$root/build" "$root/scripts/build.sh"
if [[ ! -x "$root/build/src/app/framewell" ]]; then
  echo "The editor is not built yet; the command-line tool is build/src/framewell-cli."
  exit 0
fi
exec "$root/build/src/app/framewell" "$@"
