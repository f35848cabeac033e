#!/usr/bin/env bash
# The real program stopped and continued 200 times on its title (kill -STOP,
# 0.21 s, kill -CONT, a few ms of running), so that the stops land inside
# the frame pacing's own waits, pass after pass. Afterwards it must play on:
# Space on the title reaches the map, and Esc on the map ends the program
# with exit code 0. Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${STALL_TEST_ON_XVFB:-}" ]; then
  export STALL_TEST_ON_XVFB=1
  exec timeout 600 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -CONT "$pid" 2>/dev/null; [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
. "$here/support/game_window.sh"

copy_fixture_game "$work/game"
cd "$work"
ALSOFT_DRIVERS=null "$work/game/tarvel-strell" >"$work/out" 2>"$work/err" &
pid=$!

wait_until 60 find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
# The title's sun (the loading screen is white there).
wait_until 60 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"

for _ in $(seq 200); do
  kill -STOP "$pid"
  sleep 0.21
  kill -CONT "$pid"
  sleep 0.003
done
kill -0 "$pid" 2>/dev/null || fail "the program ended during the stops"

# Space until the map shows: a press that lands while the title is still
# busy is simply read later, but one press is enough if the game plays on.
key space
wait_until 30 shot_pixel_near 230 50 255 236 200 30 ||
  fail "Space on the title after the stops did not reach the map: $(pixel 230 50)"
escape_ends_program
echo "stalled program window test passed"
