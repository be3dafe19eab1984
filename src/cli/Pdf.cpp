// velandra-cli pdf: una factura Facturae 3.2.1, firmada o no, de Velandra o
// de otro programa, en PDF para leerla o imprimirla. Se escribe junto a ella
// con su nombre y ".pdf", o en --salida (con ".pdf" si no lleva extensión);
// nunca a través de un enlace simbólico, en una carpeta ni encima de la
// propia factura. Lo que impide leerla se dice con los mensajes de la
// comprobación y no se escribe nada.
#include "Error.h"
#include "FacturaPdf.h"
#include "Generacion.h"
#include "Orden.h"
#include "Textos.h"
#include "VerificacionFirma.h"

#include <QDir>
#include <QFileInfo>

namespace {

int Pdf(const QStringList& argumentos) {
    const Argumentos args(argumentos, {QStringLiteral("--salida")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    if (args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("falta el fichero de la factura."));
    if (args.Posicionales().size() > 1)
        return ErrorUso(QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales()[1]));
    const QString fichero = args.Posicionales().front();
    const QString pedida = args.Valor(QStringLiteral("--salida"));

    const QFileInfo factura(fichero);
    if (!factura.isFile() || !factura.isReadable()) {
        Escribir(stderr, QStringLiteral("No se puede leer el fichero %1.")
                             .arg(QDir::toNativeSeparators(fichero)));
        return SalidaDatos;
    }
    const QString entrada = factura.absoluteFilePath();
    const QString salida = ConExtension(pedida.isEmpty() ? QuitarExtension(entrada)
                                                         : QFileInfo(pedida).absoluteFilePath(),
                                        QStringLiteral("pdf"));
    try {
        ComprobarSalida(salida, {entrada});
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
    // Quién firmó y cuándo, solo de una firma que verifica; si no, la página
    // dice que la firma no vale.
    const auto comprobar = [](const QString& ruta) {
        const VerificacionFirma v = VerificarFirma(ruta);
        FirmaLeida f;
        f.valida = v.correcta;
        f.motivo = v.motivo;
        f.firmante = v.firmante;
        f.nif = v.nif;
        f.momento = v.momento;
        return f;
    };
    const ResultadoPdf r = GuardarPdf(FuenteFichero(entrada, comprobar), salida, entrada);
    if (!r.Correcto()) {
        for (const QString& e : r.errores)
            Escribir(stderr, e);
        return SalidaDatos;
    }
    Escribir(stdout, QDir::toNativeSeparators(salida));
    return SalidaBien;
}

} // namespace

OrdenCli OrdenPdf() {
    OrdenCli orden{
        QStringLiteral("pdf"), QStringLiteral("pdf FICHERO.XML|.XSIG [--salida FICHERO.pdf]"),
        QStringLiteral("Escribe la factura electrónica (firmada o no) en PDF, para leerla o\n"
                       "imprimirla, junto a ella con el mismo nombre y la extensión .pdf, o\n"
                       "en --salida."),
        Pdf};
    orden.dibuja = true;
    return orden;
}
