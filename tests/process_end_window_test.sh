#!/usr/bin/env bash
# The real program ended from outside, on a private X display; every way
# must end it with its line on stderr and its exit code, never by a signal's
# default action, never by hanging.
#  1. Address-space limits (ulimit -v). The game's own peak is measured first
#     in this run; at 1.5 GB, far above it, the title must show. At limits
#     below the peak, each start must either reach the title or end with
#     exit code 1 and the line that memory could not be had; the lowest
#     limit, too low for the renderer, must end so.
#  2. The connection to the display cut (xdotool windowkill) and the display
#     server killed, 20 times each, at moments spread over the start-up:
#     each ends with the lost-connection line and exit code 1.
#  3. SIGPIPE leaves the game running; SIGTERM, SIGINT and SIGHUP end it
#     with the line naming the signal and exit code 128 + its number.
# Argument: the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${PROCESS_END_TEST_ON_XVFB:-}" ]; then
  export PROCESS_END_TEST_ON_XVFB=1
  exec timeout 880 bash "$here/../scripts/with-xvfb.sh" bash "$0" "$@"
fi

build=$(cd "$1" && pwd)
export ALSOFT_DRIVERS=null
work=$(mktemp -d)
pid=
own_xvfb=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  [ -n "$own_xvfb" ] && kill "$own_xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/support/game_window.sh"
copy_fixture_game "$work/game"
cd "$work/game"

MEMORY_LINE="The game could not get the memory it needs."
LOST_LINE="The connection to the display was lost."

gone() { ! kill -0 "$pid" 2>/dev/null; }
# Waits for the end (the limit is far above any normal end, and above the
# window watcher's 15 s); sets code.
end_code() {  # seconds
  wait_until "$1" gone || fail "still running after $1 s (a hang?)"
  code=0
  wait "$pid" || code=$?
  pid=
}
# A screenshot of a window whose program is being ended can wait on the
# server for long; the next try takes another.
title_shown() {
  find_window && timeout 10 import -window "$window" -depth 8 "$work/shot.png" 2>/dev/null &&
    pixel_near 480 300 255 200 110 40
}
# The program started by start_limited ends or reaches the title; sets outcome.
title_or_end() { gone || title_shown; }

start_limited() {  # kilobytes or "unlimited"
  rm -f "$work/err"
  (
    ulimit -v "$1"
    exec ./tarvel-strell
  ) >"$work/out" 2>"$work/err" &
  pid=$!
}

# --- 1. Memory ---------------------------------------------------------------
if grep -q '^TARVEL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  # The sanitizers reserve terabytes of address space: no limit can be set.
  echo "== address-space limits: skipped in the sanitizer build"
else
  echo "== the game's own address space, without a limit"
  start_limited unlimited
  wait_until 60 title_shown || fail "the title did not show without a limit"
  peak=$(awk '/^VmPeak/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" || true; pid=
  echo "   peak $((peak / 1024)) MB"
  [ "$peak" -lt 1400000 ] || fail "the game reserves $((peak / 1024)) MB of address space"

  echo "== 1.5 GB"
  start_limited 1500000
  wait_until 60 title_or_end || fail "neither the title nor an end at 1.5 GB"
  gone && { end_code 1; fail "ended with code $code at 1.5 GB"; }
  escape_ends_program

  # Limits from the peak down to where the renderer cannot even load; the
  # program must never end by a signal nor hang, and say why it ended.
  memory_ends=0
  lowest_ended=no
  for percent in 95 90 85 80 75 70 65 60 50 40; do
    limit=$((peak * percent / 100))
    start_limited "$limit"
    wait_until 60 title_or_end || fail "neither the title nor an end at $limit KB ($percent%)"
    if gone; then
      end_code 5
      [ "$code" -eq 1 ] || fail "exit code $code at $limit KB ($percent%), expected 1"
      grep -qxF "$MEMORY_LINE" "$work/err" || fail "no line that memory could not be had at $limit KB"
      memory_ends=$((memory_ends + 1))
      [ "$percent" -eq 40 ] && lowest_ended=yes
      echo "   $percent%: ended, memory could not be had"
    else
      echo "   $percent%: title"
      kill "$pid"; end_code 20
    fi
  done
  [ "$memory_ends" -gt 0 ] || fail "no limit down to 40% of the peak made the game end"
  [ "$lowest_ended" = yes ] || fail "the game started at the lowest limit"
fi

# --- 2. The display lost -------------------------------------------------------
lost_ends_cleanly() {  # what was done
  end_code 30
  [ "$code" -eq 1 ] || fail "exit code $code after $1, expected 1"
  grep -qxF "$LOST_LINE" "$work/err" || fail "no lost-connection line after $1"
}

echo "== the connection cut, 20 times"
for i in $(seq 1 20); do
  start_limited unlimited
  wait_until 30 find_window || fail "no window"
  # At the window's first appearance, then later and later into the loading
  # and the title.
  for _ in $(seq 1 $((i % 5 * 3))); do sleep 0.1; done
  xdotool windowkill "$window" 2>/dev/null || true
  lost_ends_cleanly "windowkill ($i)"
done

echo "== the display server killed, 20 times"
own_display() {
  local numbers=$work/display_number
  rm -f "$numbers"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
  own_xvfb=$!
  wait_until 10 test -s "$numbers" || fail "could not start a display server"
  DISPLAY=":$(head -n 1 "$numbers" | tr -d '[:space:]')"
}
main_display=$DISPLAY
for i in $(seq 1 20); do
  own_display
  start_limited unlimited
  wait_until 30 find_window || fail "no window on the second display"
  for _ in $(seq 1 $((i % 5 * 3))); do sleep 0.1; done
  kill "$own_xvfb"
  wait "$own_xvfb" 2>/dev/null || true
  own_xvfb=
  lost_ends_cleanly "the server was killed ($i)"
  DISPLAY=$main_display
done

# --- 3. Signals -----------------------------------------------------------------------
# A write to a display that is gone raises SIGPIPE, which by default ends the
# process before the write can fail and be reported: the game must ignore it.
# Whether the read or the write meets the lost connection first is a race,
# so the cut connections above seldom show it; the signal itself does.
echo "== SIGPIPE"
start_limited unlimited
wait_until 60 title_shown || fail "the title did not show"
kill -s PIPE "$pid"
still_title() { ! gone && title_shown; }
# The title goes on being drawn after the signal.
title_stays() { for _ in 1 2 3 4 5; do still_title || return 1; done; }
title_stays || { end_code 5; fail "SIGPIPE ended the game (exit code $code)"; }
escape_ends_program

for sig in TERM INT HUP; do
  echo "== SIG$sig"
  start_limited unlimited
  wait_until 60 title_shown || fail "the title did not show"
  kill -s "$sig" "$pid"
  end_code 30
  want=$((128 + $(kill -l "$sig")))
  [ "$code" -eq "$want" ] || fail "exit code $code after SIG$sig, expected $want"
  grep -qxF "The game was stopped by SIG$sig." "$work/err" || fail "no line naming SIG$sig"
done

echo "process end window test passed"
