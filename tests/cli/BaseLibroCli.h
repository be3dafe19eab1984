#pragma once

// La base del libro (Facturas.db) que deja velandra-cli, abierta en una
// conexión propia de la prueba, y lo que hay en su cola de envío.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Tras abrir el libro (que resuelve lo pendiente).
struct ConexionLibro {
    explicit ConexionLibro(const QString& ruta) {
        QSqlDatabase b = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kNombre);
        b.setDatabaseName(ruta);
        b.open();
    }
    ~ConexionLibro() { QSqlDatabase::removeDatabase(kNombre); }
    QSqlDatabase Base() const { return QSqlDatabase::database(kNombre); }
    static inline const QString kNombre = QStringLiteral("prueba");
};

// La cola de envío: el id (orden en la cadena) y la serie de cada uno.
inline QStringList ColaDeEnvio(QSqlDatabase db) {
    QStringList r;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT id, num_serie FROM envio_registros ORDER BY id")))
        return {QStringLiteral("sin cola")};
    while (q.next())
        r << q.value(0).toString() + u' ' + q.value(1).toString();
    return r;
}
