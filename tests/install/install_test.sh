#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks
# what lands where: the programs in bin/, the desktop entry (naming the
# installed program by its absolute path), the AppStream data, the icon in
# every size of the hicolor theme, the README and the manual pages. The
# prefix is given only at install time, as a user installing a finished
# build does.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR GUI(0|1)
set -euo pipefail
cmake_bin="$1"
build="$2"
source="$3"
gui="$4"

prefix="$(mktemp -d "${TMPDIR:-/tmp}/fw-install-XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake_bin" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install"; exit 1; }
rm -f "$prefix.log"

expect_file() {
  [[ -f "$prefix/$1" ]] || fail "missing $1"
}

expect_file bin/framewell-cli
[[ -x "$prefix/bin/framewell-cli" ]] || fail "bin/framewell-cli is not executable"
expect_file share/doc/framewell/README.md
cmp -s "$source/README.md" "$prefix/share/doc/framewell/README.md" || fail "README differs from the source"
expect_file share/man/man1/framewell-cli.1
[[ "$(head -n 1 "$prefix/share/man/man1/framewell-cli.1")" == ".TH FRAMEWELL-CLI 1 "* ]] ||
  fail "manual page does not start with its .TH line"

# The installed tool runs on its own and knows the command the page describes.
if ! "$prefix/bin/framewell-cli" --help >"$prefix/help.txt" 2>&1; then fail "framewell-cli --help"; fi
grep -q "build OUT" "$prefix/help.txt" || fail "framewell-cli --help lists no build command"

# Width and height of a PNG file from its IHDR chunk (big-endian at 16 and 20).
png_size() {
  local b
  read -r -a b <<<"$(od -An -tu1 -j16 -N8 "$1")"
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

if [[ "$gui" == 1 ]]; then
  expect_file bin/framewell
  [[ -x "$prefix/bin/framewell" ]] || fail "bin/framewell is not executable"
  desktop="share/applications/framewell.desktop"
  expect_file "$desktop"
  if [[ -f "$prefix/$desktop" ]]; then
    for line in "Exec=$prefix/bin/framewell %F" "TryExec=$prefix/bin/framewell" "MimeType=image/gif;" \
                "StartupWMClass=framewell" "Icon=framewell" \
                "Categories=Graphics;2DGraphics;RasterGraphics;" "Type=Application"; do
      grep -qxF "$line" "$prefix/$desktop" || fail "$desktop has no line '$line'"
    done
    for key in "Name=" "GenericName=" "GenericName\[ru\]="; do
      grep -q "^$key." "$prefix/$desktop" || fail "$desktop has no $key"
    done
  fi
  grep -q "@" "$prefix/$desktop" 2>/dev/null && fail "$desktop keeps a placeholder"
  expect_file share/metainfo/org.framewell.Framewell.metainfo.xml
  grep -qF "<launchable type=\"desktop-id\">framewell.desktop</launchable>" \
    "$prefix/share/metainfo/org.framewell.Framewell.metainfo.xml" 2>/dev/null || fail "metainfo launches no framewell.desktop"
  expect_file share/man/man1/framewell.1
  # The editor and the tool print the one version.
  editor_version="$("$prefix/bin/framewell" --version 2>&1)" || fail "framewell --version"
  cli_version="$("$prefix/bin/framewell-cli" --version 2>&1)" || fail "framewell-cli --version"
  [[ "${editor_version#Framewell v}" == "${cli_version#framewell-cli }" && -n "${cli_version#framewell-cli }" ]] ||
    fail "versions differ: '$editor_version' and '$cli_version'"
  expect_file share/icons/hicolor/scalable/apps/framewell.svg
  grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/framewell.svg" 2>/dev/null || fail "framewell.svg holds no SVG"
  for size in 16 22 24 32 48 64 128 256; do
    icon="share/icons/hicolor/${size}x${size}/apps/framewell.png"
    expect_file "$icon"
    if [[ -f "$prefix/$icon" ]]; then
      [[ "$(head -c 8 "$prefix/$icon" | od -An -tx1 | tr -d ' \n')" == "89504e470d0a1a0a" ]] || fail "$icon is no PNG"
      [[ "$(png_size "$prefix/$icon")" == "${size}x${size}" ]] || fail "$icon is $(png_size "$prefix/$icon")"
    fi
  done
else
  [[ ! -e "$prefix/bin/framewell" ]] || fail "bin/framewell installed by a build without the editor"
  [[ ! -e "$prefix/share/applications/framewell.desktop" ]] || fail "a desktop entry without the editor"
fi

if ((failures)); then
  echo "installed files:"; (cd "$prefix" && find . -type f | sort)
  exit 1
fi
echo "install layout ok"
