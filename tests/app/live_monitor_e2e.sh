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

source "$(dirname "$0")/e2e_lib.sh"
polls() { grep -cx 12 "$work/commands" 2>/dev/null || true; }
polled() { [ "$(polls)" -ge "$1" ]; }

start_xvfb

"$simulator" --port 2 --ports-dir "$work" --log "$work/commands" >"$work/sim.out" &
sim=$!
await "grep -q '^ready' '$work/sim.out'" 200

KLIMO_ZAZAVER_PORTS="$work" "$program" /com:2 /connect /interval:1 &
app=$!
# One poll while connecting and then one a second. A generous limit: the suite also runs under
# the sanitizers on busy machines.
started=$SECONDS
if ! await "polled 4"; then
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
