#!/usr/bin/env bash
# Cues locked to the audio, heard in the real mix: the real program on a
# private X display with OpenAL Soft's wave driver writing everything it
# plays to a file, on the folder with ten-bar songs. Space on the title, Right
# and Space on the map start stage 2; its song plays to the end without a
# press (comp.dat then holds code 1 for stage 2); Esc twice ends the program,
# which closes the device and completes the file. audio_sync_probe then finds
# the song's first sample and every onset of the stage's cue sound in the mix
# and checks that each cue starts on its chart step of the music, within one
# mixing period (23 ms) plus one frame period. The cue engine reads the play
# position once in each update step, and a frame's steps run back to back;
# a machine that keeps the frames late (this test beside the sanitizer
# build's suite and other work) doubles the frame period to 32 ms, as the
# pacing is meant to, so the bound is 23 + 32 ms. A cue a beat step off is
# 125 ms off.
#
# AUDIO_SYNC_LOAD=N (default 0) starts N busy loops on the program's own
# processor while the stage plays, with the program niced below them, so
# that its frames run late; AUDIO_SYNC_TOLERANCE_MS (default 56) is the
# allowed lateness of a cue.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${AUDIO_SYNC_ON_XVFB:-}" ]; then
  export AUDIO_SYNC_ON_XVFB=1
  exec timeout 150 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
load=${AUDIO_SYNC_LOAD:-0}
tolerance=${AUDIO_SYNC_TOLERANCE_MS:-56}
work=$(mktemp -d)
pid=
busy=()
stop_busy() {
  for b in "${busy[@]}"; do kill "$b" 2>/dev/null || true; done
  for b in "${busy[@]}"; do wait "$b" 2>/dev/null || true; done
  busy=()
}
trap 'stop_busy; [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# Stage 2's first section: tempo 120, cue sound 4, chart row 2 (one step
# earlier than written) up to step 255. The probe expects those that the
# song reaches.
BPM=120
CUE_SOUND=4
STEPS="64 80 96 112 128 144 160 176 192 208 224 240"

. "$here/support/game_window.sh"

mkdir "$work/game"
cp "$build/game/tarvel-strell" "$work/game/"
cp -r "$build/sync_game/data" "$build/sync_game/tarvel" "$work/game/"
printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "$work/mix.wav" >"$work/alsoft.conf"
cd "$work"
started=$SECONDS
env -u ALSOFT_DRIVERS ALSOFT_CONF="$work/alsoft.conf" "$work/game/tarvel-strell" >"$work/out" 2>"$work/err" &
pid=$!

echo "== the title"
wait_until 20 find_window || fail "no window titled '$TITLE'"
xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
# The title's sun (the loading screen is white there).
wait_until 20 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
[ -s "$work/mix.wav" ] || fail "the wave driver wrote no mix (is OpenAL Soft's wave driver there?)"

echo "== Space: the map; Right, Space: stage 2"
key space
# The header's cream banner, once the view has glided up.
wait_until 10 shot_pixel_near 230 50 255 236 200 30 || fail "the map did not show: $(pixel 230 50)"
key Right
sleep 0.5
key space

if [ "$load" -gt 0 ]; then
  # Every thread of the program on one processor, below the busy loops.
  cpu=$(($(nproc) - 1))
  taskset -a -p -c "$cpu" "$pid" >/dev/null
  for t in /proc/"$pid"/task/*; do renice -n 10 -p "$(basename "$t")" >/dev/null; done
  for _ in $(seq 1 "$load"); do
    taskset -c "$cpu" bash -c 'while :; do :; done' &
    busy+=($!)
  done
  echo "== $load busy loop(s) on processor $cpu, the program niced to 10"
fi

echo "== the song plays to its end"
wait_until 60 progress_is 2 1 || fail "comp.dat does not hold code 1 for stage 2 after the song"
stop_busy

echo "== Esc, Esc: the title, the end"
# Pressed until the program ends (see escape_press): at two update steps a
# frame a quick tap can go unseen.
wait_until 60 escape_gone || true
# A program that did not end leaves the file without its final sizes; the
# probe reads the data to the end of the file either way.
if kill -0 "$pid" 2>/dev/null; then
  echo "note: the program did not end after Esc on the title; stopping it" >&2
  kill "$pid" 2>/dev/null || true
fi
wait "$pid" 2>/dev/null || true
pid=
echo "== played for $((SECONDS - started)) s; the mix:"
"$build/tests/audio_sync_probe" "$work/mix.wav" "$work/game/tarvel/tarvel2.ogg" \
  "$work/game/tarvel/oto$CUE_SOUND.ogg" "$BPM" "$tolerance" $STEPS || fail "the cues are not in time with the music"
echo PASS
