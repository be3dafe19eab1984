#pragma once

// Lo que las partes de la cola (ColaEnvio.cpp, EnvioPendientes.cpp y
// ConexionEnvio.cpp) hacen igual con Facturas.db: los momentos en texto UTC,
// cada sentencia con su fallo dicho para el usuario, la transacción y cada
// fila de envio_registros leída como EstadoRegistroEnvio. Solo para ellas.

#include "ColaEnvio.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class QSqlError;

namespace colaenvio {

// Lo más que se espera entre envíos aunque la Agencia pida más: una
// respuesta absurda no para los envíos durante años.
inline constexpr int EsperaMaximaAgencia = 3600;

// Un momento en la base: ISO 8601 con milisegundos, en UTC; vacío (o NULL)
// si no vale. Nunca lanzan.
QString Momento(const QDateTime& t);
QDateTime LeerMomento(const QVariant& v);

// Lanza ErrorVelandra con lo que no se pudo hacer (accion: "leer", "anotar
// en"...) en la cola de la base db.
[[noreturn]] void FalloBase(const QSqlDatabase& db, const QSqlError& e, const QString& accion);

// Prepara la sentencia, le da sus valores en orden y la ejecuta, solo hacia
// delante. Lanza ErrorVelandra si falla.
QSqlQuery Ejecutar(const QSqlDatabase& db, const QString& sql, const QVariantList& valores,
                   const QString& accion);

// BEGIN IMMEDIATE al crearla, ROLLBACK si no se confirma. Crearla y
// Confirmar lanzan ErrorVelandra.
class Transaccion {
public:
    Transaccion(const QSqlDatabase& db, QString accion) : db_(db), accion_(std::move(accion)) {
        Ejecutar(db_, QStringLiteral("BEGIN IMMEDIATE"), {}, accion_);
    }
    ~Transaccion() {
        if (!hecha_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    void Confirmar() {
        Ejecutar(db_, QStringLiteral("COMMIT"), {}, accion_);
        hecha_ = true;
    }

private:
    QSqlDatabase db_;
    QString accion_;
    bool hecha_ = false;
};

// Las columnas que lee LeerFila, en su orden.
inline const QString kColumnas = QStringLiteral(
    "id, nif_emisor, num_serie, fecha_expedicion, operacion, estado, codigo_error, "
    "descripcion_error, csv, presentacion, respondido, duplicado_de, intentos, proximo_intento, "
    "ultimo_fallo, detenido, incidencia, estado_duplicado");

// El estado de la columna estado y al revés; un texto que no es de los tres
// de la Agencia es Pendiente. Nunca lanzan.
EstadoEnvio EstadoDeTexto(const QString& t);
QString TextoDeEstado(EstadoEnvio e);

// La fila de una consulta de kColumnas. Nunca lanza.
EstadoRegistroEnvio LeerFila(const QSqlQuery& q);

} // namespace colaenvio
