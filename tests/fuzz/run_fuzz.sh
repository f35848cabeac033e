#!/usr/bin/env bash
# Runs one fuzz target from its seed corpus with the given libFuzzer flags.
# New inputs go to a scratch corpus that is thrown away, so that every run of
# the test command starts alike; an input that breaks the target is kept in
# the findings folder.
# Arguments: the target, its seed folder, the findings folder, then flags.
set -euo pipefail
target=$(realpath "$1")
seeds=$(realpath "$2")
mkdir -p "$3"
findings=$(realpath "$3")
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$target" -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$scratch" "$seeds"
