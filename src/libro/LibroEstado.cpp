#include "LibroEstado.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace libro {

// Una escritura espera su turno mientras quien lo tiene avanza (el libro o
// su registro de escritura cambian); sin ningún cambio en este tiempo, otro
// proceso se ha quedado con él y se dice. Nunca más que kEsperaMaximaMs.
constexpr int kSinAvanceMs = 30000;
constexpr int kEsperaMaximaMs = 10 * 60 * 1000;

QString TextoMomento(const QDateTime& momento) {
    return momento.isValid() ? momento.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QVariant TextoFecha(const QDate& fecha) {
    return fecha.isValid() ? QVariant(fecha.toString(Qt::ISODate)) : QVariant();
}

// Las cifras de texto[desde, desde + n); -1 si alguna no lo es.
static int Cifras(QStringView texto, qsizetype desde, qsizetype n) {
    int valor = 0;
    for (qsizetype i = desde; i < desde + n; ++i) {
        const char16_t c = texto[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        valor = valor * 10 + (c - u'0');
    }
    return valor;
}

// Las fechas y los momentos del libro, leídos a mano: QDate::fromString y
// QDateTime::fromString se llevaban casi un tercio del tiempo de listar.
QDate FechaDeTexto(QStringView t) {
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    return QDate(Cifras(t, 0, 4), Cifras(t, 5, 2), Cifras(t, 8, 2));
}

QDate FechaDeTexto(const QVariant& v) {
    return v.isNull() ? QDate() : FechaDeTexto(QStringView(v.toString()));
}

// "AAAA-MM-DDTHH:MM:SS.mmmZ", como lo escribe TextoMomento.
QDateTime MomentoDeTexto(const QVariant& v) {
    if (v.isNull())
        return {};
    const QString texto = v.toString();
    const QStringView t(texto);
    if (t.size() != 24 || t[10] != u'T' || t[13] != u':' || t[16] != u':' || t[19] != u'.' ||
        t[23] != u'Z')
        return QDateTime::fromString(texto, Qt::ISODateWithMs);
    return QDateTime(FechaDeTexto(t),
                     QTime(Cifras(t, 11, 2), Cifras(t, 14, 2), Cifras(t, 17, 2), Cifras(t, 20, 3)),
                     Qt::UTC);
}

// Tamaño y hora de cambio de un fichero, en un número que cambia si cambian.
static qint64 Huella(const QByteArray& ruta) {
    struct stat datos {};
    if (::stat(ruta.constData(), &datos) != 0)
        return 0;
#if defined(Q_OS_LINUX)
    const qint64 ns = qint64(datos.st_mtim.tv_sec) * 1000000000 + datos.st_mtim.tv_nsec;
#else
    const qint64 ns = qint64(datos.st_mtime) * 1000000000;
#endif
    return qint64(datos.st_size) * 1000003 ^ ns;
}

// El manejador de SQLite para un libro ocupado: espera mientras quien lo
// tiene avance. Devuelve 0 para rendirse.
int EsperarTurno(void* datos, int veces) {
    auto* e = static_cast<EsperaTurno*>(datos);
    const qint64 ahora = Huella(e->libro) * 31 + Huella(e->registro);
    if (veces == 0) {
        e->visto = ahora;
        e->desdeAvance.start();
        e->total.start();
    } else if (ahora != e->visto) {
        e->visto = ahora;
        e->desdeAvance.restart();
    }
    if (e->desdeAvance.elapsed() > kSinAvanceMs || e->total.elapsed() > kEsperaMaximaMs)
        return 0;
    QThread::msleep(std::min(1 + veces, 20));
    return 1;
}

// Este proceso, de forma que otro que lleve su número más tarde no pase por
// él: el número y, en Linux, el momento en que arrancó.
static QString ArranqueDe(qint64 pid) {
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray linea = stat.read(4096);
    // El campo 22, contado tras el nombre entre paréntesis (que puede llevar blancos).
    const qsizetype cierre = linea.lastIndexOf(')');
    if (cierre < 0)
        return {};
    const QList<QByteArray> campos = linea.mid(cierre + 2).split(' ');
    return campos.size() > 19 ? QString::fromLatin1(campos[19]) : QString();
#else
    Q_UNUSED(pid);
    return QStringLiteral("0");
#endif
}

QString EsteProceso() {
    static const QString propio =
        QStringLiteral("%1:%2").arg(::getpid()).arg(ArranqueDe(::getpid()));
    return propio;
}

// El proceso "pid:arranque" sigue vivo.
bool ProcesoVivo(const QString& proceso) {
    const qsizetype dos = proceso.indexOf(QLatin1Char(':'));
    bool bien = false;
    const qint64 pid = proceso.left(dos).toLongLong(&bien);
    if (!bien || pid <= 0)
        return false;
    if (proceso == EsteProceso())
        return true;
#ifdef Q_OS_UNIX
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
#endif
    return ArranqueDe(pid) == proceso.mid(dos + 1);
}

QString NuevaConexion() {
    static QAtomicInteger<quint64> contador;
    return QStringLiteral("velandra-libro-%1").arg(contador.fetchAndAddRelaxed(1));
}

void FalloLibro(const QSqlError& error, const QString& ruta, const QString& accion) {
    const int codigo = error.nativeErrorCode().toInt() & 0xff;
    const QString motivo =
        error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    if (codigo == SQLITE_CORRUPT || codigo == SQLITE_NOTADB)
        throw ErrorLibro(ErrorLibro::Tipo::Danado, MensajeLibroDanado(ruta, motivo));
    if (codigo == SQLITE_BUSY || codigo == SQLITE_LOCKED)
        throw ErrorLibro(ErrorLibro::Tipo::Ocupado,
                         QStringLiteral("El libro de facturas %1 está ocupado por otro "
                                        "programa; vuelva a intentarlo en un momento.")
                             .arg(Nativa(ruta)));
    throw ErrorLibro(ErrorLibro::Tipo::Otro, QStringLiteral("No se pudo %1 el libro de "
                                                            "facturas %2: %3.")
                                                 .arg(accion, Nativa(ruta), motivo));
}

QString MensajeLibroDanado(const QString& ruta, const QString& motivo) {
    return QStringLiteral("El libro de facturas %1 está dañado (%2): se deja como está, "
                          "sin tocarlo.")
        .arg(Nativa(ruta), motivo);
}

} // namespace libro
