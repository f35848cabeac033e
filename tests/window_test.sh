#!/usr/bin/env bash
# The real window on a private X display (Mesa's software OpenGL), driven
# from outside with xdotool as a user would: title and sizes, the picture on
# screen, the scan codes of key presses, full screen, the error report, the
# ways the program ends and the audio device closed at each. Argument: the
# build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WINDOW_TEST_ON_XVFB:-}" ]; then
  export WINDOW_TEST_ON_XVFB=1
  # Far beyond what any step takes; ctest's own limit is 900 s.
  exec timeout 800 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
probe=$build/tests/window_probe
close_request=$build/tests/window_close_request
work=$(mktemp -d)
probe_pid=
trap '[ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null; rm -rf "$work"' EXIT
# Started from elsewhere, the program must still work in its own folder.
cd "$work"
TITLE="The Tarvel Strell"
run=0
# Seconds to wait for a state before failing: only a fault gets near it, as
# a loaded machine stretches every step (each screenshot above all).
patience=60

fail() {
  echo "FAIL: $*" >&2
  echo "-- probe stdout:" >&2; cat "$work/out" >&2 || true
  echo "-- probe stderr:" >&2; cat "$work/err" >&2 || true
  exit 1
}

# Runs a condition until it holds or the seconds run out.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# Each run mixes its audio into a wave file with OpenAL Soft's wave driver;
# the file's header is completed only when the audio device is closed. The
# probe runs without a time limit of its own: one that ends it mid-run on a
# loaded machine makes the next check fail as if a key went unheard. The
# test's own limit and the trap above end it.
start_probe() {
  run=$((run + 1))
  mix=$work/mix$run.wav
  printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$mix" >"$work/openal$run.conf"
  ALSOFT_CONF=$work/openal$run.conf "$probe" "$@" >"$work/out" 2>"$work/err" &
  probe_pid=$!
  wait_until $patience find_window || fail "no window titled '$TITLE'"
  # Without a window manager the window sits partly off the screen; bring
  # it fully into view for the screenshots.
  xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || xdotool windowmove "$window" 0 0
  wait_until $patience has_line "window 1" || fail "mouse_hide did not return once the window existed"
  xdotool windowfocus --sync "$window"
}
find_window() { window=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$window" ]; }
geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
has_geometry() { [ "$(geometry)" = "$1" ]; }
has_line() { grep -qx "$1" "$work/out"; }
has_error_line() { grep -qx "$1" "$work/err"; }
count_lines() { grep -cx "$1" "$work/out" || true; }
codes() { grep '^code ' "$work/out" | cut -d' ' -f2 | tr '\n' ' ' | sed 's/ $//'; }
codes_are() { [ "$(codes)" = "$1" ]; }
shot() { import -window "$window" -depth 8 "$work/shot.ppm"; }
shot_size() { identify -format '%wx%h' "$work/shot.ppm"; }
# "R G B" of n pixels from (x, y) to the right, from the last screenshot.
pixels() {
  convert "$work/shot.ppm" -crop "${3:-1}x1+$1+$2" +repage -depth 8 rgb:- |
    od -An -tu1 -v | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}
expect_pixels() {  # x y expected [n]
  local got
  got=$(pixels "$1" "$2" "${4:-1}")
  [ "$got" = "$3" ] || fail "pixels at ($1,$2): got '$got', expected '$3'"
}
# A pixel within tol of each expected component.
pixel_near() {  # x y r g b tol
  local r g b
  read -r r g b <<<"$(pixels "$1" "$2")"
  [ $((r > $3 ? r - $3 : $3 - r)) -le "$6" ] && [ $((g > $4 ? g - $4 : $4 - g)) -le "$6" ] &&
    [ $((b > $5 ? b - $5 : $5 - b)) -le "$6" ]
}
shot_pixel_near() { shot && pixel_near "$@"; }
probe_gone() { ! kill -0 "$probe_pid" 2>/dev/null; }
finish_probe() {  # expected exit code
  local rc=0 size riff
  wait_until $patience probe_gone || fail "the probe did not end"
  wait "$probe_pid" || rc=$?
  probe_pid=
  [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"
  [ -s "$mix" ] || fail "the audio device was not opened"
  size=$(stat -c %s "$mix")
  riff=$(od -An -tu4 -j4 -N4 "$mix" | tr -d ' ')
  [ "$riff" -eq $((size - 8)) ] || fail "the audio device was not closed (RIFF size $riff, file $size bytes)"
}

# The probe's picture (960 x 540): quadrants red, green, blue, white; a
# one-pixel checker at (100..109, 100..109) starting black; corner pixels
# (16,32,48) top left and $1 bottom right: (64,80,96) while the window shows
# the page by itself, (96,80,64) once the probe composes and hands over its
# frames.
expect_probe_picture() {
  expect_pixels 100 100 "0 0 0 255 255 255 0 0 0 255 255 255" 4
  expect_pixels 100 101 "255 255 255 0 0 0 255 255 255 0 0 0" 4
  expect_pixels 0 0 "16 32 48"
  expect_pixels 959 539 "$1"
  expect_pixels 240 135 "255 0 0"
  expect_pixels 720 135 "0 255 0"
  expect_pixels 240 405 "0 0 255"
  expect_pixels 720 405 "255 255 255"
}

echo "== first run: sizes, picture, keys, full screen, error report, Esc"
start_probe
[ "$(xdotool getwindowname "$window")" = "$TITLE" ] || fail "title is '$(xdotool getwindowname "$window")'"
has_line "folder $(dirname "$(readlink -f "$probe")")" || fail "the current folder is not the executable's"
has_geometry 640x400 || fail "first size $(geometry), expected 640x400"
shot
expect_pixels 320 200 "0 0 0"  # nothing handed over yet

# F12 makes the probe draw its visible page, which the window shows by
# itself until the first display_frame.
xdotool key F12
wait_until $patience has_geometry 960x540 || fail "size after the first hand-over $(geometry), expected 960x540"
# The window shows the page as it is being drawn; the bottom-right corner
# is drawn last.
page_drawn() { shot && pixel_near 240 135 255 0 0 0 && pixel_near 959 539 64 80 96 0; }
wait_until $patience page_drawn || fail "picture not shown"
[ "$(shot_size)" = 960x540 ] || fail "screenshot is $(shot_size)"
expect_probe_picture "64 80 96"
# F11: from now on composed frames (hardware layer 0 under the page).
xdotool key F11
# (The window may first show the page alone with the new corner, before the
# first composed frame puts the quadrants under it.)
composed_drawn() { shot && pixel_near 959 539 96 80 64 0 && pixel_near 240 135 255 0 0 0; }
wait_until $patience composed_drawn || fail "composed frames not shown: $(pixels 959 539), $(pixels 240 135)"
expect_probe_picture "96 80 64"

xdotool key space Left Right Up Down Return
expected="88 216 87 215 57 185 75 203 77 205 72 200 80 208 28 156"
wait_until $patience codes_are "$expected" || fail "codes '$(codes)', expected '$expected'"

# A held key gives one press and one release, however long it is held.
xdotool keydown space
sleep 1.5
xdotool keyup space
expected="$expected 57 185"
wait_until $patience codes_are "$expected" || fail "held Space: codes '$(codes)', expected '$expected'"

# "1": full screen with square pixels, the picture as large as fits.
xdotool key 1
wait_until $patience has_line "fullscreen 2" || fail "no full-screen request"
wait_until $patience has_geometry 1280x800 || fail "full-screen size $(geometry), expected 1280x800"
# The bars and the picture's first row, so an earlier windowed redraw does
# not count.
fullscreen_drawn() {
  shot && [ "$(shot_size)" = 1280x800 ] && pixel_near 640 20 0 0 0 0 && pixel_near 320 41 255 0 0 0 &&
    pixel_near 640 780 0 0 0 0
}
wait_until $patience fullscreen_drawn || fail "picture not shown in full screen"
[ "$(shot_size)" = 1280x800 ] || fail "full-screen screenshot is $(shot_size)"
expect_pixels 640 20 "0 0 0"       # bar above the 1280 x 720 picture
expect_pixels 640 780 "0 0 0"      # bar below
expect_pixels 640 39 "0 0 0"
expect_pixels 320 41 "255 0 0"     # picture's first rows
expect_pixels 960 600 "255 255 255"
xdotool key 1
wait_until $patience has_line "fullscreen 0" || fail "no request to leave full screen"
wait_until $patience has_geometry 960x540 || fail "size after full screen $(geometry), expected 960x540"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
windowed_drawn() { shot && [ "$(shot_size)" = 960x540 ] && [ "$(pixels 100 100 4)" = "0 0 0 255 255 255 0 0 0 255 255 255" ]; }
wait_until $patience windowed_drawn || fail "picture not shown after full screen"
expect_probe_picture "96 80 64"
expected="$expected 2 130 2 130"
texts() { grep '^text ' "$work/out" | cut -d' ' -f2- | tr '\n' ' ' | sed 's/ $//'; }
wait_until $patience codes_are "$expected" || fail "codes '$(codes)', expected '$expected'"

# "E" raises error 53: the report is drawn over the picture and on stderr;
# Y answers it, then a click on Yes.
xdotool key e
wait_until $patience has_error_line "Error 53: File not found" || fail "error not written to stderr"
wait_until $patience shot_pixel_near 270 205 38 38 64 3 || fail "error report not drawn"
shot
pixel_near 410 300 77 77 115 3 || fail "Yes button not drawn at (360..459, 297..328): $(pixels 410 300)"
has_line "continued 53" && fail "the program went on before the answer"
xdotool key y
wait_until $patience has_line "continued 53" || fail "Y did not continue"
wait_until $patience shot_pixel_near 270 205 255 0 0 0 || fail "error report still drawn after the answer"
xdotool key e
wait_until $patience shot_pixel_near 270 205 38 38 64 3 || fail "second error report not drawn"
xdotool mousemove --window "$window" 410 313 click 1
wait_until $patience bash -c "[ \$(grep -cx 'continued 53' '$work/out') -eq 2 ]" || fail "a click on Yes did not continue"
[ "$(grep -cx 'Continue? yes' "$work/err")" -eq 2 ] || fail "answers not written to stderr"
# The keys that answered the report did not reach the game; their
# releases did, so no key is left down.
expected="$expected 18 146 149 18 146"
wait_until $patience codes_are "$expected" || fail "codes around the report '$(codes)', expected '$expected'"

# Key text: Space twice, "1" twice and the first "E"; arrows, Enter and the
# keys that answered the report type nothing.
[ "$(texts)" = "[ ] [ ] [1] [1] [e] [e]" ] || fail "key texts '$(texts)'"

xdotool key Escape
finish_probe 0
[ "$(codes | awk '{print $NF}')" = 1 ] || fail "last code read was not Esc"

echo "== second run: a size the user chose is kept; smoothing; the close button"
start_probe
xdotool windowsize --sync "$window" 800 450 >/dev/null 2>&1 || xdotool windowsize "$window" 800 450
wait_until $patience has_geometry 800x450 || fail "could not resize the window"
xdotool key F12
wait_until $patience shot_pixel_near 200 125 255 0 0 0 || fail "picture not shown at 800 x 450"
has_geometry 800x450 || fail "the first hand-over changed the user's size to $(geometry)"
# (85,85) samples the checker between texels: smoothing gives a grey
# (waited for, as the checker is drawn after the quadrants).
smooth_grey() {
  local r g b
  shot && read -r r g b <<<"$(pixels 85 85)" &&
    [ "$r" -eq "$g" ] && [ "$g" -eq "$b" ] && [ "$r" -gt 10 ] && [ "$r" -lt 245 ]
}
wait_until $patience smooth_grey || fail "no smoothing at (85,85): $(pixels 85 85)"
"$close_request" "$window"
finish_probe 0

echo "== third run: declining the error report ends the program"
start_probe
xdotool key e
wait_until $patience has_error_line "Error 53: File not found" || fail "error not written to stderr"
wait_until $patience shot_pixel_near 270 205 38 38 64 3 || fail "error report not drawn"
xdotool key n
finish_probe 1
has_error_line "Continue? no" || fail "the answer was not written to stderr"
has_line "continued 53" && fail "the program went on after No"

echo "== fourth run: a window that may not be resized keeps its size fixed"
size_hints() { xprop -id "$window" WM_NORMAL_HINTS | tr -s '\t ' '  '; }
hints_fix() { size_hints | grep -q "minimum size: $1 by $2" && size_hints | grep -q "maximum size: $1 by $2"; }
start_probe fixed
hints_fix 640 400 || fail "size hints of the fixed window: $(size_hints)"
xdotool key F12
wait_until $patience has_geometry 960x540 || fail "size after the first hand-over $(geometry), expected 960x540"
hints_fix 960 540 || fail "size hints after the first hand-over: $(size_hints)"
xdotool key Escape
finish_probe 0
# The resizable window of the first runs leaves its size free.
start_probe
size_hints | grep -q "maximum size" && fail "the resizable window has a maximum size: $(size_hints)"
xdotool key Escape
finish_probe 0

echo "window test passed"
