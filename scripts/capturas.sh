#!/usr/bin/env bash
# Dibuja cada ventana en build/screenshots/ (PNG) para mirarlas.
set -euo pipefail
build="${1:-build}"
salida="$build/screenshots"
mkdir -p "$salida"
export QT_QPA_PLATFORM=offscreen
encontrados=0
while IFS= read -r programa; do
  encontrados=1
  "$programa" "$salida"
done < <(find "$build" -type f -name 'capturas_*' -perm -u+x | sort)
if [ "$encontrados" -eq 0 ]; then
  echo "No hay programas de capturas en $build." >&2
  exit 1
fi
echo "Capturas en $salida:"
ls "$salida"
