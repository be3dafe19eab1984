#pragma once

// Facturas rectificativas de prueba: la factura buena de FacturaCorrecta que
// rectifica la A 2024/0012 del 5 de febrero de 2024, por el motivo 83
// (descuentos) y en el primer trimestre. La íntegra lleva las líneas de la
// factura ya corregida; la de diferencias, lo que cambia: dos líneas que
// restan y una que suma, a tres tipos de IVA, con un TOTAL negativo.

#include "FacturasPrueba.h"
#include "Rectificativa.h"

inline DatosRectificativa RectificaLaDeFebrero(MetodoRectificacion metodo) {
    DatosRectificativa r;
    r.SerieRectificada = QStringLiteral("A");
    r.NumeroRectificada = QStringLiteral("2024/0012");
    r.FechaRectificada = QDate(2024, 2, 5);
    r.Motivo = QStringLiteral("83");
    r.Metodo = metodo;
    r.InicioPeriodo = QDate(2024, 1, 1);
    r.FinPeriodo = QDate(2024, 3, 31);
    return r;
}

inline void FacturaRectificativa(Factura& f, const QDate& fecha, MetodoRectificacion metodo) {
    FacturaCorrecta(f, fecha);
    f.Rectificativa = RectificaLaDeFebrero(metodo);
    if (metodo == MetodoRectificacion::Diferencias) {
        f.Lineas.Abrir();
        AnadirLinea(f, {QStringLiteral("Descuento por pronto pago no aplicado"), -1, 30, 0, 21});
        AnadirLinea(f, {QStringLiteral("Material eléctrico: diferencia de precio"), 2, -5, 0, 10});
        AnadirLinea(f, {QStringLiteral("Libros no facturados"), 1, 10, 0, 4});
    }
}
