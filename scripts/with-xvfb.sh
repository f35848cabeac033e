#!/usr/bin/env bash
# Runs a command against a private Xvfb display and stops the server
# afterwards. The server picks a free display number itself (-displayfd) and
# reports it once it listens, so parallel runs never share a display. It
# keeps running when its last client leaves (-noreset): a server reset
# between two programs would refuse the next one for a moment.
set -euo pipefail
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 1 200); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
n=$(head -n 1 "$number_file" | tr -d '[:space:]')
if [ -z "$n" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "could not start Xvfb" >&2
  exit 1
fi
DISPLAY=":$n" "$@"
