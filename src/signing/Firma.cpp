/*
 * Runs the external signing tool on one file and reports how it went, without showing anything
 * itself. EjecutarFirma builds the parameter text, the program path and the argument list from the
 * settings. It first rejects a launch that MotivoNoArranca can already see will fail, then records
 * a Huella of the output file and starts the process with its standard channels tied to the null
 * device. It hands the process to the caller's wait function and makes sure the process has ended
 * before reading the cancel mark, the exit status and whether the output is new. CancelarFirma
 * leaves that cancel mark as a property on the process, and MensajeFirma turns the resulting
 * ResultadoFirma into text for the user.
 */
#include "Firma.h"

#include "Rutas.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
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

// Marca que deja CancelarFirma en el proceso.
constexpr const char* kCancelada = "velandraFirmaCancelada";
// Milliseconds EjecutarFirma still gives a cancelled process once the wait function has returned,
// before killing it.
constexpr int kGraciaTrasCancelar = 3000;

// Splits only on runs of spaces and tabs and drops empty pieces, so "  a \t b " gives ["a", "b"]
// and an empty setting adds no arguments; the expression is compiled once and then reused.
QStringList Palabras(const QString& texto) {
    static const QRegularExpression blancos(QStringLiteral("[ \\t]+"));
    return texto.split(blancos, Qt::SkipEmptyParts);
}

// Por qué no se podrá arrancar el programa, dicho antes de intentarlo, en
// palabras del usuario; vacío si nada lo impide a la vista.
QString MotivoNoArranca(const AjustesAutoFirma& ajustes, const QString& programa) {
    // The checks run in this order and the first one that fails gives the reason, so an empty
    // program name is reported even when the folder is also missing.
    if (ajustes.PROGRAMA.isEmpty())
        return QStringLiteral("no se ha indicado el programa en la configuración de AutoFirma");
    // RUTAPROGRAMA must be an existing folder, because EjecutarFirma also uses it as the working
    // directory.
    if (!QFileInfo(ajustes.RUTAPROGRAMA).isDir())
        return QStringLiteral("no existe la carpeta %1").arg(Nativa(ajustes.RUTAPROGRAMA));
    const QFileInfo fichero(programa);
    if (!fichero.exists())
        return QStringLiteral("no existe el fichero");
    if (fichero.isDir())
        return QStringLiteral("es una carpeta, no un programa");
    if (!fichero.isExecutable())
        return QStringLiteral("no tiene permiso de ejecución");
    return {};
}

// El texto del sistema cuando el arranque falla por otra cosa, sin la
// llamada que lo dio ("execvp: ") ni el punto final.
QString TextoSistema(QString texto) {
    // Keeps what follows the last ": ", then trims trailing spaces and dots, so "execvp: No such
    // file or directory." becomes "No such file or directory"; text without ": " is only trimmed.
    const qsizetype dos = texto.lastIndexOf(QStringLiteral(": "));
    if (dos >= 0)
        texto = texto.mid(dos + 2);
    while (!texto.isEmpty() && (texto.back().isSpace() || texto.back() == QLatin1Char('.')))
        texto.chop(1);
    return texto;
}

// Lo que se sabe del fichero firmado antes de arrancar, para no tomar por
// firmado uno que ya estaba.
struct Huella {
    bool existe = false;
    QDateTime modificado;
    // Stays -1 when the file did not exist, so it cannot match a real size.
    qint64 tamano = -1;

    explicit Huella(const QString& ruta) {
        const QFileInfo info(ruta);
        existe = info.exists();
        if (existe) {
            modificado = info.lastModified();
            tamano = info.size();
        }
    }
    // True only if the path is now a regular file and either it did not exist before or its
    // modification time or size has changed since the Huella was taken.
    bool Nuevo(const QString& ruta) const {
        const QFileInfo ahora(ruta);
        if (!ahora.isFile())
            return false;
        return !existe || ahora.lastModified() != modificado || ahora.size() != tamano;
    }
};

} // namespace

// The mark is set before the state check, so a cancel that arrives after the process has already
// ended still makes EjecutarFirma report the signing as cancelled.
void CancelarFirma(QProcess& proceso, int msGracia) {
    proceso.setProperty(kCancelada, true);
    if (proceso.state() == QProcess::NotRunning)
        return;
    proceso.terminate();
    // The timer uses the process as its context object, so Qt drops the call if the process is
    // destroyed first; otherwise it kills a process that ignored terminate.
    QTimer::singleShot(msGracia, &proceso, [&proceso] {
        if (proceso.state() != QProcess::NotRunning)
            proceso.kill();
    });
}

QString NombreSalidaFirma(const QString& entrada) {
    // For example, "factura.xml" becomes "factura.XSIG"; an entry shorter than three characters
    // gives just "XSIG".
    return entrada.left(std::max<qsizetype>(0, entrada.size() - 3)) + QStringLiteral("XSIG");
}

QString TextoParametros(const AjustesAutoFirma& ajustes, const QString& entrada,
                        const QString& salida) {
    // Paths are joined without quoting, so this text is only for the record; the launch itself
    // uses ArgumentosFirma, which keeps each path as one argument.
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

QString ProgramaFirma(const AjustesAutoFirma& ajustes) {
    // QDir::absoluteFilePath returns PROGRAMA unchanged when it is already absolute; when PROGRAMA
    // is empty the result is the folder itself.
    return QDir(ajustes.RUTAPROGRAMA).absoluteFilePath(ajustes.PROGRAMA);
}

QString MensajeFirma(const ResultadoFirma& r) {
    if (r.Firmada())
        return {};
    if (!r.iniciado)
        return r.error;
    // Cancellation is tested before the crash case because a cancelled run always has terminoSola
    // false, and it must not be reported as an unexpected close.
    if (r.cancelada)
        return QStringLiteral("Se ha cancelado la firma: AutoFirma se ha cerrado y la factura no "
                              "se ha firmado.");
    const QString programa = Nativa(r.programa);
    if (!r.terminoSola)
        return QStringLiteral("AutoFirma (%1) se cerró de forma inesperada: la factura no se ha "
                              "firmado.")
            .arg(programa);
    if (r.codigoSalida != 0)
        return QStringLiteral("AutoFirma (%1) terminó con el código de salida %2: la factura no "
                              "se ha firmado.")
            .arg(programa)
            .arg(r.codigoSalida);
    // Reached when the tool exited normally with code 0 but Huella::Nuevo found no new output
    // file.
    return QStringLiteral("AutoFirma (%1) terminó (código de salida 0) sin escribir el fichero "
                          "firmado %2: la factura no se ha firmado.")
        .arg(programa, Nativa(r.salida));
}

ResultadoFirma EjecutarFirma(const AjustesAutoFirma& ajustes, const QString& entrada,
                             const QString& salida, const EsperaFirma& esperar) {
    ResultadoFirma resultado;
    resultado.parametros = TextoParametros(ajustes, entrada, salida);
    resultado.programa = ProgramaFirma(ajustes);
    resultado.salida = salida;
    // Builds the error text and returns a copy of the result with iniciado still false; it names
    // the folder when PROGRAMA is empty, since the joined path would be that folder anyway.
    const auto noArranca = [&](const QString& motivo) {
        resultado.error =
            QStringLiteral("No se pudo iniciar AutoFirma (%1): %2.")
                .arg(Nativa(ajustes.PROGRAMA.isEmpty() ? ajustes.RUTAPROGRAMA : resultado.programa),
                     motivo);
        return resultado;
    };
    if (const QString motivo = MotivoNoArranca(ajustes, resultado.programa); !motivo.isEmpty())
        return noArranca(motivo);

    // Taken before the start, so an output left over from an earlier run does not count as written
    // by this one.
    const Huella antes(salida);
    QProcess proceso;
    proceso.setProgram(resultado.programa);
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
    // A timeout of -1 waits as long as the start takes; a failure here is reported with the
    // system's own text.
    if (!proceso.waitForStarted(-1))
        return noArranca(QStringLiteral("el sistema no pudo arrancarlo (%1)")
                             .arg(TextoSistema(proceso.errorString())));
    resultado.iniciado = true;
    // The wait function may return while the process is still running, for example right after a
    // cancel.
    if (esperar)
        esperar(proceso);
    // Read only after the wait, because CancelarFirma sets it from inside that wait.
    resultado.cancelada = proceso.property(kCancelada).toBool();
    // Pase lo que pase en la espera, no se vuelve con la herramienta viva; una
    // cancelada que no atiende se mata.
    if (proceso.state() != QProcess::NotRunning && resultado.cancelada &&
        !proceso.waitForFinished(kGraciaTrasCancelar))
        proceso.kill();
    // Without a wait function this is the only wait, and it has no time limit.
    if (proceso.state() != QProcess::NotRunning)
        proceso.waitForFinished(-1);
    // A normal exit does not count as ending on its own when the user cancelled.
    resultado.terminoSola = !resultado.cancelada && proceso.exitStatus() == QProcess::NormalExit;
    // After a crash or a kill, codigoSalida keeps its default of -1.
    if (proceso.exitStatus() == QProcess::NormalExit)
        resultado.codigoSalida = proceso.exitCode();
    resultado.salidaEscrita = antes.Nuevo(salida);
    return resultado;
}
