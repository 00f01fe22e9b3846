#!/usr/bin/env bash
# layers_link_no_qt.sh PROGRAM...: fails when any of the programs loads a Qt
# library. The programs are the command-line tool and the test programs of
# the Qt-free code, so the check covers every core library and the editor's
# logic they link.
set -euo pipefail
status=0
for program in "$@"; do
  if ! libraries="$(ldd "$program")"; then
    echo "ldd cannot read $program" >&2
    exit 1
  fi
  if grep -i 'libQt' <<<"$libraries"; then
    echo "$program loads Qt" >&2
    status=1
  fi
done
exit $status
