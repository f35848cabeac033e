#!/usr/bin/env bash
# The real program on a private X display with hostile files in its data
# folder, all where the title reaches them without drawing them: image-table
# entries named "tarvel" NUL "imf0" (the folder tarvel, which made the game
# abort), a PNG of 16384 x 16384 pixels, a 1 x 1 PNG whose image data
# inflates to 2.6 GB, two damaged JPEGs, effect files with a rate of
# 1000 Hz, with a damaged setup header, with codebooks of millions of entries
# and chained with a failing link, and a title song with a codebook of 2^20
# entries (which overflowed the stack of the thread that opens it). The title must
# show with no error box, the program's peak memory must stay within 64 MB
# of its peak without these files, and Esc must end it with exit code 0.
# Then data files that never end: a named pipe at data/tarvel1.dat and at
# data/tarvelx.dat, and a link to /dev/zero at data/tarvelx.dat, where the
# game waited in the open or read without end with the loading picture up
# and Esc did nothing. Each must give the report the same folder gives with
# that file missing, in about the same memory, and Esc on the report's box
# must end the program.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HOSTILE_TEST_ON_XVFB:-}" ]; then
  export HOSTILE_TEST_ON_XVFB=1
  exec timeout 300 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
inputs=$here/fuzz/regressions
work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
. "$here/support/game_window.sh"

copy_fixture_game "$work/game"
table=$work/game/data/tarvel1.dat

# Record n of the image table (267 bytes: sizes, handle, 259-byte name).
record() { dd if="$table" bs=267 skip="$1" count=1 status=none; }
put_record() { dd of="$table" bs=267 seek="$1" conv=notrunc status=none; }
sheet_record() {  # name: 64 x 64 cells, the name padded with blanks
  printf '\100\000\100\000\000\000\000\000'
  printf '%-259s' "$1"
}
for n in 90 91 92 93 94; do
  [ -z "$(record "$n" | tail -c 259 | tr -d ' ')" ] || fail "image-table record $n is not empty in the fixture"
done
put_record 90 <"$inputs/image_table_folder_name.dat"
sheet_record tarvel/bomb0.imf | put_record 91
sheet_record tarvel/dht0.imf | put_record 92
sheet_record tarvel/huff0.imf | put_record 93
sheet_record tarvel/inflate0.imf | put_record 94
cp "$inputs/png_16384x16384_1bit.png" "$work/game/tarvel/bomb0.imf"
cp "$inputs/jpeg_dht_counts_overflow.jpg" "$work/game/tarvel/dht0.imf"
cp "$inputs/jpeg_undefined_huffman_segv.jpg" "$work/game/tarvel/huff0.imf"
cp "$inputs/png_idat_inflate_2500m.png" "$work/game/tarvel/inflate0.imf"
[ -f "$work/game/tarvel/oto45.ogg" ] || fail "the fixture has no effect 45"
cp "$inputs/ogg_silent_1000hz_amplification.ogg" "$work/game/tarvel/oto44.ogg"
cp "$inputs/ogg_float_to_int_overflow.ogg" "$work/game/tarvel/oto45.ogg"
# Codebooks that took gigabytes or the whole stack, and a chained file whose
# later link leaks, as effects that loading opens and as the title's song.
cp "$inputs/ogg_codebooks_256_memory.ogg" "$work/game/tarvel/oto41.ogg"
cp "$inputs/ogg_chain_leak_min.ogg" "$work/game/tarvel/oto42.ogg"
cp "$inputs/ogg_codebook_2e20_stack_overflow.ogg" "$work/game/tarvel/oto43.ogg"
cp "$inputs/ogg_codebook_2e20_stack_overflow.ogg" "$work/game/tarvel/op.ogg"

# Starts the program in folder $1, waits for the title and gives its peak
# resident memory in KB in $peak_kb; Esc then ends it with exit code 0.
run_to_title() {
  cd "$1"
  ALSOFT_DRIVERS=null "$1/tarvel-strell" >"$work/out" 2>"$work/err" &
  pid=$!
  wait_until 20 find_window || fail "no window titled '$TITLE'"
  xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
  # The title's sun (the loading screen is white there).
  wait_until 30 shot_pixel_near 480 300 255 200 110 40 || fail "the title did not show: $(pixel 480 300)"
  # The effects and the title's sheets are loaded by now; an error box would
  # cover the sun and hold the program thread, so that Esc could not end it.
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the program ended on its own"
  peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  shot
  pixel_near 480 300 255 200 110 40 || fail "the title went away: $(pixel 480 300)"
  escape_ends_program
  if grep -q "terminate" "$work/err"; then fail "the program reported a terminate"; fi
  window=
}

# The same folder without the hostile files, for the memory the game takes
# anyway (more in the sanitizer build).
copy_fixture_game "$work/plain"
run_to_title "$work/plain"
plain_kb=$peak_kb
run_to_title "$work/game"
echo "peak resident memory: $peak_kb KB, without the hostile files $plain_kb KB"
[ "$peak_kb" -lt $((plain_kb + 64 * 1024)) ] || fail "the hostile files added $((peak_kb - plain_kb)) KB"

# --- Data files that never end ----------------------------------------------
# The report box is 440 x 150, centred in the window.
box_shown() {
  local w h
  read -r w h <<<"$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {sub("x", " ", $2); print $2}')"
  shot && pixel_near $(((w - 440) / 2 + 10)) $(((h - 150) / 2 + 10)) 38 38 64 3
}
has_report() { grep -q '^Error ' "$work/err"; }
# Starts the program in folder $1 and waits for its first report, which it
# gives in $report, with the peak resident memory so far in $peak_kb; Esc
# answers the box with No, which must end the program with exit code 1.
first_report() {
  cd "$1"
  ALSOFT_DRIVERS=null "$1/tarvel-strell" >"$work/out" 2>"$work/err" &
  pid=$!
  wait_until 20 find_window || fail "no window titled '$TITLE'"
  xdotool windowmove --sync "$window" 0 0 >/dev/null 2>&1 || true
  wait_until 30 has_report || fail "no report within 30 s in $1 (waiting in an open, or reading without end?)"
  report=$(grep -m1 '^Error ' "$work/err")
  wait_until 10 box_shown || fail "no report box on screen in $1"
  peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "Esc on the report box did not end the program in $1"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  window=
  [ "$rc" -eq 1 ] || fail "exit code $rc after Esc on the report box, expected 1 (declined)"
}

for name in tarvel1.dat tarvelx.dat; do
  copy_fixture_game "$work/missing_$name"
  rm "$work/missing_$name/data/$name"
  first_report "$work/missing_$name"
  missing_report=$report
  missing_kb=$peak_kb
  echo "data/$name missing: '$missing_report', peak $missing_kb KB"

  stands="pipe"
  [ "$name" = tarvelx.dat ] && stands="pipe zero"
  for stand in $stands; do
    folder=$work/${stand}_$name
    copy_fixture_game "$folder"
    rm "$folder/data/$name"
    case $stand in
      pipe) mkfifo "$folder/data/$name" ;;
      zero) ln -s /dev/zero "$folder/data/$name" ;;
    esac
    first_report "$folder"
    echo "data/$name as $stand: '$report', peak $peak_kb KB"
    [ "$report" = "$missing_report" ] || fail "data/$name as $stand reported '$report', missing it reports '$missing_report'"
    [ "$peak_kb" -lt $((missing_kb + 64 * 1024)) ] || fail "data/$name as $stand took $((peak_kb - missing_kb)) KB more"
  done
done

echo "hostile data test passed"
