#!/usr/bin/env bash
# Builds the Debian package korvane3d_<version>_amd64.deb (and its native
# source package) with the distribution's tools (dpkg-buildpackage, debhelper)
# in a scratch copy of the tree, checks it with lintian (no error, no warning), appstreamcli and
# desktop-file-validate, and leaves the results in out/package/.
# Usage: package.sh [--check]; with --check it also unpacks the package into
# a scratch folder and plays its program through a scripted session on a
# private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="$root/out/package"

bash scripts/deps.sh

version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
  echo "package: debian/changelog is at $changelog_version but the project is at ${version:-?}" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="korvane3d_${version}_${arch}.deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
src="$scratch/korvane3d-$version"
mkdir -p "$src"
# The tree as the developer has it, without build folders or anything ignored.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
  done | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude=./out --exclude=./screenshots -cf - . | tar -xf - -C "$src"
fi

echo "package: building $deb"
jobs=${KORVANE_PACKAGE_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
# Our own builds of the package treat warnings as errors (debian/rules).
(cd "$src" && KORVANE_WERROR=ON DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc \
  >"$scratch/build.log" 2>&1) || {
  tail -n 60 "$scratch/build.log" >&2
  echo "package: dpkg-buildpackage failed" >&2
  exit 1
}

changes="$out/korvane3d_${version}_${arch}.changes"
rm -rf "$out"
mkdir -p "$out"
cp "$scratch"/*.deb "$scratch"/*.dsc "$scratch"/*.tar.* "$scratch"/*.changes "$scratch"/*.buildinfo "$scratch/build.log" "$out/"

# lintian with the distribution's profile on the source and the binary
# packages: nothing at warning level or above.
status=0
lintian --profile debian --fail-on error,warning --display-info --info "$changes" >"$out/lintian.log" 2>&1 || status=$?
cat "$out/lintian.log"
if [ "$status" -ne 0 ]; then
  echo "package: lintian reports errors or warnings (see $out/lintian.log)" >&2
  exit 1
fi

unpacked="$scratch/unpacked"
dpkg-deb -x "$out/$deb" "$unpacked"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$unpacked"/usr/share/applications/korvane3d.desktop
echo "package: $out/$deb is lintian-clean; its metainfo and desktop entry validate"

[ "${1:-}" = "--check" ] || exit 0

# The unpacked package plays: its launcher, started from another folder, must
# find the program and Data/ where the package put them.
launcher="$unpacked/usr/games/korvane3d"
echo "package: playing $launcher through the scripted session"
mkdir -p "$out/screenshots"
# Started from a folder without Data/, so that it has to find its own.
LP_NUM_THREADS="${LP_NUM_THREADS:-2}" \
  tests/support/with-xvfb.sh bash scripts/scripted-session.sh --shots "$out/screenshots" "$launcher" /
