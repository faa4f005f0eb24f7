#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the folder that
# holds Data/. With no display that answers, plays a short scripted game on a
# private virtual display instead (scripts/scripted-session.sh) and saves
# screenshots of it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# The build folder, relative to the repository or absolute; another can be
# named for a side-by-side build.
build=${KORVANE_BUILD_DIR:-build}
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac

bash scripts/deps.sh play

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target korvane3d

display_answers() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    case "$WAYLAND_DISPLAY" in
      /*) [ -S "$WAYLAND_DISPLAY" ] && return 0 ;;
      *) [ -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY" ] && return 0 ;;
    esac
  fi
  return 1
}

if display_answers; then
  exec "$build/korvane3d"
fi

out="$root/screenshots"
mkdir -p "$out"
echo "No display answers here (DISPLAY and WAYLAND_DISPLAY are unset, or nothing answers on them)."
echo "Playing a short scripted game on a private virtual display instead (Enter, a few moves, fire, Escape)."
echo "Screenshots:"
exec tests/support/with-xvfb.sh bash scripts/scripted-session.sh --shots "$out" "$build/korvane3d" "$root"
