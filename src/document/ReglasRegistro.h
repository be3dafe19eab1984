#pragma once

// Las reglas de la Agencia Tributaria sobre el registro de facturación que
// se pueden mirar en la factura antes de que el registro exista: la fecha de
// expedición no posterior a hoy, la serie y el número con los caracteres que
// admite NumSerieFactura (ASCII imprimible sin « " ' < > = », hasta 60) y los
// importes del registro dentro de sus 12 cifras enteras. Dichas como errores
// de la factura, con el nombre de la casilla de la ventana. Aparte de las
// demás reglas: solo cuentan con un modo de registros elegido.

#include "Comprobacion.h"

#include <QDate>
#include <QString>
#include <vector>

// Serie y número como los lleva el registro (y el QR): uno detrás del otro.
QString NumSerieRegistro(const QString& serie, const QString& numero);

// `hoy`: el día con que se compara la fecha (inválido: no se compara).
std::vector<Hallazgo> ReglasRegistro(const CabeceraLeida& cabecera, const QDate& hoy);
