#!/usr/bin/env bash
# The real program under a stack limit of 256 KB, on a private X display,
# with a title song whose setup header holds the largest codebooks that a
# sound may have. Opening it builds their decode tables on the program
# thread's stack, some 400 KB: a thread whose stack followed the limit would
# crash there. The title must show and Esc must end the program with exit
# code 0.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${STACK_TEST_ON_XVFB:-}" ]; then
  export STACK_TEST_ON_XVFB=1
  exec timeout 300 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/support/game_window.sh"

copy_fixture_game "$work/game"
"$build/tests/largest_books_ogg" "$work/game/tarvel/op.ogg" || fail "could not write the song"

cd "$work/game"
(
  ulimit -s 256
  exec env ALSOFT_DRIVERS=null ./tarvel-strell
) >"$work/out" 2>"$work/err" &
pid=$!
# Fails at once when the program has ended (a crash on a thread's stack).
alive() {
  kill -0 "$pid" 2>/dev/null && return 0
  local rc=0
  wait "$pid" || rc=$?
  pid=
  fail "the program ended before the title with exit code $rc"
}
window_of_live_program() { alive && find_window; }
title_of_live_program() { alive && shot_pixel_near 480 300 255 200 110 40; }
wait_until 20 window_of_live_program || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
# The title's sun: the title has opened its song by the time it draws.
wait_until 30 title_of_live_program || fail "the title did not show: $(pixel 480 300)"
kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
escape_ends_program
echo "program stack test passed"
