#!/usr/bin/env bash
# Builds the Windows programs with the MinGW-w64 cross compiler into build-windows/:
# qv-host-plugin-scanner.exe and qv-host-plugin-scanner-cli.exe, statically linked so they
# need no MinGW DLL. Installs what is missing, builds libpng and libjpeg-turbo for the
# target from Debian's own source packages (Debian's JUCE has no bundled copies), then
# builds the project. Safe to run again: each step is skipped when its result is there.
#
#   scripts/build-windows.sh            the two programs
#   scripts/build-windows.sh package    and then, with CPack, the installer
#                                       "QV Host Plugin Scanner <version> Setup.exe" (NSIS)
#                                       and the archive qv-host-plugin-scanner-<version>-win64.zip
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "" | package) ;;
  *) echo "usage: $0 [package]" >&2; exit 2 ;;
esac

build_dir=build-windows
deps_dir=$build_dir/deps
prefix=$PWD/$deps_dir/prefix
toolchain=$PWD/cmake/toolchain-mingw-w64.cmake

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "build-windows: run as root, or install sudo, to run: $*" >&2
    exit 1
  fi
}

./scripts/bootstrap.sh

# --- Debian packages --------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev nsis)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# apt-get source needs a deb-src entry; add one beside the binary entries when there is none.
need_update=0
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -x Sources >/dev/null; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
  need_update=1
elif ! apt-cache showsrc libpng1.6 2>/dev/null | grep '^Package:' >/dev/null; then
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# --- libpng and libjpeg-turbo for the target, from Debian's source packages --------------
mkdir -p "$deps_dir"

# Unpacks a Debian source package (with Debian's patches applied) once; prints its folder.
# A mirror may list a security update before it serves its files, so older versions of
# the package are tried in turn.
source_of() {
  local found version
  found=$(find "$deps_dir" -maxdepth 1 -type d -name "$1-*" | head -n 1)
  if [ -z "$found" ]; then
    for version in $(apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V -r -u); do
      (cd "$deps_dir" && apt-get source --only-source "$1=$version" >&2) && break
    done
    found=$(find "$deps_dir" -maxdepth 1 -type d -name "$1-*" | head -n 1)
  fi
  [ -n "$found" ] || { echo "build-windows: could not fetch the source of $1" >&2; return 1; }
  echo "$found"
}

# Configures once, then lets the build tool decide what is out of date; installing an
# unchanged file leaves it untouched, so the programs are not relinked for nothing.
build_dependency() {
  local name=$1 source=$2
  shift 2
  local tree=$deps_dir/build/$name
  if [ ! -f "$tree/build.ninja" ]; then
    cmake -S "$source" -B "$tree" -G Ninja \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$prefix" -DQV_WINDOWS_DEPENDENCY_PREFIX="$prefix" "$@"
  fi
  cmake --build "$tree" -j"$(nproc)"
  cmake --install "$tree" | { grep -v '^-- Up-to-date:' || true; }
}

libpng_source=$(source_of libpng1.6)
libjpeg_source=$(source_of libjpeg-turbo)
build_dependency libpng "$libpng_source" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build_dependency libjpeg-turbo "$libjpeg_source" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=0 -DWITH_TURBOJPEG=OFF
# JUCE's JPEG code includes libjpeg's internal header, which Debian's libjpeg62-turbo-dev
# installs beside the public ones; so do we (-C keeps an unchanged copy untouched).
install -C -m 644 "$libjpeg_source/jpegint.h" "$prefix/include/jpegint.h"

# --- The programs ------------------------------------------------------------------------
# Release: the DWARF debug information of a RelWithDebInfo build means nothing to Windows'
# own debuggers and makes the programs many times larger.
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DQV_WINDOWS_DEPENDENCY_PREFIX="$prefix" -DQV_BUILD_TESTS=OFF
fi
cmake --build "$build_dir" -j"$(nproc)"

echo "Built $build_dir/qv-host-plugin-scanner.exe and $build_dir/qv-host-plugin-scanner-cli.exe."
echo "Under Wine: /usr/lib/wine/wine64 $build_dir/qv-host-plugin-scanner-cli.exe --help"

if [ "${1:-}" = package ]; then
  # CPack runs the Windows build tree's install rules into a staging folder of its own and
  # packs that, once as the installer and once as the archive.
  (cd "$build_dir" && cpack -G "NSIS;ZIP")
  ls -l "$build_dir"/*" Setup.exe" "$build_dir"/*-win64.zip
fi
