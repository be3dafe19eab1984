/*
 * Thin wrappers over the send-queue tables. Enqueuing wraps the single record in a one-element
 * list, so it joins the caller's open transaction.
 */
#include "ColaDeRegistros.h"

#include "ColaEnvio.h"
#include "TablasEnvio.h"

void PrepararColaDeRegistros(QSqlDatabase& db) {
    PrepararTablasEnvio(db);
}

void EncolarRegistroEnTransaccion(const QSqlDatabase& db, qint64 orden, const QString& nifEmisor,
                                  const QString& nombreEmisor, const QByteArray& xml,
                                  const QDateTime& momento) {
    ColaEnvio::EncolarEnTransaccion(db, {{orden, nifEmisor, nombreEmisor, xml}}, momento);
}
