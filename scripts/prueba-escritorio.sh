#!/usr/bin/env bash
# make prueba-escritorio: el camino de quien empieza, en una pantalla X de
# verdad (Xvfb de 1366 × 768 con el gestor de ventanas openbox) y con el
# programa de verdad, llevado con xdotool como lo haría una persona: arranca
# desde una carpeta vacía, se registra desde el aviso del primer arranque,
# deja AutoFirma configurada con lo que detecta (el firmador de prueba,
# instalado con su entrada de escritorio), da de alta un concello nuevo con
# todos sus datos en "Datos Administración", escribe una factura de tres
# líneas solo con el teclado (con sus fechas tecleadas y el I.R.P.F. del 15 %),
# la genera y la firma. Después comprueba que el .XML cumple el esquema
# oficial y lleva el IBAN de la cuenta (tecleada con los dígitos de control
# vaciados), las fechas tecleadas y el concello, que el .XSIG está y que la
# línea de estado nombra los dos, y cierra el programa con Alt+F4. Al volver a
# abrirlo siguen elegidos el concello y el I.R.P.F.: la segunda factura los lleva.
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
# Espera a que el firmador deje el fichero dado.
esperar_fichero() {
  for _ in $(seq 100); do
    [ -s "$1" ] && break
    sleep 0.2
  done
  sleep 1
}
# Alt+F4 en la ventana principal y espera a que el programa acabe.
cerrar_programa() {
  xdotool windowactivate --sync "$principal"
  teclas alt+F4
  for _ in $(seq 50); do
    kill -0 "$velandra" 2>/dev/null || break
    sleep 0.2
  done
}
escribir() { xdotool type --delay 25 -- "$1"; }
# Vuelve a abrir el programa, con lo que dejó la sesión anterior.
otra_sesion() {
  XDG_DATA_DIRS="$tmp/sistema" "$programa/velandra" >>"$salida/velandra.log" 2>&1 &
  velandra=$!
  pids+=("$velandra")
  principal="$(ventana 'Generación de Velandra')"
  xdotool windowactivate --sync "$principal"
  sleep 0.5
}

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
for dato in "RUA REAL, 1" "15001" "A CORUNA" "A CORUNA" "B15000003" "MARIA PEREZ" \
  "administracion@talleres.example" "9876" "5432"; do
  teclas Tab
  escribir "$dato"
done
# Los dígitos de control se dejan: se calculan al escribir la cuenta (88).
teclas Tab Tab
escribir "0000012345"
foto cuenta-primera
# Otra cuenta, parte a parte, con los dígitos de control vaciados antes: los
# que se calculan son los de la cuenta entera (91), no los de la mitad.
teclas shift+Tab ctrl+a BackSpace shift+Tab shift+Tab
escribir "2080"
teclas Tab
escribir "0123"
teclas Tab Tab
escribir "0123456789"
foto registro
# Tras la cuenta, el IBAN y el modo de los registros (sin elegir: se deja).
teclas Tab Tab Tab space
sleep 1
foto registrado
grep -q "^DC=91" "$programa/Registro.Ini" && grep -q "^IBAN=ES8620800123910123456789" \
  "$programa/Registro.Ini" || fallo "Registro.Ini no lleva los dígitos de control de la cuenta entera"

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

# 3b. Un concello nuevo, con todos sus datos, en "Datos Administración"
#     (Ctrl+Mayús+E): se guarda con su nombre y se acepta.
xdotool windowactivate --sync "$principal"
teclas ctrl+shift+e
admon="$(ventana 'Datos Administración')"
teclas ctrl+a
escribir "CONCELLO DE OLEIROS"
for dato in "P1505800A" "PRAZA DE GALICIA, 1" "15173" "OLEIROS" "A CORUNA" "ALCALDIA" \
  "L01150584" "INTERVENCION" "L01150585" "TESOURERIA" "L01150586"; do
  teclas Tab
  escribir "$dato"
done
foto concello-nuevo
# Guardar: lista, "Renombrar...", "Quitar", cerrar, aceptar, guardar.
teclas Tab Tab Tab Tab Tab Tab space
ventana 'Guardar Datos Admón.' >/dev/null
escribir "oleiros"
teclas Return
sleep 0.5
grep -q "^PROVINCIA=A CORUNA" "$programa/Concellos.Ini" &&
  grep -q "^NIF=P1505800A" "$programa/Concellos.Ini" ||
  fallo "el concello no se guardó entero en Concellos.Ini"
xdotool windowactivate --sync "$admon"
teclas shift+Tab space
sleep 0.5
foto concello-aceptado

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
# Las fechas, tecleadas enteras: con barras y sin ellas.
fecha="$(date -d '-3 days' +%d/%m/%Y)"
vence="$(date -d '+27 days' +%d%m%Y)"
teclas Tab
escribir "$fecha"
teclas Tab
escribir "$vence"
# El I.R.P.F. del 15 %: la lista se abre con Alt+Abajo.
for _ in $(seq 7); do teclas Tab; done
teclas alt+Down Down Return
sleep 0.5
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
esperar_fichero "$xsig"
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
grep -q "<IssueDate>$(date -d '-3 days' +%Y-%m-%d)</IssueDate>" "$xml" ||
  fallo "el XML no lleva la fecha tecleada ($fecha)"
grep -q "<InstallmentDueDate>$(date -d '+27 days' +%Y-%m-%d)</InstallmentDueDate>" "$xml" ||
  fallo "el XML no lleva el vencimiento tecleado ($vence)"
comprador_en() {
  grep -q "<TaxIdentificationNumber>P1505800A</TaxIdentificationNumber>" "$1" &&
    grep -q "<CorporateName>CONCELLO DE OLEIROS</CorporateName>" "$1" &&
    grep -q "<CentreCode>L01150586</CentreCode>" "$1" &&
    grep -q "<TaxRate>15.00</TaxRate>" "$1"
}
comprador_en "$xml" || fallo "el XML no va al concello nuevo con el I.R.P.F. del 15 %"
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
cerrar_programa
! kill -0 "$velandra" 2>/dev/null || fallo "el programa no se cerró con Alt+F4"
grep -q "^CONCELLO=OLEIROS" "$programa/Registro.Ini" && grep -q "^IRPF=15" "$programa/Registro.Ini" ||
  fallo "Registro.Ini no recuerda el concello y el I.R.P.F."

# 9. Otra sesión: siguen el concello y el I.R.P.F.; la factura siguiente los lleva.
otra_sesion
foto segunda-sesion
linea "Revision trimestral" "1" "200" ""
teclas alt+n
escribir "A"
teclas Tab
escribir "2024/016"
teclas ctrl+g
sleep 2
teclas Return
xml2="$HOME/A-2024-016.XML"
xsig2="$HOME/A-2024-016.XSIG"
esperar_fichero "$xsig2"
foto segunda-factura
[ -s "$xsig2" ] || fallo "no se escribió $xsig2"
comprador_en "$xml2" || fallo "tras volver a abrir, la factura no va al concello elegido con su I.R.P.F."
cerrar_programa

# 10. Modo «NO VERI*FACTU», con el certificado propio (puestos en Registro.Ini
#     como los dejan "Certificado de firma" y "Registro Aplicación", y los
#     datos del productor como los pone quien distribuye): Generar pide la
#     contraseña una sola vez, firma el registro y la factura, y el pie lo
#     dice; la vista previa lleva el QR tributario.
certificados="$tmp/certificados"
scripts/certificados-prueba.sh "$certificados" >/dev/null
cat >>"$programa/Registro.Ini" <<EOF
[CERTIFICADO]
FICHERO=$certificados/valido.p12
[VERIFACTU]
MODO=NO VERIFACTU
[PRODUCTOR]
NOMBRE=Programas do Eume SL
NIF=B15022735
EOF
otra_sesion
linea "Mantemento de xardins" "2" "150" ""
teclas alt+n
escribir "A"
teclas Tab
escribir "2024/017"
teclas ctrl+g
sleep 2
teclas Return
ventana 'Certificado de firma' >/dev/null
foto contrasena-una-vez
escribir "prueba"
teclas Return
# El certificado de prueba no es del emisor: se firma igual (Aceptar).
sleep 1
foto aviso-nif
teclas shift+Tab space
xml3="$HOME/A-2024-017.XML"
xsig3="$HOME/A-2024-017.XSIG"
esperar_fichero "$xsig3"
foto registro-firmado
[ -s "$xsig3" ] || fallo "en NO VERIFACTU no se firmó $xsig3"
grep -q "ValidarQRNoVerifactu?nif=B15000003&amp;numserie=A2024%2F017" "$xml3" ||
  fallo "la factura no lleva la dirección de su QR tributario"
xdotool windowactivate --sync "$principal"
teclas ctrl+p
ventana 'Vista previa' >/dev/null
sleep 1
foto vista-previa-qr
teclas Escape
sleep 0.5
cerrar_programa

echo "prueba-escritorio: bien. Factura $xml, firmada en $xsig."
echo "Fotos en $salida:"
ls "$salida"
