// Anota facturas en un libro, una a una, abriéndolo y cerrándolo cada vez
// como una acción del programa: la prueba arranca dos a la vez.
//
//   anotador_libro CARPETA SERIE CUANTAS [COMPARTIDAS]
//   anotador_libro CARPETA --retener MS
//
// Con --retener toma el turno de escribir (BEGIN IMMEDIATE), dice "dentro"
// en la salida, lo guarda MS milisegundos sin hacer nada y lo suelta: el
// proceso que se queda con el libro un buen rato.
//
// Anota SERIE 1..CUANTAS y, además, las COMPARTIDAS primeras de la serie
// "C" con un contenido propio de este proceso (la otra hace lo mismo con el
// suyo). Sale con 1 y el motivo si alguna no se anota.
#include "LibroFacturas.h"
#include "libro/LibroPrueba.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    if (args[2] == QLatin1String("--retener")) {
        {
            LibroFacturas libro(args[1]); // crea el libro si no está
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(LibroFacturas::RutaLibro(args[1]));
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")))
            return 1;
        QTextStream(stdout) << "dentro" << Qt::endl;
        QThread::msleep(args[3].toULong());
        return QSqlQuery(db).exec(QStringLiteral("COMMIT")) ? 0 : 1;
    }
    const QString carpeta = args[1], serie = args[2];
    const int cuantas = args[3].toInt();
    const int compartidas = args.size() > 4 ? args[4].toInt() : 0;
    const int variante = int(qHash(serie) % 1000) + 1;
    try {
        for (int i = 1; i <= cuantas; ++i) {
            LibroFacturas libro(carpeta);
            libro.Anotar(AsientoPrueba(serie, i, QDate(2024, 1 + i % 12, 1 + i % 28)));
            if (i <= compartidas)
                libro.Anotar(AsientoPrueba(QStringLiteral("C"), i, QDate(2024, 6, 1), variante));
        }
    } catch (const ErrorVelandra& e) {
        QTextStream(stderr) << e.mensaje() << '\n';
        return 1;
    }
    return 0;
}
