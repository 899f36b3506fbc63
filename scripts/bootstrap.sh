#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the fixture plug-ins need.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  juce-modules-source fst-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev
  googletest libgtest-dev   # GoogleTest's sources for the Windows build; its CMake package for ours
  xvfb xauth xdotool
  dragonfly-reverb-vst zam-plugins
  liblilv-dev               # lilv, which describes LV2 bundles from their data
  lv2-dev                   # the LV2 core data (core.lv2: the plug-in classes and their labels)
  lilv-utils                # lv2ls and lv2info, which the tests hold our LV2 descriptions against
  dragonfly-reverb-lv2 swh-lv2  # LV2 plug-ins for that check (zam-plugins brings LV2 ones too)
  lintian
  appstream                 # appstreamcli checks the package's metainfo file
  bash-completion           # the completion tests load the command line's completion with it
  file                      # CPack's DEB generator finds the programs to give dpkg-shlibdeps with it
  python3                   # a strict XML parser (xml.etree) reads the cache as hosts' parsers do
)

# "bootstrap.sh fuzz" (scripts/fuzz.sh): clang, and its runtimes of libFuzzer and the sanitizers
# (libclang_rt.fuzzer-x86_64.a), which Debian 12 ships in libclang-rt-14-dev, only a
# recommendation of clang's.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo "$0" "$@"; fi
  echo "bootstrap: run as root to install: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
