#pragma once

// Rectificar desde la ventana: la factura nueva se prepara con lo de la
// factura del libro que se rectifica (comprador, centros y líneas, leídos de
// su fichero con LectorFacturae) y con los datos de la rectificación.

#include "Factura.h"
#include "LibroFacturas.h"

#include <QString>

// Lo que se propone al abrir la rectificación de `rectificada`: el motivo
// "01", el método íntegro, el periodo su trimestre, y la serie la de la
// última rectificativa del libro o, si no hay ninguna, la de la rectificada
// seguida de "R" (las rectificativas llevan su propia serie).
struct PropuestaRectificativa {
    DatosRectificativa datos;
    QString serie;
};
PropuestaRectificativa ProponerRectificativa(const AsientoFactura& rectificada,
                                             const QString& ultimaSerieRectificativa);

// Pone en `factura` lo de la rectificada (del fichero de su asiento: el
// firmado si no está el otro) y los datos de la rectificación, con la serie
// dada, la fecha de hoy y el número dado (el que propone SiguienteNumero). Las líneas son las de la
// rectificada: en una por diferencias el usuario las deja en lo que cambia.
// El emisor y la cuenta no se tocan. Lanza ErrorVelandra si no se puede leer
// el fichero; entonces la factura queda como estaba.
void PrepararRectificativa(Factura& factura, const AsientoFactura& rectificada,
                           const DatosRectificativa& datos, const QString& serie, const QDate& hoy,
                           const QString& numero = {});

// El siguiente número libre tras los de una serie: el mayor de los que
// acaban en cifras, más uno, con las mismas cifras y lo que lleve delante
// ("2024/016" da "2024/017", "9" da "10"); "1" si no hay ninguno.
QString SiguienteNumero(const std::vector<QString>& numeros);
