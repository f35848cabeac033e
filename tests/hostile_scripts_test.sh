#!/usr/bin/env bash
# The real program under Xvfb on the fixture folder whose script file holds
# hostile frame scripts: the title's second actor spawns a kind-1 actor whose
# first frame spawns kind 1 twice (a binary tree of spawns that never ends in
# practice), and an item of 40,000 characters stands before the title's
# scripts, to be cut to 32,767 when it is read. The title must still show,
# with every later item in its place, and Esc on it must end the program.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HOSTILE_TEST_ON_XVFB:-}" ]; then
  export HOSTILE_TEST_ON_XVFB=1
  exec timeout 120 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
pid=
. "$here/support/game_window.sh"

copy_fixture_game "$work/game"

# The file holds one item per line: scripts(kind, action, frame) is line
# kind x 10201 + action x 101 + frame + 1.
line() { echo $(($1 * 10201 + $2 * 101 + $3 + 1)); }
scripts=$work/game/data/tarvelx.dat
title_second=$(line 11 4 1)
tree=$(line 1 1 1)
long=$(line 10 100 100)
long_item=$(head -c 40000 /dev/zero | tr '\0' 'q')
# The title's second actor keeps its look and also spawns kind 1 in action 1.
sed -i "${title_second}s/fc fn\$/fc c80 z1 1 z2 1 fn/" "$scripts"
grep -q "c80 z1 1 z2 1" <(sed -n "${title_second}p" "$scripts") || fail "the title's script was not found"
# Kind 1 retakes slot 1, where the title's first actor stands, so the tree
# also draws that actor's picture.
sed -i "${tree}s/.*/fd t1000 a0 fn fg g1 i1 x0 y0 r0 s0 a0 fn fc c80 z1 1 z2 1 c80 z1 1 z2 1 fn/" "$scripts"
sed -i "${long}s/.*/$long_item/" "$scripts"
[ "$(wc -l <"$scripts")" -eq 132613 ] || fail "the script file lost its item count"

cd "$work"
ALSOFT_DRIVERS=null "$work/game/tarvel-strell" >"$work/out" 2>"$work/err" &
pid=$!

echo "== start-up: the title, past the spawn tree and the long item"
wait_until 20 find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
# The title's sun (the loading screen is white there).
wait_until 20 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"

echo "== Esc on the title: the end"
escape_ends_program
echo "PASS"
