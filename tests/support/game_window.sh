# Helpers for driving the real game's window under Xvfb with xdotool, shared
# by the shell tests. Callers set $work (their scratch folder, holding the
# game in $work/game) before using the screenshot and progress helpers.
TITLE="The Tarvel Strell"
# Seconds to wait for a state before failing: only a fault gets near it, as
# a loaded machine stretches every step (each screenshot above all).
patience=${patience:-60}

# Ends the test with the program's error output ($work/err).
fail() {
  echo "FAIL: $*" >&2
  echo "-- program stderr:" >&2; cat "$work/err" >&2 || true
  exit 1
}

# Runs a command until it succeeds or the limit in seconds passes.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}
find_window() { window=$(xdotool search --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$window" ]; }
shot() { import -window "$window" -depth 8 "$work/shot.png"; }
# "R G B" of the pixel at (x, y) of the last screenshot.
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" +repage -depth 8 rgb:- | od -An -tu1 | tr -s ' ' | sed 's/^ //; s/ $//'; }
pixel_near() {  # x y r g b tol
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  [ $((r > $3 ? r - $3 : $3 - r)) -le "$6" ] && [ $((g > $4 ? g - $4 : $4 - g)) -le "$6" ] &&
    [ $((b > $5 ? b - $5 : $5 - b)) -le "$6" ]
}
shot_pixel_near() { shot && pixel_near "$@"; }
progress_code() { sed -n "$(($1 + 1))p" "$work/game/comp.dat" 2>/dev/null | tr -d ' \r'; }
progress_is() { [ "$(progress_code "$1")" = "$2" ]; }
key() { xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true; xdotool key "$1"; }

# A copy of the fixture game in folder $1: the program and the data beside it,
# so that its comp.dat lands there. Callers set $build.
copy_fixture_game() {
  mkdir "$1"
  cp "$build/game/tarvel-strell" "$1/"
  cp -r "$build/fixture_game/data" "$build/fixture_game/tarvel" "$1/"
}

# The game reads Esc from the key table as a frame's update steps leave it,
# and each step reads one key code. On a loaded machine it runs two steps a
# frame, and a tap whose press and release are both waiting is read within
# one frame and never seen (a person's press lasts longer than a frame). Esc
# held over another key's press ("z", which nothing reads) spans one frame
# boundary then: seen exactly once at two steps a frame, and at one step a
# frame in two frames running. So Esc is tried as a tap and as such a press
# by turns until something comes of it.
escape_tries=0
escape_press() {
  xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
  if [ $((escape_tries % 2)) -eq 0 ]; then
    xdotool key Escape
  else
    xdotool keydown Escape keydown z keyup Escape keyup z
  fi
  escape_tries=$((escape_tries + 1))
}

# Esc on the title must end the program $pid with exit code 0.
program_gone() { ! kill -0 "$pid" 2>/dev/null; }
escape_gone() { escape_press; wait_until 2 program_gone; }
escape_ends_program() {
  wait_until $patience escape_gone || fail "the program did not end after Esc on the title (an error box?)"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
}

# Replaces the shell with a command whose reads of the file whose path ends
# with $1 stop before byte $2 until the file $3 exists
# (tests/hold_read_preload.cpp): the game takes a pipe at a data file's name
# for a missing file, so a test holds loading half-way this way. Start it
# with & so that $! is the program's own pid. Callers set $build.
exec_with_read_held() {
  local file=$1 at=$2 release=$3
  shift 3
  HOLD_READ_FILE=$file HOLD_READ_AT=$at HOLD_READ_RELEASE=$release \
    LD_PRELOAD="$build/tests/libhold_read_preload.so" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" exec "$@"
}
