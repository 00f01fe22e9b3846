#!/bin/sh
# Time and peak memory of framewell-cli on the files crafted_inputs.py writes:
# every command that takes the kind of file, one line each.
# usage: bench/crafted_measure.sh FRAMEWELL_CLI DIR   (DIR as crafted_inputs.py made it)
set -u
cli=$1
dir=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
  label=$1
  shift
  rm -rf "$out/x" "$out/x.gif" "$out/x.bmp"
  /usr/bin/time -f '%e %M %U %S' -o "$out/time" timeout 120 "$cli" "$@" >"$out/stdout" 2>"$out/stderr"
  status=$?
  set -- $(tail -n 1 "$out/time")
  written=$(du -sk "$out/x" 2>/dev/null | cut -f1)
  printf '%-34s %-7s exit %-3s %6ss (cpu %5ss) %6s MiB  out %6s KiB  %s\n' "$label" "$cmd" "$status" "$1" \
    "$(awk "BEGIN { print $3 + $4 }")" "$(($2 / 1024))" "${written:-0}" "$(head -c 150 "$out/stderr" | tr '\n' ' ')"
}
for f in "$dir"/*.gif; do
  n=$(basename "$f")
  for cmd in info check frames play resave; do
    case $cmd in
      info | check) run "$n" "$cmd" "$f" ;;
      frames | play) run "$n" "$cmd" "$f" "$out/x" ;;
      resave) run "$n" "$cmd" "$f" "$out/x.gif" ;;
    esac
  done
done
for f in "$dir"/*.png "$dir"/*.bmp "$dir"/*.jpg; do
  n=$(basename "$f")
  cmd=build
  run "$n" build "$out/x.gif" "$f"
  case $f in *.bmp) cmd=reduce; run "$n" reduce "$f" "$out/x.bmp" ;; esac
done
cmd=build
set -- "$dir/bmp-16384.bmp"
run "16 x bmp-16384.bmp" build "$out/x.gif" $(for i in $(seq 16); do printf '%s ' "$dir/bmp-16384.bmp"; done)
run "16 x bmp-13377.bmp" build "$out/x.gif" $(for i in $(seq 16); do printf '%s ' "$dir/bmp-13377.bmp"; done)
