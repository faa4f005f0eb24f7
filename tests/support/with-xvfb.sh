#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server, started here and
# stopped here by its process id. Usage: with-xvfb.sh command [args...]
set -u

log=$(mktemp)
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$numfile" 2>"$log" &
xvfb_pid=$!

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -f "$log" "$numfile"
}
trap stop_xvfb EXIT

for _ in $(seq 1 100); do
  [ -s "$numfile" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$numfile" ]; then
  echo "with-xvfb: Xvfb gave no display number" >&2
  exit 1
fi

export DISPLAY=":$(tr -d '[:space:]' <"$numfile")"
# llvmpipe would take every core; tests run side by side.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
"$@"
