# What the end-to-end scripts share; sourced after `set -euo pipefail` and after `work` (the
# script's scratch folder) is set.

# Waits for a condition, a shell command given as one string, every 50 ms, at most $2 times
# (default 1200: 60 s; the limit only guards against a hang).
await() {
  local tries=${2:-1200}
  for _ in $(seq "$tries"); do
    if eval "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "timed out waiting for: $1"
  return 1
}

# Starts an X server of the script's own on a free display, sets DISPLAY, and keeps its process
# id in `xvfb`. The program then runs on X11 rather than on whatever QT_QPA_PLATFORM says.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 3>"$work/display" &
  xvfb=$!
  await "[ -s '$work/display' ]"
  export DISPLAY=":$(head -n1 "$work/display")"
  unset QT_QPA_PLATFORM
}
