#!/usr/bin/env bash
# The real program on a private X display, on the fixture folder with its
# script file's read held part-way: loading waits at the full bar, then a
# sampler reads a few pixels of the window about every 2 ms, and counts the
# window's updates, while the rest of the scripts are read, the sounds open
# and the title starts. From the full bar on, every sample must show either
# that loading screen or the title: a black frame, or any other picture,
# fails.
#
# A start proves the hand-over only when the sampler saw it happen in one
# update: the last loading sample and the first title sample with a single
# update of the window between them, so that no picture can have come and
# gone unseen. A start where the sampler fell behind just then (a loaded
# machine) proves nothing and is made again. Three starts must prove it;
# starts are made only while the test's time limit leaves room for them.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TITLE_HANDOVER_TEST_ON_XVFB:-}" ]; then
  export TITLE_HANDOVER_TEST_ON_XVFB=1
  # ctest's own limit is 900 s; the starts below stay within 700.
  exec timeout 800 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
export ALSOFT_DRIVERS=null
work=$(mktemp -d)
. "$here/support/game_window.sh"
game=$work/game
program_pid=
sampler_pid=
stop_program() {
  [ -n "$sampler_pid" ] && kill "$sampler_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null || true
  sampler_pid=
  program_pid=
}
trap 'stop_program; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "-- samples (sample number, ms, updates since the sample before, pixels):" >&2
  cat "$work/samples" >&2 || true
  echo "-- program output:" >&2; cat "$work/out" >&2 || true
  exit 1
}

# How many starts must prove the hand-over (one start alone, to see how
# often a faulty hand-over escapes: STARTS_TO_PROVE=1).
STARTS_TO_PROVE=${STARTS_TO_PROVE:-3}
fixture=$build/fixture_game
scripts=$fixture/data/tarvelx.dat
# The fixture writes one item per line, so lines count items.
items_per_kind=$((101 * 101))
[ "$(wc -l <"$scripts")" -eq $((13 * items_per_kind)) ] || fail "the fixture's script file is not one item per line"
held_at=$(head -n $((11 * items_per_kind + 1)) "$scripts" | wc -c)

# Points: the logo's corner, the page and the logo's middle, the title's sun
# in the centre, both ends of the bar, and one more of the logo.
points=(5,5 600,300 480,300 100,530 900,530 300,100)
SUN=2
BAR_LEFT=3
BAR_RIGHT=4

# Fields of a sample line: number, ms, updates, then one R,G,B per point.
updates_of() { awk '{print $3}' <<<"$1"; }
pixels_of() { cut -d' ' -f4- <<<"$1"; }
pixel_of() { awk -v i="$2" '{print $(i + 4)}' <<<"$1"; }
near() {  # R,G,B r g b tolerance
  local r g b
  IFS=, read -r r g b <<<"$1"
  [ $((r > $2 ? r - $2 : $2 - r)) -le "$5" ] && [ $((g > $3 ? g - $3 : $3 - g)) -le "$5" ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le "$5" ]
}
is_title() { near "$(pixel_of "$1" $SUN)" 255 200 110 40; }
title_sampled() {
  local line
  while read -r line; do is_title "$line" && return 0; done < <(grep -v '^samples\|^updates' "$work/samples")
  return 1
}
geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'; }
is_picture_size() { [ "$(geometry)" = "960x540" ]; }
shot_pixel() { convert "$work/shot.ppm" -format "%[pixel:p{$1,$2}]" info:; }
bar_full() {
  import -window "$window" -depth 8 "$work/shot.ppm" 2>/dev/null || return 1
  [ "$(shot_pixel 100 530)" = "srgb(255,0,0)" ] && [ "$(shot_pixel 959 539)" = "srgb(255,0,0)" ]
}
first_sample() { [ -s "$work/samples" ]; }
# Asks the sampler for the updates it has counted; true once the last count
# it gave is at least $1.
updates_counted() {
  kill -USR1 "$sampler_pid"
  local last
  last=$(grep '^updates ' "$work/samples" | tail -n 1 | cut -d' ' -f2)
  [ -n "$last" ] && [ "$last" -ge "$1" ]
}
last_update_count() { grep '^updates ' "$work/samples" | tail -n 1 | cut -d' ' -f2; }

# One start, watched from the full bar to the title. Fails on any picture
# that is neither; gives 0 when the hand-over was seen in one update, 1 when
# the sampler was behind at that moment.
watch_one_start() {
  rm -rf "$game"
  mkdir -p "$game/data"
  cp "$build/game/tarvel-strell" "$game/"
  cp -r "$fixture/tarvel" "$game/"
  cp "$fixture/data/tarvel1.dat" "$fixture/data/tarvelx.dat" "$game/data/"
  rm -f "$work/go_on"

  # The read of the script file is held after kinds 0 to 10 and one line
  # more, since the reader looks one byte past a line end: the loader draws
  # the bar before kind 11, the full width, and waits for the rest.
  exec_with_read_held /data/tarvelx.dat "$held_at" "$work/go_on" "$game/tarvel-strell" >"$work/out" 2>&1 &
  program_pid=$!
  wait_until $patience find_window || fail "no window titled '$TITLE'"
  xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || xdotool windowmove "$window" 0 0

  wait_until $patience is_picture_size || fail "the window did not take the picture's size (it is $(geometry))"
  wait_until $patience bar_full || fail "the full loading bar did not show"

  : >"$work/samples"
  "$build/tests/window_sampler" "$window" "${points[@]}" >"$work/samples" &
  sampler_pid=$!
  wait_until $patience first_sample || fail "the sampler read nothing"

  # The rest of the scripts; start-up goes on to the title.
  touch "$work/go_on"

  wait_until $patience title_sampled || fail "the title did not show"
  # Ten more updates of the window on the title: its first frames must stay
  # on it.
  wait_until $patience updates_counted 0 || fail "the sampler gave no count of updates"
  local on_title
  on_title=$(last_update_count)
  wait_until $patience updates_counted $((on_title + 10)) || fail "the window was not updated on the title"
  kill -TERM "$sampler_pid"
  wait "$sampler_pid" || fail "the sampler failed"
  sampler_pid=
  stop_program

  local loading line pixels reached_title=0 handover_updates=
  loading=$(head -n 1 "$work/samples")
  [ "$(pixel_of "$loading" $BAR_LEFT)" = "255,0,0" ] && [ "$(pixel_of "$loading" $BAR_RIGHT)" = "255,0,0" ] ||
    fail "the first sample is not the full loading bar: $loading"
  [ "$(updates_of "$loading")" -ge 0 ] || fail "the X server gives no damage reports, so no update can be counted"
  while read -r line; do
    case $line in samples* | updates*) continue ;; esac
    pixels=$(pixels_of "$line")
    if [ $reached_title -eq 0 ] && [ "$pixels" = "$(pixels_of "$loading")" ]; then continue; fi
    if is_title "$line"; then
      [ $reached_title -eq 0 ] && handover_updates=$(updates_of "$line")
      reached_title=1
      continue
    fi
    local black=1 p
    for p in $pixels; do [ "$p" = "0,0,0" ] || black=0; done
    [ $black -eq 1 ] && fail "a black frame showed (sample ${line%% *})"
    [ $reached_title -eq 1 ] && fail "a picture other than the title showed after it (sample ${line%% *}): $pixels"
    fail "a picture that is neither the loading screen nor the title showed (sample ${line%% *}): $pixels"
  done <"$work/samples"
  [ $reached_title -eq 1 ] || fail "the samples never reached the title"
  echo "start $attempt: $(grep '^samples' "$work/samples"); updates at the hand-over: $handover_updates"
  [ "$handover_updates" -eq 1 ]
}

# The black frame of a faulty hand-over stays up until the window's next
# redraw; now and then the next frame comes first and the window never shows
# it. So three starts must prove the hand-over, each on its own; a loaded
# machine may leave the sampler behind at the hand-over of many starts, and
# such a start proves nothing either way.
# The starts end once three have proved the hand-over, after 15, or when the
# time left would not cover three times the longest start so far.
time_limit=700
proved=0
longest=0
for attempt in $(seq 1 $((STARTS_TO_PROVE + 12))); do
  began=$SECONDS
  if watch_one_start; then proved=$((proved + 1)); fi
  if [ $proved -eq $STARTS_TO_PROVE ]; then
    echo "title hand-over window test passed"
    exit 0
  fi
  took=$((SECONDS - began))
  [ $took -gt $longest ] && longest=$took
  [ $((SECONDS + 3 * longest)) -lt $time_limit ] || break
done
fail "in $attempt starts ($SECONDS s) the sampler saw the hand-over from the loading screen to the title in one update only $proved times"
