#!/usr/bin/env bash
# El paquete de Debian como lo recibe un usuario: se hace con CPack, se abre
# con dpkg -x en una raíz temporal y se usa el velandra-cli que trae, con
# HOME y XDG_CONFIG_HOME en una carpeta temporal. Sus ficheros tienen que
# acabar en la carpeta del usuario y ninguno junto al ejecutable. Además, el
# paquete pasa lintian sin errores y la entrada de escritorio y los metadatos
# pasan sus validadores.
#
#   prueba_paquete.sh CARPETA_DE_COMPILACION
set -euo pipefail
build="$(cd "$1" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

falla() { echo "FALLO: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/paquete" >/dev/null
deb=("$tmp"/paquete/velandra_*.deb)
[ -f "${deb[0]}" ] || falla "CPack no dejó el paquete"
echo "Paquete: $(basename "${deb[0]}")"

raiz="$tmp/raiz"
dpkg -x "${deb[0]}" "$raiz"
cli="$raiz/usr/bin/velandra-cli"
[ -x "$cli" ] && [ -x "$raiz/usr/bin/velandra" ] || falla "faltan los programas en usr/bin"

export HOME="$tmp/casa" XDG_CONFIG_HOME="$tmp/casa/config" LC_ALL=C.UTF-8
mkdir -p "$HOME"
usuario="$XDG_CONFIG_HOME/velandra"

[ "$("$cli" --version)" = "Ver. 1.0.1.0" ] || falla "velandra-cli --version"
[ "$("$cli" --donde)" = "$usuario" ] || falla "--donde no da la carpeta del usuario: $("$cli" --donde)"

# El emisor, en la carpeta del usuario; la importación solo trae la cuenta.
cat > "$usuario/Registro.Ini" <<'INI'
[MISDATOS]
PERSONA=J
NOMBRE=Servizos do Paquete S.L.
DIRECCION=Rúa Nova, 1
CP=15001
POBLACION=A Coruña
PROVINCIA=A Coruña
NIF=B15999998
MAIL=paquete@example.org
INI
mkdir -p "$tmp/trabajo"
cat > "$tmp/trabajo/f1.ini" <<'INI'
[DATOS_GENERALES]
SERIE=P
FACTURA=1
FECHA=05/03/2026
VENCIMIENTO=05/04/2026
LINEAS=1
[VENDEDOR]
ENTIDAD=2100
OFICINA=0418
DC=45
CUENTA=0200051332
[LINEAS]
NOMBRE1=Revisión anual
PRECIO1=100
CANTIDAD1=1
DTO1=0
IVA1=21
INI
(cd "$tmp/trabajo" && LC_ALL=es_ES.UTF-8 "$cli" generar f1.ini) || falla "velandra-cli generar"
xml="$tmp/trabajo/f1.XML"
[ -f "$xml" ] || falla "no se escribió $xml"
grep -q "<TaxIdentificationNumber>B15999998</TaxIdentificationNumber>" "$xml" ||
  falla "la factura no lleva el emisor de la carpeta del usuario"

extra=$(ls -A "$raiz/usr/bin" | grep -v -x -e velandra -e velandra-cli || true)
[ -z "$extra" ] || falla "ficheros junto al ejecutable: $extra"

desktop-file-validate "$raiz/usr/share/applications/es.velandra.Velandra.desktop" ||
  falla "desktop-file-validate"
appstreamcli validate --no-net "$raiz/usr/share/metainfo/es.velandra.Velandra.metainfo.xml" >/dev/null ||
  falla "appstreamcli validate"
if ! informe=$(lintian --fail-on error "${deb[0]}" 2>&1); then
  echo "$informe"
  falla "lintian encuentra errores"
fi
echo "$informe" | grep -v 'root privileges' || true
echo "Bien: ficheros en $usuario, ninguno junto al ejecutable."
