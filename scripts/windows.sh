#!/usr/bin/env bash
# Builds the game for 64-bit Windows with MinGW-w64 into build-windows/, packs
# build-windows/korvane3d-win64.zip (one "Korvane 3D" folder: the program,
# Data/ and a readme) and makes the installer
# build-windows/korvane3d-<version>-setup.exe from the same files (NSIS). The
# third-party libraries are cross-built once from Debian's source packages
# into build-windows/deps/ and reused. Also makes the Wine prefix the Windows
# tests run in (build-windows/wine-prefix).
#
#   bash scripts/windows.sh            # deps (once), program, frame program, API tests, zip, installer, prefix
#   bash scripts/windows.sh --no-prefix
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/lib.sh
OUT=$ROOT/build-windows
DEPS=$OUT/deps
TRIPLE=x86_64-w64-mingw32
JOBS=$(build_jobs)
MAKE_PREFIX=1
[ "${1:-}" = "--no-prefix" ] && MAKE_PREFIX=0

log() { echo "windows.sh: $*" >&2; }

# --- Packages ----------------------------------------------------------------
PACKAGES=(
  cmake ninja-build dpkg-dev
  g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
  wine wine64 zip nsis
  icoutils gdb-mingw-w64
)
ensure_packages "${PACKAGES[@]}"

# --- Third-party libraries from Debian's source packages ---------------------
# A deb-src entry made from the machine's own Debian entry, so that no host is
# written here.
ensure_deb_src() {
  if [ -n "$(apt-cache showsrc libpng1.6 2>/dev/null | head -1)" ]; then return; fi
  local src=/etc/apt/sources.list.d/debian.sources
  local dst=/etc/apt/sources.list.d/korvane-deb-src.sources
  if [ "$(id -u)" -ne 0 ] || [ ! -f "$src" ]; then
    echo "No deb-src entry for Debian's source packages. Add one (as root), e.g.:" >&2
    echo "  sed 's/^Types: deb\$/Types: deb-src/' $src > $dst && apt-get update" >&2
    exit 1
  fi
  log "adding $dst from $src"
  sed 's/^Types: deb$/Types: deb-src/' "$src" > "$dst"
  apt-get update -qq
}

# Unpacks a source package into $DEPS/src/<name>; a version the index names
# but the archive no longer has is skipped for the next one it lists.
fetch_source() {
  local pkg=$1 dir=$DEPS/src/$1
  [ -f "$dir/.unpacked" ] && return
  ensure_deb_src
  rm -rf "$dir" && mkdir -p "$dir"
  log "apt-get source $pkg"
  if ! (cd "$dir" && apt-get source -qq "$pkg" >/dev/null 2>"$dir/apt.log"); then
    local ok=0 v
    for v in $(apt-cache showsrc "$pkg" | awk '/^Version:/ {print $2}' | sort -urV); do
      if (cd "$dir" && apt-get source -qq "$pkg=$v" >/dev/null 2>>"$dir/apt.log"); then ok=1; break; fi
    done
    if [ $ok -eq 0 ]; then cat "$dir/apt.log" >&2; exit 1; fi
  fi
  local tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$tree" ] || { log "no source tree for $pkg"; exit 1; }
  ln -sfn "$tree" "$dir/tree"
  touch "$dir/.unpacked"
}

ZLIB_ARGS=(-DZLIB_INCLUDE_DIR=/usr/$TRIPLE/include -DZLIB_LIBRARY=/usr/$TRIPLE/lib/libz.a)
cross_cmake() {
  local name=$1; shift
  cmake -S "$DEPS/src/$name/tree" -B "$DEPS/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$DEPS" \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" >"$DEPS/build/$name.log" 2>&1 \
    || { cat "$DEPS/build/$name.log" >&2; exit 1; }
}
cross_build() {
  local name=$1; shift
  cmake --build "$DEPS/build/$name" -j "$JOBS" "$@" >>"$DEPS/build/$name.log" 2>&1 \
    || { tail -40 "$DEPS/build/$name.log" >&2; exit 1; }
}

build_dep() {
  local name=$1
  [ -f "$DEPS/.built-$name" ] && return
  fetch_source "$name"
  mkdir -p "$DEPS/build" "$DEPS/include" "$DEPS/lib"
  log "building $name for Windows"
  case $name in
    libjpeg-turbo)
      # Only the two static libraries: no programs, tests or docs. No SIMD
      # (it needs an assembler the build does not otherwise use).
      cross_cmake "$name" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=ON
      cross_build "$name" --target jpeg-static turbojpeg-static
      local t=$DEPS/src/$name/tree b=$DEPS/build/$name
      cp "$t/jpeglib.h" "$t/jmorecfg.h" "$t/jerror.h" "$t/turbojpeg.h" "$b/jconfig.h" "$DEPS/include/"
      cp "$b/libjpeg.a" "$DEPS/lib/libjpeg.a"
      cp "$b/libturbojpeg.a" "$DEPS/lib/libturbojpeg.a"
      ;;
    libpng1.6)
      cross_cmake "$name" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_HARDWARE_OPTIMIZATIONS=OFF "${ZLIB_ARGS[@]}"
      cross_build "$name" --target png_static
      local t=$DEPS/src/$name/tree b=$DEPS/build/$name
      cp "$t/png.h" "$t/pngconf.h" "$b/pnglibconf.h" "$DEPS/include/"
      cp "$(find "$b" -maxdepth 1 -name 'libpng*.a' | head -1)" "$DEPS/lib/libpng.a"
      ;;
    freetype)
      # The TrueType outlines the game's face needs; zlib from MinGW-w64 (the
      # one the rest links), no other optional codecs.
      cross_cmake "$name" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON "${ZLIB_ARGS[@]}" -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
      cross_build "$name"
      cmake --install "$DEPS/build/$name" >>"$DEPS/build/$name.log" 2>&1
      ;;
    meshoptimizer)
      cross_cmake "$name" -DMESHOPT_BUILD_SHARED_LIBS=OFF -DMESHOPT_BUILD_DEMO=OFF -DMESHOPT_BUILD_GLTFPACK=OFF
      cross_build "$name"
      cmake --install "$DEPS/build/$name" >>"$DEPS/build/$name.log" 2>&1
      ;;
    googletest)
      # For the API tests built for Windows: the test framework alone, static,
      # on the posix thread model the toolchain uses.
      cross_cmake "$name" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
      cross_build "$name"
      cmake --install "$DEPS/build/$name" >>"$DEPS/build/$name.log" 2>&1
      ;;
  esac
  touch "$DEPS/.built-$name"
}

mkdir -p "$OUT"
for dep in libjpeg-turbo libpng1.6 freetype meshoptimizer googletest; do build_dep "$dep"; done

# --- The game, the frame program, the zip ------------------------------------
cmake -S . -B "$OUT" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
  -DKORVANE_WINDOWS_DEPS="$DEPS" -DKORVANE_WERROR=ON >"$OUT/configure.log" 2>&1 \
  || { cat "$OUT/configure.log" >&2; exit 1; }
cmake --build "$OUT" -j "$JOBS"

# The zip holds one folder, as a player unpacks it: the program, Data\ and a
# short readme with Windows line ends. The installer takes the same files.
VERSION=$(sed -n 's/^KORVANE_RELEASE_VERSION:INTERNAL=//p' "$OUT/CMakeCache.txt")
ZIP_ROOT=$OUT/zip
STAGE="$ZIP_ROOT/Korvane 3D"
rm -rf "$ZIP_ROOT" "$OUT/korvane3d-win64.zip"
mkdir -p "$STAGE"
cp "$OUT/korvane3d.exe" "$STAGE/"
cp -r Data "$STAGE/Data"
sed -e "s/@VERSION@/$VERSION/" -e 's/$/\r/' dist/windows/readme.txt >"$STAGE/readme.txt"
(cd "$ZIP_ROOT" && zip -qr "$OUT/korvane3d-win64.zip" "Korvane 3D")
log "made $OUT/korvane3d-win64.zip"

# --- The installer, from the zip's files ---------------------------------------
SETUP=$OUT/korvane3d-$VERSION-setup.exe
INSTALLER=$OUT/installer
rm -rf "$INSTALLER" "$OUT"/korvane3d-*-setup.exe
mkdir -p "$INSTALLER"
# The uninstaller deletes the Data files the installer put there, by name.
for f in "$STAGE"/Data/*; do
  printf 'Delete "$INSTDIR\\Data\\%s"\n' "$(basename "$f")"
done >"$INSTALLER/data-deletes.nsh"
makensis -V2 -WX -DVERSION="$VERSION" -DSTAGE="$STAGE" -DDATA_DELETES="$INSTALLER/data-deletes.nsh" \
  -DICON="$ROOT/dist/windows/korvane3d.ico" -DOUTFILE="$SETUP" "$ROOT/dist/windows/korvane3d.nsi" \
  >"$INSTALLER/makensis.log" 2>&1 || { cat "$INSTALLER/makensis.log" >&2; exit 1; }
log "made $SETUP"

# --- The Wine prefix -----------------------------------------------------------
if [ $MAKE_PREFIX -eq 1 ]; then
  bash scripts/wine-prefix.sh "$OUT/wine-prefix"
fi
