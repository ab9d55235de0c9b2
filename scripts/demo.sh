#!/usr/bin/env bash
# Builds velmor in build/ and converts the example file to standard output,
# so the main job can be seen working before any receiver is attached.
#   scripts/demo.sh [velmor options]     e.g. scripts/demo.sh -m
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  # The tests need GoogleTest; without it the program alone is built.
  cmake -S . -B build >/dev/null 2>&1 ||
    { rm -rf build && cmake -S . -B build -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF >/dev/null; }
fi
cmake --build build --target velmor -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
# Text marks (deg, min, sec) read well on any terminal.
exec build/src/app/velmor -x "$@" -c examples/zermatt.txt
