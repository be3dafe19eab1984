#pragma once

// Una sentencia de SQL sobre Facturas.db preparada, con sus valores y
// ejecutada, para quien la usa sin las sentencias guardadas del libro (los
// registros, la cola de envío, las anulaciones, el esquema). Cada uno dice el
// fallo a su modo.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>

// Solo hacia delante. Si no se puede preparar o ejecutar, llama a `fallo`
// con el error de Qt SQL, que lanza ErrorVelandra (o ErrorLibro) con su
// mensaje; si no lanzase, se lanza ErrorVelandra con el texto del error.
QSqlQuery EjecutarSql(const QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                      const std::function<void(const QSqlError&)>& fallo);
