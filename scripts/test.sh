#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and
# runs every test (the display tests each on their own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake -S . -B build -G Ninja -DKORVANE_WERROR=ON
cmake --build build

export LP_NUM_THREADS=2
ctest --test-dir build --output-on-failure -j "$(nproc)"
