#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and prints the whole
# game's table of figures and ratios, measured side by side in one run on a
# private Xvfb, then the other benchmark programs' own reports.
# A whole run also writes what it printed to docs/figures.md, with the date,
# the machine and its load, and the notes on reading it (bench/figures-notes.md).
# BENCH_PASSES, BENCH_LONG_PASSES and BENCH_LONG_RENDER_EVERY shorten a run;
# BENCH_ONLY=startup prints the start-up rows alone; BENCH_ONLY=play the
# in-play row beside the peer game alone (BENCH_PLAY_SECONDS a round);
# BENCH_ONLY=pace the pace table alone (both builds, quiet and under stress;
# PACE_SECONDS a run); BENCH_ONLY=replay the kept minute of play replayed
# unpaced on both builds; none of these writes the figures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
if [ "${BENCH_ONLY:-}" = pace ]; then
  exec bash bench/pace/pace_bench.sh
fi
if [ "${BENCH_ONLY:-}" = replay ]; then
  exec bash bench/replay/replay_bench.sh
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target bench_game >build-bench/build.log || { cat build-bench/build.log; exit 1; }

# llvmpipe would take every core (LP_NUM_THREADS, above), and Mesa would
# wait for a refresh that Xvfb does not have; both fixed for every figure.
export vblank_mode=0
export COMPAT_UNATTENDED=1
# Unpaced, except where a figure measures the pace itself.
export KORVANE_PACE_HZ=0

game_table() {
  tests/support/with-xvfb.sh build-bench/bench/game/bench_game 2> >(grep --line-buffered -v '^ATTENTION: default value of option vblank_mode' >&2)
}

if [ "${BENCH_ONLY:-}" = startup ] || [ "${BENCH_ONLY:-}" = play ]; then
  game_table
  exit 0
fi

# The whole run, printed as Markdown: the tables as they are, the other
# benchmarks' own reports as they print them.
everything() {
  game_table

  # The other folders' benchmarks, each printing its own figures.
  others=()
  for dir in core mesh text; do
    [ -f "bench/$dir/CMakeLists.txt" ] && others+=("bench_$dir")
  done
  if [ ${#others[@]} -gt 0 ] && cmake --build build-bench --target "${others[@]}" >/dev/null 2>&1; then
    for target in "${others[@]}"; do
      program="build-bench/bench/${target#bench_}/$target"
      [ -x "$program" ] || continue
      echo
      echo "## $target"
      echo
      echo '```'
      tests/support/with-xvfb.sh "$program" 2> >(grep --line-buffered -v '^ATTENTION: default value of option vblank_mode' >&2)
      echo '```'
    done
  fi

  # The pace of both builds, side by side, quiet and under stress.
  echo
  echo "## pace"
  bash bench/pace/pace_bench.sh

  # The kept minute of play replayed unpaced, both builds: the game's own benchmark.
  echo
  echo "## replay"
  echo
  echo '```'
  bash bench/replay/replay_bench.sh
  echo '```'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
printed=$(mktemp)
trap 'rm -f "$printed"' EXIT
everything | tee "$printed"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "# Figures"
  echo
  echo "Written by \`bash scripts/bench.sh\` from the run it started at $started on"
  echo "$(nproc) cores ($(uname -m), no GPU: Xvfb and llvmpipe), load average (1, 5 and 15 minutes)"
  echo "$load_before before the run and $load_after after it. Run the script again"
  echo "to write it anew; the notes at the end are \`bench/figures-notes.md\`."
  echo
  cat "$printed"
  echo
  cat bench/figures-notes.md
} >docs/figures.md
echo "bench: docs/figures.md written" >&2
