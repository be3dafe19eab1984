/*
 * Stores billing records and event records in the ledger's SQLite tables and reads them back. Each
 * Anotar function first fixes the instant to whole seconds. It then asks UltimoRegistro or
 * UltimoEvento for the tail of the issuer's or obligor's chain, builds the record on it, signs it
 * when a certificate is given, and inserts it. The AUTOINCREMENT orden of the new row is the
 * generation order that the checks and the export later follow. For altas, a SHA-256 of the
 * invoice content decides between returning the stored record, saving a correction, or saving a
 * plain new record. RecorrerRegistros streams rows to a callback in orden. None of these functions
 * except PrepararRegistros opens or commits a transaction.
 */
#include "AlmacenRegistros.h"

#include "ConsultaSql.h"
#include "Error.h"
#include "FirmaRegistros.h"
#include "Huella.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Cada versión, sus sentencias. Las tablas llevan el texto firmado del
// registro: es lo que se comprueba y lo que se exporta; las demás columnas
// son copias para buscar y listar sin leer el XML.
const std::vector<std::vector<const char*>> kMigraciones = {
    {
        R"(CREATE TABLE registros (
  orden INTEGER PRIMARY KEY AUTOINCREMENT,
  tipo TEXT NOT NULL CHECK (tipo IN ('alta', 'anulacion')),
  nif_emisor TEXT NOT NULL,
  num_serie TEXT NOT NULL,
  fecha_expedicion TEXT NOT NULL,  -- DD-MM-AAAA, como en el registro
  generado TEXT NOT NULL,          -- FechaHoraHusoGenRegistro
  huella TEXT NOT NULL,
  huella_anterior TEXT NOT NULL,   -- vacía en el primero del emisor
  subsanacion INTEGER NOT NULL,
  cuota_total TEXT NOT NULL,
  importe_total TEXT NOT NULL,
  contenido TEXT NOT NULL,         -- SHA-256 de lo que dice la factura (altas)
  xml BLOB NOT NULL
) STRICT)",
        "CREATE INDEX registros_emisor ON registros(nif_emisor, orden)",
        "CREATE INDEX registros_factura ON registros(nif_emisor, num_serie, orden)",
        R"(CREATE TABLE eventos (
  orden INTEGER PRIMARY KEY AUTOINCREMENT,
  tipo TEXT NOT NULL,
  nif_obligado TEXT NOT NULL,
  generado TEXT NOT NULL,
  huella TEXT NOT NULL,
  huella_anterior TEXT NOT NULL,
  xml BLOB NOT NULL
) STRICT)",
        "CREATE INDEX eventos_obligado ON eventos(nif_obligado, orden)",
        R"(CREATE TRIGGER registros_sin_cambios BEFORE UPDATE ON registros
BEGIN SELECT RAISE(ABORT, 'Los registros de facturación no se modifican'); END)",
        R"(CREATE TRIGGER registros_sin_borrado BEFORE DELETE ON registros
BEGIN SELECT RAISE(ABORT, 'Los registros de facturación no se borran'); END)",
        R"(CREATE TRIGGER eventos_sin_cambios BEFORE UPDATE ON eventos
BEGIN SELECT RAISE(ABORT, 'Los registros de evento no se modifican'); END)",
        R"(CREATE TRIGGER eventos_sin_borrado BEFORE DELETE ON eventos
BEGIN SELECT RAISE(ABORT, 'Los registros de evento no se borran'); END)",
    },
};

// Always throws, so the error callback handed to EjecutarSql never returns normally. The message
// carries the failed action and the driver's error text.
[[noreturn]] void Fallo(const QSqlError& error, const QString& accion) {
    throw ErrorVelandra(QStringLiteral("No se pudo %1 en los registros de facturación del libro: "
                                       "%2")
                            .arg(accion, error.text()));
}

// Every failure from here is reported with the action text given by the caller, for example
// "guardar el registro".
QSqlQuery Ejecutar(QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                   const QString& accion) {
    return EjecutarSql(db, sql, valores, [&accion](const QSqlError& e) { Fallo(e, accion); });
}

// Lo que dice la factura, sin la cadena ni el momento: dos generaciones de la
// misma factura con el mismo contenido dan lo mismo.
QString Contenido(const DatosRegistroAlta& d) {
    // A 0x1F separator follows every field, so "ab"+"c" and "a"+"bc" hash differently. An empty
    // field still adds its separator, which keeps positions apart. Names, NIFs, series and
    // description are trimmed, so surrounding spaces never make an invoice look changed. Codes
    // such as tipoFactura are hashed as they are.
    QByteArray texto;
    const auto campo = [&texto](const QString& valor) {
        texto += valor.toUtf8();
        texto += '\x1f';
    };
    campo(d.idEmisor.trimmed());
    campo(d.nombreEmisor.trimmed());
    campo(d.numSerie.trimmed());
    campo(FechaRegistro(d.fechaExpedicion));
    campo(d.tipoFactura);
    campo(d.descripcion.trimmed());
    // Each recipient adds five fields in a fixed order. The order of recipients, and below the
    // order of breakdown lines, is part of the hash: swapping two lines gives a different content.
    for (const Destinatario& x : d.destinatarios)
        for (const QString& v : {x.nombreRazon, x.nif, x.codigoPais, x.idType, x.id})
            campo(v.trimmed());
    for (const DetalleDesglose& x : d.desglose) {
        for (const QString& v : {x.claveRegimen, x.calificacion, x.operacionExenta})
            campo(v);
        // Amounts go in as integer text, for example a base of 10000 becomes "10000", so there is
        // no rounding or locale formatting in the hash.
        for (qint64 n : {x.tipo, x.base, x.cuota})
            campo(QString::number(n));
    }
    // Solo las rectificativas: las demás dan el mismo resumen que el guardado en
    // los libros que ya existen, y volver a generarlas no parece otra factura.
    if (!d.tipoRectificativa.isEmpty()) {
        // Reached only when tipoRectificativa is non-empty. For any other invoice nothing after
        // the breakdown is hashed.
        campo(d.tipoRectificativa);
        for (const FacturaRectificadaRegistro& f : d.facturasRectificadas)
            for (const QString& v :
                 {f.idEmisor.trimmed(), f.numSerie.trimmed(), FechaRegistro(f.fecha)})
                campo(v);
        // With no importeRectificacion nothing is added. With one but no recargo, three fields are
        // added and the last is empty.
        if (const auto& i = d.importeRectificacion) {
            campo(QString::number(i->base));
            campo(QString::number(i->cuota));
            campo(i->recargo ? QString::number(*i->recargo) : QString());
        }
    }
    // 64 lowercase hex characters. They are stored in the contenido column and compared as text
    // against the last alta of the same series and number.
    return QString::fromLatin1(QCryptographicHash::hash(texto, QCryptographicHash::Sha256).toHex());
}

// Qt guarda un texto nulo como NULL: las columnas de texto van vacías.
QString Texto(const QString& valor) {
    // The tables are STRICT and these columns are NOT NULL, so a null QString is turned into an
    // empty one before binding. An empty non-null string passes through unchanged.
    return valor.isNull() ? QStringLiteral("") : valor;
}

QDateTime Momento(const QDateTime& pedido) {
    // Uses the caller's instant when valid, otherwise the current time, and drops the
    // milliseconds: 10:15:30.742 becomes 10:15:30. Callers pass this one value both to the record
    // builder and to the signing.
    const QDateTime m = pedido.isValid() ? pedido : QDateTime::currentDateTime();
    return m.addMSecs(-m.time().msec());
}

// The signature is made before the INSERT, so a signing failure throws before anything is written.
// The xml column and anotado.xml hold the same bytes: signed when a certificate is given, as built
// when it is not.
RegistroAnotado Guardar(QSqlDatabase& db, RegistroHecho hecho, const QString& contenido,
                        const CertificadoFirma* certificado, const QDateTime& momento) {
    RegistroAnotado anotado;
    // Sin certificado (VERI*FACTU) el registro va sin firmar, como se envía.
    anotado.xml = certificado ? FirmarRegistro(hecho.xml, *certificado, momento) : hecho.xml;
    // subsanacion is bound as 0/1 for the INTEGER column. Anulaciones arrive with an empty
    // contenido, which Texto keeps non-null.
    QSqlQuery q =
        Ejecutar(db,
                 QStringLiteral(
                     "INSERT INTO registros (tipo, nif_emisor, num_serie, fecha_expedicion, "
                     "generado, huella, huella_anterior, subsanacion, cuota_total, "
                     "importe_total, contenido, xml) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {hecho.tipo == RegistroHecho::Tipo::Alta ? QStringLiteral("alta")
                                                          : QStringLiteral("anulacion"),
                  hecho.idEmisor, hecho.numSerie, hecho.fecha, hecho.fechaHoraHuso, hecho.huella,
                  Texto(hecho.huellaAnterior), hecho.subsanacion ? 1 : 0, Texto(hecho.cuotaTotal),
                  Texto(hecho.importeTotal), Texto(contenido), anotado.xml},
                 QStringLiteral("guardar el registro"));
    // The INSERT just ran on this connection, so lastInsertId is the new row's AUTOINCREMENT
    // orden.
    anotado.orden = q.lastInsertId().toLongLong();
    anotado.registro = std::move(hecho);
    return anotado;
}

// Indexes follow the SELECT in RecorrerRegistros: 0 is orden, through 10 importe_total. Column 11
// exists only when the caller asked for ", xml", so it is read only with conXml.
FilaRegistro Fila(const QSqlQuery& q, bool conXml) {
    FilaRegistro f;
    f.orden = q.value(0).toLongLong();
    f.tipo = q.value(1).toString();
    f.nifEmisor = q.value(2).toString();
    f.numSerie = q.value(3).toString();
    f.fecha = q.value(4).toString();
    f.generado = q.value(5).toString();
    f.huella = q.value(6).toString();
    f.huellaAnterior = q.value(7).toString();
    f.subsanacion = q.value(8).toInt() != 0;
    f.cuotaTotal = q.value(9).toString();
    f.importeTotal = q.value(10).toString();
    if (conXml)
        f.xml = q.value(11).toByteArray();
    return f;
}

} // namespace

// VersionRegistrosConocida counts the entries of kMigraciones, so appending one more list of
// statements raises the known version by one.
TablasLibro TablasRegistros() {
    return {QStringLiteral("registros"), QStringLiteral("los registros de facturación"),
            kMigraciones};
}

int VersionRegistrosConocida() {
    return int(kMigraciones.size());
}

void PrepararRegistros(QSqlDatabase& db) {
    PonerTablasAlDia(db, {TablasRegistros()});
}

// The row with the highest orden for the issuer is the tail of its chain. The NIF is trimmed
// before comparing. When the issuer has no rows, nullopt is returned and handed as is to the
// record builders.
std::optional<EslabonRegistro> UltimoRegistro(QSqlDatabase& db, const QString& nifEmisor) {
    QSqlQuery q = Ejecutar(db,
                           QStringLiteral("SELECT nif_emisor, num_serie, fecha_expedicion, huella "
                                          "FROM registros WHERE nif_emisor = ? ORDER BY orden "
                                          "DESC LIMIT 1"),
                           {nifEmisor.trimmed()}, QStringLiteral("leer la cadena"));
    if (!q.next())
        return std::nullopt;
    return EslabonRegistro{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toString()};
}

// Same lookup as UltimoRegistro, on the eventos table, keyed by the trimmed obligor NIF.
std::optional<EslabonEvento> UltimoEvento(QSqlDatabase& db, const QString& nifObligado) {
    QSqlQuery q = Ejecutar(db,
                           QStringLiteral("SELECT tipo, generado, huella FROM eventos WHERE "
                                          "nif_obligado = ? ORDER BY orden DESC LIMIT 1"),
                           {nifObligado.trimmed()}, QStringLiteral("leer la cadena de eventos"));
    if (!q.next())
        return std::nullopt;
    return EslabonEvento{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
}

// Reference overload: forwards the certificate's address, so this path always signs.
RegistroAnotado AnotarRegistroAlta(QSqlDatabase& db, DatosRegistroAlta datos,
                                   const SistemaInformatico& sistema,
                                   const CertificadoFirma& certificado, const QDateTime& momento) {
    return AnotarRegistroAlta(db, std::move(datos), sistema, &certificado, momento);
}

RegistroAnotado AnotarRegistroAlta(QSqlDatabase& db, DatosRegistroAlta datos,
                                   const SistemaInformatico& sistema,
                                   const CertificadoFirma* certificado,
                                   const QDateTime& momentoPedido) {
    // One instant is computed here and shared by the builder and the signature, so both carry the
    // same second.
    const QDateTime momento = Momento(momentoPedido);
    // The hash is computed before the lookup so it can be compared with the stored contenido of
    // that invoice.
    const QString contenido = Contenido(datos);
    // El último registro de esa factura: si es un alta con el mismo
    // contenido, la factura ya tiene su registro; con otro, el nuevo subsana.
    QSqlQuery q = Ejecutar(db,
                           QStringLiteral("SELECT orden, tipo, contenido, xml FROM registros "
                                          "WHERE nif_emisor = ? AND num_serie = ? ORDER BY "
                                          "orden DESC LIMIT 1"),
                           {datos.idEmisor.trimmed(), datos.numSerie.trimmed()},
                           QStringLiteral("leer los registros de la factura"));
    datos.subsanacion = false;
    // Only the latest record of this series and number counts. If it is an anulación, or there is
    // none, subsanacion stays false. Example: alta with content A, then content B is saved as a
    // subsanación; a later call with B returns B's row.
    if (q.next() && q.value(1).toString() == u"alta") {
        if (q.value(2).toString() == contenido) {
            // The stored record is returned with nuevo false and nothing is written. If
            // LeerRegistro cannot parse the stored XML, registro stays default-built, but orden
            // and xml are still filled.
            RegistroAnotado ya;
            ya.orden = q.value(0).toLongLong();
            ya.xml = q.value(3).toByteArray();
            ya.nuevo = false;
            if (const auto leido = LeerRegistro(ya.xml)) {
                ya.registro.tipo = leido->tipo;
                ya.registro.idEmisor = leido->idEmisor;
                ya.registro.numSerie = leido->numSerie;
                ya.registro.fecha = leido->fecha;
                ya.registro.fechaHoraHuso = leido->fechaHoraHuso;
                ya.registro.tipoFactura = leido->tipoFactura;
                ya.registro.cuotaTotal = leido->cuotaTotal;
                ya.registro.importeTotal = leido->importeTotal;
                ya.registro.huellaAnterior = leido->anterior.huella;
                ya.registro.huella = leido->huella;
                ya.registro.subsanacion = leido->subsanacion;
            }
            return ya;
        }
        datos.subsanacion = true;
    }
    // Closes the reading statement before UltimoRegistro and the INSERT run on the same
    // connection.
    q.finish();
    RegistroHecho hecho =
        ConstruirRegistroAlta(datos, UltimoRegistro(db, datos.idEmisor), sistema, momento);
    return Guardar(db, std::move(hecho), contenido, certificado, momento);
}

RegistroAnotado AnotarRegistroAnulacion(QSqlDatabase& db, const DatosRegistroAnulacion& datos,
                                        const SistemaInformatico& sistema,
                                        const CertificadoFirma& certificado,
                                        const QDateTime& momento) {
    return AnotarRegistroAnulacion(db, datos, sistema, &certificado, momento);
}

RegistroAnotado AnotarRegistroAnulacion(QSqlDatabase& db, const DatosRegistroAnulacion& datos,
                                        const SistemaInformatico& sistema,
                                        const CertificadoFirma* certificado,
                                        const QDateTime& momentoPedido) {
    // Anulaciones get no duplicate check. Each call adds a new row chained to the issuer's tail,
    // with an empty contenido.
    const QDateTime momento = Momento(momentoPedido);
    RegistroHecho hecho =
        ConstruirRegistroAnulacion(datos, UltimoRegistro(db, datos.idEmisor), sistema, momento);
    return Guardar(db, std::move(hecho), QString(), certificado, momento);
}

EventoHecho AnotarEvento(QSqlDatabase& db, const DatosEvento& datos,
                         const ObligadoEmision& obligado, const SistemaInformatico& sistema,
                         const CertificadoFirma& certificado, const QDateTime& momentoPedido) {
    // Events always go through FirmarEvento. Both the stored row and the returned EventoHecho
    // carry the signed XML.
    const QDateTime momento = Momento(momentoPedido);
    EventoHecho e =
        ConstruirEvento(datos, obligado, UltimoEvento(db, obligado.nif), sistema, momento);
    e.xml = FirmarEvento(e.xml, certificado, momento);
    Ejecutar(db,
             QStringLiteral("INSERT INTO eventos (tipo, nif_obligado, generado, huella, "
                            "huella_anterior, xml) VALUES (?, ?, ?, ?, ?, ?)"),
             {e.tipo, e.nifObligado, e.fechaHoraHuso, e.huella, Texto(e.huellaAnterior), e.xml},
             QStringLiteral("guardar el evento"));
    return e;
}

void RecorrerRegistros(QSqlDatabase& db, const QString& nifEmisor, bool conXml,
                       const std::function<void(const FilaRegistro&)>& cada) {
    // %1 is either ", xml" or nothing. Leaving out the BLOB keeps listings light, and Fila reads
    // index 11 only when it was selected.
    const QString columnas =
        QStringLiteral(
            "SELECT orden, tipo, nif_emisor, num_serie, fecha_expedicion, generado, huella, "
            "huella_anterior, subsanacion, cuota_total, importe_total%1 FROM registros")
            .arg(conXml ? QStringLiteral(", xml") : QString());
    // An empty NIF lists every issuer. Any other NIF is trimmed, matching the lookups above.
    QSqlQuery q =
        nifEmisor.isEmpty()
            ? Ejecutar(db, columnas + QStringLiteral(" ORDER BY orden"), {},
                       QStringLiteral("leer los registros"))
            : Ejecutar(db, columnas + QStringLiteral(" WHERE nif_emisor = ? ORDER BY orden"),
                       {nifEmisor.trimmed()}, QStringLiteral("leer los registros"));
    // Rows go to the callback one at a time. An exception thrown by the callback leaves the loop
    // and propagates to the caller.
    while (q.next())
        cada(Fila(q, conXml));
}

std::vector<FilaRegistro> ListarRegistros(QSqlDatabase& db, const QString& nifEmisor) {
    std::vector<FilaRegistro> filas;
    // Collects all rows in memory without their XML.
    RecorrerRegistros(db, nifEmisor, false,
                      [&filas](const FilaRegistro& f) { filas.push_back(f); });
    return filas;
}
