#pragma once

// Facturas hechas a mano en el modelo de lo leído, sin pasar por un fichero:
// una obra para un concello con dos tipos de IVA, retención y firma, y una
// factura de tantas líneas como se pida.

#include "FacturaPdf.h"

#include <functional>
#include <vector>

namespace obra {

inline ImpuestoLeido Impuesto(const char* codigo, double tasa, double base, double cuota) {
    return {QString::fromLatin1(codigo), tasa, base, cuota};
}

// Una obra para un concello: dos tipos de IVA, retención del 15 %, firmada.
inline CabeceraLeida CabeceraObra() {
    CabeceraLeida c;
    c.versionEsquema = QStringLiteral("3.2.1");
    c.emisor.tipoPersona = QStringLiteral("J");
    c.emisor.nif = QStringLiteral("B15999999");
    c.emisor.razonSocial = QStringLiteral("Construcións Mariño & Fillos S.L.");
    c.emisor.nombreComercial = QStringLiteral("Lucía Mariño");
    c.emisor.direccion = QStringLiteral("Avenida da Mariña, 27");
    c.emisor.cp = QStringLiteral("15001");
    c.emisor.poblacion = QStringLiteral("A Coruña");
    c.emisor.provincia = QStringLiteral("A Coruña");
    c.emisor.pais = QStringLiteral("ESP");
    c.emisor.correo = QStringLiteral("administracion@marino.example");
    c.comprador.tipoPersona = QStringLiteral("J");
    c.comprador.nif = QStringLiteral("P1505800H");
    c.comprador.razonSocial = QStringLiteral("CONCELLO DE OLEIROS");
    c.comprador.direccion = QStringLiteral("PRAZA DE GALICIA, 1");
    c.comprador.cp = QStringLiteral("15173");
    c.comprador.poblacion = QStringLiteral("OLEIROS");
    c.comprador.provincia = QStringLiteral("A CORUÑA");
    c.comprador.pais = QStringLiteral("ESP");
    // En el orden del fichero, que no es el de la página.
    c.centros = {
        {QStringLiteral("L01150019"), QStringLiteral("02"), QStringLiteral("ALCALDIA"), {}},
        {QStringLiteral("L01150020"),
         QStringLiteral("03"),
         QStringLiteral("SECRETARIA-INTERVENCION"),
         {}},
        {QStringLiteral("L01150021"), QStringLiteral("01"), QStringLiteral("INTERVENCION"), {}}};
    c.numero = QStringLiteral("16");
    c.serie = QStringLiteral("OB");
    c.tipoDocumento = QStringLiteral("FC");
    c.clase = QStringLiteral("OO");
    c.moneda = QStringLiteral("EUR");
    c.fechaExpedicion = QDate(2026, 3, 5);
    c.impuestos = {Impuesto("01", 21, 1350, 283.5), Impuesto("01", 10, 574.25, 57.43)};
    c.retenciones = {Impuesto("04", 15, 1924.25, 288.64)};
    c.totalBruto = c.baseImponible = 1924.25;
    c.descuentosGenerales = c.cargosGenerales = 0;
    c.cuotaIva = 340.93;
    c.retenido = 288.64;
    c.total = c.pendiente = c.ejecutable = 1976.54;
    return c;
}

inline LineaLeida Linea(const QString& descripcion, double cantidad, double precio, double dto,
                        double iva) {
    LineaLeida l;
    l.descripcion = descripcion;
    l.cantidad = cantidad;
    l.precio = precio;
    l.coste = cantidad * precio;
    l.bruto = cantidad * precio * (1 - dto / 100);
    if (dto > 0) {
        l.dtoTasa = dto;
        l.dtoImporte = cantidad * precio * dto / 100;
    }
    l.impuestos = {Impuesto("01", iva, *l.bruto, *l.bruto * iva / 100)};
    return l;
}

// Una descripción que no cabe en un renglón de la tabla.
inline const QString kLarga = QStringLiteral(
    "Reparación de la cubierta del pabellón municipal de deportes: retirada de las placas "
    "dañadas, colocación de panel sándwich de 40 mm, remates de chapa y limpieza final de "
    "la obra con retirada de escombros a vertedero autorizado");

inline std::vector<LineaLeida> LineasObra() {
    std::vector<LineaLeida> lineas{
        Linea(QStringLiteral("Hormigón HM-20 vertido"), 12, 85.5, 0, 21),
        Linea(QStringLiteral("Transporte de áridos"), 3, 120, 10, 21),
        Linea(QStringLiteral("Mantenimiento de zonas verdes"), 1, 500, 0, 10),
        Linea(kLarga, 2, 37.125, 0, 10),
    };
    lineas[0].expediente = QStringLiteral("EXP-2026/33");
    lineas[0].fechaExpediente = QDate(2026, 2, 1);
    return lineas;
}

inline PieLeido PieObra(bool firmada) {
    PieLeido p;
    p.vencimiento = QDate(2026, 4, 5);
    p.importePago = 1976.54;
    p.medioPago = QStringLiteral("04");
    p.iban = QStringLiteral("ES9121000418450200051332");
    if (firmada)
        p.firma = FirmaLeida{QStringLiteral("MARÍA PÉREZ LÓPEZ"), QStringLiteral("12345678Z"),
                             QDateTime(QDate(2026, 3, 5), QTime(10, 22, 13)), /*valida=*/true};
    return p;
}

// La fuente de una factura hecha a mano: `lineas(i)` da la línea i (desde 0),
// sin tenerlas todas a la vez.
inline FuenteFactura Fuente(CabeceraLeida cabecera, int cuantas,
                            std::function<LineaLeida(int)> lineas, PieLeido pie) {
    return [=](const LectorFacturae::Oyente& o) {
        o.AlLeerCabecera(cabecera);
        for (int i = 0; i < cuantas; ++i) {
            LineaLeida l = lineas(i);
            l.numero = i + 1;
            o.AlLeerLinea(l);
        }
        PieLeido p = pie;
        p.lineas = cuantas;
        o.AlTerminar(p);
        return LectorFacturae::Resultado{};
    };
}

inline FuenteFactura FuenteObra(bool firmada) {
    return Fuente(
        CabeceraObra(), int(LineasObra().size()),
        [](int i) { return LineasObra()[std::size_t(i)]; }, PieObra(firmada));
}

// Una factura de n líneas cortas numeradas, todas al 21 %.
inline FuenteFactura FuenteLarga(int n, const QString& descripcionDeLa7 = {}) {
    return Fuente(
        CabeceraObra(), n,
        [descripcionDeLa7](int i) {
            const QString d =
                i == 7 && !descripcionDeLa7.isEmpty()
                    ? descripcionDeLa7
                    : QStringLiteral("Partida %1 de la obra").arg(i + 1, 4, 10, QLatin1Char('0'));
            return Linea(d, 1, 10 + i, 0, 21);
        },
        PieObra(false));
}

} // namespace obra
