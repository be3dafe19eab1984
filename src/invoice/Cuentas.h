#pragma once

#include <QString>

struct DatosEmisor;

bool EsLetra(QChar c);
bool EsDigito(QChar c);

// Dígitos de control de una cuenta CCC (d1 × 10 + d2). Lanza "'%s' is not a
// valid integer value" si falta una cifra o no lo es.
int CalcularDC(const QString& entidadOficina, const QString& cuenta);

// IBAN de una cuenta (ISO 13616, MOD 97-10); texto vacío si no hay cuenta,
// pasa de 34 caracteres o empieza por dos letras seguidas de otra letra.
QString CalcularIBAN(const QString& pais, const QString& cuenta);

// Al entrar en la casilla del IBAN: rellena DC si está vacío, compone la
// cuenta completa y recalcula el IBAN. Si DC no se puede calcular, lanza el
// error y no cambia nada.
void CompletarCuenta(DatosEmisor& emisor, QString& cuentaCompleta);

// El IBAN sigue a la cuenta: cada vez que sus cuatro partes cambian o se
// cargan, compone la cuenta completa y rehace el IBAN con CalcularIBAN, para
// que casilla, fichero y factura digan lo mismo. Con DC vacío y la cuenta
// entera, el IBAN lleva los dígitos de control que corresponden, y también DC
// si rellenarDC (no mientras el usuario escribe en DC). Nunca lanza. Sin
// ninguna de las cuatro partes no toca el IBAN: puede ser uno escrito a mano.
void SeguirCuenta(DatosEmisor& emisor, QString& cuentaCompleta, bool rellenarDC = true);
