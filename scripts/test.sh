#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and
# runs every test: the kept fuzz corpora replayed under the sanitizers, a
# sanitizer build of the game through a scripted session, the ctest suite
# (display tests each on their own Xvfb), and the Debian package: built,
# checked, unpacked and played through a scripted session.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

# The Windows build (build-windows/) and its Wine prefix, for the tests that
# play the Windows program under Wine.
bash scripts/windows.sh

cmake -S . -B build -G Ninja -DKORVANE_WERROR=ON -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON \
  -DKORVANE_WINDOWS_BUILD="$PWD/build-windows" -DKORVANE_FRAME_COMPARISON=ON
cmake --build build

# The .x and picture readers on every kept fuzz input (clang, ASan + UBSan).
bash scripts/fuzz.sh

# The sanitizer build (build-asan/) and its session through every state.
bash scripts/asan-session.sh

export LP_NUM_THREADS=2
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE windows
# The Windows program under Wine afterwards, on a quiet machine: they share
# one prefix and run one at a time anyway, and a heavily loaded machine can
# stretch Wine's own exit past what its server waits for.
ctest --test-dir build --output-on-failure -L windows

# The Debian package, lintian-clean, unpacked and played from its own layout.
bash scripts/package.sh --check
