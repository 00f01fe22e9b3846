#!/usr/bin/env bash
# The manual page of framewell-cli against what the program says of itself:
# every command of `framewell-cli --help` has an entry in COMMANDS (and every
# entry there is a command), every option the help names ("--delay") is in
# the page, and the page's version is the one `--version` prints.
# Usage: man_page_test.sh FRAMEWELL_CLI MAN_PAGE
set -euo pipefail
cli="$1"
page="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help="$("$cli" --help)"
# The page's text with roff's escaped minus signs as plain ones.
text="$(sed -e 's/\\-/-/g' "$page")"

# Commands: the lines of the help's "commands:" block, "  NAME ARGS...".
commands="$(awk '/^commands:/ {on = 1; next} /^$/ {on = 0} on && /^  [a-z]/ {print $1}' <<<"$help")"
[[ -n "$commands" ]] || fail "no commands in --help"
# Entries of the page's COMMANDS section: ".BI "NAME ..." or ".B NAME".
entries="$(awk '/^\.SH/ {on = ($2 == "COMMANDS"); next}
                on && prev == ".TP" {gsub(/"/, "", $2); print $2} {prev = $0}' <<<"$text")"
for command in $commands; do
  grep -qxF "$command" <<<"$entries" || fail "command '$command' has no entry in the page"
done
for entry in $entries; do
  grep -qxF "$entry" <<<"$commands" || fail "the page describes '$entry', which --help does not list"
done

# Options: every --word and -x the help names.
options="$(grep -oE '(^|[ [|])--?[a-z][a-z-]*' <<<"$help" | sed -E 's/^[ [|]//' | sort -u)"
[[ -n "$options" ]] || fail "no options in --help"
for option in $options; do
  grep -qE -- "(^|[^a-z-])${option}([^a-z-]|$)" <<<"$text" || fail "option '$option' is not in the page"
done

# One version: ".TH NAME 1 DATE "Framewell X.Y"" and "framewell-cli X.Y".
version="$("$cli" --version)"
th_version="$(sed -nE 's/^\.TH .*"Framewell ([0-9.]+)".*/\1/p' "$page")"
[[ "$version" == "framewell-cli $th_version" ]] || fail "--version says '$version', the page '$th_version'"

if ((failures)); then exit 1; fi
echo "manual page matches --help: $(wc -w <<<"$commands") commands, $(wc -w <<<"$options") options"
