/*
 * Shared helpers for the send queue's SQLite access. Timestamps go to and from UTC ISO 8601 text
 * with milliseconds, and every statement runs through Ejecutar, so any failure becomes an
 * ErrorVelandra naming the action and the database file. LeerFila turns a row selected with
 * kColumnas into an EstadoRegistroEnvio, using EstadoDeTexto to map the estado column.
 */
#include "FilasEnvio.h"

#include "ConsultaSql.h"
#include "Error.h"

#include <QDir>
#include <QSqlError>

namespace colaenvio {

QString Momento(const QDateTime& t) {
    // Invalid times are stored as an empty string; valid ones are converted to UTC first, so every
    // stored value shares one zone.
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}
QDateTime LeerMomento(const QVariant& v) {
    // NULL gives an invalid time; unparsable text also yields the invalid time that fromString
    // returns.
    if (v.isNull())
        return {};
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : t;
}

[[noreturn]] void FalloBase(const QSqlDatabase& db, const QSqlError& e, const QString& accion) {
    throw ErrorVelandra(QStringLiteral("No se pudo %1 la cola de envío a la Agencia en %2: %3")
                            .arg(accion, QDir::toNativeSeparators(db.databaseName()), e.text()));
}

QSqlQuery Ejecutar(const QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                   const QString& accion) {
    // FalloBase throws, so the handler never returns to EjecutarSql; the lambda only binds db and
    // accion for the message.
    return EjecutarSql(db, sql, valores, [&](const QSqlError& e) { FalloBase(db, e, accion); });
}

EstadoEnvio EstadoDeTexto(const QString& t) {
    if (t == QLatin1String("Correcto"))
        return EstadoEnvio::Correcto;
    if (t == QLatin1String("AceptadoConErrores"))
        return EstadoEnvio::AceptadoConErrores;
    if (t == QLatin1String("Incorrecto"))
        return EstadoEnvio::Incorrecto;
    // Anything else, including "Pendiente" and empty text, maps to Pendiente.
    return EstadoEnvio::Pendiente;
}
QString TextoDeEstado(EstadoEnvio e) {
    switch (e) {
    case EstadoEnvio::Correcto:
        return QStringLiteral("Correcto");
    case EstadoEnvio::AceptadoConErrores:
        return QStringLiteral("AceptadoConErrores");
    case EstadoEnvio::Incorrecto:
        return QStringLiteral("Incorrecto");
    case EstadoEnvio::Pendiente:
        break;
    }
    return QStringLiteral("Pendiente");
}

EstadoRegistroEnvio LeerFila(const QSqlQuery& q) {
    EstadoRegistroEnvio e;
    // Indexes follow the column order of kColumnas, so adding or moving a column there needs the
    // same change here.
    e.Id = q.value(0).toLongLong();
    e.Factura.Nif = q.value(1).toString();
    e.Factura.NumSerie = q.value(2).toString();
    e.Factura.Fecha = q.value(3).toString();
    e.Factura.Operacion = q.value(4).toString();
    e.Estado = EstadoDeTexto(q.value(5).toString());
    e.Codigo = q.value(6).toInt();
    e.Descripcion = q.value(7).toString();
    e.Csv = q.value(8).toString();
    e.Presentacion = q.value(9).toString();
    e.Respondido = LeerMomento(q.value(10));
    e.DuplicadoDe = q.value(11).toString();
    e.Intentos = q.value(12).toInt();
    e.ProximoIntento = LeerMomento(q.value(13));
    e.UltimoFallo = q.value(14).toString();
    // Integer flags: any non-zero value is true.
    e.Detenido = q.value(15).toInt() != 0;
    e.Incidencia = q.value(16).toInt() != 0;
    e.EstadoDuplicado = q.value(17).toString();
    return e;
}

} // namespace colaenvio
