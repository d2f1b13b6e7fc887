#!/usr/bin/env bash
# SIGTERM while the start still shows a dialog ends the program as "Beenden" does, with exit
# status 0, instead of killing it: once while the question about a file's program starts is
# open, once while the box of a failed connect is open. Runs the real program under Xvfb.
set -euo pipefail
program=$1

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill -9 "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/e2e_lib.sh"
# The dialogs of the start are titled with the program's name alone; the window adds its file.
dialog_shown() { xdotool search --onlyvisible --pid "$app" --name '^Klimo Zazaver$' >/dev/null 2>&1; }

command -v xdotool >/dev/null || { echo "xdotool fehlt"; exit 77; }
start_xvfb
export XDG_CONFIG_HOME=$work/config HOME=$work

# A rule file with one rule that starts a program: opening it asks first. The format: the
# magic "KlimoWatch", version 0, the count (int32 LE), then per rule quantity, name, threshold
# (double LE), trigger, actions (bit 3: start a program), output, program and parameters, the
# texts NUL-terminated.
/usr/bin/python3 - "$work/regeln.kme" <<'PY'
import struct, sys
rule = (bytes([0]) + b"Warm\0" + struct.pack("<d", 20.0) + bytes([0, 8, 0]) +
        b"/usr/bin/true\0" + b"\0")
open(sys.argv[1], "wb").write(b"KlimoWatch" + bytes([0]) + struct.pack("<i", 1) + rule)
PY
# A port that is not there: its entry names nothing, so the connect fails at once.
mkdir "$work/ports"
ln -s "$work/ports/fehlt" "$work/ports/COM7"

run_case() {
  local name=$1
  shift
  KLIMO_ZAZAVER_PORTS="$work/ports" "$program" "$@" >"$work/out" 2>&1 &
  app=$!
  if ! await dialog_shown 600; then
    echo "$name: no dialog appeared"
    exit 1
  fi
  kill -TERM "$app"
  local status=0
  for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$app" 2>/dev/null; then
    echo "$name: the program is still running 10 s after SIGTERM"
    exit 1
  fi
  wait "$app" || status=$?
  app=
  echo "$name: exit status $status"
  [ "$status" -eq 0 ] || { cat "$work/out"; exit 1; }
}

run_case "start question" "$work/regeln.kme"
run_case "failed connect" /com:7 /connect
