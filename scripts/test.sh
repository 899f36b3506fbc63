#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; then runs the
# scan engine's tests and the fuzz targets' regression cases once more in a build with
# AddressSanitizer and UBSan, which see the overruns a plain build lets pass; then builds the
# Windows programs and runs their tests under Wine (scripts/test-windows.sh), and last
# installs the Windows installer under Wine and uses what it installed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/bootstrap.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j2 "$@"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_TESTS=ON -DQV_SANITIZE=ON \
      -DQV_BUILD_JUCE_FIXTURES=OFF
cmake --build build-asan -j"$(nproc)" --target qv_engine_tests qv_fuzz_replays
ctest --test-dir build-asan --output-on-failure -L 'engine|fuzz-regressions' "$@"

./scripts/test-windows.sh

# The installer and the portable zip, installed and used as a Windows user would.
./scripts/test-windows-installer.sh
