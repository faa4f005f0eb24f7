#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it from the folder
# that holds Data/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake -S . -B build -G Ninja
cmake --build build --target korvane3d

exec ./build/korvane3d
