// La referencia de "generar" por tandas: copiar los ficheros dados a una
// carpeta, uno a uno, cada uno escrito y llevado al disco (fdatasync), como
// haría el programa más sencillo que los escribe. Dice lo que tardó en ms.
//
//   escribir_sincronizar CARPETA_DESTINO FICHERO...
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QDir destino(args[1]);
    std::vector<QByteArray> contenidos;
    for (qsizetype i = 2; i < args.size(); ++i) {
        QFile f(args[i]);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        contenidos.push_back(f.readAll());
    }
    QElapsedTimer reloj;
    reloj.start();
    for (std::size_t i = 0; i < contenidos.size(); ++i) {
        const QByteArray ruta =
            QFile::encodeName(destino.filePath(QFileInfo(args[qsizetype(i) + 2]).fileName()));
        const int fd = ::open(ruta.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            ::write(fd, contenidos[i].constData(), size_t(contenidos[i].size())) !=
                contenidos[i].size() ||
            ::fdatasync(fd) != 0 || ::close(fd) != 0)
            return 1;
    }
    QTextStream(stdout) << "escritos_ms=" << reloj.nsecsElapsed() / 1e6 << '\n';
    return 0;
}
