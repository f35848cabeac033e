#!/usr/bin/env bash
# The real program on a private X display with OpenAL Soft's null driver,
# driven with xdotool as a player would, on the fixture folder with two-bar
# songs: start-up creates comp.dat and shows the loading screen or the
# title; Space to the map, Space to stage 1, no presses, the result screen
# and comp.dat rewritten with code 1 for stage 1; Esc from a stage back to
# the title; Esc on the title ends the program with exit code 0.
# Screenshots of the title, the map, a stage mid-song and the result screen
# are kept in BUILD/demo_screenshots for a person to look at.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DEMO_TEST_ON_XVFB:-}" ]; then
  export DEMO_TEST_ON_XVFB=1
  exec timeout 300 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
shots=$build/demo_screenshots
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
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
wait_until 20 find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
wait_until 20 test -f "$work/game/comp.dat" || fail "start-up did not create comp.dat"
[ "$(wc -l <"$work/game/comp.dat")" -eq 101 ] || fail "comp.dat does not hold 101 lines"
progress_is 1 0 || fail "a fresh comp.dat holds '$(progress_code 1)' for stage 1"
# The title's sun (the loading screen is white there).
wait_until 20 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
keep title

echo "== Space: the map"
key space
# The header's cream banner, once the view has glided up.
wait_until 10 shot_pixel_near 230 50 255 236 200 30 || fail "the map did not show: $(pixel 230 50)"
keep map

echo "== Space: stage 1, played without a press"
key space
# The light blue band across the top shows while a stage plays.
wait_until 10 shot_pixel_near 100 5 200 200 255 12 || fail "stage 1 did not start: $(pixel 100 5)"
sleep 1.5
shot
keep stage
wait_until 20 progress_is 1 1 || fail "comp.dat holds '$(progress_code 1)' for stage 1 after the song, expected 1"
progress_is 0 0 || fail "comp.dat entry 0 changed"
# The result screen takes Space a while after the song's end; how long it
# takes to show depends on the machine's load, and its band must go.
sleep 2.5
band_gone() { shot && ! pixel_near 100 5 200 200 255 12; }
wait_until 20 band_gone || fail "the stage band still shows on the result screen"
keep result

echo "== Space twice: back to the map; Space: stage 1 again; Esc: the title"
key space
sleep 0.5
key space
wait_until 10 shot_pixel_near 230 50 255 236 200 30 || fail "the result screen did not lead to the map: $(pixel 230 50)"
key space
wait_until 10 shot_pixel_near 100 5 200 200 255 12 || fail "stage 1 did not start again: $(pixel 100 5)"
key Escape
wait_until 10 shot_pixel_near 480 300 255 200 110 40 || fail "Esc in a stage did not lead to the title: $(pixel 480 300)"
progress_is 1 1 || fail "leaving a stage with Esc changed comp.dat"

echo "== Esc on the title: the end"
escape_ends_program
echo "PASS (screenshots in $shots)"
