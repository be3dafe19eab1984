/*
 * Reads files from outside in a bounded way. A file is opened without blocking, and its stamp
 * (size, times, and on Linux the inode, device and link count) is taken from the open handle. The
 * content is then read up to a caller-given limit. LeerFichero runs the sequence Abrir →
 * SelloActual → LeerTodo and maps each outcome to LecturaFichero. Ahora and Reciente compare a
 * stamp with the current time at that timestamp's resolution, so that content read right after a
 * change is not trusted.
 */
#include "LecturaAcotada.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifndef Q_OS_LINUX
#include <QDateTime>
#include <QFileInfo>
#endif

qint64 Ahora() {
    using namespace std::chrono;
    // Nanoseconds since the epoch from the system clock, which is the same scale that SelloActual
    // uses.
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// El grano se deduce de la hora: sin fracción de segundo y par, como en FAT,
// dos segundos.
bool Reciente(const Sello& s, qint64 ahora) {
    constexpr qint64 segundo = 1000000000;
    // The grain is guessed from the modification time. A nonzero sub-second part means 0.1 s; a
    // whole even second means 2 s; a whole odd second means 1 s. Example: a time of exactly 10 s
    // gives a 2 s grain, so with ahora at 11.5 s the file counts as recent.
    const qint64 grano = s.modificado % segundo != 0         ? segundo / 10
                         : (s.modificado / segundo) % 2 == 0 ? 2 * segundo
                                                             : segundo;
    // Una hora en el futuro lejano no se repetirá durante la acción.
    const auto cerca = [&](qint64 t) { return t >= ahora - grano && t <= ahora + grano; };
    return cerca(s.modificado) || cerca(s.cambiado);
}

// Lo propio de cada sistema son estas dos funciones: abrir sin bloquear (en
// Unix, O_NONBLOCK) y sacar el sello de lo abierto (en Linux, fstat).
bool FicheroLectura::Abrir(const QString& ruta) {
    ruta_ = ruta;
#ifdef Q_OS_UNIX
    // O_NONBLOCK stops the open from waiting on a FIFO or device that has this name. O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // The system's own text is stored so that MotivoError reports it instead of QFile's
        // generic string.
        error_ = qt_error_string(errno);
        return false;
    }
    if (!fichero_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                       QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    // Solo un fichero normal: lo demás no se abre.
    if (!QFileInfo(ruta).isFile())
        return false;
    fichero_.setFileName(ruta);
    return fichero_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#endif
}

Sello FicheroLectura::SelloActual() const {
    Sello s;
    if (!fichero_.isOpen())
        return s;
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::fstat(fichero_.handle(), &st) != 0)
        return s;
    // A FIFO or directory that was opened gives valido=false, and LeerFichero then refuses to read
    // it.
    s.valido = S_ISREG(st.st_mode);
    s.tamano = st.st_size;
    s.modificado = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.cambiado = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.nodo = st.st_ino;
    s.dispositivo = st.st_dev;
    s.enlaces = st.st_nlink;
#else
    const QFileInfo fi(ruta_);
    if (!fi.isFile())
        return s;
    s.valido = true;
    s.tamano = fi.size();
    // Outside Linux the times have only millisecond precision, scaled to nanoseconds, and inode,
    // device and link count stay zero.
    s.modificado = fi.lastModified().toMSecsSinceEpoch() * 1000000;
    s.cambiado = fi.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return s;
}

FicheroLectura::Leido FicheroLectura::LeerTodo(QByteArray& bytes, qint64 previsto, qint64 limite) {
    bytes.clear();
    // If the size is already over the limit, it is rejected before any byte is read.
    if (previsto > limite)
        return Leido::Grande;
    if (previsto > 0)
        bytes.reserve(static_cast<qsizetype>(previsto) + 1);
    char bloque[65536];
    for (;;) {
        // En el sitio ya reservado mientras quede; después, por bloques.
        qint64 n;
        if (bytes.capacity() > bytes.size()) {
            const qsizetype antes = bytes.size();
            // The buffer is grown to its capacity so the read can write there directly, then
            // trimmed back to what was actually read.
            bytes.resize(bytes.capacity());
            n = fichero_.read(bytes.data() + antes, bytes.size() - antes);
            bytes.resize(antes + (n > 0 ? n : 0));
        } else {
            n = fichero_.read(bloque, sizeof bloque);
            if (n > 0)
                bytes.append(bloque, n);
        }
        if (bytes.size() > limite) {
            // A fresh array releases the memory instead of keeping a buffer larger than the limit.
            bytes = QByteArray();
            return Leido::Grande;
        }
        if (n < 0)
            return Leido::Error;
        if (n == 0)
            return Leido::Bien;
    }
}

LecturaFichero LeerFichero(const QString& ruta, qint64 limite, QByteArray& bytes) {
    bytes.clear();
    FicheroLectura f;
    if (!f.Abrir(ruta))
        return LecturaFichero::NoSeAbre;
    const Sello sello = f.SelloActual();
    if (!sello.valido)
        return LecturaFichero::NoEsFichero;
    switch (f.LeerTodo(bytes, sello.tamano, limite)) {
    case FicheroLectura::Leido::Bien:
        return LecturaFichero::Bien;
    case FicheroLectura::Leido::Grande:
        return LecturaFichero::Grande;
    case FicheroLectura::Leido::Error:
        break;
    }
    return LecturaFichero::Error;
}

QString MensajeDemasiadoGrande(const QString& ruta, qint64 limite) {
    constexpr qint64 mega = 1024 * 1024;
    // An exact whole number of MiB is shown in MB; anything else is shown in KB, rounded up.
    // Example: 5242880 → "5 MB", 1500 → "2 KB".
    const QString tamano = limite >= mega && limite % mega == 0
                               ? QStringLiteral("%1 MB").arg(limite / mega)
                               : QStringLiteral("%1 KB").arg((limite + 1023) / 1024);
    return QStringLiteral("El fichero %1 ocupa más de %2, el máximo que se admite; no se ha leído.")
        .arg(QDir::toNativeSeparators(ruta), tamano);
}
