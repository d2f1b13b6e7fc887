#!/usr/bin/env bash
# Starts the real program under Xvfb against a simulated box, lets it poll for a few seconds and
# closes it with SIGTERM: it must have polled every second and end with exit status 0.
set -euo pipefail
program=$1
simulator=$2

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM

"$simulator" --port 2 --ports-dir "$work" --log "$work/commands" >"$work/sim.out" &
sim=$!
for _ in $(seq 100); do grep -q '^ready' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done

KLIMO_ZAZAVER_PORTS="$work" "$program" /com:2 /connect /interval:1 &
app=$!
sleep 4.5
kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
polls=$(grep -cx 12 "$work/commands" || true)
echo "exit status $status, polls started $polls"
[ "$status" -eq 0 ] || { echo "the program did not end cleanly"; exit 1; }
# One poll while connecting and one a second after it.
[ "$polls" -ge 4 ] || { echo "the program did not poll every second"; exit 1; }
