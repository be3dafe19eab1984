#!/usr/bin/env bash
# make package: el paquete de Debian de lo compilado en la carpeta indicada,
# en <carpeta>/paquete/ (velandra_<versión>_<arquitectura>.deb).
set -euo pipefail
build="${1:-build}"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/paquete" >/dev/null
rm -rf "$build/paquete/_CPack_Packages"
ls "$build"/paquete/*.deb
