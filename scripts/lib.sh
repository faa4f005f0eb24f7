# Shared by the scripts in this folder: sourced, not run.
#   ensure_packages PKG...   install the Debian packages that are missing
#   build_jobs               jobs for a build: KORVANE_JOBS, else every core
#   wait_window PID          the game's window id into $wid, while PID lives
#   wait_exit PID            true once PID has ended, false if it lives on
#   stop_game PID            PID killed and reaped
#   hold KEY SECONDS         a key held down for that long (xdotool)

# As root, apt-get installs what is missing; otherwise the one command to run
# is printed and the calling script stops.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run this once, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

build_jobs() {
  echo "${KORVANE_JOBS:-$(nproc)}"
}

# Up to a minute: a sanitizer build on a loaded machine starts slowly.
wait_window() {
  local pid=$1
  wid=
  for _ in $(seq 1 600); do
    wid=$(xdotool search --onlyvisible --name '^Korvane 3D$' 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Up to a minute and a half (KORVANE_E2E_WAIT), as the tests wait.
wait_exit() {
  local pid=$1 wait=${KORVANE_E2E_WAIT:-90}
  local tenths=$(( ${wait%.*} * 10 ))
  for _ in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

stop_game() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

hold() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}
