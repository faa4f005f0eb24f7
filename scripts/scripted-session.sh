#!/usr/bin/env bash
# Plays a short scripted game on the display in DISPLAY: the intro, Enter,
# a move with Space held (fire), moves with each arrow key, Escape. Enter
# waits for the intro on the screen, the moves for the play screen. Fails
# unless the game opens its window, shows both and ends with exit code 0.
#   scripted-session.sh [--shots FOLDER] [--log FILE] PROGRAM [FOLDER]
# PROGRAM runs in FOLDER (default: the current one), with
# COMPAT_UNATTENDED=1; --shots saves a screenshot of each stage there,
# --log sends the program's standard error to FILE.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

shots= log=
while [ $# -gt 0 ]; do
  case $1 in
    --shots) shots=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: scripted-session.sh [--shots FOLDER] [--log FILE] PROGRAM [FOLDER]" >&2; exit 2; }
program=$1
folder=${2:-.}

shot() {
  [ -n "$shots" ] || return 0
  import -window "$wid" "$shots/$1.png"
  echo "  $shots/$1.png"
}

if [ -n "$log" ]; then
  (cd "$folder" && COMPAT_UNATTENDED=1 exec "$program") 2>"$log" &
else
  (cd "$folder" && COMPAT_UNATTENDED=1 exec "$program") &
fi
game=$!
if ! wait_window "$game"; then
  echo "The game did not open its window." >&2
  wait "$game" || true
  exit 1
fi
xdotool windowfocus --sync "$wid" 2>/dev/null || true
# Each key once the screen shows that the game is where it is meant for: a
# loaded machine can take seconds over a start or a frame. Enter and Escape
# are held until they have acted: the game reads the keys down at the moment
# of a pass, so a tap between two passes is not seen.
if ! python3 "$(dirname "$0")/wait-screen.py" intro "$wid" "$game"; then
  stop_game "$game"
  exit 1
fi
shot 1-intro
xdotool keydown Return
if ! python3 "$(dirname "$0")/wait-screen.py" past-intro "$wid" "$game"; then
  xdotool keyup Return
  stop_game "$game"
  exit 1
fi
xdotool keyup Return
shot 2-play
xdotool keydown space
hold Left 0.15
sleep 0.8
shot 3-fire
xdotool keyup space
hold Right 0.3
hold Up 0.2
hold Down 0.2
sleep 0.3
shot 4-moved
xdotool keydown Escape
if ! wait_exit "$game"; then
  xdotool keyup Escape
  echo "The game did not end after Escape." >&2
  stop_game "$game"
  exit 1
fi
xdotool keyup Escape
status=0
wait "$game" || status=$?
echo "The game ended with exit code $status."
exit "$status"
