#pragma once

// Asientos de prueba hechos en código, sin fichero: para llenar un libro
// deprisa (el programa de dos procesos, el banco de medida).

#include "LibroFacturas.h"

#include <QCryptographicHash>
#include <QDate>
#include <QString>
#include <QTimeZone>

// Una factura de la serie y el número dados, con la fecha dada; los importes
// salen del número para que no sean todos iguales. `variante` cambia el
// contenido (y la huella) sin cambiar la serie ni el número.
inline AsientoFactura AsientoPrueba(const QString& serie, int numero, const QDate& fecha,
                                    int variante = 0) {
    AsientoFactura a;
    a.Serie = serie;
    a.Numero = QString::number(numero);
    a.FechaFactura = fecha;
    a.FechaVencimiento = fecha.addDays(30);
    a.NIFComprador = numero % 3 == 0 ? QStringLiteral("P1500100A") : QStringLiteral("P1507800G");
    a.NombreComprador = numero % 3 == 0 ? QStringLiteral("CONCELLO DE ABEGONDO")
                                        : QStringLiteral("CONCELLO DE SANTIAGO DE COMPOSTELA");
    a.OrganoGestor = a.OficinaContable = a.UnidadTramitadora = QStringLiteral("L01150019");
    const qint64 base21 = 10000 + 137 * numero + variante;
    const qint64 base10 = numero % 2 ? 2500 + numero : 0;
    a.TotalBruto = base21 + base10 + 500;
    a.TotalDescuento = 500;
    a.BaseImponible = base21 + base10;
    a.IvaPorTipo.push_back({2100, base21, (base21 * 21 + 50) / 100});
    if (base10)
        a.IvaPorTipo.push_back({1000, base10, (base10 * 10 + 50) / 100});
    for (const IvaAsiento& i : a.IvaPorTipo)
        a.CuotaIva += i.Cuota;
    if (numero % 4 == 0) {
        a.TipoIRPF = 1500;
        a.CuotaIRPF = (a.BaseImponible * 15 + 50) / 100;
    }
    a.TotalFactura = a.BaseImponible + a.CuotaIva - a.CuotaIRPF;
    a.Ruta = QStringLiteral("/facturas/%1-%2.XML").arg(serie).arg(numero);
    a.Sha256 = QCryptographicHash::hash(
                   QStringLiteral("%1|%2|%3").arg(serie).arg(numero).arg(variante).toUtf8(),
                   QCryptographicHash::Sha256)
                   .toHex();
    a.Escrita = QDateTime(fecha, QTime(10, 0), Qt::UTC);
    return a;
}
