// velandra-cli verificar: la firma XAdES de facturas firmadas (.XSIG), de
// Velandra o de AutoFirma: su valor, sus referencias, las propiedades firmadas
// y la política de Facturae 3.1. No juzga si la autoridad del certificado es
// de confianza: eso lo hace el punto general de entrada.
//
// Una línea por fichero en la salida normal, como «comprobar»: la ruta y,
// si verifica, quién firmó, su NIF y cuándo; si no, el motivo. Sigue tras un
// fichero que no verifica y sale con 1 si alguno no lo hizo.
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
        linea += v.momento.toString(QStringLiteral("', hecha el 'dd/MM/yyyy' a las 'HH:mm:ss")) +
                 QStringLiteral(" (") + v.momento.timeZoneAbbreviation() + QLatin1Char(')');
    return linea;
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
                       "con 1 si alguna no vale. No juzga si la autoridad del certificado es de\n"
                       "confianza."),
        Verificar};
}
