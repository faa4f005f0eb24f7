#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and
# runs every test: the ctest suite (display tests each on their own Xvfb),
# the kept fuzz corpora replayed under the sanitizers, and a sanitizer build
# of the game through a scripted session.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake -S . -B build -G Ninja -DKORVANE_WERROR=ON
cmake --build build

export LP_NUM_THREADS=2
ctest --test-dir build --output-on-failure -j "$(nproc)"

bash scripts/fuzz.sh
