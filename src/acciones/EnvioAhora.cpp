/*
 * Builds the user-facing texts about the send queue and matches queue records to book rows.
 * MirarAntesDeEnviar counts what would go out and checks the required wait. TextoEstadoEnvio and
 * ResumenEnvio turn counts and send results into lines. EnviosDeFacturas keys both records and
 * rows by series-number and date, and pairs them starting from the newest.
 */
#include "EnvioAhora.h"

#include "FormatoUsuario.h"
#include "ReglasRegistro.h"

#include <QHash>
#include <algorithm>

namespace {

// The '|' separator keeps the number part and the date from running together in the key.
QString ClaveFactura(const QString& numSerie, const QString& fecha) {
    return numSerie + u'|' + fecha;
}

} // namespace

AntesDeEnviar MirarAntesDeEnviar(const ColaEnvio& cola) {
    AntesDeEnviar a;
    const CuentasEnvio cuentas = cola.Cuentas();
    qsizetype detenidos = 0;
    // Detained pending records are added on top of Cuentas().Pendientes; each bool adds 0 or 1.
    for (const EstadoRegistroEnvio& e : cola.PorAtender())
        detenidos += e.Estado == EstadoEnvio::Pendiente && e.Detenido;
    a.Esperando = cuentas.Pendientes + int(detenidos);
    if (a.Esperando == 0) {
        a.Texto = QStringLiteral("No hay registros esperando su envío.");
        return a;
    }
    // Con una petición llena no se espera.
    const EsperaEntreEnvios espera = cola.Espera();
    a.Hasta = espera.Hasta;
    a.Quien = espera.Quien();
    // With an invalid Hasta, or a full request waiting, Texto stays empty and Enviar() is true.
    // With 3 waiting and a valid Hasta, a text is set and sending is held back.
    if (a.Hasta.isValid() && a.Esperando < MaximoRegistrosPeticion)
        a.Texto = QStringLiteral("Esperando su envío: %1. %2: el próximo podrá salir el %3.")
                      .arg(a.Esperando)
                      .arg(a.Quien, MomentoLocalUsuario(a.Hasta));
    return a;
}

QString LineaEstadoEnvio(const EstadoRegistroEnvio& e) {
    return QStringLiteral("%1 (registro %2): %3")
        .arg(e.Factura.Texto())
        .arg(e.Id)
        .arg(e.Explicacion());
}

QString TextoEstadoEnvio(const CuentasEnvio& c, bool modoVerifactu) {
    // Outside VERI*FACTU, an empty queue gives an empty string, so nothing is shown.
    if (c.Pendientes == 0 && c.Fallidos == 0)
        return modoVerifactu ? QStringLiteral("VERI*FACTU: ningún registro espera su envío.")
                             : QString();
    QStringList partes;
    if (c.Pendientes > 0) {
        // Pendientes 3, Reintentando 1 and Fallidos 2 give "VERI*FACTU: <3 records> esperando su
        // envío (1 tras un intento fallido); 2 rechazados o detenidos: véalos en «Facturas
        // emitidas»."
        QString p = QStringLiteral("%1 esperando su envío").arg(CuantosRegistros(c.Pendientes));
        if (c.Reintentando > 0)
            p += QStringLiteral(" (%1 tras un intento fallido)").arg(c.Reintentando);
        partes << p;
    }
    if (c.Fallidos > 0)
        partes << (c.Fallidos == 1 ? QStringLiteral("1 rechazado o detenido")
                                   : QStringLiteral("%1 rechazados o detenidos").arg(c.Fallidos));
    QString t = QStringLiteral("VERI*FACTU: ") + partes.join(QStringLiteral("; "));
    if (c.Fallidos > 0)
        t += QStringLiteral(": véalos en «Facturas emitidas»");
    return t + u'.';
}

QString ResumenEnvio(const ResultadoEnvio& r, int maximo) {
    QStringList lineas;
    if (r.OtroProceso)
        lineas << QStringLiteral("Otro proceso de Velandra está enviando los registros ahora "
                                 "mismo: no se ha enviado nada.");
    int n = 0;
    // n counts every record, but only the first maximo get a line. With 30 records and maximo 25,
    // 25 lines are followed by "… y" plus the count for 5.
    for (const SalidaRegistro& s : r.Registros)
        if (n++ < maximo)
            lineas << LineaEstadoEnvio(s.Registro);
    if (n > maximo)
        lineas << QStringLiteral("… y %1 más: véalos en la columna «Envío» de «Facturas "
                                 "emitidas».")
                      .arg(CuantosRegistros(n - maximo));
    lineas << r.Avisos;
    if (r.Pendientes > 0 && r.ProximoEnvio.isValid())
        lineas << QStringLiteral("Esperando su envío: %1; el próximo envío podrá salir el %2.")
                      .arg(r.Pendientes)
                      .arg(MomentoLocalUsuario(r.ProximoEnvio));
    // Reached only when nothing was sent and there are no avisos or pending text.
    if (lineas.isEmpty())
        lineas << QStringLiteral("No se ha enviado ningún registro.");
    return lineas.join(u'\n');
}

QString EstadoBreve(const EstadoRegistroEnvio& e) {
    // Final states return directly; Pendiente falls through to tell detained, retrying and plain
    // pending apart.
    switch (e.Estado) {
    case EstadoEnvio::Correcto:
        return QStringLiteral("Correcto");
    case EstadoEnvio::AceptadoConErrores:
        return QStringLiteral("Aceptado con errores (%1)").arg(e.Codigo);
    case EstadoEnvio::Incorrecto:
        return QStringLiteral("Incorrecto (%1)").arg(e.Codigo);
    case EstadoEnvio::Pendiente:
        break;
    }
    if (e.Detenido)
        return QStringLiteral("Detenido");
    if (!e.UltimoFallo.isEmpty())
        return QStringLiteral("Pendiente (reintento)");
    return QStringLiteral("Pendiente");
}

std::vector<std::optional<EstadoRegistroEnvio>>
EnviosDeFacturas(const std::vector<EstadoRegistroEnvio>& registros,
                 const std::vector<AsientoFactura>& filas) {
    // One slot per row, in row order; rows with no matching record stay empty.
    std::vector<std::optional<EstadoRegistroEnvio>> salida(filas.size());
    QHash<QString, std::vector<const EstadoRegistroEnvio*>> porFactura;
    for (const EstadoRegistroEnvio& e : registros)
        if (e.Factura.Operacion == QLatin1String("Alta"))
            porFactura[ClaveFactura(e.Factura.NumSerie, e.Factura.Fecha)].push_back(&e);
    QHash<QString, std::vector<std::size_t>> filasPorFactura;
    for (std::size_t i = 0; i < filas.size(); ++i)
        filasPorFactura[ClaveFactura(NumSerieRegistro(filas[i].Serie, filas[i].Numero),
                                     filas[i].FechaFactura.toString(QStringLiteral("dd-MM-yyyy")))]
            .push_back(i);
    for (auto it = filasPorFactura.begin(); it != filasPorFactura.end(); ++it) {
        const auto r = porFactura.constFind(it.key());
        if (r == porFactura.constEnd())
            continue;
        std::vector<std::size_t>& indices = it.value();
        // La última anotada es la del último registro de esa factura; las
        // de antes de elegir el modo no tienen registro.
        std::sort(indices.begin(), indices.end(),
                  [&](std::size_t a, std::size_t b) { return filas[a].Id < filas[b].Id; });
        // Both lists are walked from the end: rows by descending Id, records in reverse order of
        // registros. Rows with Ids 5, 9 and 12 and two records give row 12 the last record, row 9
        // the first, and row 5 none.
        auto registro = r->rbegin();
        for (auto fila = indices.rbegin(); fila != indices.rend() && registro != r->rend();
             ++fila, ++registro)
            salida[*fila] = **registro;
    }
    return salida;
}
