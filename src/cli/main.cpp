// velandra-cli: lo que hace el programa de escritorio, sin ventanas, para
// facturas que vienen de otro programa o para revisar el documento. Cada
// orden está en su fichero; aquí solo se elige cuál corre.
//
//   velandra-cli ORDEN [argumentos...]   (velandra-cli --help las lista)
//   velandra-cli --donde                 la carpeta de Registro.Ini
//   velandra-cli --version
//
// Salida: 0 si todo fue bien; 1 si los datos no sirven (el motivo va a la
// salida de error); 2 si la orden está mal escrita.
#include "Orden.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>

const std::vector<OrdenCli>& Ordenes() {
    static const std::vector<OrdenCli> ordenes{OrdenGenerar(), OrdenComprobar(), OrdenRegistro()};
    return ordenes;
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velandra"));
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args == QStringList{QStringLiteral("--version")}) {
        Escribir(stdout, VersionPrograma());
        return SalidaBien;
    }
    if (args == QStringList{QStringLiteral("--donde")}) {
        Escribir(stdout, QDir::toNativeSeparators(CarpetaDelPrograma()));
        return SalidaBien;
    }
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        Escribir(stdout, TextoUso());
        return SalidaBien;
    }
    if (args.isEmpty())
        return ErrorUso(QStringLiteral("falta la orden."));
    for (const OrdenCli& orden : Ordenes()) {
        if (orden.nombre == args[0])
            return orden.ejecutar(args.mid(1));
    }
    return ErrorUso(QStringLiteral("orden desconocida \"%1\".").arg(args[0]));
}
