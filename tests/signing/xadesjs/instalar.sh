#!/usr/bin/env bash
# Instala el verificador XAdES independiente (xadesjs, del registro de npm,
# con las versiones fijadas en package-lock.json) en la carpeta dada:
#   tests/signing/xadesjs/instalar.sh CARPETA
# Solo vuelve a instalar si cambió package-lock.json. Sin npm o sin acceso al
# registro, falla con un mensaje claro: las pruebas de la firma lo necesitan.
set -euo pipefail
origen="$(cd "$(dirname "$0")" && pwd)"
destino="$1"
mkdir -p "$destino"
cp "$origen/verificar.mjs" "$destino/"
if [ -d "$destino/node_modules" ] && cmp -s "$origen/package-lock.json" "$destino/package-lock.json"; then
  exit 0
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Falta Node.js o npm: instálelos con scripts/instalar-dependencias.sh" >&2
  exit 1
fi
cp "$origen/package.json" "$origen/package-lock.json" "$destino/"
rm -rf "$destino/node_modules"
if ! (cd "$destino" && npm ci --no-audit --no-fund --loglevel=error); then
  rm -f "$destino/package-lock.json"
  echo "No se pudo instalar xadesjs desde el registro de npm (¿sin red?)." >&2
  exit 1
fi
