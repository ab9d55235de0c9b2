#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds velmor and runs its whole test suite.
#   scripts/test.sh              release build in build/
#   scripts/test.sh --sanitize   ASan+UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
dir=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags=(-DVELMOR_SANITIZE=ON -DVELMOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
# A fresh build directory uses Ninja when it is there; an existing one keeps
# the generator it was made with.
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  flags+=(-G Ninja)
fi
# In CI a warning of src/ or tools/ fails the build; locally it stays a
# warning, so that work in progress still builds.
if [ "${CI:-}" = true ]; then
  flags+=(-DVELMOR_WERROR=ON)
else
  flags+=(-DVELMOR_WERROR=OFF)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
status=0
ctest --test-dir "$dir" -j "$jobs" --output-on-failure | tee "$dir/ctest-summary.txt" || status=$?
# Every skipped test with the reason it gave, so that no skip goes unseen.
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     / Skipped$/ { getline reason; printf "skipped: %s (%s)\n", name, reason }' \
  "$dir/Testing/Temporary/LastTest.log" | sort -u
# The summary once more, so that the run closes on it.
grep -E '^[0-9]+% tests passed' "$dir/ctest-summary.txt" | tail -n 1
exit "$status"
