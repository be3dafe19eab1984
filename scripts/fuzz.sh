#!/usr/bin/env bash
# Compila con clang los objetivos de libFuzzer (fuzz/) y ejecuta cada uno un
# tiempo acotado, uno tras otro: FUZZ_SEGUNDOS segundos cada uno (60 si no se
# dice). El corpus empieza con los ficheros de tests/data y se conserva en
# build-fuzz/corpus entre ejecuciones. Un fallo deja su entrada en
# build-fuzz/hallazgos y hace salir con error.
set -euo pipefail
jobs="${1:-2}"
segundos="${FUZZ_SEGUNDOS:-60}"
build="${FUZZ_BUILD:-build-fuzz}"
objetivos=(fuzz_ini fuzz_importacion fuzz_documento fuzz_comprobacion fuzz_verificacion)

VELANDRA_EXTRA=fuzz scripts/instalar-dependencias.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELANDRA_FUZZ=ON -DVELANDRA_TESTS=OFF
fi
cmake --build "$build" --parallel "$jobs" --target "${objetivos[@]}"

# Semillas: los ficheros INI de las pruebas y las entradas de hallazgos ya
# corregidos (tests/data/regresiones/<objetivo>/).
sembrar() {
  local objetivo="$1" corpus="$2"
  mkdir -p "$corpus"
  case "$objetivo" in
    fuzz_ini | fuzz_importacion)
      find tests/data/store tests/data/cli -type f -iname '*.ini' -exec cp -n {} "$corpus"/ \;
      ;;
    fuzz_comprobacion)
      # Cada factura de referencia, con un primer byte que dice el tamaño de
      # los trozos.
      find tests/data -type f \( -iname '*.xml' -o -iname '*.xsig' \) -print0 |
        while IFS= read -r -d '' f; do
          [ -f "$corpus/$(basename "$f")" ] || { printf '\x40'; cat "$f"; } >"$corpus/$(basename "$f")"
        done
      ;;
    fuzz_verificacion)
      # Las facturas firmadas de las pruebas, tal cual.
      find tests/data -type f -iname '*.xsig' -exec cp -n {} "$corpus"/ \;
      ;;
  esac
  if [ -d "tests/data/regresiones/$objetivo" ]; then
    find "tests/data/regresiones/$objetivo" -type f -exec cp -n {} "$corpus"/ \;
  fi
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/hallazgos"
fallos=()
for objetivo in "${objetivos[@]}"; do
  corpus="$build/corpus/$objetivo"
  sembrar "$objetivo" "$corpus"
  opciones=(-max_total_time="$segundos" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/hallazgos/$objetivo-")
  case "$objetivo" in
    fuzz_ini | fuzz_importacion) opciones+=(-dict=fuzz/ini.dict) ;;
    fuzz_comprobacion) opciones+=(-dict=fuzz/facturae.dict -max_len=65536) ;;
    fuzz_verificacion) opciones+=(-dict=fuzz/facturae.dict -max_len=65536) ;;
  esac
  echo "== $objetivo: $segundos s"
  if ! "$build/fuzz/$objetivo" "${opciones[@]}" "$corpus"; then
    fallos+=("$objetivo")
  fi
done

if [ ${#fallos[@]} -gt 0 ]; then
  echo "Fallos en: ${fallos[*]} (entradas en $build/hallazgos)" >&2
  exit 1
fi
echo "Fuzzing sin hallazgos: ${objetivos[*]}, $segundos s cada uno."
