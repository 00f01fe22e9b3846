#!/usr/bin/env bash
# The AppStream data passes `appstreamcli validate` (Debian: appstream),
# warnings included, without looking anything up on the network.
# Usage: metainfo_test.sh METAINFO_FILE
set -euo pipefail
if ! command -v appstreamcli >/dev/null; then
  echo "SKIP: appstreamcli not installed (Debian package appstream)"
  exit 77
fi
appstreamcli validate --no-net --explain "$1"
