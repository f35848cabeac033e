#!/usr/bin/env bash
# Installs the Debian packages that building and playing the game needs; with
# --tests also those that only the tests, the benchmarks and the fuzz builds
# need. Safe to run again: it only calls apt-get when something is missing.
# Usage: bash scripts/install-deps.sh [--tests]
set -euo pipefail

# The compiler and build tools, the libraries of the game's platform layer,
# the Mesa drivers that give its window an OpenGL renderer, and what the demo
# content builder uses at build time: the Vorbis encoder, LodePNG (to write
# its sprite sheets; the game reads pictures with libpng) and the DejaVu fonts
# it draws text with.
GAME_PACKAGES=(
  cmake g++ make pkg-config
  freeglut3-dev libglew-dev libgl1-mesa-dri libx11-dev libopenal-dev libspeexdsp-dev
  libpng-dev libjpeg62-turbo-dev liblodepng-dev libfreetype-dev
  libvorbis-dev libogg-dev
  fonts-dejavu-core
)

# GoogleTest and Google Benchmark; clang with its sanitizer and libFuzzer
# runtime for the fuzz build; a private X server, the key presses and
# screenshots of the real-window tests, and the damage extension's client
# library, with which their sampler counts a window's updates.
TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xdotool x11-utils imagemagick libxdamage-dev
)

case "${1:-}" in
  "") PACKAGES=("${GAME_PACKAGES[@]}") ;;
  --tests) PACKAGES=("${GAME_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: bash scripts/install-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root, and sudo is not available: run" >&2
    echo "  apt-get install ${missing[*]}" >&2
    echo "as root (or ask whoever administers this machine), then run this command again." >&2
    exit 1
  fi
  SUDO="sudo"
fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
