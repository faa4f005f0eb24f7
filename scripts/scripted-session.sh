#!/usr/bin/env bash
# Plays a short scripted game on the display in DISPLAY: the intro, Enter,
# a move with Space held (fire), moves with each arrow key, Escape. Fails
# unless the game opens its window and ends with exit code 0.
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
sleep 2
shot 1-intro
xdotool key Return
sleep 2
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
xdotool key Escape
status=0
wait "$game" || status=$?
echo "The game ended with exit code $status."
exit "$status"
