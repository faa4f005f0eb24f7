#!/usr/bin/env bash
# The kept recording replayed unpaced on both builds (bench/replay/
# replay_bench.py): the Linux program built here (Release, build-bench/),
# the Windows program from scripts/windows.sh (build-windows/) when it builds.
# scripts/bench.sh runs this on its private display.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target korvane3d >build-bench/replay-build.log || { cat build-bench/replay-build.log; exit 1; }
windows=""
if bash scripts/windows.sh --no-prefix >build-bench/replay-windows.log 2>&1 && [ -d build-windows/wine-prefix ]; then
  windows=$PWD/build-windows/korvane3d.exe
  export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDLLOVERRIDES="mscoree,mshtml="
else
  echo "replay: no Windows build or prefix (build-bench/replay-windows.log); the Linux row alone" >&2
fi
export vblank_mode=0
tests/support/with-xvfb.sh python3 bench/replay/replay_bench.py "$PWD/build-bench/korvane3d" "$windows" \
  2> >(grep --line-buffered -v '^ATTENTION: default value of option vblank_mode' >&2)
