// velandra-cli generar: la factura electrónica sin firmar de un fichero de
// importación, con los mismos pasos sin diálogos que el programa de
// escritorio. Al arrancar toma el emisor de Registro.Ini, el comprador de
// siempre, la fecha de hoy y el IRPF "0" (o el pedido); después lee el
// fichero como la importación lee el elegido en su diálogo, y por último
// "Generar Factura": el documento se escribe junto al fichero con su nombre y
// ".XML", o en --salida (con ".XML" si no lleva extensión). Se lee siempre el
// fichero pedido, haya o no un Importa/Factura.Ini en la carpeta del
// programa. Nunca firma.
#include "ClientePorDefecto.h"
#include "Error.h"
#include "Factura.h"
#include "Generacion.h"
#include "Importacion.h"
#include "Orden.h"
#include "Registro.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

int Generar(const QStringList& argumentos) {
    const Argumentos args(argumentos, {QStringLiteral("--salida"), QStringLiteral("--irpf")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    const QString irpf = args.Tiene(QStringLiteral("--irpf")) ? args.Valor(QStringLiteral("--irpf"))
                                                              : QStringLiteral("0");
    if (!Factura::ItemsIRPF().contains(irpf))
        return ErrorUso(
            QStringLiteral("el IRPF \"%1\" no está en la lista (0, 15, 18 o 19).").arg(irpf));
    if (args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("falta el fichero de importación."));
    if (args.Posicionales().size() > 1)
        return ErrorUso(QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales()[1]));
    const QString fichero = args.Posicionales().front();
    const QString salida = args.Valor(QStringLiteral("--salida"));

    const QFileInfo importacion(fichero);
    if (!importacion.isFile() || !importacion.isReadable()) {
        Escribir(stderr, QStringLiteral("No se puede leer el fichero %1.")
                             .arg(QDir::toNativeSeparators(fichero)));
        return SalidaDatos;
    }

    // Lo que hace la ventana principal al mostrarse.
    Factura factura;
    PonerClientePorDefecto(factura);
    factura.Lineas.Abrir();
    factura.FechaFactura = QDate::currentDate();
    factura.FechaVencimiento = QDate::currentDate();
    LeerMisDatos(CarpetaDelPrograma(), factura.Emisor);
    factura.ItemIRPF = irpf;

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
        const QString escrito = salida.isEmpty()
                                    ? RutaDeImportacion(estado)
                                    : ConExtensionXml(QFileInfo(salida).absoluteFilePath());
        GuardarFactura(factura, escrito);
        Escribir(stdout, QDir::toNativeSeparators(escrito));
        return SalidaBien;
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
}

} // namespace

OrdenCli OrdenGenerar() {
    return {
        QStringLiteral("generar"),
        QStringLiteral("generar FICHERO.ini [--salida FICHERO.XML] [--irpf 0|15|18|19]"),
        QStringLiteral("Importa FICHERO.ini y escribe la factura electrónica sin firmar junto a\n"
                       "él, con el mismo nombre y la extensión .XML, o en --salida.\n"
                       "El emisor se lee de Registro.Ini (véase --donde).\n"
                       "--irpf: tipo de IRPF de la lista (por defecto 0)."),
        Generar};
}
