#include "Firma.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

QStringList Palabras(const QString& texto) {
    static const QRegularExpression blancos(QStringLiteral("[ \\t]+"));
    return texto.split(blancos, Qt::SkipEmptyParts);
}

// El texto del sistema sin blancos, saltos de línea ni puntos al final.
QString TextoError(QString texto) {
    while (!texto.isEmpty() && (texto.back().isSpace() || texto.back() == QLatin1Char('.')))
        texto.chop(1);
    return texto;
}

} // namespace

QString NombreSalidaFirma(const QString& entrada) {
    return entrada.left(std::max<qsizetype>(0, entrada.size() - 3)) + QStringLiteral("XSIG");
}

QString TextoParametros(const AjustesAutoFirma& ajustes, const QString& entrada,
                        const QString& salida) {
    return ajustes.COMANDO + QStringLiteral(" -i ") + entrada + QStringLiteral(" -o ") + salida +
           QLatin1Char(' ') + ajustes.FIRMA;
}

QStringList ArgumentosFirma(const AjustesAutoFirma& ajustes, const QString& entrada,
                            const QString& salida) {
    QStringList argumentos = Palabras(ajustes.COMANDO);
    argumentos << QStringLiteral("-i") << entrada << QStringLiteral("-o") << salida;
    argumentos << Palabras(ajustes.FIRMA);
    return argumentos;
}

ResultadoFirma EjecutarFirma(const AjustesAutoFirma& ajustes, const QString& entrada,
                             const QString& salida, const EsperaFirma& esperar) {
    ResultadoFirma resultado;
    resultado.parametros = TextoParametros(ajustes, entrada, salida);

    QProcess proceso;
    // Sin PROGRAMA no se arranca la carpeta: QProcess da su propio error.
    if (!ajustes.PROGRAMA.isEmpty())
        proceso.setProgram(QDir(ajustes.RUTAPROGRAMA).absoluteFilePath(ajustes.PROGRAMA));
    proceso.setArguments(ArgumentosFirma(ajustes, entrada, salida));
    proceso.setWorkingDirectory(ajustes.RUTAPROGRAMA);
    // La herramienta no lee ni escribe por los canales estándar del programa.
    proceso.setStandardInputFile(QProcess::nullDevice());
    proceso.setStandardOutputFile(QProcess::nullDevice());
    proceso.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // Primera ventana oculta, como la pide la orden de firma.
    proceso.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) {
        a->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        a->startupInfo->wShowWindow = SW_HIDE;
    });
#endif
    proceso.start();
    if (!proceso.waitForStarted(-1)) {
        resultado.error = TextoError(proceso.errorString());
        return resultado;
    }
    resultado.iniciado = true;
    if (esperar)
        esperar(proceso);
    // Pase lo que pase en la espera, no se vuelve con la herramienta viva.
    if (proceso.state() != QProcess::NotRunning)
        proceso.waitForFinished(-1);
    return resultado;
}
