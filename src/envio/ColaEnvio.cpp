// La cola en Facturas.db: encolar los registros ya hechos y leer cómo van.
// Su envío, en EnvioPendientes.cpp; lo que se le dice al usuario, en
// ExplicacionEnvio.cpp.
#include "ColaEnvio.h"

#include "Error.h"
#include "FilasEnvio.h"
#include "TablasEnvio.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

using namespace colaenvio;

// Without a clock it uses the current UTC time. The tables are prepared here, so every later query
// can rely on them.
ColaEnvio::ColaEnvio(QSqlDatabase db, Reloj reloj) : db_(std::move(db)), reloj_(std::move(reloj)) {
    if (!reloj_)
        reloj_ = [] { return QDateTime::currentDateTimeUtc(); };
    PrepararTablasEnvio(db_);
}

void ColaEnvio::Encolar(const RegistroParaEnviar& registro) {
    Encolar(std::vector<RegistroParaEnviar>{registro});
}

void ColaEnvio::Encolar(const std::vector<RegistroParaEnviar>& registros) {
    // Confirmar is reached only when every record has been written; if any record throws, this
    // batch is not confirmed.
    Transaccion t(db_, QStringLiteral("anotar en"));
    EncolarEnTransaccion(db_, registros, reloj_());
    t.Confirmar();
}

void ColaEnvio::EncolarEnTransaccion(const QSqlDatabase& db,
                                     const std::vector<RegistroParaEnviar>& registros,
                                     const QDateTime& momento) {
    const QString accion = QStringLiteral("anotar en");
    std::vector<std::pair<QByteArray, IdRegistro>> preparados;
    preparados.reserve(registros.size());
    // First pass: every record is checked and its XML identified before anything is written, so a
    // bad record anywhere in the batch stops it before any INSERT.
    for (const RegistroParaEnviar& r : registros) {
        if (r.Id <= 0)
            throw ErrorVelandra(QStringLiteral("Un registro sin puesto en la cadena (id %1) no se "
                                               "puede encolar.")
                                    .arg(r.Id));
        QByteArray xml = ElementoRegistro(r.Xml);
        IdRegistro id = IdentificarRegistro(xml);
        // The NIF inside the XML must match the issuer it is queued for, compared without case
        // after trimming; the stored nif_emisor is the one taken from the XML.
        if (id.Nif.compare(r.NifEmisor.trimmed(), Qt::CaseInsensitive) != 0)
            throw ErrorVelandra(QStringLiteral("El registro %1 es del NIF %2, no del emisor %3: "
                                               "no se encola.")
                                    .arg(id.Texto(), id.Nif, r.NifEmisor));
        if (r.NombreEmisor.trimmed().isEmpty())
            throw ErrorVelandra(QStringLiteral("El registro %1 no lleva el nombre del emisor: no "
                                               "se encola.")
                                    .arg(id.Texto()));
        preparados.emplace_back(std::move(xml), std::move(id));
    }
    // One timestamp is used for the whole batch, so all the records it queues carry the same
    // encolado.
    const QString ahora = Momento(momento);
    // Filled once per NIF: the EXISTS query runs only for the first record of each issuer. The
    // answer is taken before this batch's rows are inserted.
    QHash<QString, bool> caido; // emisores cuyo último envío no tuvo respuesta
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const RegistroParaEnviar& r = registros[i];
        const auto& [xml, id] = preparados[i];
        QSqlQuery ya = Ejecutar(db, QStringLiteral("SELECT xml FROM envio_registros WHERE id = ?"),
                                {r.Id}, accion);
        // The same id with identical XML is skipped, which makes requeuing after a retry harmless.
        // Different XML throws and stops the rest of the batch.
        if (ya.next()) {
            if (ya.value(0).toByteArray() == xml)
                continue;
            throw ErrorVelandra(QStringLiteral("El registro %1 (puesto %2 de la cadena) ya está en "
                                               "la cola con otro contenido: un registro no se "
                                               "cambia nunca.")
                                    .arg(id.Texto())
                                    .arg(r.Id));
        }
        // Hecho mientras no hay conexión: irá con Incidencia = S.
        if (!caido.contains(id.Nif)) {
            // Por el índice envio_caidos: basta con saber si hay uno.
            QSqlQuery q =
                Ejecutar(db,
                         QStringLiteral(
                             "SELECT EXISTS (SELECT 1 FROM envio_registros INDEXED BY envio_caidos "
                             "WHERE estado = 'Pendiente' AND nif_emisor = ? "
                             "AND ultimo_fallo IS NOT NULL AND detenido = 0)"),
                         {id.Nif}, accion);
            // If the issuer has a pending, non-stopped record that has already failed, the new
            // record is flagged incidencia = 1.
            caido.insert(id.Nif, q.next() && q.value(0).toInt() > 0);
        }
        Ejecutar(db,
                 QStringLiteral("INSERT INTO envio_registros (id, nif_emisor, nombre_emisor, "
                                "num_serie, fecha_expedicion, operacion, xml, encolado, "
                                "incidencia) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {r.Id, id.Nif, r.NombreEmisor.trimmed(), id.NumSerie, id.Fecha, id.Operacion, xml,
                  ahora, caido.value(id.Nif) ? 1 : 0},
                 accion);
    }
}

CuentasEnvio ColaEnvio::Cuentas() const {
    CuentasEnvio c;
    // Each sum counts the rows where the condition is true, and coalesce gives 0 on an empty
    // table. The counts overlap: Pendientes includes Reintentando, and Enviados includes
    // ConErrores.
    QSqlQuery q = Ejecutar(
        db_,
        QStringLiteral("SELECT "
                       "coalesce(sum(estado = 'Pendiente' AND detenido = 0), 0), "
                       "coalesce(sum(estado = 'Pendiente' AND detenido = 0 AND ultimo_fallo IS "
                       "NOT NULL), 0), "
                       "coalesce(sum(estado = 'Incorrecto' OR (estado = 'Pendiente' AND detenido "
                       "= 1)), 0), "
                       "coalesce(sum(estado = 'AceptadoConErrores'), 0), "
                       "coalesce(sum(estado IN ('Correcto', 'AceptadoConErrores')), 0) "
                       "FROM envio_registros"),
        {}, QStringLiteral("leer"));
    if (q.next()) {
        c.Pendientes = q.value(0).toInt();
        c.Reintentando = q.value(1).toInt();
        c.Fallidos = q.value(2).toInt();
        c.ConErrores = q.value(3).toInt();
        c.Enviados = q.value(4).toInt();
    }
    return c;
}

std::optional<EstadoRegistroEnvio> ColaEnvio::Estado(qint64 id) const {
    QSqlQuery q =
        Ejecutar(db_, QStringLiteral("SELECT %1 FROM envio_registros WHERE id = ?").arg(kColumnas),
                 {id}, QStringLiteral("leer"));
    // An id that is not in the queue gives nullopt rather than a default row.
    if (!q.next())
        return std::nullopt;
    return LeerFila(q);
}

std::vector<EstadoRegistroEnvio> ColaEnvio::PorAtender() const {
    std::vector<EstadoRegistroEnvio> v;
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT %1 FROM envio_registros WHERE estado IN "
                                          "('Incorrecto', 'AceptadoConErrores') OR (estado = "
                                          "'Pendiente' AND ultimo_fallo IS NOT NULL) ORDER BY id")
                               .arg(kColumnas),
                           {}, QStringLiteral("leer"));
    while (q.next())
        v.push_back(LeerFila(q));
    return v;
}

std::vector<EstadoRegistroEnvio> ColaEnvio::Todos() const {
    std::vector<EstadoRegistroEnvio> v;
    QSqlQuery q =
        Ejecutar(db_, QStringLiteral("SELECT %1 FROM envio_registros ORDER BY id").arg(kColumnas),
                 {}, QStringLiteral("leer"));
    while (q.next())
        v.push_back(LeerFila(q));
    return v;
}

QDateTime ColaEnvio::EsperaHasta() const {
    // Only the time is returned; Espera also says whose wait it is.
    return Espera().Hasta;
}

EsperaEntreEnvios ColaEnvio::Espera() const {
    // The wait stored in the row is capped by EsperaMaximaAgencia through min(). Without a control
    // row, or without a previous send, Hasta stays invalid, meaning a request may go now.
    QSqlQuery q = Ejecutar(db_,
                           QStringLiteral("SELECT ultimo_envio, min(espera_segundos, ?), "
                                          "respondido FROM envio_control WHERE id = 1"),
                           {EsperaMaximaAgencia}, QStringLiteral("leer"));
    EsperaEntreEnvios e;
    if (!q.next())
        return e;
    e.DeLaAgencia = q.value(2).toInt() != 0;
    const QDateTime ultimo = LeerMomento(q.value(0));
    if (!ultimo.isValid())
        return e;
    const QDateTime hasta = ultimo.addSecs(q.value(1).toInt());
    // Only a wait still to come is returned. If the last send was at 10:00:00 with a 60-second
    // wait, at 10:00:30 Hasta is 10:01:00; at 10:01:05 it stays invalid.
    if (hasta > reloj_())
        e.Hasta = hasta;
    return e;
}
