// velandra-cli: genera la factura electrónica sin firmar a partir de un fichero
// de importación, sin ventanas.
//
//   velandra-cli generar FICHERO.ini [--salida FICHERO.XML] [--irpf 0|15|18|19]
//   velandra-cli --version
//
// Hace lo mismo que el programa de escritorio, con sus mismos pasos sin
// diálogos: al arrancar toma el emisor de Registro.Ini, el comprador de
// siempre, la fecha de hoy y el IRPF "0" (o el pedido); después lee
// FICHERO.ini como la importación lee el fichero elegido en su diálogo, y por
// último "Generar Factura": el documento se escribe junto a FICHERO.ini con su
// nombre y ".XML", o en --salida (con ".XML" si no lleva extensión). Nunca
// firma.
//
// La carpeta del programa es la del ejecutable velandra-cli, de donde sale
// Registro.Ini. Se lee siempre el fichero pedido, haya o no un
// Importa/Factura.Ini a su lado.
//
// Salida: 0 y la ruta escrita; 1 si los datos no sirven (el mensaje del
// programa va a la salida de error y no se escribe nada); 2 si la orden está
// mal escrita.
#include "ClientePorDefecto.h"
#include "Error.h"
#include "Factura.h"
#include "Generacion.h"
#include "Importacion.h"
#include "Registro.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int SalidaBien = 0;
constexpr int SalidaDatos = 1;
constexpr int SalidaUso = 2;

void Escribir(std::FILE* destino, const QString& texto) {
    const QByteArray b = texto.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), destino);
    std::fputc('\n', destino);
    std::fflush(destino);
}

QString TextoUso() {
    return QStringLiteral(
        "Uso:\n"
        "  velandra-cli generar FICHERO.ini [--salida FICHERO.XML] [--irpf 0|15|18|19]\n"
        "  velandra-cli --version\n"
        "\n"
        "generar  Importa FICHERO.ini y escribe la factura electrónica sin firmar junto a\n"
        "         él, con el mismo nombre y la extensión .XML, o en --salida.\n"
        "         El emisor se lee de Registro.Ini, en la carpeta de velandra-cli.\n"
        "--irpf   Tipo de IRPF de la lista (por defecto 0).");
}

int ErrorUso(const QString& motivo) {
    Escribir(stderr, QStringLiteral("velandra-cli: ") + motivo + QLatin1Char('\n') + TextoUso());
    return SalidaUso;
}

struct Orden {
    QString fichero, salida;
    QString irpf = QStringLiteral("0");
};

// Lee los argumentos de "generar"; devuelve el motivo si están mal.
QString LeerOrden(const QStringList& args, Orden& orden) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto valor = [&](const QString& opcion, QString& destino) -> QString {
            if (a.startsWith(opcion + QLatin1Char('='))) {
                destino = a.mid(opcion.size() + 1);
            } else if (i + 1 < args.size()) {
                destino = args[++i];
            } else {
                return QStringLiteral("falta el valor de ") + opcion + QLatin1Char('.');
            }
            if (destino.isEmpty())
                return QStringLiteral("el valor de ") + opcion + QStringLiteral(" está vacío.");
            return {};
        };
        QString error;
        if (a == QLatin1String("--salida") || a.startsWith(QLatin1String("--salida="))) {
            error = valor(QStringLiteral("--salida"), orden.salida);
        } else if (a == QLatin1String("--irpf") || a.startsWith(QLatin1String("--irpf="))) {
            error = valor(QStringLiteral("--irpf"), orden.irpf);
            if (error.isEmpty() && !Factura::ItemsIRPF().contains(orden.irpf))
                error = QStringLiteral("el IRPF \"%1\" no está en la lista (0, 15, 18 o 19).")
                            .arg(orden.irpf);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            error = QStringLiteral("opción desconocida \"%1\".").arg(a);
        } else if (orden.fichero.isEmpty()) {
            orden.fichero = a;
        } else {
            error = QStringLiteral("sobra el argumento \"%1\".").arg(a);
        }
        if (!error.isEmpty())
            return error;
    }
    if (orden.fichero.isEmpty())
        return QStringLiteral("falta el fichero de importación.");
    return {};
}

int Generar(const Orden& orden) {
    const QString carpeta = QCoreApplication::applicationDirPath();
    const QFileInfo importacion(orden.fichero);
    if (!importacion.isFile() || !importacion.isReadable()) {
        Escribir(stderr, QStringLiteral("No se puede leer el fichero %1.")
                             .arg(QDir::toNativeSeparators(orden.fichero)));
        return SalidaDatos;
    }

    // Lo que hace la ventana principal al mostrarse.
    Factura factura;
    PonerClientePorDefecto(factura);
    factura.Lineas.Abrir();
    factura.FechaFactura = QDate::currentDate();
    factura.FechaVencimiento = QDate::currentDate();
    LeerMisDatos(carpeta, factura.Emisor);
    factura.ItemIRPF = orden.irpf;

    try {
        // Como el fichero elegido en el diálogo de la importación.
        const QString ruta = importacion.absoluteFilePath();
        ImportarFichero(ruta, factura);
        EstadoPrincipal estado;
        RecordarFicheroElegido(estado, ruta);

        const QString aviso = PrepararGeneracion(factura);
        if (!aviso.isEmpty()) {
            Escribir(stderr, aviso);
            return SalidaDatos;
        }
        // --salida, como si se eligiera en el diálogo de guardar.
        const QString escrito = orden.salida.isEmpty()
                                    ? RutaDeImportacion(estado)
                                    : ConExtensionXml(QFileInfo(orden.salida).absoluteFilePath());
        GuardarFactura(factura, escrito);
        Escribir(stdout, QDir::toNativeSeparators(escrito));
        return SalidaBien;
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velandra"));
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (args == QStringList{QStringLiteral("--version")}) {
        Escribir(stdout, VersionPrograma());
        return SalidaBien;
    }
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        Escribir(stdout, TextoUso());
        return SalidaBien;
    }
    if (args.isEmpty())
        return ErrorUso(QStringLiteral("falta la orden."));
    if (args[0] != QLatin1String("generar"))
        return ErrorUso(QStringLiteral("orden desconocida \"%1\".").arg(args[0]));

    Orden orden;
    const QString error = LeerOrden(args.mid(1), orden);
    if (!error.isEmpty())
        return ErrorUso(error);
    return Generar(orden);
}
