/*
 * Runs one prepared, forward-only statement with positional values; on failure the caller's
 * handler gets the error, and ErrorVelandra is thrown if the handler returns.
 */
#include "ConsultaSql.h"

#include "Error.h"

QSqlQuery EjecutarSql(const QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                      const std::function<void(const QSqlError&)>& fallo) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
        for (const QVariant& v : valores)
            q.addBindValue(v);
        if (q.exec())
            return q;
    }
    fallo(q.lastError());
    throw ErrorVelandra(q.lastError().text());
}
