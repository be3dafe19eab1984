#!/usr/bin/env bash
# Instala los paquetes de Debian que falten; si están todos, no hace nada.
set -euo pipefail

paquetes=(g++ cmake ninja-build make qt6-base-dev qt6-translations-l10n libgl-dev libxml2-utils libxml2-dev libssl-dev
  fonts-dejavu-core poppler-utils pkg-config libxmlsec1-dev openssl xmlsec1 libqt6sql6-sqlite
  libsqlite3-dev libqt6network6 libqrencode-dev zbar-tools)
# Node.js y npm solo para el verificador XAdES de las pruebas (xadesjs); si ya
# hay un node con su npm (de otro origen), se deja.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  paquetes+=(nodejs npm)
fi
# Las definiciones de idiomas con que la prueba de velandra-cli hace es_ES y
# en_US (localedef) si no están.
paquetes+=(locales)
# El paquete de Debian (make package) y lo que lo comprueba en make test.
paquetes+=(help2man librsvg2-bin dpkg-dev lintian desktop-file-utils appstream)
case "${VELANDRA_EXTRA:-}" in
  bench) paquetes+=(libbenchmark-dev hyperfine time) ;;
  fuzz) paquetes+=(clang libclang-rt-14-dev) ;;
  escritorio) paquetes+=(xvfb xdotool openbox xclip x11-utils) ;;
esac

faltan=()
for p in "${paquetes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done
[ ${#faltan[@]} -eq 0 ] && exit 0

echo "Instalando paquetes que faltan: ${faltan[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${faltan[@]}"
