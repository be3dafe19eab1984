#!/usr/bin/env bash
# make bench: mide velandra-cli de extremo a extremo con ficheros de 1 000,
# 10 000 y 100 000 líneas (tiempo y memoria máxima), la comprobación del XML
# de 100 000 líneas, los pasos del núcleo por separado (Google Benchmark), el
# arranque del programa de escritorio hasta su ventana mostrada, la
# importación de 100 000 líneas en esa ventana, de la acción a los totales
# mostrados, la firma propia (XAdES) y su comprobación con facturas de 100,
# 10 000 y 100 000 líneas, el libro de facturas con 100 000 facturas,
# los registros de facturación (anotar y firmar el de una factura, comprobar
# 100 000), ficheros de importación hostiles (uno de 256 MB en el límite, uno de 2 GB,
# una inundación de nombres contra la suma de antes, un mar de líneas "=") y
# velandra-cli pdf con las facturas de 100, 10 000 y 100 000 líneas, y
# firmas hostiles (verificar de una tubería, de /dev/zero y de una firma
# rellena de 50 MB; firmar con un .p12 de 2 000 000 000 vueltas);
# después dice si se cumple cada objetivo.
#
#   scripts/bench.sh [trabajos]
#
# Variables: RONDAS (ejecuciones por medida, 10; la importación en la
# ventana, RONDAS_VENTANA, 5), NUCLEO=0 (sin Google Benchmark), FIRMA=0 (sin
# la firma propia), REGISTROS=0 (sin los registros de facturación), HOSTILES=0 (sin los ficheros hostiles), PDF=0 (sin el
# PDF), CLI_ANTES (otro velandra-cli, p. ej. de una versión anterior, que se
# mide igual para comparar; en los ficheros hostiles, con 8 GB de memoria como
# mucho), MEMORIA_ANTES_MB (la memoria máxima de generar 100 000 líneas de
# antes de la pasada única, 60,2 MB en la máquina de desarrollo: no debe
# pasar de ella).
# Sale con 1 si algún objetivo no se cumple.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-2}"
build=build-bench
rondas="${RONDAS:-10}"

VELANDRA_EXTRA=bench scripts/instalar-dependencias.sh

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELANDRA_BENCH=ON \
    -DVELANDRA_TESTS=OFF >/dev/null
fi
cmake --build "$build" --parallel "$jobs" --target velandra-cli bench_nucleo bench_arranque \
  bench_importar_ventana bench_firma bench_libro bench_registros generar_colisiones escribir_sincronizar

cli="$PWD/$build/src/cli/velandra-cli"
datos="$PWD/$build/bench-datos"
mkdir -p "$datos"
# Las fechas del fichero van en día/mes/año: la forma corta del español.
idioma=es_ES.UTF-8

# Se hacen de nuevo cada vez: llevan la fecha de hoy, y una factura de otro
# año tendría un aviso de la comprobación.
for n in 100 1000 10000 100000; do
  bench/generar_importacion.sh "$n" "$datos/imp$n.ini"
done

# Mediana y máximo de los números de la entrada, uno por línea.
mediana() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximo() { sort -n | tail -1; }

# Mediana del tiempo de pared de "programa generar" en ms. Antes de cada
# ejecución se borra el XML anterior, fuera de la medida: cada vuelta escribe
# un fichero nuevo. Con hyperfine si está; si no, con date.
# El libro de facturas de ese programa empieza vacío en cada vuelta: lo que se
# mide es una factura nueva, no la misma serie y número otra vez (que además
# compone el documento para su huella).
tiempo_ms() {
  local programa="$1" n="$2" salida="$datos/out$n.XML" r t0 t1
  local libro
  libro="$("$programa" --donde)/Facturas.db"
  if command -v hyperfine >/dev/null; then
    LC_ALL=$idioma hyperfine -N --style none --warmup 2 --runs "$rondas" \
      --prepare "rm -f $salida $libro $libro-wal $libro-shm" --export-json "$datos/hyperfine.json" \
      "$programa generar $datos/imp$n.ini --salida $salida" >/dev/null
    sed -n 's/^ *"median": *\([0-9.e+-]*\).*/\1/p' "$datos/hyperfine.json" | head -1 |
      awk '{ printf "%.1f\n", $1 * 1000 }'
    return
  fi
  for ((r = 0; r <= rondas; r++)); do
    rm -f "$salida" "$libro" "$libro-wal" "$libro-shm"
    t0=$(date +%s%N)
    LC_ALL=$idioma "$programa" generar "$datos/imp$n.ini" --salida "$salida" >/dev/null
    t1=$(date +%s%N)
    [ "$r" -gt 0 ] && echo $(((t1 - t0) / 1000)) | awk '{ printf "%.1f\n", $1 / 1000 }'
  done | mediana
}

# Mide un velandra-cli: deja en tiempo[n] (ms, mediana), memoria[n] (KB,
# máximo residente, mediana de 3) y tamano[n] (bytes del XML).
declare -A tiempo memoria tamano
medir_cli() {
  local programa="$1" n r
  for n in 1000 10000 100000; do
    tiempo[$n]=$(tiempo_ms "$programa" "$n")
    memoria[$n]=$(for ((r = 0; r < 3; r++)); do
      rm -f "$datos/out$n.XML"
      LC_ALL=$idioma /usr/bin/time -f '%M' -o "$datos/time.txt" \
        "$programa" generar "$datos/imp$n.ini" --salida "$datos/out$n.XML" >/dev/null
      tail -1 "$datos/time.txt"
    done | mediana)
    tamano[$n]=$(stat -c %s "$datos/out$n.XML")
  done
}

tabla_cli() {
  printf '  %8s  %10s  %12s  %12s\n' "líneas" "tiempo" "memoria" "XML escrito"
  for n in 1000 10000 100000; do
    printf '  %8s  %7s ms  %9.1f MB  %9.1f MB\n' "$n" "${tiempo[$n]}" \
      "$(echo "${memoria[$n]}" | awk '{ print $1 * 1024 / 1e6 }')" \
      "$(echo "${tamano[$n]}" | awk '{ print $1 / 1e6 }')"
  done
}

if [ -n "${CLI_ANTES:-}" ]; then
  echo
  echo "== velandra-cli anterior ($CLI_ANTES): mediana de $rondas ejecuciones =="
  medir_cli "$CLI_ANTES"
  tabla_cli
  for n in 1000 10000 100000; do cp "$datos/out$n.XML" "$datos/antes$n.XML"; done
fi

echo
echo "== velandra-cli generar, de extremo a extremo: mediana de $rondas ejecuciones =="
medir_cli "$cli"
tabla_cli
if [ -n "${CLI_ANTES:-}" ]; then
  for n in 1000 10000 100000; do
    cmp -s "$datos/antes$n.XML" "$datos/out$n.XML" && echo "  $n líneas: XML idéntico al anterior" ||
      echo "  $n líneas: ¡el XML difiere del anterior!"
  done
fi
echo
echo "== velandra-cli generar de 100 000 líneas frente a comprobar el XML que escribe, intercalados: mediana de $rondas pares =="
# Cada par, uno tras otro: generar (con el libro vacío) y comprobar lo que
# acaba de escribir. Con la máquina compartida, la carga de ese momento pesa
# igual en los dos; se da el cociente de cada par (tiempo de pared y de
# proceso, usuario más sistema) y su mediana.
xml100="$datos/comprobar100000.XML"
libro_par="$("$cli" --donde)/Facturas.db"
pares="$datos/pares.txt"
: >"$pares"
for ((r = 0; r <= rondas; r++)); do
  rm -f "$xml100" "$libro_par" "$libro_par-wal" "$libro_par-shm"
  LC_ALL=$idioma /usr/bin/time -f '%e %U %S' -o "$datos/time-g.txt" \
    "$cli" generar "$datos/imp100000.ini" --salida "$xml100" >/dev/null
  /usr/bin/time -f '%e %U %S' -o "$datos/time-c.txt" "$cli" comprobar "$xml100" >/dev/null
  # La primera vuelta calienta la caché del disco y no cuenta.
  [ "$r" -gt 0 ] && paste -d' ' <(tail -1 "$datos/time-g.txt") <(tail -1 "$datos/time-c.txt") >>"$pares"
done
# Columnas: pared, usuario y sistema de generar; lo mismo de comprobar.
tpar_g=$(awk '{ print $1 * 1000 }' "$pares" | mediana)
tcomprobar=$(awk '{ print $4 * 1000 }' "$pares" | mediana)
cpar_g=$(awk '{ print ($2 + $3) * 1000 }' "$pares" | mediana)
cpar_c=$(awk '{ print ($5 + $6) * 1000 }' "$pares" | mediana)
veces_pared=$(awk '$4 > 0 { print $1 / $4 }' "$pares" | mediana)
veces_proceso=$(awk '($5 + $6) > 0 { print ($2 + $3) / ($5 + $6) }' "$pares" | mediana)
mcomprobar=$(for ((r = 0; r < 3; r++)); do
  /usr/bin/time -f '%M' -o "$datos/time.txt" "$cli" comprobar "$xml100" >/dev/null
  tail -1 "$datos/time.txt"
done | mediana)
printf '  generar:   %7s ms de pared, %7s ms de proceso\n' "$tpar_g" "$cpar_g"
printf '  comprobar: %7s ms de pared, %7s ms de proceso, %9.1f MB\n' "$tcomprobar" "$cpar_c" \
  "$(echo "$mcomprobar" | awk '{ print $1 * 1024 / 1e6 }')"
printf '  generar / comprobar, mediana de cada par: %.3f veces de pared, %.3f de proceso\n' \
  "$veces_pared" "$veces_proceso"

# Una tanda: 1 000 facturas de cinco líneas en una sola orden generar, con el
# libro vacío, frente a escribir y sincronizar esos mismos 1 000 ficheros uno
# a uno. Medianas de RONDAS_TANDA (5) vueltas, intercaladas: el disco de una
# máquina compartida varía mucho de una vuelta a otra.
echo
echo "== velandra-cli generar de 1 000 facturas de cinco líneas en una orden, frente a escribirlas y sincronizarlas =="
tanda="$datos/tanda"
rm -rf "$tanda"
mkdir -p "$tanda/ini" "$tanda/copia"
bench/generar_importacion.sh 5 "$datos/imp5.ini"
for ((i = 1; i <= 1000; i++)); do
  sed "s/^FACTURA=.*/FACTURA=$i\r/" "$datos/imp5.ini" >"$tanda/ini/t$i.ini"
done
libro_cli="$("$cli" --donde)/Facturas.db"
tiempos_tanda=()
tiempos_copia=()
for ((r = 0; r < ${RONDAS_TANDA:-5}; r++)); do
  rm -f "$tanda"/ini/*.XML "$libro_cli" "$libro_cli-wal" "$libro_cli-shm"
  t0=$(date +%s%N)
  (cd "$tanda/ini" && LC_ALL=$idioma "$cli" generar t*.ini >/dev/null)
  t1=$(date +%s%N)
  tiempos_tanda+=($(((t1 - t0) / 1000000)))
  rm -f "$tanda"/copia/*
  tiempos_copia+=($("$build/bench/escribir_sincronizar" "$tanda/copia" "$tanda"/ini/*.XML |
    sed -n 's/^escritos_ms=//p'))
done
ttanda=$(printf '%s\n' "${tiempos_tanda[@]}" | mediana)
tcopia=$(printf '%s\n' "${tiempos_copia[@]}" | mediana)
echo "  generar 1 000 facturas: $ttanda ms; escribir y sincronizar los mismos 1 000 ficheros: $tcopia ms"

echo
echo "== Arranque del programa de escritorio hasta su ventana mostrada (plataforma offscreen) =="
arranques=$(for ((r = 0; r < rondas; r++)); do
  QT_QPA_PLATFORM=offscreen "$build/bench/bench_arranque" 2>/dev/null | sed -n 's/^mostrada_ms=//p'
done)
arranque=$(echo "$arranques" | mediana)
echo "  mediana ${arranque} ms, la peor $(echo "$arranques" | maximo) ms, de $rondas arranques" \
  "(resolución de la hora de inicio del proceso: 10 ms)"

echo
echo "== Importar 100 000 líneas en la ventana principal, de la acción a los totales mostrados (offscreen) =="
rondas_ventana="${RONDAS_VENTANA:-5}"
importaciones=$(LC_ALL=$idioma QT_QPA_PLATFORM=offscreen "$build/bench/bench_importar_ventana" \
  "$datos/imp100000.ini" 100000 "$rondas_ventana" 2>"$datos/ventana.err" |
  sed -n 's/^importada_ms=//p' || true)
if [ -z "$importaciones" ]; then
  echo "  la importación en la ventana falló:" >&2
  cat "$datos/ventana.err" >&2
  exit 1
fi
echo "  mediana $(echo "$importaciones" | mediana) ms, la peor $(echo "$importaciones" | maximo) ms," \
  "de $rondas_ventana importaciones en la misma ventana"

# Firma propia: tiempo de pared, tiempo de proceso (usuario + sistema) y
# memoria máxima de una orden, medianas de 3 ejecuciones: "ms_pared ms_cpu KB".
medir_orden() {
  local r
  for ((r = 0; r < 3; r++)); do
    /usr/bin/time -f '%e %U %S %M' -o "$datos/time.txt" "$@" <<<"prueba" >/dev/null
    tail -1 "$datos/time.txt"
  done | awk '{ p[NR] = $1 * 1000; c[NR] = ($2 + $3) * 1000; m[NR] = $4 }
    function med(v,   i, mx, mn) {
      mx = mn = v[1]
      for (i = 2; i <= 3; i++) { if (v[i] > mx) mx = v[i]; if (v[i] < mn) mn = v[i] }
      return v[1] + v[2] + v[3] - mx - mn
    }
    END { printf "%.0f %.0f %d\n", med(p), med(c), med(m) }'
}
declare -A firma_gen firma_fir firma_ver
if [ "${FIRMA:-1}" != 0 ]; then
  echo
  echo "== Firma propia (XAdES-EPES) y su comprobación: medianas de 3 ejecuciones =="
  certificados="$datos/certificados"
  [ -f "$certificados/valido.p12" ] || scripts/certificados-prueba.sh "$certificados" prueba
  firmador="$build/bench/bench_firma"
  printf '  %8s  %22s  %22s  %22s\n' "líneas" "generar (pared/proceso)" "firmar (pared/proceso)" \
    "verificar (pared/proceso)"
  for n in 100 10000 100000; do
    firma_gen[$n]=$(medir_orden env LC_ALL=$idioma "$cli" generar "$datos/imp$n.ini" --salida "$datos/firma$n.XML")
    firma_fir[$n]=$(medir_orden "$firmador" firmar "$datos/firma$n.XML" "$certificados/valido.p12" \
      "$datos/firma$n.XSIG")
    firma_ver[$n]=$(medir_orden "$firmador" verificar "$datos/firma$n.XSIG")
    "$firmador" verificar "$datos/firma$n.XSIG" || echo "  ¡$n líneas: la firma no verifica!"
    fila() { echo "$1" | awk '{ printf "%6s/%5s ms %6.1f MB", $1, $2, $3 * 1024 / 1e6 }'; }
    printf '  %8s  %22s  %22s  %22s\n' "$n" "$(fila "${firma_gen[$n]}")" "$(fila "${firma_fir[$n]}")" \
      "$(fila "${firma_ver[$n]}")"
  done

  # Firmas hostiles, una ejecución: "s KB código mensaje".
  echo
  echo "== Firmas hostiles: velandra-cli, una ejecución =="
  hostil_firma() {
    local rc
    set +e
    (
      ulimit -v 8388608
      /usr/bin/time -f '%e %M' -o "$datos/time.txt" timeout 60 "$@" <<<"prueba" \
        >"$datos/hostil-firma.txt" 2>&1
    )
    rc=$?
    set -e
    echo "$(tail -1 "$datos/time.txt") $rc $(head -c 200 "$datos/hostil-firma.txt" | head -1)"
  }
  rm -f "$datos/tuberia.XSIG"
  mkfifo "$datos/tuberia.XSIG"
  "$firmador" vueltas "$certificados/valido.p12" "$datos/vueltas.p12" 2000000000
  # 50 MB de elementos vacíos dentro de la firma de la factura de 100 líneas.
  if [ ! -f "$datos/relleno.XSIG" ]; then
    corte=$(grep -b -o '</ds:Signature>' "$datos/firma100.XSIG" | head -1 | cut -d: -f1)
    {
      head -c "$corte" "$datos/firma100.XSIG"
      head -c 52428800 < <(yes '<a/>' | tr -d '\n')
      tail -c +"$((corte + 1))" "$datos/firma100.XSIG"
    } >"$datos/relleno.XSIG"
  fi
  firma_fifo=$(hostil_firma "$cli" verificar "$datos/tuberia.XSIG")
  firma_cero=$(hostil_firma "$cli" verificar /dev/zero)
  firma_vueltas=$(hostil_firma "$cli" firmar "$datos/firma100.XML" --certificado "$datos/vueltas.p12" \
    --clave-stdin --salida "$datos/vueltas.XSIG")
  firma_relleno=$(hostil_firma "$cli" verificar "$datos/relleno.XSIG")
  relleno_mb=$(stat -c %s "$datos/relleno.XSIG" | awk '{ printf "%.1f", $1 / 1048576 }')
  relleno_x=$(echo "$firma_relleno" | awk -v f="$relleno_mb" '{ printf "%.2f", $2 / 1024 / f }')
  printf '  %-44s %8s %10s %6s  %s\n' "forma" "tiempo" "memoria" "código" "salida"
  for fila in "tubería con nombre (verificar)|$firma_fifo" "/dev/zero (verificar)|$firma_cero" \
    ".p12 de 2 000 000 000 vueltas (firmar)|$firma_vueltas" \
    "firma rellena de $relleno_mb MB (verificar)|$firma_relleno"; do
    echo "${fila#*|}" | awk -v d="${fila%%|*}" \
      '{ m = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", m); printf "  %-44s %6.2f s %7.1f MB %6s  %s\n", d, $1, $2 / 1024, $3, substr(m, 1, 90) }'
  done
fi

# Ficheros hostiles: velandra-cli generar sobre cada forma, una ejecución:
# tiempo de pared, memoria máxima, cuántas veces el fichero, código de salida
# y mensaje. Se hacen una vez y se guardan en bench-datos.
declare -A hostil_t hostil_m hostil_x
if [ "${HOSTILES:-1}" != 0 ]; then
  echo
  echo "== Ficheros hostiles: velandra-cli generar, una ejecución =="
  [ -f "$datos/imp10.ini" ] || bench/generar_importacion.sh 10 "$datos/imp10.ini"
  # 100 000 líneas con descripciones de unos 2 500 caracteres: 247 MB, en el
  # límite de 256 MB.
  [ -f "$datos/hostil-limite.ini" ] || bench/generar_importacion.sh 100000 "$datos/hostil-limite.ini" 2500
  [ -f "$datos/hostil-2g.ini" ] || truncate -s 2G "$datos/hostil-2g.ini"
  [ -f "$datos/hostil-inundacion.ini" ] ||
    "$build/bench/generar_colisiones" "$datos/imp10.ini" 131072 >"$datos/hostil-inundacion.ini"
  [ -f "$datos/hostil-inundacion-lineas.ini" ] ||
    "$build/bench/generar_colisiones" "$datos/imp10.ini" 131072 lineas >"$datos/hostil-inundacion-lineas.ini"
  # Sin tubería: con pipefail, "yes" cortado por "head" haría fallar la orden.
  [ -f "$datos/hostil-iguales.ini" ] ||
    { cat "$datos/imp10.ini"; head -c 167772160 < <(yes =); } >"$datos/hostil-iguales.ini"
  formas=(limite 2g inundacion inundacion-lineas iguales)
  declare -A descripcion=([limite]="importación de 247 MB (100 000 líneas largas)"
    [2g]="2 GB disperso (truncate -s 2G)"
    [inundacion]="131 072 nombres que chocaban, sección no leída"
    [inundacion-lineas]="131 072 nombres que chocaban, en LINEAS"
    [iguales]="160 MB de líneas \"=\" en LINEAS")

  # "s KB código mensaje" de un velandra-cli sobre un fichero.
  medir_hostil() {
    local programa="$1" fichero="$2" rc libro
    libro="$("$programa" --donde)/Facturas.db"
    rm -f "$datos/hostil.XML" "$libro" "$libro-wal" "$libro-shm"
    set +e
    (
      ulimit -v 8388608
      LC_ALL=$idioma /usr/bin/time -f '%e %M' -o "$datos/time.txt" timeout 600 \
        "$programa" generar "$fichero" --salida "$datos/hostil.XML" >/dev/null 2>"$datos/hostil.err"
    )
    rc=$?
    set -e
    echo "$(tail -1 "$datos/time.txt") $rc $(head -c 150 "$datos/hostil.err" | head -1)"
  }
  tabla_hostil() {
    local programa="$1" forma r fichero mb
    shift
    printf '  %-48s %9s %9s %10s %6s  %s
' "forma" "fichero" "tiempo" "memoria" "veces" "salida"
    for forma in "$@"; do
      fichero="$datos/hostil-$forma.ini"
      r=$(medir_hostil "$programa" "$fichero")
      mb=$(stat -c %s "$fichero" | awk '{ printf "%.0f", $1 / 1048576 }')
      hostil_t[$forma]=$(echo "$r" | awk '{ printf "%.2f", $1 }')
      hostil_m[$forma]=$(echo "$r" | awk '{ printf "%.0f", $2 / 1024 }')
      hostil_x[$forma]=$(awk -v m="${hostil_m[$forma]}" -v f="$mb" 'BEGIN { printf "%.2f", m / f }')
      printf '  %-48s %6s MB %7s s %7s MB %6s  %s
' "${descripcion[$forma]}" "$mb" "${hostil_t[$forma]}" \
        "${hostil_m[$forma]}" "${hostil_x[$forma]}" "$(echo "$r" | cut -d' ' -f3-)"
    done
  }
  if [ -n "${CLI_ANTES:-}" ]; then
    echo "  -- velandra-cli anterior ($CLI_ANTES)"
    tabla_hostil "$CLI_ANTES" inundacion inundacion-lineas iguales
    echo "  -- este velandra-cli"
  fi
  tabla_hostil "$cli" "${formas[@]}"
fi

# La factura en PDF, de los XML que escribe velandra-cli generar: dos pasadas
# por el fichero (medir y dibujar), sin tener nunca todas las líneas.
declare -A pdf_med pdf_pag
if [ "${PDF:-1}" != 0 ]; then
  echo
  echo "== velandra-cli pdf, de extremo a extremo: medianas de 3 ejecuciones =="
  [ -f "$datos/imp100.ini" ] || bench/generar_importacion.sh 100 "$datos/imp100.ini"
  printf '  %8s  %8s  %10s  %10s  %10s  %10s\n' "líneas" "páginas" "pared" "proceso" "memoria" \
    "PDF"
  for n in 100 10000 100000; do
    [ -f "$datos/pdf$n.XML" ] ||
      LC_ALL=$idioma "$cli" generar "$datos/imp$n.ini" --salida "$datos/pdf$n.XML" >/dev/null
    pdf_med[$n]=$(medir_orden "$cli" pdf "$datos/pdf$n.XML" --salida "$datos/pdf$n.pdf")
    pdf_pag[$n]=$(pdfinfo "$datos/pdf$n.pdf" | awk '/^Pages:/ { print $2 }')
    echo "${pdf_med[$n]}" | awk -v n="$n" -v p="${pdf_pag[$n]}" -v b="$(stat -c %s "$datos/pdf$n.pdf")" \
      '{ printf "  %8s  %8s  %7s ms  %7s ms  %7.1f MB  %7.1f MB\n", n, p, $1, $2, $3 * 1024 / 1e6, b / 1e6 }'
  done
fi

if [ "${NUCLEO:-1}" != 0 ]; then
  echo
  echo "== Pasos del núcleo (Google Benchmark) =="
  "$build/bench/bench_nucleo" --benchmark_counters_tabular=true 2>/dev/null
fi

echo
echo "== Libro de facturas con 100 000 facturas (2015-2024; se llena una vez en $datos/libro) =="
mkdir -p "$datos/libro"
if ! "$build/bench/bench_libro" "$datos/libro" 100000 "${RONDAS_LIBRO:-50}" >"$datos/libro.txt" \
  2>"$datos/libro.err"; then
  echo "  el banco del libro falló:" >&2
  cat "$datos/libro.err" >&2
  exit 1
fi
libro() { sed -n "s/^$1=//p" "$datos/libro.txt"; }
echo "  anotar una factura (libro abierto): mediana $(libro anotar_ms) ms, p95 $(libro anotar_p95_ms) ms"
echo "  abrir, anotar y cerrar: mediana $(libro abrir_anotar_cerrar_ms) ms"
echo "  buscar una serie y número repetidos: $(libro buscar_repetida_ms) ms"
echo "  un trimestre ($(libro filas_trimestre) facturas) con sus sumas: mediana" \
  "$(libro trimestre_con_sumas_ms) ms, p95 $(libro trimestre_con_sumas_p95_ms) ms"
echo "  un año ($(libro filas_anio) facturas) con sus sumas: $(libro anio_con_sumas_ms) ms"
echo "  sumas de todo el libro: $(libro sumas_de_todo_ms) ms"
echo "  comprobar el libro entero ($(libro libro_mb) MB): $(libro comprobar_ms) ms;" \
  "copia de seguridad: $(libro copia_de_seguridad_ms) ms"

if [ "${REGISTROS:-1}" != 0 ]; then
  echo
  echo "== Registros de facturación firmados (se llenan una vez 100 000 en $datos/registros) =="
  mkdir -p "$datos/registros"
  certificados="$datos/certificados"
  [ -f "$certificados/valido.p12" ] || scripts/certificados-prueba.sh "$certificados" prueba
  if ! "$build/bench/bench_registros" "$datos/registros" "$certificados/valido.p12" 100000 \
    "${RONDAS_REGISTROS:-200}" <<<"prueba" >"$datos/registros.txt" 2>"$datos/registros.err"; then
    echo "  el banco de los registros falló:" >&2
    cat "$datos/registros.err" >&2
    exit 1
  fi
  registros() { sed -n "s/^$1=//p" "$datos/registros.txt"; }
  echo "  anotar y firmar el registro de una factura: mediana $(registros anotar_firmar_ms) ms," \
    "p95 $(registros anotar_firmar_p95_ms) ms"
  echo "  comprobar $(registros registros) registros (huellas, cadena, fechas y firmas):" \
    "$(registros comprobar_ms) ms"
fi

echo
echo "== Objetivos =="
fallos=0
objetivo() { # descripción, valor, condición awk sobre v
  if awk -v v="$2" "BEGIN { exit !($3) }"; then
    echo "  [cumple]    $1"
  else
    echo "  [NO CUMPLE] $1"
    fallos=1
  fi
}
t10=${tiempo[10000]} t100=${tiempo[100000]}
m10=$(echo "${memoria[10000]}" | awk '{ printf "%.1f", $1 * 1024 / 1e6 }')
m100=$(echo "${memoria[100000]}" | awk '{ printf "%.1f", $1 * 1024 / 1e6 }')
x100=$(echo "${tamano[100000]}" | awk '{ printf "%.1f", $1 / 1e6 }')
cociente=$(awk -v a="$t100" -v b="$t10" 'BEGIN { printf "%.1f", a / b }')
proporcion=$(awk -v m="${memoria[100000]}" -v x="${tamano[100000]}" 'BEGIN { printf "%.2f", m * 1024 / x }')
objetivo "10 000 líneas en menos de 50 ms: $t10 ms" "$t10" "v < 50"
objetivo "10 000 líneas con menos de 40 MB: $m10 MB" "$m10" "v < 40"
objetivo "100 000 líneas en menos de 0,5 s: $t100 ms" "$t100" "v < 500"
objetivo "100 000 líneas con menos de 1,5 veces el XML escrito ($x100 MB): $m100 MB, $proporcion veces" \
  "$proporcion" "v < 1.5"
objetivo "100 000 líneas cuestan como mucho 12 veces 10 000: $cociente veces" "$cociente" "v <= 12"
objetivo "ventana principal mostrada en menos de 300 ms: $arranque ms" "$arranque" "v < 300"
if [ "${HOSTILES:-1}" != 0 ]; then
  objetivo "importación de 247 MB con como mucho 3 veces el fichero: ${hostil_x[limite]} veces" \
    "${hostil_x[limite]}" "v <= 3"
  objetivo "2 GB rechazados sin leerlos, en menos de 0,1 s: ${hostil_t[2g]} s" "${hostil_t[2g]}" "v < 0.1"
  objetivo "131 072 nombres que chocaban, en LINEAS, en menos de 1 s: ${hostil_t[inundacion-lineas]} s" \
    "${hostil_t[inundacion-lineas]}" "v < 1"
  objetivo "160 MB de líneas \"=\" con como mucho 3 veces el fichero: ${hostil_x[iguales]} veces" \
    "${hostil_x[iguales]}" "v <= 3"
fi
if [ "${FIRMA:-1}" != 0 ]; then
  f100=$(echo "${firma_fir[100]}" | awk '{ print $2 }')
  objetivo "firmar 100 líneas con menos de 50 ms de proceso: $f100 ms" "$f100" "v < 50"
  fg=$(echo "${firma_gen[100000]}" | awk '{ print $1 }')
  ff=$(echo "${firma_fir[100000]}" | awk '{ print $1 }')
  objetivo "firmar 100 000 líneas no cuesta más que generarlas: $ff ms frente a $fg ms" \
    "$(awk -v a="$ff" -v b="$fg" 'BEGIN { print a / b }')" "v <= 1"
  objetivo "verificar una tubería con nombre vuelve al momento, rechazada: $(echo "$firma_fifo" | awk '{ print $1 " s, código " $3 }')" \
    "$(echo "$firma_fifo" | awk '{ print ($3 == 1) ? $1 : 99 }')" "v < 1"
  objetivo "verificar /dev/zero vuelve al momento, rechazado: $(echo "$firma_cero" | awk '{ print $1 " s, código " $3 }')" \
    "$(echo "$firma_cero" | awk '{ print ($3 == 1) ? $1 : 99 }')" "v < 1"
  objetivo ".p12 de 2 000 000 000 vueltas rechazado en menos de 1 s: $(echo "$firma_vueltas" | awk '{ print $1 " s, código " $3 }')" \
    "$(echo "$firma_vueltas" | awk '{ print ($3 == 1) ? $1 : 99 }')" "v < 1"
  objetivo "firma rellena de $relleno_mb MB rechazada o verificada con como mucho 10 veces el fichero: $relleno_x veces" \
    "$(echo "$firma_relleno" | awk -v x="$relleno_x" '{ print ($3 <= 1) ? x : 99 }')" "v <= 10"
fi
# generar comprueba lo que escribe a la vez que lo compone (en otro hilo): cuesta
# poco más que comprobar el mismo XML.
objetivo "generar 100 000 líneas cuesta como mucho 1,2 veces comprobar lo que escribe, en pares intercalados: $(printf '%.3f' "$veces_pared") veces ($tpar_g ms frente a $tcomprobar ms; de proceso, $(printf '%.3f' "$veces_proceso") veces)" \
  "$veces_pared" "v <= 1.2"
# La memoria de antes de la pasada única, en la máquina de desarrollo.
memoria_antes="${MEMORIA_ANTES_MB:-60.2}"
objetivo "generar 100 000 líneas con no más memoria que antes de la pasada única ($memoria_antes MB): $m100 MB" \
  "$m100" "v <= $memoria_antes"
objetivo "1 000 facturas de cinco líneas en una orden cuestan como mucho 2 veces escribirlas y sincronizarlas: $ttanda ms frente a $tcopia ms" \
  "$(awk -v a="$ttanda" -v b="$tcopia" 'BEGIN { print a / b }')" "v <= 2"
mc100=$(echo "$mcomprobar" | awk '{ printf "%.1f", $1 * 1024 / 1e6 }')
objetivo "comprobar 100 000 líneas con no más memoria que generarlas: $mc100 MB frente a $m100 MB" \
  "$mcomprobar" "v <= ${memoria[100000]}"
objetivo "anotar una factura en un libro de 100 000 en menos de 5 ms: $(libro anotar_ms) ms" \
  "$(libro anotar_ms)" "v < 5"
objetivo "listar un trimestre con sus sumas en menos de 100 ms: $(libro trimestre_con_sumas_ms) ms" \
  "$(libro trimestre_con_sumas_ms)" "v < 100"
if [ "${REGISTROS:-1}" != 0 ]; then
  objetivo "anotar y firmar el registro de una factura en menos de 20 ms: $(registros anotar_firmar_ms) ms" \
    "$(registros anotar_firmar_ms)" "v < 20"
  objetivo "comprobar 100 000 registros en menos de 30 s: $(registros comprobar_ms) ms" \
    "$(registros comprobar_ms)" "v < 30000"
fi
if [ "${PDF:-1}" != 0 ]; then
  p100=$(echo "${pdf_med[100]}" | awk '{ print $2 }')
  objetivo "PDF de 100 líneas en menos de 0,2 s de proceso: $p100 ms" "$p100" "v < 200"
  # La memoria no crece con las páginas: la de 100 000 líneas, como la de 100
  # (más unos pocos MB de letras y tablas del PDF que crecen con el número de
  # páginas, no con lo que ocupan).
  pm100=$(echo "${pdf_med[100]}" | awk '{ printf "%.1f", $3 * 1024 / 1e6 }')
  pm10=$(echo "${pdf_med[10000]}" | awk '{ printf "%.1f", $3 * 1024 / 1e6 }')
  pm100k=$(echo "${pdf_med[100000]}" | awk '{ printf "%.1f", $3 * 1024 / 1e6 }')
  objetivo "PDF de 100 000 líneas (${pdf_pag[100000]} páginas) con la memoria del de 100 (${pdf_pag[100]}) más 10 MB a lo sumo: $pm100k MB frente a $pm100 MB (10 000 líneas: $pm10 MB)" \
    "$(awk -v a="$pm100k" -v b="$pm100" 'BEGIN { print a - b }')" "v <= 10"
fi
exit $fallos
