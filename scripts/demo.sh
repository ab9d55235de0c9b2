#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds velmor and its receiver simulator, then shows the main job: the
# simulated receiver is identified and its routes, waypoints and tracks are
# downloaded into a native data file, printed on standard output.
#   scripts/demo.sh [velmor options]   e.g. scripts/demo.sh -m, scripts/demo.sh -o -f trip
#   scripts/demo.sh convert [options]  converts examples/zermatt.txt instead
#   scripts/demo.sh usb [options]      the same download from a simulated USB receiver
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
./scripts/deps.sh
if [ ! -f build/CMakeCache.txt ]; then
  # The tests need GoogleTest; without it the program alone is built.
  cmake -S . -B build >/dev/null 2>&1 ||
    { rm -rf build && cmake -S . -B build -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF >/dev/null; }
fi
cmake --build build --target velmor rxsim usbsim -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
velmor=$top/build/src/app/velmor
profile=$top/tools/rxsim/profiles/transfer_d109.prof

if [ "${1:-}" = "convert" ]; then
  shift
  # Text marks (deg, min, sec) read well on any terminal.
  exec "$velmor" -x "$@" -c "$top/examples/zermatt.txt"
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ "${1:-}" = "usb" ]; then
  shift
  # The USB simulator prints the directory of its umockdev test bed; velmor
  # sees the Garmin unit in it through umockdev's preload library.
  "$top/build/tools/usbsim/usbsim" "$profile" >"$work/testbed" 2>"$work/sim.log" &
  sim_pid=$!
  for _ in $(seq 50); do [ -s "$work/testbed" ] && break; sleep 0.1; done
  cd "$work"
  LD_PRELOAD=libumockdev-preload.so.0 UMOCKDEV_DIR="$(head -n1 "$work/testbed")" \
    "$velmor" --port=usb: -x -r -w -t "$@"
  exit
fi
# The simulator prints the name of its pseudo-terminal, then answers like a
# receiver with D109 waypoints, a D202/D210 route and a D312/D302 track.
"$top/build/tools/rxsim/rxsim" "$profile" >"$work/port" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
printf 'port: "%s";\n' "$(head -n1 "$work/port")" >"$work/velmor.cfg"
cd "$work"
"$velmor" -x -r -w -t "$@"
