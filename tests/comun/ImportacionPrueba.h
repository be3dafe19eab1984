#pragma once

// Un fichero de importación que da una factura que el punto de entrada
// acepta: una línea de 100 € al 21 %, fechada hoy, vencimiento a un mes,
// cuenta con sus dígitos de control; el comprador es el de siempre. Cada
// caso cambia o añade claves con "CLAVE=valor" (la sección la dice la clave:
// las de las líneas llevan su número). Las fechas, día/mes/año.

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

inline QByteArray FicheroImportacionPrueba(const QStringList& cambios = {}) {
    const QDate hoy = QDate::currentDate();
    QMap<QString, QString> generales = {
        {"SERIE", "A"},
        {"FACTURA", "2024/0031"},
        {"FECHA", hoy.toString(QStringLiteral("dd/MM/yyyy"))},
        {"VENCIMIENTO", hoy.addMonths(1).toString(QStringLiteral("dd/MM/yyyy"))},
        {"LINEAS", "1"}};
    QMap<QString, QString> vendedor = {{"ENTIDAD", "2100"},
                                       {"OFICINA", "0418"},
                                       {"DC", "45"},
                                       {"CUENTA", "0200051332"},
                                       {"PERSONA", "J"},
                                       {"NOMBRE", "Pérez & Hijos S.L."},
                                       {"DIRECCION", "Rúa do Porto, 12"},
                                       {"CP", "15001"},
                                       {"POBLACION", "A Coruña"},
                                       {"PROVINCIA", "A Coruña"},
                                       {"NIF", "B15123458"},
                                       {"CONTACTO", "María Pérez"},
                                       {"MAIL", "facturas@perezhijos.example"}};
    QMap<QString, QString> lineas = {{"NOMBRE1", "Mantemento"},
                                     {"PRECIO1", "100"},
                                     {"CANTIDAD1", "1"},
                                     {"DTO1", "0"},
                                     {"IVA1", "21"}};
    for (const QString& c : cambios) {
        const QString clave = c.section(u'=', 0, 0), valor = c.section(u'=', 1);
        if (generales.contains(clave))
            generales[clave] = valor;
        else if (vendedor.contains(clave))
            vendedor[clave] = valor;
        else
            lineas[clave] = valor;
    }
    QByteArray ini;
    const std::pair<const char*, const QMap<QString, QString>*> secciones[] = {
        {"DATOS_GENERALES", &generales}, {"VENDEDOR", &vendedor}, {"LINEAS", &lineas}};
    for (const auto& [seccion, claves] : secciones) {
        ini += QByteArray("[") + seccion + "]\n";
        for (auto i = claves->begin(); i != claves->end(); ++i)
            ini += (i.key() + QLatin1Char('=') + i.value()).toUtf8() + '\n';
    }
    return ini;
}

// Los ejemplos de facturas que se escribían y firmaban en silencio aunque el
// punto de entrada las rechazaría, como cambios al fichero de arriba, con el
// mensaje que ahora las rechaza. (El IBAN vacío y el total escrito a mano se
// hacen en la ventana.)
struct EjemploRechazado {
    const char* nombre;
    QStringList cambios;
    QString campo; // la clave del dato en los hallazgos
    QString mensaje;
};

inline QList<EjemploRechazado> EjemplosRechazadosImportacion() {
    return {
        {"sin líneas",
         {"LINEAS=0"},
         QStringLiteral("Lineas"),
         QStringLiteral("La factura no tiene líneas: añada al menos una en Detalle Factura.")},
        {"PRECIO1=1e308",
         {"PRECIO1=1e308"},
         QStringLiteral("Linea:1"),
         QStringLiteral(
             "La línea 1 tiene un importe no válido (PRECIO): corríjalo en Detalle Factura.")},
        {"FECHA=01/01/0001",
         {"FECHA=01/01/0001"},
         QStringLiteral("FechaFactura"),
         QStringLiteral("La fecha de la factura («1-01-01») no es una fecha válida: elíjala en "
                        "«Fecha».")},
        {"LINEAS=-5",
         {"LINEAS=-5"},
         QStringLiteral("Lineas"),
         QStringLiteral("La factura no tiene líneas: añada al menos una en Detalle Factura.")},
        {"línea al 7 %",
         {"LINEAS=2", "NOMBRE2=Servizo", "PRECIO2=40", "CANTIDAD2=1", "DTO2=0", "IVA2=7"},
         QStringLiteral("Linea:2"),
         QStringLiteral("La línea 2 lleva un I.V.A. del 7 %, que no está en el resumen de "
                        "impuestos de la factura: use uno de los tipos que se suman (21, 10, 4 o 0 "
                        "%) en I.V.A. % de Detalle Factura.")},
        // Un precio que no es un número ya no llega aquí (la importación lo
        // rechaza con su clave); un precio 0 deja la factura sin impuestos.
        {"PRECIO1=0",
         {"PRECIO1=0"},
         QStringLiteral("ResumenIva"),
         QStringLiteral("La factura no lleva ningún impuesto: ninguna línea tiene una base "
                        "positiva con un I.V.A. del 21, 10, 4 o 0 %. Revise CANT., PRECIO e "
                        "I.V.A. % en Detalle Factura.")},
        {"cuenta sin cifras",
         {"ENTIDAD=----", "OFICINA=", "DC=", "CUENTA="},
         QStringLiteral("IBAN"),
         QStringLiteral("Falta el IBAN: complete la «Cuenta Bancaria» de «Forma de Pago».")},
        {"N.I.F. del vendedor con el control mal",
         {"NIF=B15999999"},
         QStringLiteral("NIFEmisor"),
         QStringLiteral("«N.I.F./C.I.F.» de Mis Datos no vale. El carácter de control de "
                        "«B15999999» no cuadra con sus cifras (sería «B15999998»): revise que "
                        "esté bien copiado.")},
        {"C.P. del vendedor de ninguna provincia",
         {"CP=99001"},
         QStringLiteral("CPEmisor"),
         QStringLiteral("«C.P.» de Mis Datos no vale. «99001» no es un código postal español: "
                        "son cinco cifras, y las dos primeras, las de la provincia (01 a 52), "
                        "como 15001.")},
        {"línea sin descripción",
         {"NOMBRE1="},
         QStringLiteral("Linea:1"),
         QStringLiteral("La línea 1 no tiene descripción: escríbala en la columna «DESCRIPCION» "
                        "de Detalle Factura.")},
    };
}
