#!/usr/bin/env bash
# Installs what is needed, builds from scratch and runs every test twice:
# once in a normal build (with the benchmarks in a short run) and once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs every fuzz target
# for a short, fixed number of inputs and every input that once broke the
# game through its target.
# The tests build in folders of their own, build-test, build-test-asan and
# build-test-fuzz, remade each run; the player's build (build, with the
# progress in build/game/comp.dat) and the fuzz campaigns' build-fuzz (with
# its corpora and findings) are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

jobs=$(nproc)
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

rm -rf build-test build-test-asan build-test-fuzz
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

for b in build-test/tests/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done

cmake -S . -B build-test-asan -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON
cmake --build build-test-asan -j"$jobs"
ctest --test-dir build-test-asan --output-on-failure -j"$jobs"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-test-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_FUZZ=ON
cmake --build build-test-fuzz -j"$jobs"
ctest --test-dir build-test-fuzz --output-on-failure -j"$jobs"
echo "All tests passed."
