#!/usr/bin/env bash
# Configura (solo la primera vez) y compila en la carpeta indicada.
set -euo pipefail
build="${1:-build}"
jobs="${2:-2}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_EXTRA:-}
fi
cmake --build "$build" --parallel "$jobs"
