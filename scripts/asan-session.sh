#!/usr/bin/env bash
# Builds the game with AddressSanitizer, LeakSanitizer and UBSan in
# build-asan/ and runs three sessions, each on a private Xvfb: the session
# driver through every state (intro, play, ships lost, game over, continue,
# the countdown back to the intro, Escape), and the program itself through
# the scripted session (scripts/scripted-session.sh: intro, play, moves,
# fire, Escape), and the program replaying the kept minute of play while it
# records it again. Fails on any sanitizer report, leak or non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib.sh

bash scripts/deps.sh

cmake -S . -B build-asan -G Ninja -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=OFF -DKORVANE_WERROR=ON >/dev/null
cmake --build build-asan --target korvane3d session_driver

scratch=$(mktemp -d)
logs="$root/build-asan/session-logs"
trap 'rm -rf "$scratch"' EXIT
rm -rf "$logs"
mkdir -p "$logs"
cp -r Data "$scratch/"

export COMPAT_UNATTENDED=1
# As fast as the machine goes: the session counts passes, not seconds.
export KORVANE_PACE_HZ=0
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1
export LSAN_OPTIONS="suppressions=$root/tests/e2e/lsan-third-party.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"

result=0
status=0
(cd "$scratch" && exec "$root/tests/support/with-xvfb.sh" "$root/build-asan/tests/e2e/session_driver") 2>"$logs/driver.log" || status=$?
echo "session driver: exit $status"
[ "$status" -eq 0 ] || result=1
if [ "$result" -eq 0 ]; then
  status=0
  tests/support/with-xvfb.sh bash scripts/scripted-session.sh --log "$logs/program.log" \
    "$root/build-asan/korvane3d" "$scratch" || status=$?
  echo "program: exit $status"
  [ "$status" -eq 0 ] || result=1
fi
if [ "$result" -eq 0 ]; then
  # The kept minute of play replayed, and recorded again as it goes.
  status=0
  cp bench/replay/minute.rec "$scratch/"
  (cd "$scratch" && KORVANE_REPLAY=minute.rec KORVANE_RECORD=again.rec \
    exec "$root/tests/support/with-xvfb.sh" "$root/build-asan/korvane3d") 2>"$logs/replay.log" || status=$?
  echo "replay: exit $status"
  grep -q "^Replay minute.rec: [0-9]* passes, in step" "$logs/replay.log" || status=1
  [ "$status" -eq 0 ] || result=1
fi

for log in "$logs"/*.log; do
  if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (AddressSanitizer|UndefinedBehaviorSanitizer)' "$log"; then
    echo "sanitizer report in $log:" >&2
    cat "$log" >&2
    result=1
  fi
done
if [ "$result" -eq 0 ]; then
  echo "asan-session: every state visited, no sanitizer error, no leak"
else
  echo "asan-session: FAILED (logs in $logs)" >&2
fi
exit "$result"
