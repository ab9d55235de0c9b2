#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing velmor need, when
# one of them is missing; on a machine that has them all it does nothing.
#   scripts/deps.sh
set -euo pipefail
packages=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev                  # GPX reader
  libusb-1.0-0-dev               # Garmin USB receivers
  umockdev libumockdev-dev       # the simulated USB receiver of the tests
  libxml2-utils                  # xmllint: GPX output against its schemas
  nlohmann-json3-dev             # GeoJSON syntax errors with their place; tests: a JSON reader
  libsimdjson-dev                # GeoJSON reader
  tzdata locales                 # time zone and locale tests
  groff-base man-db              # the man page check
  librsvg2-bin libpng-dev        # the track plot rendered and its pixels read
  gdal-bin                       # tests: GDAL reads the GeoJSON and KML files written
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
