#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The man page renders without a warning and describes every option that
# the program's --help lists, and every file format it knows.
#   man_page_test.sh PAGE VELMOR
set -euo pipefail
page=$1 velmor=$2
warnings=$( { MANWIDTH=80 man --warnings=all -l "$page" >/dev/null; } 2>&1 )
warnings+=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "FAIL: warnings while rendering $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
status=0
# "  -w ", "  -o, --ozi", "      --port=DEVICE": the options at the start of
# the lines of --help.
for option in $("$velmor" --help | grep -oE '^ +(-[A-Za-z]|--[a-z][a-z-]*)(, --[a-z][a-z-]*)?' | tr -d ' ,' | sed 's/--/ --/g'); do
  grep -qE -- "(^|[ ,])$option( |,|=|\[|$)" <<<"$text" || { echo "FAIL: the man page lacks $option" >&2; status=1; }
done
# Every format of the program's format table (as --version lists it) has its
# entry under FORMATS, with its output option.
formats=$(sed -n '/^FORMATS/,/^[A-Z]/p' <<<"$text")
while read -r name option; do
  case $option in
  default) want="(the default)" ;;
  *) want="($option)" ;;
  esac
  grep -qF -- "$want" <<<"$formats" || { echo "FAIL: FORMATS lacks $name $want" >&2; status=1; }
done < <("$velmor" --version | sed -n 's/^  \([a-z0-9]*\): \(-[a-z]\|default\).*/\1 \2/p')
section=$(sed -n '/^DATUMS AND GRIDS/,/^[A-Z]/p' <<<"$text")
[ -n "$section" ] || { echo "FAIL: no DATUMS AND GRIDS section" >&2; status=1; }
for what in datums grids; do
  while IFS= read -r name; do
    grep -qF -- "$name" <<<"$section" || { echo "FAIL: DATUMS AND GRIDS lacks $name" >&2; status=1; }
  done < <("$velmor" --list=$what)
done
exit $status
