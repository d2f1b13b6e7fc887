#!/usr/bin/env bash
# The real program on a D-Bus notification area: a private session bus with a StatusNotifierWatcher
# of our own (status_notifier_watcher.py) that reports a registered host, and the program under
# its own Xvfb. The program's item registers; the host's left click (Activate) shows and hides the
# window; the exported menu lists the tray menu and its first caption follows the window; while
# the about box is open Activate changes nothing and the menu's items are disabled.
# Exits 77 (skipped) where a tool is missing.
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb dbus-daemon gdbus xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null ||
  { echo "skipped: /usr/bin/python3 with python3-gi is not installed"; exit 77; }

work=$(mktemp -d)
cleanup() {
  for pid in ${app:-} ${watcher:-} ${bus:-} ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/e2e_lib.sh"

# Our own bus: no services to activate, nothing of the user's session.
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/bus-address" \
  2>"$work/bus.log" &
bus=$!
await "[ -s '$work/bus-address' ]"

start_xvfb
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-address")
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION SESSION_MANAGER
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$work/config" "$work/data" "$work/run"
chmod 700 "$work/run"

/usr/bin/python3 "$here/status_notifier_watcher.py" "$work/items" &
watcher=$!
await "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q true"

"$program" /hidden >"$work/app.out" 2>&1 &
app=$!
await "[ -s '$work/items' ]"
item=$(head -n1 "$work/items" | cut -d' ' -f1)
echo "the item registered as $item"

item_call() {
  gdbus call --session --dest "$item" --object-path /StatusNotifierItem --method "$@"
}
menu=$(item_call org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu |
  sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")
if [ -z "$menu" ] || [ "$menu" = /NO_DBUSMENU ]; then
  echo "the item exports no menu ($menu)"
  exit 1
fi

# The exported menu's entries, one a line: id, enabled (1/0) and label (its mnemonic is "_").
menu_items() {
  gdbus call --session --dest "$item" --object-path "$menu" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' |
    /usr/bin/python3 -c '
import sys
from gi.repository import GLib
revision, (root, properties, children) = GLib.Variant.parse(None, sys.stdin.read().strip(), None, None).unpack()
for (item, properties, _) in children:
    if properties.get("type") == "separator":
        continue
    print(item, 0 if properties.get("enabled", True) is False else 1, properties.get("label", ""), sep="\t")
'
}
first_caption() { menu_items | head -n1 | cut -f3; }
item_id() { menu_items | awk -F'\t' -v label="$1" '$3 == label { print $1 }'; }
main_window() { xdotool search --name '^Klimo Zazaver - ' | head -n1; }
mapped() { xwininfo -id "$1" | grep -q 'IsViewable'; }
activate() { item_call org.kde.StatusNotifierItem.Activate 10 10 >/dev/null; }

labels=$(menu_items | cut -f3 | paste -sd'|')
if [ "$labels" != "_Klimo Zazaver öffnen|_Hilfe|_Über Klimo Zazaver...|Klimo Zazaver _beenden" ]; then
  echo "the exported menu is wrong: $labels"
  exit 1
fi
echo "the menu is exported: $labels"
if xdotool search --onlyvisible --name '^Klimo Zazaver - ' >/dev/null; then
  echo "/hidden showed the window"
  exit 1
fi

activate
await main_window
window=$(main_window)
await "mapped $window"
await "[ \"\$(first_caption)\" = '_Klimo Zazaver schließen' ]"
echo "Activate shows the window"
activate
await "! mapped $window"
await "[ \"\$(first_caption)\" = '_Klimo Zazaver öffnen' ]"
echo "Activate hides the window"
activate
await "mapped $window"

# The about box from the exported menu, as a host does it on a click.
about_item=$(item_id '_Über Klimo Zazaver...')
gdbus call --session --dest "$item" --object-path "$menu" --method com.canonical.dbusmenu.Event \
  "$about_item" clicked '<0>' 0 >/dev/null
await "xdotool search --onlyvisible --name '^Über Klimo Zazaver$'"
about=$(xdotool search --onlyvisible --name '^Über Klimo Zazaver$' | head -n1)
await "[ \"\$(menu_items | cut -f2 | sort -u)\" = 0 ]"
echo "the menu's items are disabled while the about box is open"
activate
# Activate is handled before its answer; one more round trip lets the program flush any hiding to
# the X server before we look.
menu_items >/dev/null
mapped "$window" || { echo "Activate hid the window under the about box"; exit 1; }
echo "Activate changes nothing while the about box is open"

xdotool windowfocus --sync "$about" key Escape
await "! xdotool search --onlyvisible --name '^Über Klimo Zazaver$'"
await "[ \"\$(menu_items | cut -f2 | sort -u)\" = 1 ]"
activate
await "! mapped $window"
echo "after the about box the items are enabled and Activate hides the window again"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || { echo "the program did not end cleanly ($status)"; cat "$work/app.out"; exit 1; }
