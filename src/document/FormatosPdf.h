#pragma once

// Los textos que la factura en PDF pone en la página: importes y porcentajes
// en la forma de las casillas de la ventana, fechas, el domicilio, y el
// nombre de cada código (impuesto, medio de pago, tipo de factura, rol de un
// centro). Aparte de la maqueta, que solo coloca lo que estos dicen. Solo
// para las piezas del PDF.

#include "LectorFacturae.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace facturapdf {

// dd/MM/aaaa; si la fecha no vale, el texto del fichero (o una raya).
QString Fecha(const QDate& fecha, const QString& texto);

// Un número con los decimales que traiga, entre dos y ocho (los que admite
// un precio), en la forma de las casillas de la ventana (1.234,5678).
QString Numero(double valor);
// Lo mismo para un importe leído: vacío si no está, "no válido" si no es finito.
QString Cifra(const ImporteLeido& valor);
// Un porcentaje sin ceros de más: "21 %", "5,5 %".
QString Porcentaje(const ImporteLeido& valor);

// Dirección, "C.P. Población (Provincia)" y el país si no es España.
QStringList Domicilio(const ParteLeida& p);

// IVA, IPSI, IGIC, IRPF... por su TaxTypeCode.
QString NombreImpuesto(const QString& codigo);
// El medio de pago por su código (PaymentMeans).
QString MedioPago(const QString& codigo);
// El IBAN en grupos de cuatro, como se lee en voz alta.
QString IbanLegible(const QString& iban);

// "16 · Base imponible": un código con su descripción; lo que haya si falta
// uno de los dos.
QString CodigoYTexto(const QString& codigo, const QString& texto);

// FACTURA, FACTURA RECTIFICATIVA, AUTOFACTURA...
QString TituloDocumento(const CabeceraLeida& c);

// Las oficinas DIR3 en el orden en que las nombra un ayuntamiento.
int OrdenRol(const QString& rol);
QString NombreRol(const QString& rol);

} // namespace facturapdf
