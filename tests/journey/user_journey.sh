#!/usr/bin/env bash
# A user's whole session with the real program: Xvfb with a notification area (trayer), a private
# session bus for the accessibility tree, a simulated box, and the program driven step by step
# by user_journey.py. Everything lives in a temporary folder that is removed at the end.
set -euo pipefail
program=$1
simulator=$2
here=$(cd "$(dirname "$0")" && pwd)

source "$here/session_lib.sh"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

eval "$(dbus-launch --sh-syntax)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
pids+=($!)

start_simulator "$simulator"
/usr/bin/python3 "$here/user_journey.py" --program "$program" --work "$work" --port 7
