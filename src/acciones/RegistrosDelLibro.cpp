/*
 * Reads and writes the billing records of a book for both the command line and the windows. Each
 * opening of the database gets its own SQLite connection under a unique name, which lives only
 * while a callback runs. Events are written in one transaction that is kept whole or rolled back.
 * Exports happen only after the chain checks correct, and the periodic summary is built from
 * whatever follows the obligor's last summary event. ObligadoDelRegistro feeds
 * PrepararFirmaEventos, whose FirmaEventos is what AnotarEventos and ExportarYAnotar sign with.
 */
#include "RegistrosDelLibro.h"

#include "Certificado.h"
#include "ConsultaSql.h"
#include "Declaracion.h"
#include "Error.h"
#include "Factura.h"
#include "LecturaRegistro.h"
#include "Registro.h"

#include <QAtomicInteger>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Every read here goes through this wrapper. Its error handler throws ErrorVelandra with the
// driver's text, so a failing statement is reported rather than read as "no rows".
QSqlQuery Consultar(QSqlDatabase& db, const QString& sql, const QVariantList& valores = {}) {
    return EjecutarSql(db, sql, valores, [](const QSqlError& e) {
        throw ErrorVelandra(QStringLiteral("No se pudieron leer los registros de facturación del "
                                           "libro: %1")
                                .arg(e.text()));
    });
}

} // namespace

// The name is Nombre, plus both surnames when the type is 'F'. removeAll(QString()) drops the
// parts left empty after trimming, so a missing second surname adds no extra space. A null type,
// an empty NIF or an empty name throws.
ObligadoEmision ObligadoDelRegistro(const QString& carpeta) {
    DatosEmisor emisor;
    const QChar tipo = LeerMisDatos(carpeta, emisor);
    ObligadoEmision o;
    o.nif = emisor.NIF.trimmed();
    QStringList nombre{emisor.Nombre.trimmed()};
    if (tipo == u'F')
        nombre << emisor.Apellido1.trimmed() << emisor.Apellido2.trimmed();
    nombre.removeAll(QString());
    o.nombreRazon = nombre.join(u' ');
    if (tipo.isNull() || o.nif.isEmpty() || o.nombreRazon.isEmpty())
        throw ErrorVelandra(QStringLiteral("Faltan su nombre o su N.I.F. en «Registro "
                                           "Aplicación»: sin ellos no se puede anotar el registro "
                                           "de eventos."));
    return o;
}

FirmaEventos PrepararFirmaEventos(const QString& carpeta,
                                  std::shared_ptr<const CertificadoFirma> certificado) {
    // The obligor is read before AsegurarNumeroInstalacion runs, so missing registration data
    // throws before any installation number is assigned.
    ObligadoEmision obligado = ObligadoDelRegistro(carpeta);
    return FirmaEventos{std::move(certificado), std::move(obligado),
                        SistemaVelandra(carpeta, AsegurarNumeroInstalacion(carpeta))};
}

// Either every event in `datos` is written or none is. Any exception from AnotarEvento, or a
// failed commit, rolls back and rethrows. f.certificado is dereferenced for each event, so it must
// not be null. An empty list opens and commits an empty transaction.
void AnotarEventos(QSqlDatabase& db, const FirmaEventos& f, const std::vector<DatosEvento>& datos) {
    if (!db.transaction())
        throw ErrorVelandra(QStringLiteral("No se puede anotar el registro de eventos: %1")
                                .arg(db.lastError().text()));
    try {
        for (const DatosEvento& d : datos)
            AnotarEvento(db, d, f.obligado, f.sistema, *f.certificado);
        if (!db.commit())
            throw ErrorVelandra(QStringLiteral("No se puede anotar el registro de eventos: %1")
                                    .arg(db.lastError().text()));
    } catch (...) {
        db.rollback();
        throw;
    }
}

// The two check events come first, with the counts narrowed to int. Then comes one anomaly event
// per anomaly, all record anomalies before the event anomalies.
std::vector<DatosEvento> EventosDeComprobacion(const ComprobacionRegistros& c) {
    std::vector<DatosEvento> datos{EventoComprobacionRegistros(int(c.registros)),
                                   EventoComprobacionEventos(int(c.eventos))};
    for (const AnomaliaHallada& a : c.anomaliasRegistros)
        datos.push_back(EventoAnomaliaRegistro(a.tipoAnomalia, a.mensaje, a.registro));
    for (const AnomaliaHallada& a : c.anomaliasEventos)
        datos.push_back(EventoAnomaliaEvento(a.tipoAnomalia, a.mensaje, a.evento));
    return datos;
}

// `exportado` is called before AnotarEventos, so the caller can report what was written even if
// annotating then throws. Without `firma`, or when EventoExportacion yields nothing, no event is
// written and eventoAnotado stays false.
ExportacionAnotada
ExportarYAnotar(QSqlDatabase& db, const QString& carpeta, const FirmaEventos* firma,
                const std::function<void(const ResultadoExportacion&)>& exportado) {
    // Solo sale una cadena intacta: con anomalías se dicen y no se exporta
    // nada (ni se anota el evento de exportación).
    if (const ComprobacionRegistros c = ComprobarRegistros(db); !c.Correcta())
        throw ErrorVelandra(LineaCadena(c) + QStringLiteral(" No se ha exportado nada."));
    ExportacionAnotada e;
    e.resultado = ExportarRegistros(db, carpeta);
    if (exportado)
        exportado(e.resultado);
    if (firma != nullptr)
        if (const std::optional<DatosEvento> evento = EventoExportacion(e.resultado.resumen)) {
            AnotarEventos(db, *firma, {*evento});
            e.eventoAnotado = true;
        }
    return e;
}

void ConBaseDeRegistros(const QString& rutaBase, UsoBase uso,
                        const std::function<void(QSqlDatabase&)>& hacer) {
    // The static atomic counter gives each call its own connection name (registros-0, registros-1,
    // …). Calls on other threads, or nested calls, therefore never share or replace each other's
    // connection.
    static QAtomicInteger<quint64> conexiones;
    const QString nombre = QStringLiteral("registros-%1").arg(conexiones.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(rutaBase);
        // Both modes wait up to 10000 ms on a locked database instead of failing at once. Reading
        // also opens the file read-only.
        db.setConnectOptions(
            uso == UsoBase::SoloLeer
                ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        // The local handle is closed and reset before removeDatabase, because Qt keeps a
        // connection in use while any QSqlDatabase copy of it exists.
        const auto cerrar = [&] {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nombre);
        };
        if (!db.open()) {
            // The driver's message is copied before cerrar, which discards the connection that
            // holds it.
            const QString motivo = db.lastError().text();
            cerrar();
            throw ErrorVelandra(QStringLiteral("No se pudo abrir el libro de facturas %1: %2")
                                    .arg(QDir::toNativeSeparators(rutaBase), motivo));
        }
        // Only writing prepares the record tables, before `hacer` runs. An exception from either
        // one closes and removes the connection and is rethrown. The normal path closes it the
        // same way.
        try {
            if (uso == UsoBase::Escribir)
                PrepararRegistros(db);
            hacer(db);
        } catch (...) {
            cerrar();
            throw;
        }
        cerrar();
    }
}

// Both tables must exist, giving a count of 2. A book with only one of them is treated as having
// none.
bool HayTablasDeRegistros(QSqlDatabase& db) {
    QSqlQuery q = Consultar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                               "'table' AND name IN ('registros', 'eventos')"));
    return q.next() && q.value(0).toInt() == 2;
}

// The key joins the series-number and the date with a newline between them.
QString ClaveFactura(const QString& numSerie, const QString& fechaRegistro) {
    return numSerie + QLatin1Char('\n') + fechaRegistro;
}

// Records arrive in the order RecorrerRegistros gives. A later record with the same key replaces
// the earlier one in the hash. Any type other than "alta" counts as an annulment.
QHash<QString, RegistroDeFactura> RegistrosPorFactura(QSqlDatabase& db) {
    QHash<QString, RegistroDeFactura> porFactura;
    RecorrerRegistros(db, {}, false, [&porFactura](const FilaRegistro& f) {
        // En orden de generación: el último de cada factura queda.
        porFactura.insert(ClaveFactura(f.numSerie, f.fecha),
                          {f.orden, f.tipo != u"alta", f.subsanacion, f.huella, f.generado});
    });
    return porFactura;
}

// Annulment takes precedence over correction. Only the first 8 characters of the hash are shown.
QString TextoRegistroFactura(const RegistroDeFactura* r) {
    if (r == nullptr)
        return QStringLiteral("Sin registro");
    const QString tipo = r->anulacion     ? QStringLiteral("Anulada")
                         : r->subsanacion ? QStringLiteral("Subsanación")
                                          : QStringLiteral("Alta");
    return QStringLiteral("%1 %2").arg(tipo, r->huella.left(8));
}

// A correct chain with no records and no events gets its own line. On failure at most three
// messages are quoted: with 5 anomalies the line says "(5 anomalías)", quotes three of them and
// adds "Y 2 más".
QString LineaCadena(const ComprobacionRegistros& c) {
    if (c.Correcta()) {
        if (c.registros == 0 && c.eventos == 0)
            return QStringLiteral("Aún no hay registros de facturación en el libro.");
        return QStringLiteral("Cadena de registros intacta: %1 registros de facturación y %2 "
                              "de evento, con sus huellas y sus firmas comprobadas.")
            .arg(c.registros)
            .arg(c.eventos);
    }
    const QStringList mensajes = c.Mensajes();
    QString linea =
        QStringLiteral("La cadena de registros no está intacta (%1 %2): %3")
            .arg(mensajes.size())
            .arg(mensajes.size() == 1 ? QStringLiteral("anomalía") : QStringLiteral("anomalías"))
            .arg(mensajes.mid(0, 3).join(u' '));
    if (mensajes.size() > 3)
        linea += QStringLiteral(" Y %1 más: «velandra-cli registros comprobar» las dice todas.")
                     .arg(mensajes.size() - 3);
    return linea;
}

// Finds the obligor's last type '10' event: its order, its time and the hash of the last record it
// summarised. From there it counts the newer events per type and sums the newer records. Example:
// last summary at 10:00, cadaSegundos 3600 and ahora 10:30 is not due by time. With
// sinEsperarAntesDe at 10:20 and the oldest new item at 10:05, it is forced.
std::optional<DatosEvento> ResumenDebido(QSqlDatabase& db, const QString& nifObligado,
                                         const QDateTime& ahora, qint64 cadaSegundos,
                                         const QDateTime& sinEsperarAntesDe) {
    // Desde el último resumen de este obligado.
    qint64 ordenResumen = 0;
    QDateTime desde;
    QString ultimoResumido; // la huella del último registro que resumió
    {
        QSqlQuery q = Consultar(db,
                                QStringLiteral("SELECT orden, generado, xml FROM eventos WHERE "
                                               "tipo = '10' AND nif_obligado = ? ORDER BY orden "
                                               "DESC LIMIT 1"),
                                {nifObligado});
        // A stored time that does not parse as ISO leaves `desde` invalid, as if there had been no
        // earlier summary.
        if (q.next()) {
            ordenResumen = q.value(0).toLongLong();
            desde = QDateTime::fromString(q.value(1).toString(), Qt::ISODate);
            if (const auto t = LeerTextosRegistro(q.value(2).toByteArray(), NsEventosSif))
                for (auto i = t->textos.constBegin(); i != t->textos.constEnd(); ++i)
                    if (i.key().endsWith(u"RegistroFacturacionFinalPeriodo/Huella"))
                        ultimoResumido = i.value();
        }
    }
    // Los registros nuevos: tras el último que resumió (por su orden: en el
    // mismo segundo que el resumen puede haber uno de antes y otro de
    // después); si no resumió ninguno, los generados después de él.
    qint64 ordenResumido = -1;
    // If no record of this obligor has that hash, ordenResumido stays -1 and records are filtered
    // by generation time instead.
    if (!ultimoResumido.isEmpty()) {
        QSqlQuery q = Consultar(db,
                                QStringLiteral("SELECT orden FROM registros WHERE huella = ? AND "
                                               "nif_emisor = ?"),
                                {ultimoResumido, nifObligado});
        if (q.next())
            ordenResumido = q.value(0).toLongLong();
    }
    QList<QPair<QString, int>> eventos;
    {
        // With no earlier summary, ordenResumen is 0, so every event of the obligor with an order
        // above 0 counts.
        QSqlQuery q = Consultar(db,
                                QStringLiteral("SELECT tipo, count(*) FROM eventos WHERE orden > ? "
                                               "AND nif_obligado = ? GROUP BY tipo ORDER BY tipo"),
                                {ordenResumen, nifObligado});
        while (q.next())
            eventos << qMakePair(q.value(0).toString(), q.value(1).toInt());
    }
    // Lo más antiguo de lo nuevo.
    QDateTime antiguo;
    {
        QSqlQuery q = Consultar(db,
                                QStringLiteral("SELECT generado FROM eventos WHERE orden > ? AND "
                                               "nif_obligado = ? ORDER BY orden LIMIT 1"),
                                {ordenResumen, nifObligado});
        if (q.next())
            antiguo = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
    }
    ResumenRegistros registros;
    RecorrerRegistros(db, nifObligado, false, [&](const FilaRegistro& f) {
        // A known summarised record filters by order. Otherwise records generated up to the
        // summary's time are skipped, and with neither every record is summed.
        if (ordenResumido >= 0
                ? f.orden <= ordenResumido
                : desde.isValid() && QDateTime::fromString(f.generado, Qt::ISODate) <= desde)
            return;
        SumarAlResumen(registros, f);
    });
    // Nothing new means no summary, however much time has passed.
    if (eventos.isEmpty() && !registros.primero)
        return std::nullopt;
    // `antiguo` becomes the oldest of the new events and the new records.
    if (registros.desde.isValid() && (!antiguo.isValid() || registros.desde < antiguo))
        antiguo = registros.desde;
    const QDateTime inicio = desde.isValid() ? desde : antiguo;
    // The time rule needs a valid start: the last summary or, failing that, the oldest new item.
    // Forcing applies when the oldest new item predates sinEsperarAntesDe or has no valid time.
    const bool pasado = inicio.isValid() && inicio.secsTo(ahora) >= cadaSegundos;
    const bool forzado =
        sinEsperarAntesDe.isValid() && (!antiguo.isValid() || antiguo < sinEsperarAntesDe);
    if (!pasado && !forzado)
        return std::nullopt;
    return EventoResumen(eventos, registros);
}
