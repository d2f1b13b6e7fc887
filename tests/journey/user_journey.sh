#!/usr/bin/env bash
# A user's whole session with the real program: Xvfb with a notification area (trayer), a private
# session bus for the accessibility tree, a simulated box, and the program driven step by step
# by user_journey.py. Everything lives in a temporary folder that is removed at the end.
set -euo pipefail
program=$1
simulator=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The user's own folders, so nothing of the machine's user is read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM SESSION_MANAGER

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

eval "$(dbus-launch --sh-syntax)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
pids+=($!)

mkdir -p "$work/ports"
"$simulator" --port 7 --ports-dir "$work/ports" >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q '^ready' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
grep -q '^ready' "$work/sim.out" || { echo "the simulator did not start" >&2; exit 1; }

export KLIMO_ZAZAVER_PORTS=$work/ports
/usr/bin/python3 "$here/user_journey.py" --program "$program" --work "$work" --port 7
