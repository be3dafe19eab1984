#!/usr/bin/env bash
# Arranca el programa de escritorio, o explica en una línea por qué no puede.
set -euo pipefail
build="${1:-build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No hay pantalla disponible (ni DISPLAY ni WAYLAND_DISPLAY): Velandra necesita un escritorio para abrir su ventana." >&2
  exit 1
fi
exec "$build/src/app/velandra"
