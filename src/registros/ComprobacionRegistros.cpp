// La comprobación de los registros y eventos guardados y su exportación.
#include "AlmacenRegistros.h"
#include "ConsultaSql.h"

#include "Error.h"
#include "EscritorRegistro.h"
#include "EscrituraAtomica.h"
#include "EsquemasRegistros.h"
#include "FirmaRegistros.h"
#include "Huella.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <libxml/parser.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// For queries without parameters. Any SQL error becomes ErrorVelandra with the driver's text.
QSqlQuery Consulta(QSqlDatabase& db, const QString& sql) {
    return EjecutarSql(db, sql, {}, [](const QSqlError& e) {
        throw ErrorVelandra(QStringLiteral("No se pudieron leer los registros de facturación del "
                                           "libro: %1")
                                .arg(e.text()));
    });
}

// The label used in every billing-record message: series and number, date, and issuer.
QString Nombre(const EslabonRegistro& r) {
    return QStringLiteral("%1 de %2 (emisor %3)").arg(r.numSerie, r.fecha, r.idEmisor);
}

QString NombreEvento(const EslabonEvento& e) {
    return QStringLiteral("del tipo %1 de %2").arg(e.tipo, e.fechaHoraHuso);
}

// Un registro o un evento analizado una sola vez: lo que dice (nullopt si
// no se puede leer) y cómo está su firma.
template <class Leido> struct Analizado {
    // nullopt when the XML is malformed or the reader rejects it.
    std::optional<Leido> leido;
    VerificacionXadesDatos firma;
    // Decided from the raw bytes in Analizar, not from the parsed tree.
    bool sinFirma = false; // no lleva ninguna (los de VERI*FACTU van así)
};

// Deleter for unique_ptr, so the libxml document is freed on every path, including when leer or
// VerificarFirmaRegistro throws.
struct LiberarDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// XML_PARSE_NONET keeps libxml from fetching anything over the network, and the other two flags
// keep it from printing diagnostics. On a parse failure the result keeps leido empty and only a
// motivo is set.
template <class Leido, class Leer> Analizado<Leido> Analizar(const QByteArray& xml, Leer leer) {
    Analizado<Leido> a;
    std::unique_ptr<xmlDoc, LiberarDoc> doc(
        xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        a.firma.motivo = QStringLiteral("El registro no es un XML bien formado.");
        return a;
    }
    a.leido = leer(xmlDocGetRootElement(doc.get()));
    a.firma = VerificarFirmaRegistro(doc.get());
    // A record with neither a prefixed nor an unprefixed Signature tag counts as unsigned.
    // ComprobarRegistrosFacturacion then accepts this only for rows in the send queue.
    a.sinFirma = !xml.contains(":Signature") && !xml.contains("<Signature");
    return a;
}

Analizado<RegistroLeido> AnalizarRegistro(const QByteArray& xml) {
    return Analizar<RegistroLeido>(xml, [](const xmlNode* r) { return LeerRegistro(r); });
}

Analizado<EventoLeido> AnalizarEvento(const QByteArray& xml) {
    return Analizar<EventoLeido>(xml, [](const xmlNode* r) { return LeerEvento(r); });
}

// Hace trabajo(0..n-1) repartido entre los hilos que tiene la máquina.
// Cada índice, una sola vez; trabajo no lanza.
void EnParalelo(size_t n, const std::function<void(size_t)>& trabajo) {
    // idealThreadCount is clamped to 1..8. For example, 16 cores give 8, and a result of -1 gives
    // 1, which runs serially.
    const size_t hilos = std::min<size_t>(size_t(std::max(1, QThread::idealThreadCount())), 8);
    // With one thread, or fewer than two items, the work runs on the calling thread and no thread
    // is started.
    if (hilos <= 1 || n < 2) {
        for (size_t i = 0; i < n; ++i)
            trabajo(i);
        return;
    }
    // Each thread takes its next index with a post-increment of this counter, so every index from
    // 0 to n-1 goes to exactly one thread. The counter may pass n as threads finish.
    std::atomic<size_t> siguiente{0};
    const auto trabajar = [&] {
        for (size_t i = siguiente++; i < n; i = siguiente++)
            trabajo(i);
    };
    std::vector<std::thread> otros;
    for (size_t h = 1; h < hilos; ++h)
        otros.emplace_back(trabajar);
    // The calling thread works too: with 8 threads, 7 are started here.
    trabajar();
    // All threads are joined before returning, because trabajo captures the caller's locals by
    // reference. An exception escaping trabajo inside a std::thread would call std::terminate,
    // which is why trabajo must not throw.
    for (std::thread& t : otros)
        t.join();
}

// El mayor orden que llegó a tener una tabla: si pasa del último que queda,
// se borraron filas del final.
qint64 UltimoOrdenDado(QSqlDatabase& db, const QString& tabla) {
    // sqlite_sequence keeps the highest AUTOINCREMENT value ever issued for a table. 0 is returned
    // when the query fails or the table has no entry there.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    q.addBindValue(tabla);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// Lo que corta una comprobación que se pidió parar.
struct Parada {};

// Walks every billing row in orden, across all issuers. ordenAnterior is shared by all issuers, so
// a gap anywhere in the table is reported. ultimoDe and momentoDe are per issuer and follow each
// chain separately. Anomalies are appended to c and never stop the walk; only Parada does.
void ComprobarRegistrosFacturacion(QSqlDatabase& db, const QDateTime& ahora,
                                   ComprobacionRegistros& c, const std::atomic<bool>* parar) {
    QHash<QString, EslabonRegistro> ultimoDe; // por emisor
    QHash<QString, QDateTime> momentoDe;
    qint64 ordenAnterior = 0;
    const auto anotar = [&c](const QString& tipo, qint64 orden,
                             const std::optional<EslabonRegistro>& r, const QString& mensaje) {
        c.anomaliasRegistros.push_back({tipo, orden, r, std::nullopt, mensaje});
    };
    // Leer y verificar cada registro no depende de los demás: va por lotes,
    // repartido entre los núcleos; seguir la cadena, en orden, después.
    // Los registros hechos para VERI*FACTU no se firman: van a la cola de
    // envío con su mismo número de orden. Uno sin firma que no está en ella
    // es uno firmado al que se la quitaron.
    QSet<qint64> enCola, colaDistinta;
    {
        // Run directly, not through Consulta: if this query fails, both sets stay empty and the
        // check goes on.
        QSqlQuery q(db);
        // La cola guarda el registro sin la declaración XML ni el salto de
        // línea del final.
        if (q.exec(QStringLiteral(
                "SELECT e.id, rtrim(CAST(e.xml AS TEXT), char(13, 10)) = rtrim(CASE WHEN "
                "substr(CAST(r.xml AS TEXT), 1, 5) = '<?xml' THEN ltrim(substr(CAST(r.xml AS "
                "TEXT), instr(CAST(r.xml AS TEXT), '?>') + 2), char(13, 10)) ELSE CAST(r.xml AS "
                "TEXT) END, char(13, 10)) FROM envio_registros e LEFT JOIN registros r ON "
                "r.orden = e.id")))
            while (q.next()) {
                // The comparison strips the XML declaration and the trailing CR/LF from the record
                // before comparing. Because of the LEFT JOIN, a queued id with no record gives a
                // NULL comparison, which reads as false and lands in colaDistinta.
                enCola.insert(q.value(0).toLongLong());
                if (!q.value(1).toBool())
                    colaDistinta.insert(q.value(0).toLongLong());
            }
    }
    // Must be called in orden: both ordenAnterior and the per-issuer tails assume it.
    const auto seguir = [&](const FilaRegistro& f, const std::optional<RegistroLeido>& leido,
                            const VerificacionXadesDatos& firma, bool sinFirma) {
        ++c.registros;
        const EslabonRegistro dicho{f.nifEmisor, f.numSerie, f.fecha, f.huella};
        // Example: previous orden 7, current 10 gives "2 missing, 8 to 9". The first row, orden 1,
        // passes because ordenAnterior starts at 0.
        if (f.orden != ordenAnterior + 1)
            anotar(QStringLiteral("04"), f.orden, dicho,
                   QStringLiteral("Faltan %1 registro(s) de facturación antes del registro %2 "
                                  "(números de orden %3 a %4).")
                       .arg(f.orden - ordenAnterior - 1)
                       .arg(Nombre(dicho))
                       .arg(ordenAnterior + 1)
                       .arg(f.orden - 1));
        ordenAnterior = f.orden;

        // An unreadable record still counts and updates ordenAnterior, but leaves its issuer's
        // tail untouched. The next record of that issuer is then compared with the last readable
        // one.
        if (!leido) {
            anotar(
                QStringLiteral("03"), f.orden, dicho,
                QStringLiteral("El registro %1 no se puede leer: está dañado.").arg(Nombre(dicho)));
            return;
        }
        // dicho comes from the table columns and este from the signed XML. Messages after this
        // point name the record by what it says.
        const EslabonRegistro este{leido->idEmisor, leido->numSerie, leido->fecha, leido->huella};
        // Cada columna, contra lo firmado: las sumas y los periodos de la
        // exportación salen de ellas.
        const QString tipoLeido = leido->tipo == RegistroHecho::Tipo::Alta
                                      ? QStringLiteral("alta")
                                      : QStringLiteral("anulacion");
        // The sums and periods of the export come from these columns, so each one must equal the
        // signed text.
        if (leido->idEmisor != f.nifEmisor || leido->numSerie != f.numSerie ||
            leido->fecha != f.fecha || leido->huella != f.huella || tipoLeido != f.tipo ||
            leido->fechaHoraHuso != f.generado || leido->anterior.huella != f.huellaAnterior ||
            leido->cuotaTotal != f.cuotaTotal || leido->importeTotal != f.importeTotal ||
            leido->subsanacion != f.subsanacion)
            anotar(QStringLiteral("03"), f.orden, dicho,
                   QStringLiteral("El registro %1 no dice lo mismo que su fila del libro: se ha "
                                  "cambiado.")
                       .arg(Nombre(dicho)));
        // The stored hash is compared with one recomputed from the record's own fields.
        if (leido->HuellaCalculada() != leido->huella)
            anotar(QStringLiteral("01"), f.orden, este,
                   QStringLiteral("La huella del registro %1 no corresponde a su contenido: el "
                                  "registro se ha cambiado.")
                       .arg(Nombre(este)));

        // La cadena del emisor.
        const auto previo = ultimoDe.constFind(leido->idEmisor);
        // The first record of an issuer in this walk must declare itself first in its chain. If it
        // does not, its predecessor is missing.
        if (previo == ultimoDe.constEnd()) {
            if (!leido->primero)
                anotar(QStringLiteral("04"), f.orden, este,
                       QStringLiteral("Falta el registro anterior al %1 (el de la factura %2 de "
                                      "%3): no está en el libro.")
                           .arg(Nombre(este), leido->anterior.numSerie, leido->anterior.fecha));
        } else if (leido->primero) {
            anotar(QStringLiteral("06"), f.orden, este,
                   QStringLiteral("El registro %1 dice ser el primero de la cadena, pero hay "
                                  "registros anteriores del mismo emisor.")
                       .arg(Nombre(este)));
        } else if (leido->anterior.huella != previo->huella) {
            // If the anterior named in the record is a different series or date from the tail, a
            // record is missing in between (04). Same series and date with another hash is a wrong
            // link (08).
            const bool otroRegistro = leido->anterior.numSerie != previo->numSerie ||
                                      leido->anterior.fecha != previo->fecha;
            if (otroRegistro)
                anotar(QStringLiteral("04"), f.orden, leido->anterior,
                       QStringLiteral("Falta el registro de la factura %1 de %2 (emisor %3), que "
                                      "va entre el de %4 y el de %5.")
                           .arg(leido->anterior.numSerie, leido->anterior.fecha,
                                leido->anterior.idEmisor, previo->numSerie, este.numSerie));
            else
                anotar(QStringLiteral("08"), f.orden, este,
                       QStringLiteral("La huella anterior que lleva el registro %1 no es la del "
                                      "registro %2.")
                           .arg(Nombre(este), Nombre(*previo)));
        }
        // Las fechas de generación, siempre hacia delante.
        const QDateTime momento = QDateTime::fromString(leido->fechaHoraHuso, Qt::ISODate);
        if (!momento.isValid())
            anotar(QStringLiteral("14"), f.orden, este,
                   QStringLiteral("El registro %1 no tiene una fecha y hora de generación "
                                  "válida.")
                       .arg(Nombre(este)));
        else if (momento > ahora.addSecs(300))
            anotar(QStringLiteral("13"), f.orden, este,
                   QStringLiteral("El registro %1 se generó en el futuro (%2).")
                       .arg(Nombre(este), leido->fechaHoraHuso));
        else if (momentoDe.contains(leido->idEmisor) && momento < momentoDe.value(leido->idEmisor))
            anotar(QStringLiteral("11"), f.orden, este,
                   QStringLiteral("El registro %1 se generó antes que el registro anterior de la "
                                  "cadena.")
                       .arg(Nombre(este)));
        // Only valid instants move the issuer's clock forward.
        if (momento.isValid())
            momentoDe.insert(leido->idEmisor, momento);
        // The tail moves to this record even after an anomaly, so one bad link gives one message,
        // not one for every later record.
        ultimoDe.insert(leido->idEmisor, este);

        // Lo que sale a la Agencia es lo que dice el libro.
        if (colaDistinta.contains(f.orden))
            anotar(QStringLiteral("03"), f.orden, este,
                   QStringLiteral("La copia del registro %1 en la cola de envío no es la del "
                                  "libro: se ha cambiado.")
                       .arg(Nombre(este)));
        // An invalid signature is accepted only when the record carries no signature at all and
        // its orden is in the send queue.
        if (!firma.correcta && !(sinFirma && enCola.contains(f.orden)))
            anotar(QStringLiteral("02"), f.orden, este,
                   QStringLiteral("La firma del registro %1 no es válida: %2")
                       .arg(Nombre(este), firma.motivo));
    };
    std::vector<FilaRegistro> lote;
    // The stop flag is read once per batch, so a stop takes effect within 512 records. Parsing
    // runs in parallel, each item writing only its own slot. The chain is then followed serially
    // in orden.
    const auto examinar = [&] {
        if (parar != nullptr && parar->load())
            throw Parada{};
        std::vector<Analizado<RegistroLeido>> analizados(lote.size());
        EnParalelo(lote.size(), [&](size_t i) { analizados[i] = AnalizarRegistro(lote[i].xml); });
        for (size_t i = 0; i < lote.size(); ++i)
            seguir(lote[i], analizados[i].leido, analizados[i].firma, analizados[i].sinFirma);
        lote.clear();
    };
    // Rows are copied into batches with their XML, so at most 512 BLOBs are held at a time.
    RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) {
        lote.push_back(f);
        if (lote.size() == 512)
            examinar();
    });
    // Flushes the last partial batch. An empty batch does nothing.
    examinar();
    // Rows deleted from the end leave no gap inside the walk, but sqlite_sequence still holds
    // their orden. Example: rows 1..10 seen and seq at 12 means 11 to 12 are missing.
    if (UltimoOrdenDado(db, QStringLiteral("registros")) > ordenAnterior)
        anotar(QStringLiteral("05"), 0, std::nullopt,
               QStringLiteral("Faltan los últimos registros de facturación del libro (números de "
                              "orden %1 a %2).")
                   .arg(ordenAnterior + 1)
                   .arg(UltimoOrdenDado(db, QStringLiteral("registros"))));
}

// Same checks as for billing records, one row at a time, with no batching and no stop flag. Only
// tipo, huella and the NIF are compared with the columns. An unparsable generation instant is not
// reported. Every broken link is type 08.
void ComprobarEventos(QSqlDatabase& db, const QDateTime& ahora, ComprobacionRegistros& c) {
    QHash<QString, EslabonEvento> ultimoDe;
    QHash<QString, QDateTime> momentoDe;
    qint64 ordenAnterior = 0;
    const auto anotar = [&c](const QString& tipo, qint64 orden,
                             const std::optional<EslabonEvento>& e, const QString& mensaje) {
        c.anomaliasEventos.push_back({tipo, orden, std::nullopt, e, mensaje});
    };
    QSqlQuery q = Consulta(db, QStringLiteral("SELECT orden, tipo, nif_obligado, generado, huella, "
                                              "xml FROM eventos ORDER BY orden"));
    while (q.next()) {
        ++c.eventos;
        const qint64 orden = q.value(0).toLongLong();
        // Built from the columns tipo, generado and huella.
        const EslabonEvento dicho{q.value(1).toString(), q.value(3).toString(),
                                  q.value(4).toString()};
        const QByteArray xml = q.value(5).toByteArray();
        if (orden != ordenAnterior + 1)
            anotar(QStringLiteral("04"), orden, dicho,
                   QStringLiteral("Faltan %1 registro(s) de evento antes del evento %2.")
                       .arg(orden - ordenAnterior - 1)
                       .arg(NombreEvento(dicho)));
        ordenAnterior = orden;
        const Analizado<EventoLeido> analizado = AnalizarEvento(xml);
        const std::optional<EventoLeido>& leido = analizado.leido;
        if (!leido) {
            anotar(QStringLiteral("03"), orden, dicho,
                   QStringLiteral("El evento %1 no se puede leer: está dañado.")
                       .arg(NombreEvento(dicho)));
            continue;
        }
        const EslabonEvento este{leido->tipo, leido->fechaHoraHuso, leido->huella};
        if (leido->huella != dicho.huella || leido->tipo != dicho.tipo ||
            leido->nifObligado != q.value(2).toString())
            anotar(QStringLiteral("03"), orden, dicho,
                   QStringLiteral("El evento %1 no dice lo mismo que su fila del libro: se ha "
                                  "cambiado.")
                       .arg(NombreEvento(dicho)));
        if (leido->HuellaCalculada() != leido->huella)
            anotar(QStringLiteral("01"), orden, este,
                   QStringLiteral("La huella del evento %1 no corresponde a su contenido.")
                       .arg(NombreEvento(este)));
        const auto previo = ultimoDe.constFind(leido->nifObligado);
        if (previo == ultimoDe.constEnd()) {
            if (!leido->primero)
                anotar(QStringLiteral("04"), orden, este,
                       QStringLiteral("Falta el evento anterior al evento %1.")
                           .arg(NombreEvento(este)));
        } else if (leido->primero || leido->anterior.huella != previo->huella) {
            anotar(QStringLiteral("08"), orden, este,
                   QStringLiteral("El evento %1 no se encadena con el evento anterior (%2).")
                       .arg(NombreEvento(este), NombreEvento(*previo)));
        }
        const QDateTime momento = QDateTime::fromString(leido->fechaHoraHuso, Qt::ISODate);
        // The same 300-second margin as for billing records. Invalid instants skip both date
        // checks.
        if (momento.isValid() && momento > ahora.addSecs(300))
            anotar(QStringLiteral("13"), orden, este,
                   QStringLiteral("El evento %1 se generó en el futuro.").arg(NombreEvento(este)));
        else if (momento.isValid() && momentoDe.contains(leido->nifObligado) &&
                 momento < momentoDe.value(leido->nifObligado))
            anotar(QStringLiteral("11"), orden, este,
                   QStringLiteral("El evento %1 se generó antes que el evento anterior.")
                       .arg(NombreEvento(este)));
        if (momento.isValid())
            momentoDe.insert(leido->nifObligado, momento);
        ultimoDe.insert(leido->nifObligado, este);
        const VerificacionXadesDatos& firma = analizado.firma;
        // Events have no send-queue exception: every event must carry a valid signature.
        if (!firma.correcta)
            anotar(QStringLiteral("02"), orden, este,
                   QStringLiteral("La firma del evento %1 no es válida: %2")
                       .arg(NombreEvento(este), firma.motivo));
    }
    // Same test as for billing records: sqlite_sequence beyond the last orden seen means the final
    // events were deleted.
    if (UltimoOrdenDado(db, QStringLiteral("eventos")) > ordenAnterior)
        anotar(QStringLiteral("05"), 0, std::nullopt,
               QStringLiteral("Faltan los últimos registros de evento del libro."));
}

// Sin la declaración XML: para meter el registro dentro de otro documento.
QByteArray SinDeclaracion(const QByteArray& xml) {
    // Skips the declaration up to "?>" and any CR/LF right after it, so the record's root element
    // can be nested inside RegistroFactura.
    if (!xml.startsWith("<?xml"))
        return xml;
    const qsizetype fin = xml.indexOf("?>");
    qsizetype inicio = fin + 2;
    while (inicio < xml.size() && (xml[inicio] == '\n' || xml[inicio] == '\r'))
        ++inicio;
    return xml.mid(inicio);
}

// Refuses a symlink or an existing non-file at the target. The content is validated against the
// schema before anything is written, so an invalid file never reaches disk. EscrituraAtomica
// replaces the file in one step.
void EscribirFichero(const QString& ruta, const QByteArray& contenido) {
    const QString nombre = QDir::toNativeSeparators(ruta);
    const QFileInfo destino(ruta);
    if (destino.isSymLink() || (destino.exists() && !destino.isFile()))
        throw ErrorVelandra(
            QStringLiteral("No se exporta en %1: no es un fichero normal.").arg(nombre));
    if (const QString errores = ErroresEsquemaRegistros(contenido); !errores.isEmpty())
        throw ErrorVelandra(QStringLiteral("El fichero %1 no cumple el esquema oficial (%2): no "
                                           "se ha escrito.")
                                .arg(nombre, errores));
    // La escritura de todos los ficheros: de una vez, sincronizada, sin
    // seguir enlaces.
    EscrituraAtomica f(ruta);
    f.Escribir(contenido);
    f.Terminar();
}

// Examples: "-123.45" gives -12345; "7.5" pads to "50" and gives 750; "12" gives 1200; a third
// decimal is dropped, so "1.239" gives 123.
qint64 Centimos(const QString& importe) {
    // Los importes escritos por el programa: "-123.45".
    const bool negativo = importe.startsWith(QLatin1Char('-'));
    const QString sin = negativo ? importe.mid(1) : importe;
    const qsizetype punto = sin.indexOf(QLatin1Char('.'));
    const qint64 entera = sin.left(punto < 0 ? sin.size() : punto).toLongLong();
    const QString decimales =
        punto < 0 ? QString() : (sin.mid(punto + 1) + QStringLiteral("00")).left(2);
    const qint64 c = entera * 100 + decimales.toLongLong();
    return negativo ? -c : c;
}

} // namespace

// The first call sets primero and desde, and every call overwrites ultimo and hasta, so rows must
// come in generation order. Only altas add to the sums; any other tipo counts as an anulación.
void SumarAlResumen(ResumenRegistros& r, const FilaRegistro& f) {
    const EslabonRegistro eslabon{f.nifEmisor, f.numSerie, f.fecha, f.huella};
    const QDateTime momento = QDateTime::fromString(f.generado, Qt::ISODate);
    if (!r.primero) {
        r.primero = eslabon;
        r.desde = momento;
    }
    r.ultimo = eslabon;
    r.hasta = momento;
    if (f.tipo == u"alta") {
        ++r.altas;
        r.sumaCuota += Centimos(f.cuotaTotal);
        r.sumaImporte += Centimos(f.importeTotal);
    } else {
        ++r.anulaciones;
    }
}

// Billing-record messages first, then event messages, each in the order found.
QStringList ComprobacionRegistros::Mensajes() const {
    QStringList lineas;
    for (const AnomaliaHallada& a : anomaliasRegistros)
        lineas << a.mensaje;
    for (const AnomaliaHallada& a : anomaliasEventos)
        lineas << a.mensaje;
    return lineas;
}

// When stopped, the result holds what was counted up to the last full batch, marked interrumpida,
// and events are not checked at all.
ComprobacionRegistros ComprobarRegistros(QSqlDatabase& db, const QDateTime& ahoraPedido,
                                         const std::atomic<bool>* parar) {
    const QDateTime ahora = ahoraPedido.isValid() ? ahoraPedido : QDateTime::currentDateTime();
    ComprobacionRegistros c;
    try {
        ComprobarRegistrosFacturacion(db, ahora, c, parar);
    } catch (const Parada&) {
        c.interrumpida = true;
        return c;
    }
    ComprobarEventos(db, ahora, c);
    return c;
}

namespace {
ResultadoExportacion Exportar(QSqlDatabase& db, const QDir& dir);
} // namespace

// Refuses a path that is not a folder, and a folder with any entry, hidden ones included. A
// missing path is created.
ResultadoExportacion ExportarRegistros(QSqlDatabase& db, const QString& carpeta) {
    const QFileInfo info(carpeta);
    if (info.exists() && !info.isDir())
        throw ErrorVelandra(QStringLiteral("No se puede exportar en %1: no es una carpeta.")
                                .arg(QDir::toNativeSeparators(carpeta)));
    // Lo exportado es lo que hay en la carpeta: en una con otros ficheros se
    // mezclarían con los de otra exportación.
    if (info.exists() &&
        !QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        throw ErrorVelandra(QStringLiteral("No se exporta en %1: la carpeta ya tiene ficheros. "
                                           "Elija una carpeta nueva o vacía.")
                                .arg(QDir::toNativeSeparators(carpeta)));
    const bool creada = !info.exists();
    if (creada && !QDir().mkpath(carpeta))
        throw ErrorVelandra(QStringLiteral("No se pudo crear la carpeta %1 para exportar.")
                                .arg(QDir::toNativeSeparators(carpeta)));
    ResultadoExportacion resultado;
    try {
        // On any exception, only files matching the two export patterns are removed. The folder is
        // removed only if this call created it, and rmdir leaves a non-empty folder in place.
        resultado = Exportar(db, QDir(carpeta));
    } catch (...) {
        // Nada a medias: se quita lo escrito (y la carpeta, si se creó).
        QDir dir(carpeta);
        for (const QString& f : dir.entryList(
                 {QStringLiteral("registros-*.xml"), QStringLiteral("evento-*.xml")}, QDir::Files))
            dir.remove(f);
        if (creada)
            QDir().rmdir(carpeta);
        throw;
    }
    return resultado;
}

namespace {

// Two passes over the records: the first collects each issuer's name, the second writes the files.
// Events follow, each in its own file.
ResultadoExportacion Exportar(QSqlDatabase& db, const QDir& dir) {
    ResultadoExportacion resultado;

    // Cada fichero, de un solo emisor: la cabecera nombra a uno.
    QString emisorEnCurso, nombreEnCurso;
    QByteArray cuerpo;
    int enFichero = 0;
    // Does nothing when no record is pending. The file number is the count written so far plus
    // one, padded to 4 digits: the third file is registros-0003.xml. The name is cut to 120
    // characters before escaping.
    const auto cerrar = [&] {
        if (enFichero == 0)
            return;
        QByteArray doc =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sfLR:RegFactuSistemaFacturacion "
            "xmlns:sfLR=\"";
        doc += NsSuministroLR;
        doc += "\" xmlns:sf=\"";
        doc += NsSuministroInformacion;
        doc += "\">\n\t<sfLR:Cabecera>\n\t\t<sf:ObligadoEmision>\n\t\t\t<sf:NombreRazon>";
        doc += EscritorRegistro::Escapar(nombreEnCurso.left(120));
        doc += "</sf:NombreRazon>\n\t\t\t<sf:NIF>";
        doc += EscritorRegistro::Escapar(emisorEnCurso);
        doc += "</sf:NIF>\n\t\t</sf:ObligadoEmision>\n\t</sfLR:Cabecera>\n";
        doc += cuerpo;
        doc += "</sfLR:RegFactuSistemaFacturacion>\n";
        const QString ruta =
            dir.filePath(QStringLiteral("registros-%1.xml")
                             .arg(resultado.ficheros.size() + 1, 4, 10, QLatin1Char('0')));
        EscribirFichero(ruta, doc);
        resultado.ficheros << ruta;
        cuerpo.clear();
        enFichero = 0;
    };
    // El nombre de cada emisor, del último registro de alta que lo dice.
    QHash<QString, QString> nombres;
    // Later altas overwrite earlier ones, so the name from the issuer's last readable alta is the
    // one used.
    RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) {
        if (f.tipo == u"alta")
            if (const auto leido = LeerRegistro(f.xml))
                nombres.insert(f.nifEmisor, leido->nombreEmisor);
    });
    ResumenRegistros& r = resultado.resumen;
    RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) {
        // A new file starts when the issuer changes or after 1000 records. Rows follow orden
        // across all issuers, so interleaved issuers A, B, A give three files.
        if (f.nifEmisor != emisorEnCurso || enFichero == 1000)
            cerrar();
        emisorEnCurso = f.nifEmisor;
        // Falls back to the NIF when the issuer has no readable alta.
        nombreEnCurso = nombres.value(f.nifEmisor, f.nifEmisor);
        cuerpo += "\t<sfLR:RegistroFactura>\n";
        cuerpo += SinDeclaracion(f.xml);
        if (!cuerpo.endsWith('\n'))
            cuerpo += '\n';
        cuerpo += "\t</sfLR:RegistroFactura>\n";
        ++enFichero;

        // The summary takes rows in the same order as they are written.
        SumarAlResumen(r, f);
    });
    // Writes the last pending file.
    cerrar();

    QSqlQuery q = Consulta(db, QStringLiteral("SELECT xml FROM eventos ORDER BY orden"));
    while (q.next()) {
        ++resultado.eventos;
        // Events are numbered with 6 digits and written exactly as stored, declaration included.
        // Each one still goes through the symlink and schema checks.
        const QString ruta = dir.filePath(
            QStringLiteral("evento-%1.xml").arg(resultado.eventos, 6, 10, QLatin1Char('0')));
        EscribirFichero(ruta, q.value(0).toByteArray());
        resultado.ficheros << ruta;
    }
    return resultado;
}

} // namespace
