// velandra-cli comprobar: la comprobación de facturas Facturae 3.2.1, hechas
// por Velandra o por cualquier otro programa, sin firmar (.XML) o firmadas
// (.XSIG; de la firma solo se dice si no vale, porque entonces lo leído no
// está garantizado por ella): el esquema oficial y las reglas que el
// esquema no ve, con los mismos mensajes que el programa de escritorio.
//
// Por cada fichero, una línea "FICHERO: correcta", o "FICHERO:" y debajo sus
// errores y avisos, uno por línea. Con --json, una lista de objetos
// {"fichero", "correcta", "hallazgos": [{"gravedad", "campo", "mensaje"}]}.
// Sale con 0 si ningún fichero tiene errores (los avisos no cuentan) y con 1
// si alguno los tiene o no se puede leer.
#include "AnotarEnLibro.h"
#include "Comprobacion.h"
#include "Orden.h"
#include "VerificacionFirma.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

QJsonObject Json(const QString& fichero, const ResultadoComprobacion& r) {
    QJsonArray hallazgos;
    for (const Hallazgo& h : r.hallazgos)
        hallazgos.append(
            QJsonObject{{QStringLiteral("gravedad"),
                         h.EsError() ? QStringLiteral("error") : QStringLiteral("aviso")},
                        {QStringLiteral("campo"), h.campo},
                        {QStringLiteral("mensaje"), h.mensaje}});
    return {{QStringLiteral("fichero"), fichero},
            {QStringLiteral("correcta"), !r.HayErrores()},
            {QStringLiteral("hallazgos"), hallazgos}};
}

void Texto(const QString& fichero, const ResultadoComprobacion& r) {
    if (r.hallazgos.empty()) {
        Escribir(stdout, fichero + QStringLiteral(": correcta"));
        return;
    }
    Escribir(stdout, fichero + (r.HayErrores() ? QStringLiteral(":")
                                               : QStringLiteral(": correcta, con avisos:")));
    for (const Hallazgo& h : r.hallazgos)
        Escribir(stdout, (h.EsError() ? QStringLiteral("  error: ") : QStringLiteral("  aviso: ")) +
                             h.mensaje);
}

int Comprobar(const QStringList& argumentos) {
    const Argumentos args(argumentos, {}, {QStringLiteral("--json")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    if (args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("falta el fichero que comprobar."));
    const bool json = args.Tiene(QStringLiteral("--json"));
    bool todasBien = true;
    QJsonArray lista;
    // Con un modo de registros elegido, también las reglas de la Agencia.
    const OpcionesComprobacion opciones = OpcionesComprobacionDe(CarpetaDelPrograma());
    for (const QString& fichero : args.Posicionales()) {
        ResultadoComprobacion r = ComprobarFichero(fichero, opciones);
        // Lo que se lee de una factura firmada es lo que cubre la firma solo
        // si la firma vale: si no, se dice. Una leída entera sin firma no se
        // vuelve a analizar (el árbol de la firma ocupa unas 10 veces el
        // fichero).
        const bool sinFirma = r.leida && !r.firmada;
        if (const VerificacionFirma v = sinFirma ? VerificacionFirma{} : VerificarFirma(fichero);
            v.firmada && !v.correcta)
            r.hallazgos.insert( // tras los demás errores, antes de los avisos
                std::find_if(r.hallazgos.begin(), r.hallazgos.end(),
                             [](const Hallazgo& h) { return !h.EsError(); }),
                Hallazgo{Hallazgo::Gravedad::Error, QStringLiteral("Firma"),
                         QStringLiteral("La firma no es válida: %1 Lo que dice el fichero no está "
                                        "garantizado por ella.")
                             .arg(EnUnaLinea(v.motivo))});
        todasBien = todasBien && !r.HayErrores();
        const QString nombre = QDir::toNativeSeparators(fichero);
        if (json)
            lista.append(Json(nombre, r));
        else
            Texto(nombre, r);
    }
    if (json)
        Escribir(stdout,
                 QString::fromUtf8(QJsonDocument(lista).toJson(QJsonDocument::Indented)).trimmed());
    return todasBien ? SalidaBien : SalidaDatos;
}

} // namespace

OrdenCli OrdenComprobar() {
    return {QStringLiteral("comprobar"), QStringLiteral("comprobar FICHERO... [--json]"),
            QStringLiteral("Comprueba facturas Facturae 3.2.1 (.XML, o .XSIG firmadas, sin juzgar\n"
                           "la firma), de Velandra o de otro programa: el esquema oficial y lo\n"
                           "que el punto de entrada rechazaría. Una línea \"FICHERO: correcta\" o\n"
                           "sus errores y avisos; sale con 1 si alguna tiene errores.\n"
                           "--json: lo mismo en JSON, para programas."),
            Comprobar};
}
