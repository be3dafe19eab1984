#!/usr/bin/env bash
# Dibuja cada ventana en build/screenshots/ (PNG) para mirarlas, y la primera
# página de cada PDF de ejemplo (pdftoppm, de poppler-utils).
set -euo pipefail
build="${1:-build}"
salida="$build/screenshots"
mkdir -p "$salida"
# Una pantalla de 1920 × 1080, donde la ventana principal cabe con su tamaño.
export QT_QPA_PLATFORM="offscreen:configfile=$(pwd)/tests/comun/pantalla-1920x1080.json"
encontrados=0
while IFS= read -r programa; do
  encontrados=1
  "$programa" "$salida"
done < <(find "$build" -type f -name 'capturas_*' -perm -u+x | sort)
if [ "$encontrados" -eq 0 ]; then
  echo "No hay programas de capturas en $build." >&2
  exit 1
fi
for pdf in "$salida"/*.pdf; do
  [ -e "$pdf" ] || continue
  pdftoppm -png -r 110 -f 1 -l 1 -singlefile "$pdf" "${pdf%.pdf}"
done
echo "Capturas en $salida:"
ls "$salida"
