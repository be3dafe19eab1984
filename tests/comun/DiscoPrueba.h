#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// Un sistema de ficheros pequeño (tmpfs) montado en una carpeta temporal, que
// la prueba puede llenar o volver de solo lectura, para ver qué pasa con un
// fichero que se guarda en un disco que falla. Montar pide ser root o tener
// CAP_SYS_ADMIN; si no se puede, Motivo() dice por qué (para QSKIP).
class DiscoPrueba {
public:
    explicit DiscoPrueba(qint64 bytes = 64 * 1024)
        : opciones_(QByteArray("size=") + QByteArray::number(bytes)) {
        if (!dir_.isValid()) {
            motivo_ = QStringLiteral("no se pudo crear la carpeta temporal");
            return;
        }
        ruta_ = dir_.filePath(QStringLiteral("disco"));
        QDir().mkpath(ruta_);
        if (::mount("tmpfs", QFile::encodeName(ruta_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    opciones_.constData()) != 0) {
            motivo_ = QStringLiteral("no se puede montar un tmpfs de prueba (%1): hace falta ser "
                                     "root o tener CAP_SYS_ADMIN")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        montado_ = true;
    }
    ~DiscoPrueba() {
        if (montado_)
            ::umount2(QFile::encodeName(ruta_).constData(), MNT_DETACH);
    }
    DiscoPrueba(const DiscoPrueba&) = delete;
    DiscoPrueba& operator=(const DiscoPrueba&) = delete;

    bool Montado() const { return montado_; }
    const QString& Motivo() const { return motivo_; }
    // La carpeta montada (sin separador final) o un fichero dentro de ella.
    const QString& Ruta() const { return ruta_; }
    QString Ruta(const QString& nombre) const { return ruta_ + QLatin1Char('/') + nombre; }

    // Llena el disco con un fichero de relleno hasta que no cabe ni un byte;
    // después deja libres, en bloques enteros, los bytes pedidos.
    bool Llenar(qint64 libres = 0) {
        const int fd = ::open(QFile::encodeName(Ruta(NombreRelleno())).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        char bloque[4096] = {};
        while (::write(fd, bloque, sizeof bloque) == static_cast<ssize_t>(sizeof bloque)) {
        }
        while (::write(fd, bloque, 1) == 1) {
        }
        const bool lleno = errno == ENOSPC;
        bool bien = lleno;
        if (bien && libres > 0) {
            const off_t tamano = ::lseek(fd, 0, SEEK_END);
            bien = tamano >= libres && ::ftruncate(fd, tamano - libres) == 0;
        }
        return ::close(fd) == 0 && bien;
    }

    // Vuelve a montar el disco de solo lectura (ni root puede escribir en él).
    bool SoloLectura() {
        return ::mount("tmpfs", QFile::encodeName(ruta_).constData(), "tmpfs",
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, opciones_.constData()) == 0;
    }

    // Los nombres que hay en el disco, ocultos incluidos, sin el de relleno:
    // para ver que un guardado fallido no deja temporales.
    QStringList Ficheros() const {
        QStringList r = QDir(ruta_).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        r.removeAll(NombreRelleno());
        return r;
    }

    static QString NombreRelleno() { return QStringLiteral("relleno.bin"); }

private:
    QTemporaryDir dir_;
    QString ruta_;
    QByteArray opciones_;
    QString motivo_;
    bool montado_ = false;
};

// Cómo falla el disco en cada caso de prueba.
enum class Fallo { Lleno, CasiLleno, SoloLectura };
Q_DECLARE_METATYPE(Fallo)

// Filas de una tabla de datos con columnas "caso" y "fallo": cada caso con
// cada manera de fallar.
template <typename Caso>
void FilasConFallos(std::initializer_list<std::pair<const char*, Caso>> casos) {
    QTest::addColumn<Caso>("caso");
    QTest::addColumn<Fallo>("fallo");
    const std::pair<const char*, Fallo> fallos[] = {{"disco lleno", Fallo::Lleno},
                                                    {"casi lleno", Fallo::CasiLleno},
                                                    {"solo lectura", Fallo::SoloLectura}};
    for (const auto& [nombreCaso, caso] : casos) {
        for (const auto& [nombreFallo, fallo] : fallos)
            QTest::addRow("%s, %s", nombreCaso, nombreFallo) << caso << fallo;
    }
}

// Deja el disco como dice el fallo; en "casi lleno" aún cabe un bloque, así
// que el fichero nuevo empieza a escribirse pero no cabe entero.
inline bool Provocar(DiscoPrueba& disco, Fallo fallo) {
    switch (fallo) {
    case Fallo::Lleno:
        return disco.Llenar();
    case Fallo::CasiLleno:
        return disco.Llenar(4096);
    case Fallo::SoloLectura:
        return disco.SoloLectura();
    }
    return false;
}
