#!/usr/bin/env bash
# Crea certificados de prueba (nunca para facturas de verdad) con OpenSSL:
#
#   scripts/certificados-prueba.sh CARPETA [CONTRASEÑA]
#
# En CARPETA deja una autoridad de prueba (ca.pem) y cuatro ficheros PKCS#12
# con la contraseña dada ("prueba" si no se da), todos de "PEREZ SOUTO MARIA"
# con el NIF 32654321K en el sujeto:
#   valido.p12        RSA de 2048 bits, uso de clave de firma, válido 2 años
#   caducado.p12      como el válido, pero caducó en 2021
#   sin_firma.p12     sin uso de firma (solo cifrado de clave)
#   corto.p12         RSA de 1024 bits
set -euo pipefail
carpeta="$1"
clave="${2:-prueba}"
mkdir -p "$carpeta"
cd "$carpeta"

sujeto="/C=ES/serialNumber=IDCES-32654321K/GN=MARIA/SN=PEREZ SOUTO/CN=PEREZ SOUTO MARIA - 32654321K"

# La autoridad de prueba.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/C=ES/O=Velandra Pruebas/CN=Autoridad de Pruebas de Velandra" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
mkdir -p emitidos
: > indice.txt
echo 1000 > serie.txt
cat > ca.cnf <<CNF
[ca]
default_ca = pruebas
[pruebas]
dir = .
database = indice.txt
serial = serie.txt
new_certs_dir = emitidos
certificate = ca.pem
private_key = ca.key
default_md = sha256
policy = libre
unique_subject = no
copy_extensions = none
preserve = yes
[libre]
countryName = optional
serialNumber = optional
givenName = optional
surname = optional
commonName = supplied
[firma]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
[cifrado]
basicConstraints = CA:FALSE
keyUsage = critical,keyEncipherment
CNF

# nombre bits extensiones inicio fin sujeto
emitir() {
  local nombre="$1" bits="$2" ext="$3" inicio="$4" fin="$5" dn="$6"
  openssl req -new -newkey "rsa:$bits" -nodes -keyout "$nombre.key" -out "$nombre.csr" \
    -subj "$dn" 2>/dev/null
  openssl ca -batch -config ca.cnf -extensions "$ext" -startdate "$inicio" -enddate "$fin" \
    -in "$nombre.csr" -out "$nombre.pem" -notext 2>/dev/null
  openssl pkcs12 -export -inkey "$nombre.key" -in "$nombre.pem" -certfile ca.pem \
    -name "$nombre" -passout "pass:$clave" -out "$nombre.p12"
  rm -f "$nombre.csr"
}

ayer=$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)
dentro=$(date -u -d '+2 years' +%Y%m%d%H%M%SZ)
emitir valido 2048 firma "$ayer" "$dentro" "$sujeto"
emitir caducado 2048 firma 20190101000000Z 20210101000000Z "$sujeto"
emitir sin_firma 2048 cifrado "$ayer" "$dentro" "$sujeto"
emitir corto 1024 firma "$ayer" "$dentro" "$sujeto"
rm -f ./*.old indice.txt* serie.txt* ca.cnf
rm -rf emitidos
