#include "EscrituraAtomica.h"

#include "Error.h"
#include "Rutas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool AcabaEnSeparador(const QString& ruta) {
    return ruta.endsWith(u'/') || ruta.endsWith(QDir::separator());
}

const QString kEnlace = QStringLiteral(
    "es un enlace simbólico y Velandra no escribe a través de enlaces; indique el fichero al que "
    "lleva u otro nombre");

// Lo que hay en el destino: el motivo por el que no sirve, o si es un fichero
// que se reemplaza y cómo es.
struct Destino {
    QString problema;
    bool existe = false;
#ifdef Q_OS_UNIX
    struct stat datos {};
#endif
};

#ifdef Q_OS_UNIX

QString MotivoSistema(int error) {
    return qt_error_string(error);
}

QString MismaEntrada(const QString& ruta, const QString& entrada) {
    if (QFileInfo(entrada).absoluteFilePath() == QFileInfo(ruta).absoluteFilePath())
        return QStringLiteral("es el propio fichero de entrada y se perdería; elija otro nombre "
                              "para la salida");
    return QStringLiteral("es el fichero de entrada %1 y se perdería; elija otro nombre para la "
                          "salida")
        .arg(Nativa(entrada));
}

Destino MirarDestino(const QString& ruta, const QStringList& entradas) {
    Destino d;
    if (ruta.isEmpty()) {
        d.problema = QStringLiteral("falta el nombre del fichero");
        return d;
    }
    if (AcabaEnSeparador(ruta) || QFileInfo(ruta).fileName().isEmpty()) {
        d.problema = QStringLiteral("nombra una carpeta, no un fichero");
        return d;
    }
    const QByteArray nativa = QFile::encodeName(ruta);
    if (::lstat(nativa.constData(), &d.datos) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            d.problema = MotivoSistema(error);
            return d;
        }
        // Un nombre nuevo: su carpeta tiene que existir y ser una carpeta.
        const QString carpeta = QFileInfo(ruta).absolutePath();
        struct stat c {};
        if (::stat(QFile::encodeName(carpeta).constData(), &c) != 0)
            d.problema = QStringLiteral("la carpeta %1 no existe").arg(Nativa(carpeta));
        else if (!S_ISDIR(c.st_mode))
            d.problema = QStringLiteral("%1 no es una carpeta").arg(Nativa(carpeta));
        return d;
    }
    const mode_t tipo = d.datos.st_mode;
    if (S_ISLNK(tipo))
        d.problema = kEnlace;
    else if (S_ISDIR(tipo))
        d.problema = QStringLiteral("es una carpeta, no un fichero");
    else if (S_ISCHR(tipo) || S_ISBLK(tipo))
        d.problema = QStringLiteral("es un dispositivo, no un fichero");
    else if (S_ISFIFO(tipo))
        d.problema = QStringLiteral("es una tubería con nombre (FIFO), no un fichero");
    else if (S_ISSOCK(tipo))
        d.problema = QStringLiteral("es un socket, no un fichero");
    else if (!S_ISREG(tipo))
        d.problema = QStringLiteral("no es un fichero normal");
    if (!d.problema.isEmpty())
        return d;
    d.existe = true;

    // Las entradas se comparan por el fichero (dispositivo e inodo): otro
    // nombre, un enlace o una ruta relativa que llevan al mismo cuentan igual.
    for (const QString& entrada : entradas) {
        struct stat e {};
        if (::stat(QFile::encodeName(entrada).constData(), &e) == 0 && e.st_dev == d.datos.st_dev &&
            e.st_ino == d.datos.st_ino) {
            d.problema = MismaEntrada(ruta, entrada);
            return d;
        }
    }
    // Un fichero que quien escribe no podría escribir no se reemplaza por la
    // puerta de atrás (rename solo pide permiso en la carpeta).
    if (::access(nativa.constData(), W_OK) != 0 && errno == EACCES) {
        d.problema = QStringLiteral("no tiene permiso de escritura para quien escribe; no se "
                                    "reemplaza");
        return d;
    }
    // Al reemplazarlo pasaría a ser de quien escribe: solo root puede dárselo
    // a su dueño.
    if (d.datos.st_uid != ::geteuid() && ::geteuid() != 0) {
        d.problema = QStringLiteral("es de otro usuario y, reemplazado, pasaría a ser de quien "
                                    "escribe; no se reemplaza");
        return d;
    }
    return d;
}

#else

Destino MirarDestino(const QString& ruta, const QStringList& entradas) {
    Destino d;
    const QFileInfo info(ruta);
    if (ruta.isEmpty())
        d.problema = QStringLiteral("falta el nombre del fichero");
    else if (AcabaEnSeparador(ruta) || info.fileName().isEmpty())
        d.problema = QStringLiteral("nombra una carpeta, no un fichero");
    else if (info.isSymLink())
        d.problema = kEnlace;
    else if (info.isDir())
        d.problema = QStringLiteral("es una carpeta, no un fichero");
    else if (info.exists() && !info.isFile())
        d.problema = QStringLiteral("no es un fichero normal");
    else if (!info.exists() && !QFileInfo(info.absolutePath()).isDir())
        d.problema = QStringLiteral("la carpeta %1 no existe").arg(Nativa(info.absolutePath()));
    if (!d.problema.isEmpty() || !info.exists())
        return d;
    d.existe = true;
    for (const QString& entrada : entradas) {
        const QString canonica = QFileInfo(entrada).canonicalFilePath();
        if (!canonica.isEmpty() && canonica == info.canonicalFilePath()) {
            d.problema = QStringLiteral("es el fichero de entrada %1 y se perdería; elija otro "
                                        "nombre para la salida")
                             .arg(Nativa(entrada));
            break;
        }
    }
    return d;
}

#endif

} // namespace

QString ProblemaDestino(const QString& ruta, const QStringList& entradas) {
    return MirarDestino(ruta, entradas).problema;
}

QString MensajeNoSeEscribe(const QString& ruta, const QString& motivo) {
    return QStringLiteral("No se pudo escribir el fichero %1: %2").arg(Nativa(ruta), motivo);
}

EscrituraAtomica::EscrituraAtomica(QString ruta, QStringList entradas)
    : ruta_(std::move(ruta)), entradas_(std::move(entradas)) {
    const Destino destino = MirarDestino(ruta_, entradas_);
    if (!destino.problema.isEmpty())
        Fallo(destino.problema);
#ifdef Q_OS_UNIX
    // El temporal, oculto y junto al destino para que rename no cruce de
    // disco. Uno nuevo nace como nacería el fichero (0666 menos la umask);
    // el que reemplaza a otro, solo para su dueño hasta tomar los permisos
    // de aquel.
    const QFileInfo info(ruta_);
    const mode_t modo = destino.existe ? 0600 : 0666;
    QString nombre = info.fileName();
    if (QFile::encodeName(nombre).size() > 200)
        nombre = QStringLiteral("velandra");
    for (int intento = 0; intento < 100 && fd_ < 0; ++intento) {
        const QString candidato =
            info.absolutePath() + QStringLiteral("/.") + nombre + QLatin1Char('.') +
            QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
        fd_ = ::open(QFile::encodeName(candidato).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
        if (fd_ >= 0)
            temporal_ = candidato;
        else if (errno != EEXIST)
            Fallo(MotivoSistema(errno));
    }
    if (fd_ < 0)
        Fallo(MotivoSistema(EEXIST));
#else
    otro_ = std::make_unique<QSaveFile>(ruta_);
    if (!otro_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        Fallo(otro_->errorString());
#endif
}

EscrituraAtomica::~EscrituraAtomica() {
    Descartar();
}

void EscrituraAtomica::Descartar() noexcept {
#ifdef Q_OS_UNIX
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporal_.isEmpty())
        ::unlink(QFile::encodeName(temporal_).constData());
    temporal_.clear();
#else
    if (otro_)
        otro_->cancelWriting();
    otro_.reset();
#endif
}

void EscrituraAtomica::Fallo(const QString& motivo) {
    Descartar();
    throw ErrorVelandra(MensajeNoSeEscribe(ruta_, motivo));
}

void EscrituraAtomica::Escribir(QByteArrayView trozo) {
#ifdef Q_OS_UNIX
    if (fd_ < 0)
        Fallo(MotivoSistema(EBADF));
    const char* datos = trozo.data();
    qsizetype quedan = trozo.size();
    while (quedan > 0) {
        const ssize_t escritos = ::write(fd_, datos, static_cast<size_t>(quedan));
        if (escritos < 0) {
            if (errno == EINTR)
                continue;
            Fallo(MotivoSistema(errno));
        }
        datos += escritos;
        quedan -= escritos;
        escrito_ += escritos;
    }
#else
    if (!otro_)
        Fallo(QStringLiteral("no está abierto"));
    if (otro_->write(trozo.data(), trozo.size()) != trozo.size())
        Fallo(otro_->errorString());
#endif
}

void EscrituraAtomica::Sincronizar() {
    if (sincronizado_)
        return;
    const Destino destino = MirarDestino(ruta_, entradas_);
    if (!destino.problema.isEmpty())
        Fallo(destino.problema);
#ifdef Q_OS_UNIX
    if (fd_ < 0)
        Fallo(MotivoSistema(EBADF));
    if (destino.existe) {
        // El dueño primero (chown quita los bits especiales), luego los
        // permisos. Sin setuid, setgid ni sticky: el contenido es otro, como
        // cuando el sistema los quita al escribir en el fichero.
        struct stat propio {};
        if (::fstat(fd_, &propio) != 0)
            Fallo(MotivoSistema(errno));
        if ((propio.st_uid != destino.datos.st_uid || propio.st_gid != destino.datos.st_gid) &&
            ::fchown(fd_, destino.datos.st_uid, destino.datos.st_gid) != 0) {
            if (propio.st_uid != destino.datos.st_uid)
                Fallo(QStringLiteral("es de otro usuario y, reemplazado, pasaría a ser de quien "
                                     "escribe; no se reemplaza"));
            // El grupo, si no se puede conservar, el que daría la carpeta.
        }
        if (::fchmod(fd_, destino.datos.st_mode & 0777) != 0)
            Fallo(MotivoSistema(errno));
    }
#ifdef Q_OS_LINUX
    const int sincronizado = ::fdatasync(fd_);
#else
    const int sincronizado = ::fsync(fd_);
#endif
    // Un sistema de ficheros que no sabe sincronizar no es un fallo; perder
    // los datos por el camino sí.
    if (sincronizado != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT))
        Fallo(MotivoSistema(errno));
    const int cerrado = ::close(fd_);
    fd_ = -1;
    if (cerrado != 0)
        Fallo(MotivoSistema(errno));
#endif
    sincronizado_ = true;
}

void EscrituraAtomica::EmpezarASincronizar() noexcept {
#ifdef Q_OS_LINUX
    constexpr qint64 Pequeno = qint64(1) << 20;
    if (fd_ >= 0 && !sincronizado_ && escrito_ >= Pequeno)
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void EscrituraAtomica::Terminar(bool sincronizarCarpeta) {
    Sincronizar();
    // Lo que haya ahora en el destino, no lo que había al abrir.
    const Destino destino = MirarDestino(ruta_, entradas_);
    if (!destino.problema.isEmpty())
        Fallo(destino.problema);
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(temporal_).constData(), QFile::encodeName(ruta_).constData()) !=
        0)
        Fallo(MotivoSistema(errno));
    temporal_.clear();
    if (sincronizarCarpeta)
        SincronizarCarpeta(QFileInfo(ruta_).absolutePath());
#else
    Q_UNUSED(sincronizarCarpeta);
    if (!otro_ || !otro_->commit())
        Fallo(otro_ ? otro_->errorString() : QStringLiteral("no está abierto"));
    otro_.reset();
#endif
}

void SincronizarCarpeta(const QString& carpeta) {
#ifdef Q_OS_UNIX
    // Lo que falle aquí no deshace lo escrito: el fichero ya está en su sitio.
    const int fd =
        ::open(QFile::encodeName(carpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(carpeta);
#endif
}
