// Firmador de prueba en lugar de AutoFirma. Escribe en el fichero que sigue a
// "-o" su carpeta de trabajo y luego cada argumento, uno por línea.
// FIRMADOR_ESPERA_MS: milisegundos que espera antes de escribir.
// FIRMADOR_SALIDA: código con el que termina.
// FIRMADOR_SIN_SALIDA=1: termina sin escribir nada.
// FIRMADOR_IGNORA_TERM=1: no atiende a la petición de terminar (SIGTERM).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIntValue("FIRMADOR_IGNORA_TERM") == 1)
        std::signal(SIGTERM, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    const QStringList argumentos = app.arguments().mid(1);

    const int espera = qEnvironmentVariableIntValue("FIRMADOR_ESPERA_MS");
    if (espera > 0)
        QThread::msleep(static_cast<unsigned long>(espera));

    const qsizetype o = argumentos.indexOf(QStringLiteral("-o"));
    if (o >= 0 && o + 1 < argumentos.size() &&
        qEnvironmentVariableIntValue("FIRMADOR_SIN_SALIDA") != 1) {
        QFile salida(argumentos.at(o + 1));
        if (!salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 99;
        QString texto = QDir::currentPath() + QLatin1Char('\n');
        for (const QString& a : argumentos)
            texto += a + QLatin1Char('\n');
        salida.write(texto.toUtf8());
    }
    return qEnvironmentVariableIntValue("FIRMADOR_SALIDA");
}
