#include "TablasEnvio.h"

#include "Error.h"

#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <array>

namespace {

// Cada versión, las sentencias que llevan a ella desde la anterior.
const std::array<std::vector<const char*>, VersionTablasEnvio> kMigraciones{{
    {
        R"(CREATE TABLE envio_registros (
  id INTEGER PRIMARY KEY,            -- puesto del registro en la cadena
  nif_emisor TEXT NOT NULL,
  nombre_emisor TEXT NOT NULL,
  num_serie TEXT NOT NULL,
  fecha_expedicion TEXT NOT NULL,    -- dd-mm-aaaa, como en el registro
  operacion TEXT NOT NULL CHECK (operacion IN ('Alta', 'Anulacion')),
  xml BLOB NOT NULL,
  encolado TEXT NOT NULL,            -- ISO 8601, UTC
  estado TEXT NOT NULL DEFAULT 'Pendiente'
    CHECK (estado IN ('Pendiente', 'Correcto', 'AceptadoConErrores', 'Incorrecto')),
  codigo_error INTEGER,
  descripcion_error TEXT,
  csv TEXT,
  presentacion TEXT,                 -- TimestampPresentacion de la Agencia
  respondido TEXT,                   -- cuándo llegó la respuesta, UTC
  duplicado_de TEXT,                 -- IdPeticion del envío que ya lo llevó
  intentos INTEGER NOT NULL DEFAULT 0,
  proximo_intento TEXT,              -- UTC; NULL: en cuanto toque
  ultimo_fallo TEXT,
  detenido INTEGER NOT NULL DEFAULT 0,   -- la Agencia rechazó la petición entera
  incidencia INTEGER NOT NULL DEFAULT 0  -- se envía con Incidencia = S
) STRICT)",
        "CREATE INDEX envio_pendientes ON envio_registros (estado, nif_emisor, id)",
        R"(CREATE TABLE envio_control (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  ultimo_envio TEXT,                 -- UTC
  espera_segundos INTEGER NOT NULL DEFAULT 60
) STRICT)",
        "INSERT INTO envio_control (id) VALUES (1)",
    },
}};

[[noreturn]] void Fallo(const QSqlDatabase& db, const QSqlError& e) {
    throw ErrorVelandra(
        QStringLiteral("No se pudo preparar la cola de envío a la Agencia en %1: %2")
            .arg(QDir::toNativeSeparators(db.databaseName()), e.text()));
}

QSqlQuery Ejecutar(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        Fallo(db, q.lastError());
    return q;
}

int Version(QSqlDatabase& db) {
    QSqlQuery q = Ejecutar(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = "
                                              "'table' AND name = 'envio_version'"));
    if (!q.next() || q.value(0).toInt() == 0)
        return 0;
    q = Ejecutar(db, QStringLiteral("SELECT coalesce(max(version), 0) FROM envio_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace

void PrepararTablasEnvio(QSqlDatabase& db) {
    if (Version(db) == VersionTablasEnvio)
        return;
    Ejecutar(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        // Otro proceso pudo adelantarse mientras se esperaba el turno.
        const int desde = Version(db);
        if (desde > VersionTablasEnvio)
            throw ErrorVelandra(
                QStringLiteral("La cola de envío de %1 es de una versión más nueva de Velandra "
                               "(versión %2; este programa conoce hasta la %3). No se ha tocado: "
                               "actualice Velandra.")
                    .arg(QDir::toNativeSeparators(db.databaseName()))
                    .arg(desde)
                    .arg(VersionTablasEnvio));
        if (desde == 0)
            Ejecutar(db, QStringLiteral("CREATE TABLE envio_version (version INTEGER PRIMARY "
                                        "KEY, aplicada TEXT NOT NULL) STRICT"));
        for (int v = desde + 1; v <= VersionTablasEnvio; ++v) {
            for (const char* sentencia : kMigraciones[std::size_t(v - 1)])
                Ejecutar(db, QString::fromUtf8(sentencia));
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("INSERT INTO envio_version (version, aplicada) VALUES (?, ?)"));
            q.addBindValue(v);
            q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
            if (!q.exec())
                Fallo(db, q.lastError());
        }
        Ejecutar(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}
