#!/usr/bin/env bash
# Ejecuta todas las pruebas con CTest; sale con error si alguna falla.
set -euo pipefail
build="${1:-build}"
jobs="${2:-2}"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
