// La conexión propia de la cola a Facturas.db, con su nombre único, y cómo
// se abre: lo que la Agencia respondió no se pierde ni con un corte de luz.
#include "ColaEnvio.h"

#include "Error.h"
#include "FilasEnvio.h"

#include <QAtomicInteger>
#include <QDir>
#include <QSqlError>

using namespace colaenvio;

namespace {

QString NombreConexionNueva() {
    static QAtomicInteger<quint64> cuenta;
    return QStringLiteral("velandra-envio-%1").arg(cuenta.fetchAndAddRelaxed(1));
}

} // namespace

ConexionEnvio::ConexionEnvio(const QString& rutaBase) : nombre_(NombreConexionNueva()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre_);
    if (!db.isValid())
        throw ErrorVelandra(
            QStringLiteral("No se pudo abrir %1: falta el controlador SQLite de Qt.")
                .arg(QDir::toNativeSeparators(rutaBase)));
    db.setDatabaseName(rutaBase);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        FalloBase(db, db.lastError(), QStringLiteral("abrir"));
    // El registro de escritura, como el libro; y cada confirmación en el
    // disco antes de seguir: lo que la Agencia respondió no se pierde ni con
    // un corte de luz.
    Ejecutar(db, QStringLiteral("PRAGMA journal_mode = WAL"), {}, QStringLiteral("abrir"));
    Ejecutar(db, QStringLiteral("PRAGMA synchronous = FULL"), {}, QStringLiteral("abrir"));
}

ConexionEnvio::~ConexionEnvio() {
    {
        QSqlDatabase db = QSqlDatabase::database(nombre_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(nombre_);
}

QSqlDatabase ConexionEnvio::Base() const {
    return QSqlDatabase::database(nombre_, false);
}
