#!/usr/bin/env bash
# Builds the libFuzzer target of the record decoders with clang under
# AddressSanitizer and runs it for a bounded time on the seed corpus in
# fuzz/corpus/ (which it only reads).
#   scripts/fuzz.sh [seconds]    fuzzing time, default 90
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-90}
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
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" --target codec_fuzz gpx_fuzz

# New inputs go to a scratch corpus; the kept seeds stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dir/fuzz/codec_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/" -print_final_stats=1 "$work" fuzz/corpus

# The GPX reader, a third of the time, on its own seeds.
gpx_work=$(mktemp -d)
trap 'rm -rf "$work" "$gpx_work"' EXIT
"$dir/fuzz/gpx_fuzz" -max_total_time="$(( seconds / 3 > 10 ? seconds / 3 : 10 ))" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$dir/gpx-" -print_final_stats=1 "$gpx_work" fuzz/corpus/gpx_fuzz
