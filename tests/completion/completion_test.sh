#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of velmor, called as bash calls it.
#   completion_test.sh COMPLETION VELMOR SOURCE_DIR
# Without -e: the completion runs in interactive shells, where a failing
# command does not end anything.
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
velmor=$2 source_dir=$3
status=0

# Databases of their own, so that the names can only come from them.
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cp "$source_dir/data/ell.cfg" "$source_dir/data/grid.cfg" "$work/"
printf 'DATUM: Testdatum ELLIPSOID: WGS84\ndx: 0 m\nDATUM: Other ELLIPSOID: WGS84\ndx: 0 m\nALIAS: Testalias Other\nALIAS: "Test quoted" Other\n' \
  >"$work/datum.cfg"
mkdir "$work/files"
touch "$work/files/trip.txt" "$work/files/track.plt" "$work/files/other"
export VELMOR_DATA=$work PATH=/nonexistent:$PATH
cd "$work/files" || exit 1

# complete WORD... EXPECTED: the words of the command line (the last is the
# one being completed) and the sorted replies.
check() {
  local expected=${*: -1}
  COMP_WORDS=("$velmor" "${@:1:$#-1}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _velmor
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: velmor ${*:1:$#-1}| gives '$got', wanted '$expected'" >&2
    status=1
  fi
}

check --q "--quiet"
check --p "--plot= --port-out --port="
check --po "--port-out --port="
check --s "--shift= --simplify= --speed= --split= --summary"
check --ro "--rollover= --routes-too"
check --spe "--speed="
check --speed = 1 "115200 19200"
check --speed = a "auto"
check --live- "--live-interval="
check --w "--wpplus"
check -d Test "Testalias Testdatum"
check -D "" "Other Testalias Testdatum"
check -dTe "-dTestalias -dTestdatum"
check -g U "UTM"
check -g OS "OSGB"
check -g UTM -z 3 "3 30 31 32 33 34 35 36 37 38 39"
check -gUTM -z 6 "6 60"
check -g OSGB -z "" ""
check -z 3 ""
check -f tr "track.plt trip.txt"
check -w -ftr "-ftrack.plt -ftrip.txt"
check -c o "other"
check --port = com "com1 com2 com3 com4"
check --port = u "usb:"
check --list = z "zones"
check -W "" ""
check -w no-option ""

# Every option that --help lists is offered after a dash.
offered=$(COMP_WORDS=("$velmor" -); COMP_CWORD=1; _velmor; printf '%s\n' "${COMPREPLY[@]}")
for option in -w -W -r -R -t -T -f -c -u -p -P -d -g -z -n -m -s -x -e -o -y -j -k -i -l -h \
  --help --version --port= --gpx --ozi --wpplus --geojson --kml --quiet --log --force --no-clobber \
  --merge --between= --near= --routes-too --lines-as-routes --list= --verbose --speed= --rollover= --live --live-interval= --port-out; do
  grep -qxF -- "$option" <<<"$offered" || { echo "FAIL: $option is not offered" >&2; status=1; }
done
exit $status
