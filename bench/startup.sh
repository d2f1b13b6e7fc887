#!/usr/bin/env bash
# Time from starting klimo-zazaver to its window being shown and painted, under Xvfb, as the
# median of several starts. The window counts as painted once xdotool sees it visible (mapped
# after Qt's first expose); the program is then ended. Usage: bench/startup.sh [BUILD] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
program=$build/src/app/klimo-zazaver
[ -x "$program" ] || { echo "$program fehlt: erst bauen" >&2; exit 1; }

work=$(mktemp -d)
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")" HOME=$work XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime KLIMO_ZAZAVER_PORTS=$work
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  app=$!
  # xdotool's own --sync waits in half-second steps; look every 5 ms instead.
  until xdotool search --onlyvisible --name '^Klimo Zazaver' >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  kill "$app"; wait "$app" 2>/dev/null || true
  times+=($(((end - start) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
echo "start to painted window: median ${median} ms over ${runs} starts (min $(echo "$sorted" | head -n1) ms, max $(echo "$sorted" | tail -n1) ms)"
