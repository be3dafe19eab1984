/*
 * Reads and writes the invoice tables on whatever connection the caller passes, so the work runs
 * inside any transaction the caller has open. Every statement goes through Consulta, whose handler
 * turns any SQLite failure into ErrorVelandra. Queries select kColumnas over the alias o, and Fila
 * maps the first row into a FacturaDelLibro. The two Condicion functions return SQL text with the
 * caller's aliases pasted in, so the libro's sums can reuse them.
 */
#include "LibroAnulaciones.h"

#include "ConsultaSql.h"
#include "Error.h"
#include "FormatoUsuario.h"
#include "LibroFacturas.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The handler always throws, so the fallback throw inside EjecutarSql is not reached from here.
QSqlQuery Consulta(QSqlDatabase& db, const QString& sql, const QVariantList& valores) {
    return EjecutarSql(db, sql, valores, [](const QSqlError& e) {
        throw ErrorVelandra(
            QStringLiteral("No se pudo leer o anotar en el libro de facturas: %1").arg(e.text()));
    });
}

// The order must match the indices read in Fila; the last column is NULL when the invoice has no
// row in anulaciones.
const QString kColumnas = QStringLiteral(
    "o.id, o.serie, o.numero, o.fecha_factura, o.base_imponible, o.cuota_iva, o.ruta, "
    "o.ruta_firmada, (SELECT a.anulada FROM anulaciones a WHERE a.factura = o.id)");

// Only the first row is read. A NULL or empty date yields an invalid QDate, and anulada stays
// invalid when column 8 is NULL.
std::optional<FacturaDelLibro> Fila(QSqlQuery& q) {
    if (!q.next())
        return std::nullopt;
    FacturaDelLibro f;
    f.id = q.value(0).toLongLong();
    f.serie = q.value(1).toString();
    f.numero = q.value(2).toString();
    f.fecha = QDate::fromString(q.value(3).toString(), Qt::ISODate);
    f.base = q.value(4).toLongLong();
    f.cuota = q.value(5).toLongLong();
    f.ruta = q.value(6).toString();
    f.rutaFirmada = q.value(7).toString();
    if (!q.value(8).isNull())
        f.anulada = QDateTime::fromString(q.value(8).toString(), Qt::ISODateWithMs);
    return f;
}

} // namespace

QString CondicionNoAnulada(const QString& f) {
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM anulaciones a WHERE a.factura = %1.id)")
        .arg(f);
}

// %3 must differ from %1 and equal the highest-id earlier integral rectificativa of the same
// invoice that is in force and not annulled, or else that invoice itself if it is in force and not
// annulled. Example: original id 5 and integral rectificativas 8 and 12; for f = 8 the substituted
// one is 5, and for f = 12 it is 8.
QString CondicionSustituida(const QString& f, const QString& r, const QString& o) {
    return QStringLiteral(
               "%3.id <> %1.id AND %3.id = coalesce((SELECT max(r2.factura) FROM rectificaciones "
               "r2 JOIN facturas f2 ON f2.id = r2.factura WHERE r2.serie = %2.serie AND "
               "r2.numero = %2.numero AND r2.metodo = '01' AND r2.factura < %1.id AND "
               "f2.reemplazada_por IS NULL AND %4), (SELECT o2.id FROM facturas o2 WHERE "
               "o2.serie = %2.serie AND o2.numero = %2.numero AND o2.reemplazada_por IS NULL AND "
               "%5))")
        .arg(f, r, o, CondicionNoAnulada(QStringLiteral("f2")),
             CondicionNoAnulada(QStringLiteral("o2")));
}

std::optional<FacturaDelLibro> FacturaEnVigorEnLibro(QSqlDatabase& db, const QString& serie,
                                                     const QString& numero) {
    QSqlQuery q = Consulta(db,
                           QStringLiteral("SELECT %1 FROM facturas o WHERE o.serie = ? AND "
                                          "o.numero = ? AND o.reemplazada_por IS NULL")
                               .arg(kColumnas),
                           {serie, numero});
    return Fila(q);
}

// The hash is lowercased before the text comparison. nullopt is returned if the rectificativa has
// no matching rectificaciones row or nothing qualifies as substituted.
std::optional<FacturaDelLibro> SustituidaEnLibro(QSqlDatabase& db,
                                                 const QByteArray& sha256Rectificativa,
                                                 const QString& serie, const QString& numero) {
    // La rectificativa ya está anotada en esta transacción; su fila de
    // rectificaciones, también.
    QSqlQuery q =
        Consulta(db,
                 QStringLiteral("SELECT %1 FROM facturas f JOIN rectificaciones r ON r.factura = "
                                "f.id AND r.serie = ? AND r.numero = ? JOIN facturas o ON %2 "
                                "WHERE f.sha256 = ?")
                     .arg(kColumnas, CondicionSustituida(QStringLiteral("f"), QStringLiteral("r"),
                                                         QStringLiteral("o"))),
                 {serie, numero, QString::fromLatin1(sha256Rectificativa.toLower())});
    return Fila(q);
}

// The primary key on factura makes a second annulment of the same id fail, and Consulta then
// throws ErrorVelandra.
void AnotarAnulacionEnLibro(QSqlDatabase& db, qint64 id, const QDateTime& momento) {
    Consulta(db, QStringLiteral("INSERT INTO anulaciones (factura, anulada) VALUES (?, ?)"),
             {id, momento.toUTC().toString(Qt::ISODateWithMs)});
}

// Example: an annulled rectificativa gives "Anulada el <local date>; <link text>". An annulled
// invoice with no link text gives only the first part.
QString TextoEstadoRectificacion(const AsientoFactura& a) {
    const QString enlace = TextoRectificacion(a);
    if (!a.EstaAnulada())
        return enlace;
    const QString anulada =
        QStringLiteral("Anulada el %1").arg(FechaUsuario(a.Anulada.toLocalTime().date()));
    return enlace.isEmpty() ? anulada : anulada + QStringLiteral("; ") + enlace;
}
