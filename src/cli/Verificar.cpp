// velandra-cli verificar: la firma XAdES de facturas firmadas (.XSIG), de
// Velandra o de AutoFirma: su valor, sus referencias, las propiedades firmadas
// y la política de Facturae 3.1. No juzga si la autoridad del certificado es
// de confianza: eso lo hace el punto general de entrada.
//
// Una línea por fichero en la salida normal, como «comprobar»: la ruta y,
// si verifica, quién firmó, su NIF y cuándo, que está intacta y que la
// confianza en el certificado no se ha juzgado; si no, el motivo. Solo vale
// la forma de firma que hace Velandra o admite la política de Facturae: una
// firma envuelta, sin objetos sin firmar, RSA de 2048 bits o más con SHA-256
// o más fuerte y un certificado que servía para firmar en la fecha firmada. Sigue tras un
// fichero que no verifica y sale con 1 si alguno no lo hizo.
#include "FormatoUsuario.h"
#include "Orden.h"
#include "VerificacionFirma.h"

#include <QDir>

namespace {

QString Linea(const QString& fichero, const VerificacionFirma& v) {
    const QString ruta = QDir::toNativeSeparators(fichero);
    if (!v.correcta)
        return ruta + QStringLiteral(": firma no válida: ") + EnUnaLinea(v.motivo);
    QString linea = ruta + QStringLiteral(": firma correcta de ") +
                    (v.firmante.isEmpty() ? QStringLiteral("—") : v.firmante);
    if (!v.nif.isEmpty())
        linea += QStringLiteral(" (NIF ") + v.nif + QLatin1Char(')');
    // La hora con la diferencia con UTC con que se firmó: la península y
    // Canarias no dan la misma hora.
    if (v.momento.isValid())
        linea += QStringLiteral(", hecha el %1 a las %2")
                     .arg(FechaUsuario(v.momento.date()), HoraUsuario(v.momento.time())) +
                 QStringLiteral(" (") + v.momento.timeZoneAbbreviation() + QLatin1Char(')');
    // Tres cosas distintas: que está intacta, quién firmó (arriba) y que la
    // confianza en el certificado no se juzga.
    return linea + QStringLiteral("; intacta: nada de lo firmado ha cambiado; no se ha juzgado "
                                  "si el certificado es de confianza (no se consulta ninguna "
                                  "lista de confianza).");
}

int Verificar(const QStringList& argumentos) {
    const Argumentos args(argumentos, {});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    if (args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("falta la factura firmada que verificar."));
    bool todas = true;
    for (const QString& fichero : args.Posicionales()) {
        const VerificacionFirma v = VerificarFirma(fichero);
        todas = todas && v.correcta;
        Escribir(stdout, Linea(fichero, v));
    }
    return todas ? SalidaBien : SalidaDatos;
}

} // namespace

OrdenCli OrdenVerificar() {
    return {
        QStringLiteral("verificar"), QStringLiteral("verificar FICHERO.XSIG..."),
        QStringLiteral("Verifica la firma de facturas firmadas (de Velandra o de AutoFirma): el\n"
                       "valor de la firma, lo firmado (la factura, las propiedades firmadas y el\n"
                       "certificado) y la política de Facturae 3.1. Una línea por fichero: la\n"
                       "ruta y quién firmó, su NIF y cuándo, o por qué la firma no vale; sale\n"
                       "con 1 si alguna no vale. Solo admite una firma envuelta, sin objetos\n"
                       "sin firmar, RSA de 2048 bits o más con SHA-256 o más, y un certificado\n"
                       "con uso de firma válido en la fecha firmada. No juzga si la autoridad\n"
                       "del certificado es de confianza."),
        Verificar};
}
