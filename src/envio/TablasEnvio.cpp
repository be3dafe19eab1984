#include "TablasEnvio.h"

#include <vector>

namespace {

// Cada versión, las sentencias que llevan a ella desde la anterior.
const std::vector<std::vector<const char*>> kMigraciones{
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
    {
        // Lo que la Agencia ya tenía de un registro que rechaza por duplicado.
        "ALTER TABLE envio_registros ADD COLUMN estado_duplicado TEXT",
        // Si la Agencia respondió a la última petición: si no, la espera
        // hasta la siguiente es la de Velandra, no la que pidió ella.
        "ALTER TABLE envio_control ADD COLUMN respondido INTEGER NOT NULL DEFAULT 1",
    },
    {
        // Al encolar cada registro se mira si su emisor tiene alguno que no
        // salió por falta de conexión: con este índice, sin recorrer las
        // filas (y su XML) de todo lo que espera.
        "CREATE INDEX envio_caidos ON envio_registros (nif_emisor) WHERE estado = 'Pendiente' "
        "AND ultimo_fallo IS NOT NULL AND detenido = 0",
    },
};

} // namespace

TablasLibro TablasEnvio() {
    return {QStringLiteral("envio"), QStringLiteral("la cola de envío a la Agencia"), kMigraciones};
}

void PrepararTablasEnvio(QSqlDatabase& db) {
    PonerTablasAlDia(db, {TablasEnvio()});
}
