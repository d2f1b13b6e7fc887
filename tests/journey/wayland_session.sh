#!/usr/bin/env bash
# The real program as a native Wayland client: a headless weston of its own, a private session
# bus for the accessibility tree and a simulated box; wayland_session.py connects, watches the
# count grow, opens and closes the about box and both rule dialogs, and quits. The program must
# write no warning meanwhile. Exits 77 (skipped) where weston or Qt's Wayland platform is missing.
set -euo pipefail
program=$1
simulator=$2
here=$(cd "$(dirname "$0")" && pwd)

command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
find /usr/lib -name 'libqwayland-generic.so' 2>/dev/null | grep -q . ||
  { echo "skipped: Qt's Wayland platform (qt6-wayland) is not installed"; exit 77; }

source "$here/session_lib.sh"
# No X server: the program must find the Wayland compositor alone.
unset DISPLAY

weston --backend=headless-backend.so --socket=kz-wayland --idle-time=0 --no-config \
  >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -S "$XDG_RUNTIME_DIR/kz-wayland" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/kz-wayland" ] || { cat "$work/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
export WAYLAND_DISPLAY=kz-wayland QT_QPA_PLATFORM=wayland

eval "$(dbus-launch --sh-syntax)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0

start_simulator "$simulator"
/usr/bin/python3 "$here/wayland_session.py" --program "$program" --work "$work" --port 7
