#!/usr/bin/env bash
# Installs what the game needs, builds the game with its demo content (no
# tests) and starts it. Progress is kept in build/game/comp.dat.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TESTS=OFF
cmake --build build -j"$(nproc)" --target tarvel game_content
exec build/game/tarvel-strell
