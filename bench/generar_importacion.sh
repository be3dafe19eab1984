#!/usr/bin/env bash
# Genera un fichero de importación con N líneas: generar_importacion.sh N FICHERO [RELLENO]
# RELLENO: caracteres que se añaden a cada descripción (0 si no se dice), para
# ficheros grandes con las mismas líneas.
set -euo pipefail
n="$1"
salida="$2"
relleno="${3:-0}"
# Fechas de hoy y a un mes: la comprobación no tiene nada que avisar.
hoy=$(date +%d/%m/%Y)
vence=$(date -d '+1 month' +%d/%m/%Y)
awk -v n="$n" -v relleno="$relleno" -v hoy="$hoy" -v vence="$vence" 'BEGIN {
  cola = ""
  for (i = 0; i < relleno; i++) cola = cola "x"
  printf "[DATOS_GENERALES]\r\nSERIE=B\r\nFACTURA=%d\r\nFECHA=%s\r\nVENCIMIENTO=%s\r\nLINEAS=%d\r\n", n, hoy, vence, n
  printf "[VENDEDOR]\r\nENTIDAD=1234\r\nOFICINA=5678\r\nDC=06\r\nCUENTA=1234567890\r\nPERSONA=J\r\n"
  printf "NOMBRE=SUMINISTROS DO NORTE SL\r\nDIRECCION=RUA NOVA 12\r\nCP=15001\r\nPOBLACION=A CORUÑA\r\n"
  printf "PROVINCIA=A CORUÑA\r\nNIF=B15000003\r\nCONTACTO=MARIA\r\nMAIL=info@example.org\r\n"
  printf "[COMPRADOR]\r\nPERSONA=J\r\nNOMBRE=CONCELLO\r\nDIRECCION=PRAZA 1\r\nCP=15100\r\nPOBLACION=CARBALLO\r\n"
  printf "PROVINCIA=A CORUÑA\r\nNIF=P1501900C\r\nCONTACTO=\r\n"
  printf "[ADMON]\r\nGESTOR=L01150198\r\nOFICINA=L01150198\r\nUNIDAD=L01150198\r\n"
  printf "NOMBREGESTOR=ALCALDIA\r\nNOMBREOFICINA=INTERVENCION\r\nNOMBREUNIDAD=INTERVENCION\r\n"
  printf "[LINEAS]\r\n"
  split("21 10 4 0 21 21 10", ivas, " ")
  for (i = 1; i <= n; i++) {
    printf "NOMBRE%d=Suministro de agua, periodo %d%s\r\n", i, i, cola
    printf "PRECIO%d=%d,%02d\r\n", i, 1 + (i * 37) % 500, (i * 13) % 100
    printf "CANTIDAD%d=%d,%d\r\n", i, 1 + i % 9, i % 10
    printf "DTO%d=%d\r\n", i, i % 4 == 0 ? 5 : 0
    printf "IVA%d=%s\r\n", i, ivas[1 + i % 7]
  }
}' > "$salida"
