#!/usr/bin/env bash
# Configura (solo la primera vez) y compila en la carpeta indicada.
set -euo pipefail
build="${1:-build}"
jobs="${2:-2}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Con ccache en la máquina, las compilaciones de otra copia del árbol se
  # aprovechan; sin él, nada cambia.
  lanzador=""
  if command -v ccache >/dev/null; then
    lanzador="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" $lanzador ${CMAKE_EXTRA:-}
fi
cmake --build "$build" --parallel "$jobs"
