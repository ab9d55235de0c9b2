#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every libFuzzer target of fuzz/ with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs each on its seed corpus
# fuzz/corpus/<target> (which it only reads) for its share of a fixed total
# time. A crash, an input that takes longer than 2 s or a leak fails the run.
#   scripts/fuzz.sh [total seconds]   default 240 with CI=true, else 90;
#                                     FUZZ_SECONDS gives it as well
#   FUZZ_TARGETS="native ozi"         only these targets
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${CI:-}" = true ]; then default=240; else default=90; fi
total=${1:-${FUZZ_SECONDS:-$default}}
dir=build-fuzz

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if ! command -v clang++ >/dev/null 2>&1; then
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq clang
fi
# libFuzzer and the sanitizer runtimes come in a package of their own.
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq libclang-rt-dev
fi
rm -rf "$probe"

flags=(-DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
       -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  flags+=(-G Ninja)
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
# The targets CMake knows, one per line.
mapfile -t targets < <(grep -v '^$' "$dir/fuzz-targets.txt")
if [ -n "${FUZZ_TARGETS:-}" ]; then read -r -a targets <<<"$FUZZ_TARGETS"; fi
cmake --build "$dir" -j "$jobs" --target "${targets[@]/%/_fuzz}"

share=$(( total / ${#targets[@]} ))
[ "$share" -lt 1 ] && share=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for t in "${targets[@]}"; do
  corpus=fuzz/corpus/$t
  [ -d "$corpus" ] || { echo "fuzz: no corpus $corpus" >&2; failed+=("$t"); continue; }
  mkdir -p "$work/$t"
  echo "== $t: ${share} s on $corpus"
  # New inputs go to a scratch corpus; the kept seeds stay as they are.
  if ! "$dir/fuzz/${t}_fuzz" -max_total_time="$share" -timeout=2 -rss_limit_mb=2048 -detect_leaks=1 \
      -artifact_prefix="$dir/$t-" -print_final_stats=1 "$work/$t" "$corpus" >"$work/$t.log" 2>&1; then
    tail -n 40 "$work/$t.log"
    failed+=("$t")
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$t.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]} (inputs in $dir/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${share} s each, no findings"
