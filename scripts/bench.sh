#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds velmor and its benchmarks for Release in build-release/ and prints
# one table of every benchmark: microseconds per point (or record) and
# bytes of peak memory per record.
#   scripts/bench.sh              every benchmark program (about ten minutes)
#   scripts/bench.sh PROGRAM...   only these (terrakit_bench native_bench
#                                 ozi_bench wpplus_bench gpx_bench web_formats_bench
#                                 codec_bench store_memory ozi_memory
#                                 gpx_memory)
#   scripts/bench.sh PROGRAM=REGEX  a Google Benchmark program, only the
#                                 benchmarks matching REGEX, e.g.
#                                 native_bench='Convert.*/1000000'
# Each benchmark runs three times pinned to one CPU (taskset, when there)
# and the median is shown; figures move with the load of the machine.
# BENCH_CPU=N pins to CPU N instead of the last one this process may use.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
programs=("$@")
[ ${#programs[@]} -gt 0 ] ||
  programs=(terrakit_bench native_bench ozi_bench wpplus_bench gpx_bench web_formats_bench codec_bench store_memory ozi_memory gpx_memory)
dir=build-release
flags=(-DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF -DVELMOR_BENCH=ON)
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  flags+=(-G Ninja)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
b=$dir/bench
if [ ! -x "$b/terrakit_bench" ]; then
  echo "bench.sh: Google Benchmark is missing; only the memory figures follow" >&2
fi

pin=()
if command -v taskset >/dev/null 2>&1; then
  # The last CPU this process may use: away from the first ones that
  # interrupts and other jobs favour.
  cpu=${BENCH_CPU:-$(taskset -pc $$ | sed "s/.*: //; s/.*[,-]//")}
  pin=(taskset -c "$cpu")
fi

rows=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$rows" "$errors"' EXIT

# A Google Benchmark program: the median of three runs of each benchmark,
# as "name;us_per_point;bytes_per_record" rows. JSON, not CSV: the CSV
# reporter stops at a benchmark whose counters differ from the first one's.
# The figure per point is the first of the program's counters that is
# there: us_per_record (waypoint cases) or us_per_point, us_per_record,
# ns_per_point, else one item of items_per_second.
gbench() {
  local prog=$1
  shift
  [ -x "$b/$prog" ] || return 0
  local json
  if ! json=$("${pin[@]}" "$b/$prog" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json "$@" 2>"$errors"); then
    echo "bench.sh: $prog failed; rows after the failure are missing:" >&2
    tail -5 "$errors" >&2
  fi
  # Google Benchmark writes one "key": value per line; a run's object ends
  # at a line of its own closing brace.
  echo "$json" |
    awk -v prog="$prog" '
      function emit(   name, us, bytes) {
        if (!("name" in v) || v["aggregate_name"] != "median") return
        name = v["name"]
        sub(/_median$/, "", name); sub(/\/real_time/, "", name); sub(/\/min_time:[0-9.]+/, "", name)
        us = ""
        if ("us_per_record" in v && name ~ /Waypoints/) us = v["us_per_record"]
        else if ("us_per_point" in v) us = v["us_per_point"]
        else if ("us_per_record" in v) us = v["us_per_record"]
        else if ("ns_per_point" in v) us = v["ns_per_point"] * 1e6  # in seconds
        else if ("items_per_second" in v && v["items_per_second"] > 0) us = 1e6 / v["items_per_second"]
        bytes = ""
        if ("peak_B_per_record" in v && name ~ /Waypoints/) bytes = v["peak_B_per_record"]
        else if ("peak_B_per_tp" in v) bytes = v["peak_B_per_tp"]
        printf "%s/%s;%s;%s\n", prog, name, us, bytes
      }
      /^ *\{ *$/ { split("", v); next }
      /^ *\},? *$/ { emit(); split("", v); next }
      /^ *"[A-Za-z_0-9]+": / {
        key = $0; sub(/^ *"/, "", key); sub(/".*/, "", key)
        val = $0; sub(/^ *"[A-Za-z_0-9]+": */, "", val); sub(/,$/, "", val); gsub(/"/, "", val)
        v[key] = val
      }' >>"$rows"
}

# A memory program that prints "... N bytes per point".
memory() {
  local name=$1
  shift
  [ -x "$1" ] || return 0
  local bytes
  bytes=$("$@" | sed -n 's/.* \([0-9.]*\) bytes per point.*/\1/p' | tail -1) ||
    echo "bench.sh: $name failed" >&2
  echo "$name;;$bytes" >>"$rows"
}

for arg in "${programs[@]}"; do
  prog=${arg%%=*}
  filter=()
  [ "$prog" = "$arg" ] || filter=(--benchmark_filter="${arg#*=}")
  case $prog in
    store_memory)
      memory store_memory/track_points_1e6 "$b/store_memory" 1000000
      memory store_memory/native_waypoints_1e6 "$b/store_memory" native 1000000
      memory store_memory/wpt_waypoints_1e6 "$b/store_memory" wpt 1000000
      ;;
    ozi_memory) memory ozi_memory/plt_points_1e6 "$b/ozi_memory" 1000000 ;;
    gpx_memory) memory gpx_memory/gpx_points_1e6 "$b/gpx_bench" memory 1000000 ;;
    *) gbench "$prog" ${filter[@]+"${filter[@]}"} ;;
  esac
done

printf '%-58s %14s %16s\n' "benchmark" "us per point" "bytes per record"
awk -F';' '{
  us = $2 == "" ? "-" : sprintf("%.3f", $2)
  by = $3 == "" ? "-" : sprintf("%.0f", $3)
  printf "%-58s %14s %16s\n", $1, us, by
}' "$rows"
