#!/usr/bin/env bash
# The real program in a real notification area (trayer) under Xvfb with a window manager
# (openbox): started with /hidden only its icon is docked and no window is mapped; a double click
# on the icon shows the window; minimising hides it into the notification area again; the icon
# docks again after the notification area restarts. Exits 77 (skipped) where a tool is missing.
set -euo pipefail
program=$1

for tool in Xvfb trayer openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
  for pid in ${app:-} ${trayer:-} ${wm:-} ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/e2e_lib.sh"

start_xvfb
# Nothing of the user's desktop: own configuration, and no session bus (so the icon goes to the
# X11 notification area and not to a status-notifier service).
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir -p "$work/config" "$work/data"

openbox >/dev/null 2>&1 &
wm=$!
start_trayer() {
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    >/dev/null 2>&1 &
  trayer=$!
}
start_trayer

# The icon window inside trayer's panel, if docked.
docked_icon() {
  xwininfo -root -tree | awk '/"panel"/ { inside = 1 } inside && /klimo-zazaver/ && !found { print $1; found = 1 }' |
    grep .
}
main_window() { xdotool search --name '^Klimo Zazaver - ' | head -n1; }
mapped() { xwininfo -id "$1" | grep -q 'IsViewable'; }
double_click_icon() {
  local icon x y
  icon=$(docked_icon)
  x=$(xwininfo -id "$icon" | awk '/Absolute upper-left X/ { print $4 }')
  y=$(xwininfo -id "$icon" | awk '/Absolute upper-left Y/ { print $4 }')
  xdotool mousemove $((x + 8)) $((y + 8)) click --repeat 2 --delay 60 1
}
# On a busy machine the two clicks can arrive too far apart to count as a double click; a user
# would simply double-click again.
double_click_until() {
  for _ in 1 2 3 4 5; do
    double_click_icon
    if await "$1" 100 >/dev/null; then return 0; fi
  done
  echo "timed out waiting for: $1"
  return 1
}

await "xwininfo -root -tree | grep -q '\"panel\"'"
"$program" /hidden >"$work/app.out" 2>&1 &
app=$!
await docked_icon
echo "icon docked"
if xdotool search --onlyvisible --name '^Klimo Zazaver - ' >/dev/null; then
  echo "/hidden showed the window"
  exit 1
fi

double_click_until main_window
window=$(main_window)
await "mapped $window"
echo "double click shows the window"

xdotool windowminimize "$window"
# The window manager iconifies first; the program then withdraws the window into the tray.
if ! await "! mapped $window && ! xprop -id $window WM_STATE | grep -q Iconic" 200 >/dev/null; then
  echo "minimising left an iconified window instead of hiding it"
  exit 1
fi
echo "minimising hides the window"

kill "$trayer"
wait "$trayer" 2>/dev/null || true
await "! xwininfo -root -tree | grep -q '\"panel\"'"
start_trayer
await docked_icon
echo "the icon is back after the notification area restarted"
# By now the program has handled the re-docking; the window must still be hidden.
if mapped "$window"; then
  echo "the hidden window came back by itself"
  exit 1
fi

double_click_until "mapped $window"
echo "and brings the window back"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "the program did not end cleanly ($status)"; cat "$work/app.out"; exit 1; }
