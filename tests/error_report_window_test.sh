#!/usr/bin/env bash
# The real program on a private X display, on copies of the built game
# folder with one data file missing or damaged: each case reaches an error
# report from inside a drawing operation, during loading or while a frame is
# drawn, and the report must show as a box over the picture and take its
# answer. The two damaged logos are answered "Yes" at each box and the game
# reaches the title; the damages that report on every frame are answered
# "Yes" once (the next frame reports again) and then "No", which ends the
# program with exit code 1. Then the two ways of losing the window: destroyed
# by another program, or the connection to the display killed; either ends
# the process within a second, the progress file whole.
# Screenshots of each box are kept in BUILD/error_report_screenshots.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ERROR_REPORT_TEST_ON_XVFB:-}" ]; then
  export ERROR_REPORT_TEST_ON_XVFB=1
  exec timeout 600 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
shots=$build/error_report_screenshots
mkdir -p "$shots"
export ALSOFT_DRIVERS=null
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/support/game_window.sh"
cd "$work"

# --- Damage done to a fresh copy of the game folder, one per case ---------
damage_logo_missing() { rm "$work/game/tarvel/logo.jpg"; }
damage_logo_not_a_picture() { printf 'not a picture\n' >"$work/game/tarvel/logo.jpg"; }
# The title's backdrop sheet (image 1, "tarvel/title0.png" in the image
# table): its load fails, and every title frame draws it.
damage_sheet_missing() { rm "$work/game/tarvel/title0.imf"; }
damage_font_missing() { rm "$work/game/tarvel/f.TTF"; }
# The title backdrop's frame script (kind 11, action 1, frame 1: item
# 11 x 10201 + 101 + 1, one item per line) draws image 200 instead.
damage_image_200() {
  local line=$((11 * 10201 + 101 + 1 + 1))
  sed -i "${line}s/.*/fd t1000 a0 fn fg g200 i1 x0 y0 r0 s0 a0 fn fc fn/" "$work/game/data/tarvelx.dat"
  [ "$(grep -c ' g200 ' "$work/game/data/tarvelx.dat")" -eq 1 ] || fail "the script file was not changed"
}

start_game() {
  rm -rf "$work/game"
  cp -r "$build/game" "$work/game"
  "damage_$1"
  "$work/game/tarvel-strell" >"$work/out" 2>"$work/err" &
  pid=$!
  wait_until 20 find_window || fail "no window titled '$TITLE'"
  xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || xdotool windowmove "$window" 0 0
}

# The box is 440 x 150, centred in the window; Yes and No along its foot.
box_place() {
  local w h
  read -r w h <<<"$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {sub("x", " ", $2); print $2}')"
  box_x=$(((w - 440) / 2))
  box_y=$(((h - 150) / 2))
}
box_shown() {
  box_place && shot && pixel_near $((box_x + 10)) $((box_y + 10)) 38 38 64 3 &&
    pixel_near $((box_x + 150)) $((box_y + 105)) 77 77 115 3 &&
    pixel_near $((box_x + 290)) $((box_y + 105)) 77 77 115 3
}
# The message line, white on the box: as wide as its characters in the
# 9-pixel font, and centred.
check_message_line() {  # message
  local want=$((${#1} * 9)) first last
  read -r first last <<<"$(convert "$work/shot.png" -crop "436x22+$((box_x + 2))+$((box_y + 20))" +repage \
    -depth 8 txt:- | awk -F'[,: ]+' '/#FFFFFF/ {if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1}
      END {print min, max}')"
  [ -n "$first" ] || fail "no text on the box's message line"
  local width=$((last - first + 1)) centre=$((first + last + 4))
  [ $((width > want ? width - want : want - width)) -le 6 ] ||
    fail "the message line is $width pixels wide, '$1' takes about $want"
  [ $((centre > 440 ? centre - 440 : 440 - centre)) -le 6 ] || fail "the message line is not centred ($first..$last)"
}
reports() { grep -c '^Error ' "$work/err" || true; }
answers() { grep -cx "Continue? $1" "$work/err" || true; }
reports_are() { [ "$(reports)" -eq "$1" ]; }
answers_are() { [ "$(answers "$1")" -eq "$2" ]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }
# Waits for report n: its line on stderr, then its box on screen (the box
# is up a moment after the line is written).
wait_for_report() {  # n message
  wait_until 30 reports_are "$1" || fail "report $1 did not come (reports: $(reports))"
  [ "$(grep '^Error ' "$work/err" | sed -n "${1}p")" = "$2" ] ||
    fail "report $1 is '$(grep '^Error ' "$work/err" | sed -n "${1}p")', expected '$2'"
  sleep 0.3
  wait_until 10 box_shown || fail "no box on screen for report $1: $(pixel $((box_x + 10)) $((box_y + 10)))"
}
answer() {  # y|n n
  key "$1"
  [ "$1" = y ] || return 0
  wait_until 10 answers_are yes "$2" || fail "Y did not answer report $2"
}
end_code() {  # waits up to $1 seconds for the end; sets code
  wait_until "$1" gone || fail "the program is still running"
  code=0
  wait "$pid" || code=$?
  pid=
}

# Case | error line | answer: "yes" to every box, or "no" once it reports again.
cases='
logo_missing|Error 258: Invalid handle|yes
logo_not_a_picture|Error 258: Invalid handle|yes
sheet_missing|Error 258: Invalid handle|no
font_missing|Error 258: Invalid handle|no
image_200|Error 9: Subscript out of range|no
'
while IFS='|' read -r name message answer_with; do
  [ -n "$name" ] || continue
  echo "== $name: '$message', answered $answer_with"
  start_game "$name"
  wait_for_report 1 "$message"
  cp "$work/shot.png" "$shots/$name.png"
  check_message_line "$message"
  if [ "$answer_with" = yes ]; then
    # The logo is drawn onto the white page: the page shows behind the box.
    pixel_near 20 20 255 255 255 0 || fail "the white loading page is not behind the box: $(pixel 20 20)"
    answer y 1
    # Drawing the logo and freeing it: two reports, then the game goes on.
    wait_for_report 2 "$message"
    answer y 2
    wait_until 30 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
    reports_are 2 || fail "$(reports) reports, expected 2"
    key Escape
    end_code 10
    [ "$code" -eq 0 ] || fail "exit code $code after Esc on the title, expected 0"
  else
    answer y 1
    # The next frame draws the same and reports again.
    wait_for_report 2 "$message"
    answer n 2
    end_code 10
    [ "$code" -eq 1 ] || fail "exit code $code after No, expected 1"
    answers_are no 1 || fail "the answer No was not written to stderr"
  fi
done <<<"$cases"

# --- The window lost -------------------------------------------------------
damage_none() { :; }
comp_whole() {
  [ "$(stat -c %s "$work/game/comp.dat")" -eq 505 ] && [ "$(grep -c $'^ 0 \r$' "$work/game/comp.dat")" -eq 101 ]
}
# Ends after the command (at once, but a loaded machine may take seconds to
# end a process: the bound is only there to tell a program that goes on
# without its window, which never ends); sets code.
lose_window() {  # xdotool command
  local start=$(date +%s%N)
  xdotool "$1" "$window"
  until gone; do
    [ $(($(date +%s%N) - start)) -lt 15000000000 ] || fail "still running 15 seconds after $1"
    sleep 0.02
  done
  code=0
  wait "$pid" || code=$?
  pid=
  echo "   ended $((($(date +%s%N) - start) / 1000000)) ms after $1"
}

echo "== the window destroyed by another program"
start_game none
wait_until 30 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
lose_window windowclose
[ "$code" -eq 0 ] || fail "exit code $code after the window was destroyed, expected 0 (as the close button)"
comp_whole || fail "comp.dat is not whole"

echo "== the connection to the display killed"
start_game none
wait_until 30 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
lose_window windowkill
[ "$code" -ne 0 ] || fail "exit code 0 after the connection was lost"
grep -qx "The connection to the display was lost." "$work/err" || fail "no line on stderr for the lost connection"
comp_whole || fail "comp.dat is not whole"

echo "error report window test passed (screenshots in $shots)"
