#!/usr/bin/env bash
# Starts the real program under Xvfb against a simulated box, waits until it has polled a few
# times, checks its window title and closes it with SIGTERM: it must have polled every second and
# end with exit status 0.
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

# Waits up to $1 seconds (in 50 ms steps) for the command in the remaining arguments to succeed.
await() {
  local limit=$(($1 * 20))
  shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.05; done
  return 1
}
polls() { grep -cx 12 "$work/commands" 2>/dev/null || true; }
polled() { [ "$(polls)" -ge "$1" ]; }

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
await 10 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM

"$simulator" --port 2 --ports-dir "$work" --log "$work/commands" >"$work/sim.out" &
sim=$!
await 10 grep -q '^ready' "$work/sim.out"

KLIMO_ZAZAVER_PORTS="$work" "$program" /com:2 /connect /interval:1 &
app=$!
# One poll while connecting and then one a second. A generous limit: the suite also runs under
# the sanitizers on busy machines.
started=$SECONDS
if ! await 60 polled 4; then
  echo "the program did not poll every second: $(polls) polls in $((SECONDS - started)) s"
  exit 1
fi
elapsed=$((SECONDS - started))

# The title names the program once, whatever the platform adds to it.
title=""
if command -v xdotool >/dev/null; then
  window=$(xdotool search --onlyvisible --pid "$app" --name 'Klimo Zazaver' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && title=$(xdotool getwindowname "$window")
  echo "window title: $title"
  [ "$title" = "Klimo Zazaver - Unbekannt.kme" ] || { echo "wrong window title"; exit 1; }
fi

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
echo "exit status $status, $(polls) polls started within ${elapsed} s"
[ "$status" -eq 0 ] || { echo "the program did not end cleanly"; exit 1; }
