#pragma once

// Las tablas de Facturas.db y sus versiones. Cada parte del programa que
// guarda algo en el libro (el libro mismo, los registros de facturación, la
// cola de envío) da sus migraciones; un solo corredor las pone al día, en
// una transacción, con una sola tabla de versiones (version_tablas: parte,
// versión y cuándo se aplicó).

#include <QSqlDatabase>
#include <QString>
#include <vector>

struct TablasLibro {
    QString parte; // "libro", "registros", "envio"
    // Cómo se nombra lo suyo en un mensaje: "las facturas", "los registros
    // de facturación"...
    QString nombre;
    // Cada versión, las sentencias que llevan a ella desde la anterior. Nunca
    // se cambia una ya publicada; se añade otra.
    std::vector<std::vector<const char*>> migraciones;

    int Version() const { return int(migraciones.size()); }
};

// Las del libro de facturas (facturas, su I.V.A., pendientes, rectificaciones
// y anulaciones).
TablasLibro TablasDelLibro();

// Pone al día las tablas de esas partes en la base abierta: lo que falte, en
// una transacción que toma el turno de escribir, así que dos procesos que
// abren a la vez no se pisan; sin nada que hacer, no escribe. Lanza
// ErrorLibro: VersionNueva si una parte es de un Velandra más nuevo (sin
// tocar nada), Danado si la base tiene tablas pero ninguna versión de
// Velandra, y del tipo que toque si SQLite falla.
void PonerTablasAlDia(QSqlDatabase& db, const std::vector<TablasLibro>& partes);
