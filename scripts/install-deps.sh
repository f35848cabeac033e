#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it only
# calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  freeglut3-dev libglew-dev libgl1-mesa-dri libx11-dev libopenal-dev libspeexdsp-dev
  libjpeg62-turbo-dev liblodepng-dev libfreetype-dev
  libvorbis-dev libogg-dev
  libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core
  xvfb xdotool x11-utils imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
