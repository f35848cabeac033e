#!/usr/bin/env bash
# The real program in a window on a private X display, with a small data
# folder built here: the window's title, the loading screen on screen with
# the bar half way, held there by the report of a script file that ends
# early, and Esc on the title ending the program with exit code 0 after
# creating the progress file. Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${STARTUP_TEST_ON_XVFB:-}" ]; then
  export STARTUP_TEST_ON_XVFB=1
  exec timeout 300 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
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
# The script file holds kinds 0 to 4 only (5 x 101 x 101 empty items, one
# per line): the loader draws the bar for kind 5 (6/12 of the width), then
# reports the end of the file, and its box holds loading there.
empty_items() { (set +o pipefail; yes '' | head -n "$1"); }
empty_items 51005 >"$game/data/tarvelx.dat"

"$game/tarvel-strell" >"$work/out" 2>&1 &
program_pid=$!

wait_until 20 find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || xdotool windowmove "$window" 0 0
reported() { grep -q '^Error 62: Input past end of file$' "$work/out"; }
wait_until 30 reported || fail "no report of the script file's end"

geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
is_picture_size() { [ "$(geometry)" = "960x540" ]; }
wait_until 10 is_picture_size || fail "the window did not take the picture's size (it is $(geometry))"

pixel() { convert "$work/shot.ppm" -format "%[pixel:p{$1,$2}]" info:; }
bar_half_full() {
  import -window "$window" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  [ "$(pixel 470 530)" = "srgb(255,0,0)" ] && [ "$(pixel 490 530)" = "srgb(0,0,0)" ]
}
wait_until 10 bar_half_full || fail "no half-full loading bar on screen (window $(geometry))"
expect_pixel() {
  local got
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || fail "pixel ($1, $2) of the loading screen is $got, expected $3 ($4)"
}
expect_pixel 5 5 "srgb(32,64,192)" "logo"
expect_pixel 119 79 "srgb(32,64,192)" "logo's last pixel"
expect_pixel 120 40 "srgb(255,255,255)" "white page"
expect_pixel 800 300 "srgb(255,255,255)" "white page beside the report box"
expect_pixel 0 520 "srgb(255,0,0)" "bar"
expect_pixel 480 539 "srgb(255,0,0)" "bar's end"
expect_pixel 481 539 "srgb(0,0,0)" "rest of the bar"
expect_pixel 959 520 "srgb(0,0,0)" "rest of the bar"
expect_pixel 700 519 "srgb(255,255,255)" "above the bar"
[ -f "$game/comp.dat" ] || fail "comp.dat was not created before loading"

# Esc answers the box with No, which ends the program.
gone() { ! kill -0 "$program_pid" 2>/dev/null; }
press_escape_until_gone() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --window "$window" Escape 2>/dev/null || true
  sleep 0.3
  gone
}
wait_until 30 press_escape_until_gone || fail "Esc on the report box did not end the program"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 1 ] || fail "exit code $status after declining the report, expected 1"

# With the whole script file, start-up goes on to the title, creating the
# progress file again.
rm "$game/comp.dat"
empty_items 132613 >"$game/data/tarvelx.dat"
"$game/tarvel-strell" >"$work/out" 2>&1 &
program_pid=$!
wait_until 20 find_window || fail "no window titled '$TITLE'"

# Esc on the title ends the program. How long the rest of loading takes
# depends on the machine's load, so Esc is pressed until the program ends.
sleep 0.2
gone && fail "the program ended before Esc"
wait_until 30 press_escape_until_gone || fail "Esc on the title did not end the program"
status=0
wait "$program_pid" || status=$?
program_pid=
[ "$status" -eq 0 ] || fail "exit code $status"

size=$(stat -c %s "$game/comp.dat")
[ "$size" -eq 505 ] || fail "comp.dat has $size bytes"
[ "$(head -c 5 "$game/comp.dat" | od -An -c | tr -s ' ')" = " 0 \r \n" ] || fail "comp.dat's first line"
echo "startup window test passed"
