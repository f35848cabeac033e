#!/usr/bin/env bash
# The real program on a private X display, on the fixture folder with its
# script file fed through a pipe: loading is held at the full bar, then a
# sampler reads a few pixels of the window about every 2 ms while the rest
# of the scripts arrive, the sounds open and the title starts. From the full
# bar on, every sample must show either that loading screen or the title;
# a black frame, or any other picture, between the two fails. Argument: the
# build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TITLE_HANDOVER_TEST_ON_XVFB:-}" ]; then
  export TITLE_HANDOVER_TEST_ON_XVFB=1
  exec timeout 300 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
export ALSOFT_DRIVERS=null
work=$(mktemp -d)
. "$here/support/game_window.sh"
game=$work/game
program_pid=
sampler_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$sampler_pid" ] && kill "$sampler_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "-- samples (sample number, ms, pixels):" >&2; cat "$work/samples" >&2 || true
  echo "-- program output:" >&2; cat "$work/out" >&2 || true
  exit 1
}

fixture=$build/fixture_game
scripts=$fixture/data/tarvelx.dat
# The fixture writes one item per line, so lines count items.
items_per_kind=$((101 * 101))
[ "$(wc -l <"$scripts")" -eq $((13 * items_per_kind)) ] || fail "the fixture's script file is not one item per line"

mkdir -p "$game/data"
cp "$build/game/tarvel-strell" "$game/"
cp -r "$fixture/tarvel" "$game/"
cp "$fixture/data/tarvel1.dat" "$game/data/"
mkfifo "$game/data/tarvelx.dat"

"$game/tarvel-strell" >"$work/out" 2>&1 &
program_pid=$!
wait_until 20 find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || xdotool windowmove "$window" 0 0

# Kinds 0 to 10 and one line more, since the reader looks one byte past a
# line end: the loader draws the bar before kind 11, the full width, and
# waits for the rest.
exec 3>"$game/data/tarvelx.dat"
head -n $((11 * items_per_kind + 1)) "$scripts" >&3

# Points: the logo's corner, the page and the logo's middle, the title's sun
# in the centre, both ends of the bar, and one more of the logo.
SUN=2
BAR_LEFT=3
BAR_RIGHT=4
points=(5,5 600,300 480,300 100,530 900,530 300,100)
geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
is_picture_size() { [ "$(geometry)" = "960x540" ]; }
wait_until 10 is_picture_size || fail "the window did not take the picture's size (it is $(geometry))"
shot_pixel() { convert "$work/shot.ppm" -format "%[pixel:p{$1,$2}]" info:; }
bar_full() {
  import -window "$window" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  [ "$(shot_pixel 100 530)" = "srgb(255,0,0)" ] && [ "$(shot_pixel 959 539)" = "srgb(255,0,0)" ]
}
wait_until 20 bar_full || fail "the full loading bar did not show"

# The sampler must not hold the pipe open, or the loader never sees its end.
"$build/tests/window_sampler" "$window" "${points[@]}" >"$work/samples" 3>&- &
sampler_pid=$!
first_sample() { [ -s "$work/samples" ]; }
wait_until 10 first_sample || fail "the sampler read nothing"

# The rest of the scripts; start-up goes on to the title.
tail -n +$((11 * items_per_kind + 2)) "$scripts" >&3
exec 3>&-

# Fields of a sample line: number, ms, then one R,G,B per point.
pixel_of() { awk -v i="$2" '{print $(i + 3)}' <<<"$1"; }
near() {  # R,G,B r g b tolerance
  local r g b
  IFS=, read -r r g b <<<"$1"
  [ $((r > $2 ? r - $2 : $2 - r)) -le "$5" ] && [ $((g > $3 ? g - $3 : $3 - g)) -le "$5" ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le "$5" ]
}
is_title() { near "$(pixel_of "$1" $SUN)" 255 200 110 40; }
title_shown() { while read -r line; do is_title "$line" && return 0; done < <(grep -v '^samples' "$work/samples"); return 1; }
wait_until 60 title_shown || fail "the title did not show"
# A little longer on the title: its first frames must stay on it.
sleep 0.3
kill -TERM "$sampler_pid"
wait "$sampler_pid" || fail "the sampler failed"
sampler_pid=

loading=$(head -n 1 "$work/samples")
[ "$(pixel_of "$loading" $BAR_LEFT)" = "255,0,0" ] && [ "$(pixel_of "$loading" $BAR_RIGHT)" = "255,0,0" ] ||
  fail "the first sample is not the full loading bar: $loading"
reached_title=0
while read -r line; do
  case $line in samples*) continue ;; esac
  pixels=${line#* * }
  if [ "$pixels" = "${loading#* * }" ] && [ $reached_title -eq 0 ]; then continue; fi
  if is_title "$line"; then reached_title=1; continue; fi
  black=1
  for p in $pixels; do [ "$p" = "0,0,0" ] || black=0; done
  [ $black -eq 1 ] && fail "a black frame showed (sample ${line%% *})"
  [ $reached_title -eq 1 ] && fail "a picture other than the title showed after it (sample ${line%% *}): $pixels"
  fail "a picture that is neither the loading screen nor the title showed (sample ${line%% *}): $pixels"
done <"$work/samples"
[ $reached_title -eq 1 ] || fail "the samples never reached the title"
summary=$(grep '^samples' "$work/samples")
echo "title hand-over window test passed ($summary)"
