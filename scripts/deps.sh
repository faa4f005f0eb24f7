#!/usr/bin/env bash
# Installs the Debian packages the game needs (deps.sh play), or those and
# what its tests, benchmarks and package need too (deps.sh, deps.sh all).
# As root it runs apt-get itself; otherwise it prints the one command to run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# What building and running the game need (scripts/play.sh), the virtual
# display and screenshots of its scripted game included.
PLAY_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libmeshoptimizer-dev libfreetype-dev libfontconfig-dev fonts-liberation
  libx11-dev
  xvfb xauth xfonts-base xdotool x11-utils imagemagick
)
# The rest: the tests, the benchmarks (with the peer game they measure
# against), the fuzz build and the Debian package (its build and checks).
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev python3
  x11-apps openbox icewm
  clang libclang-rt-14-dev libassimp-dev assimp-utils chromium-bsu
  debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils libjpeg-dev libgl-dev
)

case ${1:-all} in
  play) ensure_packages "${PLAY_PACKAGES[@]}" ;;
  all) ensure_packages "${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ;;
  *) echo "usage: deps.sh [play|all]" >&2; exit 2 ;;
esac
