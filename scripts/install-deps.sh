#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# clang and its runtime (libFuzzer, the sanitizers) build the fuzz targets.
# cups-client gives Tessora the print command "lp", xdg-utils the desktop's opener
# "xdg-open" that opens print files and shows their folder. xvfb and xauth give the
# tests of X11's middle-button paste and of the started programs a virtual X server;
# libxcb1-dev lets the program tests talk to it.
# Only what is missing is installed, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  zlib1g-dev libjpeg-dev
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libfreetype-dev libharfbuzz-dev
  fonts-liberation
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  liblz4-dev
  libtiff-dev
  cups-client xdg-utils
  xvfb xauth libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
