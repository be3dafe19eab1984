// velandra-cli: lo que hace el programa de escritorio, sin ventanas, para
// facturas que vienen de otro programa o para revisar el documento. Cada
// orden está en su fichero; aquí solo se elige cuál corre.
//
//   velandra-cli ORDEN [argumentos...]   (velandra-cli --help las lista)
//   velandra-cli --donde                 la carpeta de Registro.Ini
//   velandra-cli --version
//   velandra-cli --declaracion           la declaración responsable
//
// Salida: 0 si todo fue bien; 1 si los datos no sirven (el motivo va a la
// salida de error); 2 si la orden está mal escrita.
#include "Declaracion.h"
#include "Orden.h"
#include "RegistrosAlGenerar.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <memory>

const std::vector<OrdenCli>& Ordenes() {
    static const std::vector<OrdenCli> ordenes{OrdenGenerar(),   OrdenComprobar(), OrdenFirmar(),
                                               OrdenVerificar(), OrdenPdf(),       OrdenRegistro(),
                                               OrdenRegistros()};
    return ordenes;
}

int main(int argc, char* argv[]) {
    // Una orden que dibuja usa las letras de Qt, que piden una aplicación
    // gráfica; pantalla no le hace falta: sin plataforma pedida, la de sin
    // pantalla, que arranca antes y no falla si no hay escritorio.
    bool dibuja = false;
    for (const OrdenCli& orden : Ordenes())
        dibuja = dibuja || (argc > 1 && orden.dibuja && orden.nombre == QLatin1String(argv[1]));
    if (dibuja && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Al arrancar, Qt avisa de cosas del escritorio (XDG_RUNTIME_DIR...) que
    // aquí no vienen al caso y solo ensuciarían la salida de error.
    const QtMessageHandler avisos =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const std::unique_ptr<QCoreApplication> app =
        dibuja ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    qInstallMessageHandler(avisos);
    QCoreApplication::setApplicationName(QStringLiteral("Velandra"));
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args == QStringList{QStringLiteral("--version")}) {
        Escribir(stdout, VersionPrograma());
        return SalidaBien;
    }
    if (args == QStringList{QStringLiteral("--declaracion")}) {
        Escribir(stdout, DeclaracionResponsable(CarpetaDelPrograma()));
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
