#!/usr/bin/env bash
# The real program in a window on a private X display, with a small data
# folder built here: the window's title, the loading screen on screen while
# the frame scripts are still being read, and Esc on the title ending the
# program with exit code 0 after creating the progress file. Argument: the
# build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${STARTUP_TEST_ON_XVFB:-}" ]; then
  export STARTUP_TEST_ON_XVFB=1
  # Far beyond what any step takes; ctest's own limit is 900 s.
  exec timeout 800 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
export ALSOFT_DRIVERS=null
work=$(mktemp -d)
. "$here/support/game_window.sh"
game=$work/game
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "-- program output:" >&2; cat "$work/out" >&2 || true
  exit 1
}


# The program looks for its data beside the executable.
mkdir -p "$game/data" "$game/tarvel"
cp "$build/game/tarvel-strell" "$game/tarvel-strell"
convert -size 120x80 xc:'#2040C0' "png:$game/tarvel/logo.jpg"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf "$game/tarvel/f.TTF"
# 101 image records without images: zero sizes and handle, blank names.
for _ in $(seq 101); do head -c 8 /dev/zero; printf '%259s' ''; done >"$game/data/tarvel1.dat"
# Items one per line, kind by kind, action by action, frames 0 to 100:
# frame 1 of every action holds and draws nothing, the rest are empty. An
# actor that ran through empty frames would leave the last one a few seconds
# into the title and raise an error report, which Esc would answer.
items() {  # first count
  awk -v first="$1" -v count="$2" 'BEGIN {
    for (i = first; i < first + count; ++i) print (i % 101 == 1 ? "fd t1000 a0 fn fg fn fc fn" : "")
  }'
}
items 0 132613 >"$game/data/tarvelx.dat"
# The read of the script file is held after kinds 0 to 4 (5 x 101 x 101
# items) and one more line, since the reader looks one byte past a line end;
# the loader then draws the bar for kind 5 (6/12 of the width) and waits
# until the test lets it go on.
held_at=$(items 0 51006 | wc -c)
exec_with_read_held /data/tarvelx.dat "$held_at" "$work/go_on" "$game/tarvel-strell" >"$work/out" 2>&1 &
program_pid=$!

wait_until $patience find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || xdotool windowmove "$window" 0 0

geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
is_picture_size() { [ "$(geometry)" = "960x540" ]; }
wait_until $patience is_picture_size || fail "the window did not take the picture's size (it is $(geometry))"

pixel() { convert "$work/shot.ppm" -format "%[pixel:p{$1,$2}]" info:; }
bar_half_full() {
  import -window "$window" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  [ "$(pixel 470 530)" = "srgb(255,0,0)" ] && [ "$(pixel 490 530)" = "srgb(0,0,0)" ]
}
wait_until $patience bar_half_full || fail "no half-full loading bar on screen (window $(geometry))"
expect_pixel() {
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "pixel ($1, $2) of the loading screen is $got, expected $3 ($4)"
}
expect_pixel 5 5 "srgb(32,64,192)" "logo"
expect_pixel 119 79 "srgb(32,64,192)" "logo's last pixel"
expect_pixel 120 40 "srgb(255,255,255)" "white page"
expect_pixel 600 300 "srgb(255,255,255)" "white page"
expect_pixel 0 520 "srgb(255,0,0)" "bar"
expect_pixel 480 539 "srgb(255,0,0)" "bar's end"
expect_pixel 481 539 "srgb(0,0,0)" "rest of the bar"
expect_pixel 959 520 "srgb(0,0,0)" "rest of the bar"
expect_pixel 700 519 "srgb(255,255,255)" "above the bar"
[ -f "$game/comp.dat" ] || fail "comp.dat was not created before loading"

# The rest of the scripts; start-up goes on to the title.
touch "$work/go_on"

# The title draws nothing with these data: its first frame replaces the
# loading screen with black. Esc pressed before then would wait in the key
# queue and prove nothing about the title.
title_shown() {
  import -window "$window" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  black 600 300 && black 5 5 && black 0 520
}
# (An image of one colour is written as grey.)
black() { case $(pixel "$1" "$2") in "srgb(0,0,0)" | "gray(0)") ;; *) return 1 ;; esac; }
wait_until $patience title_shown || fail "the title did not replace the loading screen: $(pixel 600 300)"
gone() { ! kill -0 "$program_pid" 2>/dev/null; }
gone && fail "the program ended before Esc"
# (Pressed again while the program goes on: see escape_press.)
escape_gone() { escape_press; wait_until 2 gone; }
wait_until $patience escape_gone || fail "Esc on the title did not end the program"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit code $status"

size=$(stat -c %s "$game/comp.dat")
[ "$size" -eq 505 ] || fail "comp.dat has $size bytes"
[ "$(head -c 5 "$game/comp.dat" | od -An -c | tr -s ' ')" = " 0 \r \n" ] || fail "comp.dat's first line"
echo "startup window test passed"
