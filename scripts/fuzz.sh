#!/usr/bin/env bash
# A long fuzzing campaign: builds the fuzz targets (clang, AddressSanitizer
# and UndefinedBehaviorSanitizer) in build-fuzz and runs every target for the
# given number of seconds (default one hour), all at once, one process each.
# Corpora grow in build-fuzz/corpus/<target> and are kept between campaigns;
# inputs that break a target are saved in build-fuzz/findings/<target>/.
# Usage: bash scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests

seconds=${1:-3600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(frame_script image_table picture ogg progress_file text_items font)


CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_FUZZ=ON
cmake --build build-fuzz -j"$(nproc)"

build=$PWD/build-fuzz
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -artifact_prefix="$build/findings/$t/" -print_final_stats=1 \
    "$build/corpus/$t" "$build/tests/fuzz/seeds/$t" > "$build/findings/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}: no fault ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/findings/${targets[$i]}.log" | grep -o '[0-9]*$') inputs)"
  else
    echo "${targets[$i]}: FAULT, see build-fuzz/findings/${targets[$i]}.log and the input saved beside it"
    status=1
  fi
done
exit $status
