#!/usr/bin/env bash
# The pace table (bench/pace/pace_table.py): the pace program of the Linux
# build (built here, Release, in build-bench/) and of the Windows build
# (scripts/windows.sh, in build-windows/), quiet and beside stress-ng,
# which is installed with apt when missing. scripts/bench.sh runs this.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v stress-ng >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "pace: installing stress-ng" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng >&2 ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends stress-ng >&2; }
  else
    echo "pace: stress-ng is missing. Run this once, then try again:" >&2
    echo "  sudo apt-get install -y stress-ng" >&2
    exit 1
  fi
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target pace_run >build-bench/pace-build.log || { cat build-bench/pace-build.log; exit 1; }
windows=""
if bash scripts/windows.sh >build-bench/pace-windows.log 2>&1; then
  windows=$PWD/build-windows/tests/pace/pace_run.exe
  export WINEPREFIX=$PWD/build-windows/wine-prefix
else
  echo "pace: no Windows build (build-bench/pace-windows.log); the Linux rows alone" >&2
fi
python3 bench/pace/pace_table.py "$PWD/build-bench/tests/pace/pace_run" "$windows"
