// velandra-cli: genera la factura electrónica sin firmar a partir de un fichero
// de importación, sin ventanas.
//
//   velandra-cli generar FICHERO.ini [--salida FICHERO.XML] [--irpf 0|15|18|19]
//   velandra-cli --version
//
// Hace lo mismo que el programa de escritorio: al arrancar toma el emisor de
// Registro.Ini, el comprador de siempre, la fecha de hoy y el IRPF "0" (o el
// pedido); después importa FICHERO.ini como si se hubiera elegido en el
// diálogo de la importación, y por último "Generar Factura": el documento se
// escribe junto a FICHERO.ini con su nombre y ".XML", o en --salida (con
// ".XML" si no lleva extensión). Nunca firma.
//
// La carpeta del programa es la del ejecutable velandra-cli: de ella salen
// Registro.Ini y, como en el escritorio, Importa/Factura.Ini, que la
// importación leería en lugar del fichero pedido; por eso, si existe, se
// rechaza la orden con un mensaje claro.
//
// Salida: 0 y la ruta escrita; 1 si los datos no sirven (el mensaje del
// programa va a la salida de error y no se escribe nada); 2 si la orden está
// mal escrita.
#include "ClientePorDefecto.h"
#include "Dialogos.h"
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
#include <utility>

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

// Los diálogos sin ventana: la importación "elige" el fichero pedido, el
// diálogo de guardar da --salida y todo mensaje va a la salida de error.
class DialogosCli : public Dialogos {
public:
    QString ficheroImportacion, ficheroSalida;
    bool abierto = false, avisado = false;

    void Mensaje(const QString&, const QString& texto, Icono icono) override {
        Escribir(stderr, texto);
        if (icono == Icono::Aviso || icono == Icono::Error)
            avisado = true;
    }
    // Solo se pregunta antes de reemplazar --salida, que se pidió a propósito.
    bool Preguntar(const QString&, const QString&) override { return true; }
    void Error(const QString& texto) override {
        Escribir(stderr, texto);
        avisado = true;
    }
    QString AbrirFichero(const QStringList&, int) override {
        abierto = true;
        return std::exchange(ficheroImportacion, QString());
    }
    QString GuardarFichero(const QStringList&, const QString&, const QString&) override {
        return std::exchange(ficheroSalida, QString());
    }
    std::optional<QString> PedirTexto(const QString&, const QString&) override {
        return std::nullopt;
    }
};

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
    // La importación leería Importa/Factura.Ini en lugar del fichero pedido.
    if (QFileInfo::exists(RutaImportacion(carpeta))) {
        Escribir(stderr,
                 QStringLiteral("Existe %1 junto a velandra-cli: la importación lo leería en lugar "
                                "de %2. Muévalo o bórrelo y repita la orden.")
                     .arg(QDir::toNativeSeparators(RutaImportacion(carpeta)),
                          QDir::toNativeSeparators(orden.fichero)));
        return SalidaDatos;
    }

    // Lo que hace la ventana principal al mostrarse.
    Factura factura;
    EstadoPrincipal estado;
    PonerClientePorDefecto(factura);
    factura.Lineas.Abrir();
    factura.FechaFactura = QDate::currentDate();
    factura.FechaVencimiento = QDate::currentDate();
    LeerMisDatos(carpeta, factura.Emisor);
    factura.ItemIRPF = orden.irpf;

    DialogosCli dialogos;
    dialogos.ficheroImportacion = importacion.absoluteFilePath();
    try {
        if (!ImportarFactura(carpeta, factura, estado, dialogos) || !dialogos.abierto ||
            dialogos.avisado)
            return SalidaDatos;
        if (!orden.salida.isEmpty()) {
            // Como si se eligiera en el diálogo de guardar.
            estado.NombreFichero.clear();
            estado.RutaDelFichero.clear();
            dialogos.ficheroSalida = QFileInfo(orden.salida).absoluteFilePath();
        }
        const QString escrito = GenerarFactura(factura, estado, dialogos, {});
        if (escrito.isEmpty())
            return SalidaDatos;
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
