#pragma once

// La cola de envío vista desde los registros (sin las cabeceras de la
// petición, que repiten nombres de los registros): preparar sus tablas y
// encolar un registro de alta en la transacción abierta.

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

void PrepararColaDeRegistros(QSqlDatabase& db);
void EncolarRegistroEnTransaccion(const QSqlDatabase& db, qint64 orden, const QString& nifEmisor,
                                  const QString& nombreEmisor, const QByteArray& xml,
                                  const QDateTime& momento);
