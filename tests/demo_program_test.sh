#!/usr/bin/env bash
# The real program on a private X display with OpenAL Soft's null driver,
# driven with xdotool as a player would, on the fixture folder with two-bar
# songs: start-up creates comp.dat and shows the loading screen or the
# title; Space to the map, Space to stage 1, no hits, the result screen
# and comp.dat rewritten with code 1 for stage 1; Esc from a stage back to
# the title; Esc on the title ends the program with exit code 0.
# Screenshots of the title, the map, a stage as it starts and the result screen
# are kept in BUILD/demo_screenshots for a person to look at.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DEMO_TEST_ON_XVFB:-}" ]; then
  export DEMO_TEST_ON_XVFB=1
  # Far beyond what any step takes; ctest's own limit is 900 s.
  exec timeout 800 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
shots=$build/demo_screenshots
work=$(mktemp -d)
sampler_pid=
trap 'kill "$sampler_pid" "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$shots"
pid=
. "$here/support/game_window.sh"
keep() { cp "$work/shot.png" "$shots/$1.png"; }

# The fixture folder with the program next to it: comp.dat lands there.
copy_fixture_game "$work/game"
cd "$work"
ALSOFT_DRIVERS=null "$work/game/tarvel-strell" >"$work/out" 2>"$work/err" &
pid=$!

echo "== start-up: comp.dat, the loading screen or the title"
wait_until $patience find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
wait_until $patience test -f "$work/game/comp.dat" || fail "start-up did not create comp.dat"
[ "$(wc -l <"$work/game/comp.dat")" -eq 101 ] || fail "comp.dat does not hold 101 lines"
progress_is 1 0 || fail "a fresh comp.dat holds '$(progress_code 1)' for stage 1"
# The title's sun (the loading screen is white there).
wait_until $patience shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
keep title

echo "== Space: the map"
key space
# The header's cream banner, once the view has glided up.
wait_until $patience shot_pixel_near 230 50 255 236 200 30 || fail "the map did not show: $(pixel 230 50)"
keep map

# The band of a playing stage, light blue across the top, and the title's
# sun, watched by a sampler: it sees a change within milliseconds, where a
# screenshot may take a second on a loaded machine.
start_band_sampler() {
  "$build/tests/window_sampler" "$window" 100,5 480,300 >"$work/band" &
  sampler_pid=$!
}
stop_band_sampler() {
  kill "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" || true
  sampler_pid=
}
# Fields of a sample line split at spaces and commas: 4-6 the band's point,
# 7-9 the sun's.
band_sampled() {
  awk -F'[ ,]' 'NF == 9 && $4 >= 188 && $4 <= 212 && $5 >= 188 && $5 <= 212 && $6 >= 243 { found = 1 }
    END { exit !found }' "$work/band"
}
# The sun in the last sample, after a sample of the band.
title_after_band() {
  awk -F'[ ,]' 'NF == 9 && $4 >= 188 && $4 <= 212 && $5 >= 188 && $5 <= 212 && $6 >= 243 { band = 1 }
    NF == 9 { sun = band && $7 >= 215 && $8 >= 160 && $8 <= 240 && $9 >= 70 && $9 <= 150 }
    END { exit !sun }' "$work/band"
}
# Esc in a stage, pressed again while nothing came of it (see escape_press).
# A press that spans two frames, or one that was slow rather than lost and
# is followed by another, leads to the title and then ends the program, as
# Esc on the title must.
left_stage() { title_after_band || program_gone; }
escape_in_stage() { escape_press; wait_until 2 left_stage; }

# Space on the map starts the stage under the cursor, unless it is the
# second press of a double tap (pressed within 0.25 s of the game's clock
# after the release of the one before), which the map ignores. Key codes
# that wait in the queue while the program is held up are read one update
# step apart, so on a loaded machine any two presses can make one. A press
# that did not start the stage is made once more; the press after an ignored
# one is always a single one. Should the first have only been slow, the
# second lands in the stage as a wrong press, which scores no hit and
# changes nothing that is checked here.
space_starts_stage() {
  start_band_sampler
  key space
  wait_until 3 band_sampled && return 0
  key space
  wait_until $patience band_sampled
}

echo "== Space: stage 1, played without a hit"
space_starts_stage || fail "stage 1 did not start: $(tail -n 3 "$work/band")"
stop_band_sampler
shot
keep stage
wait_until $patience progress_is 1 1 || fail "comp.dat holds '$(progress_code 1)' for stage 1 after the song, expected 1"
progress_is 0 0 || fail "comp.dat entry 0 changed"
# The result screen counts up, then shows its banner; Space leads on from
# there (during the count-up it only skips to the banner).
result_banner() { shot && pixel_near 400 140 169 181 214 12 && pixel_near 560 140 169 181 214 12; }
wait_until $patience result_banner || fail "the result screen did not show its banner: $(pixel 400 140)"
shot_pixel_near 100 5 200 200 255 12 && fail "the stage band still shows on the result screen"
keep result

echo "== Space: back to the map; Space: stage 1 again; Esc: the title"
key space
wait_until $patience shot_pixel_near 230 50 255 236 200 30 || fail "the result screen did not lead to the map: $(pixel 230 50)"
# The stage lasts two bars, and Esc must come before they end.
space_starts_stage || fail "stage 1 did not start again: $(tail -n 3 "$work/band")"
wait_until $patience escape_in_stage || fail "Esc in a stage did not end it: $(tail -n 3 "$work/band")"
wait_until $patience title_after_band || fail "Esc in a stage did not lead to the title: $(tail -n 3 "$work/band")"
stop_band_sampler
progress_is 1 1 || fail "leaving a stage with Esc changed comp.dat"

echo "== Esc on the title: the end"
if program_gone; then
  # The Esc that led to the title was still down there, or another one
  # followed it (see escape_press), and ended the program.
  rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
else
  escape_ends_program
fi
echo "PASS (screenshots in $shots)"
