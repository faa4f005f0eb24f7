#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need.
# As root it runs apt-get itself; otherwise it prints the one command to run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Everything the build, the tests, the benchmarks, the art tool and the
# Debian package (its build and its checks) use.
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libmeshoptimizer-dev libfreetype-dev libfontconfig-dev fonts-liberation
  libx11-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick xfonts-base python3
  openbox icewm
  clang libclang-rt-14-dev libassimp-dev assimp-utils chromium-bsu
  debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils libjpeg-dev libgl-dev
)

ensure_packages "${PACKAGES[@]}"
