# What the session scripts share; sourced after `set -euo pipefail`.
#
# A scratch folder with the user's own folders in it (so nothing of the machine's user is read or
# written), removed at the end together with every process whose id is added to `pids`.
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM SESSION_MANAGER

# Starts the simulator ($1) on COM7 in a ports folder of the session's own and points the program
# there (KLIMO_ZAZAVER_PORTS).
start_simulator() {
  mkdir -p "$work/ports"
  "$1" --port 7 --ports-dir "$work/ports" >"$work/sim.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q '^ready' "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
  grep -q '^ready' "$work/sim.out" || { echo "the simulator did not start" >&2; exit 1; }
  export KLIMO_ZAZAVER_PORTS=$work/ports
}
