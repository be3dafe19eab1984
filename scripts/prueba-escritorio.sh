#!/usr/bin/env bash
# make prueba-escritorio: el camino de quien empieza, en una pantalla X de
# verdad (Xvfb de 1366 × 768 con el gestor de ventanas openbox) y con el
# programa de verdad, llevado con xdotool como lo haría una persona: arranca
# desde una carpeta vacía, se registra desde el aviso del primer arranque,
# deja AutoFirma configurada con lo que detecta (el firmador de prueba,
# instalado con su entrada de escritorio), escribe una factura de tres líneas
# solo con el teclado, la genera y la firma. Después comprueba que el .XML
# cumple el esquema oficial y lleva el IBAN de la cuenta, que el .XSIG está y
# que la línea de estado nombra los dos, y cierra el programa con Alt+F4.
# Las fotos de cada paso quedan en <build>/prueba-escritorio/.
set -euo pipefail
build="${1:-build}"
raiz="$(pwd)"

VELANDRA_EXTRA=escritorio scripts/instalar-dependencias.sh
cmake --build "$build" --target velandra firmador_falso foto_pantalla >/dev/null

salida="$raiz/$build/prueba-escritorio"
rm -rf "$salida"
mkdir -p "$salida"
tmp="$(mktemp -d)"
pids=()
terminar() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap terminar EXIT

# El programa en una carpeta vacía: Registro.Ini aparecerá a su lado.
programa="$tmp/Velandra"
mkdir -p "$programa"
cp "$build/src/app/velandra" "$programa/"
# Un usuario nuevo: su carpeta personal, con AutoFirma "instalada" (el
# firmador de prueba y su entrada de escritorio) y nada más del sistema.
export HOME="$tmp/casa"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_DATA_HOME/applications" "$tmp/sistema" "$XDG_RUNTIME_DIR" "$tmp/AutoFirma"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$build/tests/signing/firmador_falso" "$tmp/AutoFirma/autofirma"
cat > "$XDG_DATA_HOME/applications/autofirma.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=AutoFirma
Exec=$tmp/AutoFirma/autofirma %u
EOF
# El firmador tarda un poco, para ver la espera.
export FIRMADOR_ESPERA_MS=2500
export LC_ALL=C.UTF-8

# La pantalla y el gestor de ventanas.
exec 3>"$tmp/pantalla"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$salida/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -s "$tmp/pantalla" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$tmp/pantalla")"
openbox --sm-disable >"$salida/openbox.log" 2>&1 &
pids+=($!)
# Listo cuando anuncia que sabe activar ventanas.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW && break
  sleep 0.1
done
export QT_QPA_PLATFORM=xcb

paso=0
foto() {
  paso=$((paso + 1))
  sleep 0.5
  "$build/tests/escritorio/foto_pantalla" "$salida/$(printf '%02d' "$paso")-$1.png"
}
fallo() {
  echo "prueba-escritorio: $*" >&2
  "$build/tests/escritorio/foto_pantalla" "$salida/fallo.png" || true
  echo "Fotos en $salida" >&2
  exit 1
}
ventana() {
  local id
  id="$(timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1)"
  [ -n "$id" ] || fallo "no aparece la ventana «$1»"
  echo "$id"
}
teclas() { xdotool key --delay 60 "$@"; }
escribir() { xdotool type --delay 25 -- "$1"; }

# 1. Primer arranque, desde la carpeta vacía.
# Solo sus entradas de escritorio: las del sistema, en una carpeta vacía.
XDG_DATA_DIRS="$tmp/sistema" "$programa/velandra" >"$salida/velandra.log" 2>&1 &
velandra=$!
pids+=("$velandra")
principal="$(ventana 'Generación de Velandra')"
xdotool windowactivate --sync "$principal"
sleep 0.5
# La barra de título (el marco encima de la ventana) queda en la pantalla.
info="$(xwininfo -id "$principal")"
absoluta=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
relativa=$(sed -n 's/.*Relative upper-left Y: *//p' <<<"$info")
[ $((absoluta - relativa)) -ge 0 ] || fallo "la barra de título queda fuera de la pantalla"
foto primer-arranque

# 2. El aviso ofrece registrarse (Alt+R); los datos, de casilla en casilla.
teclas alt+r
ventana 'Registro Aplicación' >/dev/null
escribir "TALLERES DO NORTE SL"
for dato in "RUA REAL, 1" "15001" "A CORUNA" "A CORUNA" "B15000000" "MARIA PEREZ" \
  "administracion@talleres.example" "2080" "0123"; do
  teclas Tab
  escribir "$dato"
done
# Los dígitos de control se dejan: se calculan al escribir la cuenta.
teclas Tab Tab
escribir "0123456789"
foto registro
teclas Tab Tab space
sleep 1
foto registrado

# 3. AutoFirma: "Contacto" (F1), "AutoFirma"; la ventana se llena con la
#    instalación detectada y basta guardar.
teclas F1
acerca="$(ventana 'Acerca de')"
eval "$(xdotool getwindowgeometry --shell "$acerca")"
xdotool mousemove --window "$acerca" 35 $((HEIGHT - 32)) click 1
ventana 'Configuración Valores Autofirma' >/dev/null
foto autofirma-detectada
teclas space
sleep 0.5
teclas Escape
sleep 0.5
teclas Escape
sleep 0.5
grep -q "RUTAPROGRAMA=$tmp/AutoFirma" "$programa/Registro.Ini" ||
  fallo "la configuración de AutoFirma no se guardó"

# 4. La factura, solo con el teclado: tres líneas en la rejilla (Intro de
#    celda en celda; Intro en TOTAL guarda la línea; flecha abajo, otra), y
#    la serie y el número (Alt+N).
xdotool windowactivate --sync "$principal"
linea() {
  escribir "$1"; teclas Return
  escribir "$2"; teclas Return
  escribir "$3"; teclas Return Return
  escribir "$4"; teclas Return Return Return
}
linea "Revision del alumbrado publico" "3" "120,5" "10"
teclas Down
linea "Sustitucion de luminarias LED" "12" "89,9" ""
teclas Down
linea "Material electrico vario" "1" "1234,56" "5"
teclas alt+n
escribir "A"
teclas Tab
escribir "2024/015"
foto factura-escrita

# 5. Generar (Ctrl+G): el diálogo de guardar propone A-2024-015.XML; se acepta
#    y AutoFirma firma mientras la ventana espera, con "Cancelar".
teclas ctrl+g
sleep 2
foto dialogo-guardar
teclas Return
sleep 1
foto espera-autofirma
xml="$HOME/A-2024-015.XML"
xsig="$HOME/A-2024-015.XSIG"
for _ in $(seq 100); do
  [ -s "$xsig" ] && break
  sleep 0.2
done
sleep 1
foto guardada-y-firmada

# 6. Lo que quedó: el XML con el esquema oficial y su IBAN, el XSIG, y la
#    línea de estado (se selecciona con tres clics y se lee del portapapeles).
[ -f "$xml" ] || fallo "no se escribió $xml"
[ -s "$xsig" ] || fallo "no se escribió $xsig"
esquemas="${VELANDRA_ESQUEMAS:-$raiz/../shared/schemas}"
xmllint --noout --schema "$esquemas/Facturaev3_2_1.xsd" "$xml" 2>"$salida/xmllint.txt" ||
  fallo "el XML no cumple el esquema: $(cat "$salida/xmllint.txt")"
grep -q "<IBAN>ES8620800123910123456789</IBAN>" "$xml" ||
  fallo "el XML no lleva el IBAN de la cuenta 2080 0123 91 0123456789"
[ "$(grep -c '<InvoiceLine>' "$xml")" -eq 3 ] || fallo "el XML no lleva las tres líneas"
grep -qx -- "-i" "$xsig" && grep -qxF -- "$xml" "$xsig" ||
  fallo "el firmador no recibió la factura"
eval "$(xdotool getwindowgeometry --shell "$principal")"
xdotool mousemove --window "$principal" 60 $((HEIGHT - 9)) click --repeat 3 --delay 80 1
sleep 0.5
estado="$(xclip -o -selection primary 2>/dev/null || true)"
echo "Línea de estado: $estado" | tee "$salida/estado.txt"
[[ "$estado" == *"$xml"* && "$estado" == *"$xsig"* ]] ||
  fallo "la línea de estado no nombra el XML y el XSIG"

# 7. Los atajos de la barra valen con el cursor en una casilla de texto, que
#    en X11 toma Ctrl+E por "al final de la línea": Ctrl+E desde el número de
#    factura abre "Facturas emitidas", que ya tiene la factura firmada.
xdotool windowactivate --sync "$principal"
teclas alt+n
teclas ctrl+e
libro="$(ventana 'Facturas emitidas')"
foto facturas-emitidas
teclas Escape
sleep 0.5

# 8. Generada la factura, Alt+F4 cierra sin preguntar.
xdotool windowactivate --sync "$principal"
teclas alt+F4
for _ in $(seq 50); do
  kill -0 "$velandra" 2>/dev/null || break
  sleep 0.2
done
! kill -0 "$velandra" 2>/dev/null || fallo "el programa no se cerró con Alt+F4"

echo "prueba-escritorio: bien. Factura $xml, firmada en $xsig."
echo "Fotos en $salida:"
ls "$salida"
