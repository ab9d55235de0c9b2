#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed tree as its users see it; one step per CTest test.
#   install_test.sh STEP
# The environment names the trees: BUILD_DIR, SOURCE_DIR, WORK (this test's
# scratch directory), CMAKE, GENERATOR, CXX, LINK_FLAGS (the flags a program
# linked against this build's archives needs), SANITIZED (ON/OFF).
set -euo pipefail
prefix=$WORK/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() {  # what, got, wanted
  [ "$2" = "$3" ] || fail "$1: got '$2', wanted '$3'"
}

# The position every consumer converts, as computed by the Krüger series.
zermatt_utm="UTM 32T 5094807.043 403209.864"

case "$1" in
tree)
  rm -rf "$WORK"
  mkdir -p "$WORK"
  "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
  ;;

cmake-consumer)
  rm -rf "$WORK/cmake-consumer"
  "$CMAKE" -S "$SOURCE_DIR/tests/install/consumer" -B "$WORK/cmake-consumer" -G "$GENERATOR" \
    -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXE_LINKER_FLAGS="$LINK_FLAGS" >/dev/null
  "$CMAKE" --build "$WORK/cmake-consumer" >/dev/null
  expect_eq "converted position" "$("$WORK/cmake-consumer/to_utm")" "$zermatt_utm"
  ;;

pkg-config-consumer)
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  databases=$(pkg-config --variable=databasedir terrakit)
  [ -f "$databases/datum.cfg" ] || fail "databasedir $databases has no datum.cfg"
  # shellcheck disable=SC2046
  "$CXX" -o "$WORK/pc-to_utm" "$SOURCE_DIR/tests/install/consumer/to_utm.cpp" -DDATABASE_DIR="\"$databases\"" \
    $(pkg-config --cflags terrakit) $LINK_FLAGS $(pkg-config --libs terrakit)
  expect_eq "converted position" "$("$WORK/pc-to_utm")" "$zermatt_utm"
  ;;

program)
  # No configuration or database anywhere but in the tree.
  run=$WORK/run
  rm -rf "$run"
  mkdir -p "$run/home"
  velmor() { (cd "$run" && env -u XDG_CONFIG_HOME -u VELMOR_DATA HOME="$run/home" PATH=/nonexistent \
    "$prefix/bin/velmor" "$@"); }
  real_prefix=$(cd "$prefix" && pwd -P)
  out=$(velmor --version)
  grep -qxF "databases: $real_prefix/share/velmor" <<<"$out" || fail "databases of the tree: $out"
  grep -qxF "configuration: none found" <<<"$out" || fail "no configuration: $out"
  mkdir -p "$prefix/etc/velmor"
  printf 'dec_deg;\n' >"$prefix/etc/velmor/velmor.cfg"
  out=$(velmor --version)
  rm -r "$prefix/etc/velmor"
  grep -qxF "configuration: $real_prefix/etc/velmor/velmor.cfg" <<<"$out" || fail "system configuration: $out"
  # A conversion reads the installed databases.
  out=$(velmor -c "$SOURCE_DIR/examples/zermatt.txt" -W CHURCH -g UTM)
  grep -q '^403.320 5095.917 1630 WGS84 UTM "32T" CHURCH ' <<<"$out" || fail "conversion into UTM: $out"
  for f in share/man/man1/velmor.1 share/bash-completion/completions/velmor; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
  done
  ;;

no-build-path)
  # What the program loads must not name this machine's trees; the debug
  # information may. The sanitizers record source locations of their own.
  # Told in the form the test script lists skips by: a "Skipped" line, then the reason.
  [ "$SANITIZED" = ON ] && { printf 'install_test.sh: Skipped\nthe sanitizers record source paths in the program\n'; exit 77; }
  strip -o "$WORK/velmor.stripped" "$prefix/bin/velmor"
  for tree in "$SOURCE_DIR" "$BUILD_DIR" "$(cd "$SOURCE_DIR" && pwd -P)" "$(cd "$BUILD_DIR" && pwd -P)"; do
    if grep -qaF "$tree" "$WORK/velmor.stripped"; then fail "the installed velmor names $tree"; fi
  done
  ;;

*)
  fail "unknown step $1"
  ;;
esac
