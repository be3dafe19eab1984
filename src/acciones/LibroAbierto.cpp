#include "LibroAbierto.h"

#include "AlmacenRegistros.h"
#include "RegistrosAlGenerar.h"
#include "Sesion.h"
#include "TablasEnvio.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <map>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Qué fichero es el libro: si otro lo reemplaza, lo borra o lo escribe
// encima, la conexión guardada ya no sirve y se abre de nuevo.
QByteArray Identidad(const QString& ruta) {
#ifdef Q_OS_UNIX
    struct stat datos {};
    if (::stat(QFile::encodeName(ruta).constData(), &datos) != 0)
        return {};
        // También el tamaño y la hora: un fichero escrito encima por otro
        // programa (una copia de seguridad puesta en su lugar) es otro libro.
#ifdef Q_OS_LINUX
    const qint64 ns = qint64(datos.st_mtim.tv_sec) * 1000000000 + datos.st_mtim.tv_nsec;
#else
    const qint64 ns = qint64(datos.st_mtime) * 1000000000;
#endif
    return QByteArray::number(quint64(datos.st_dev)) + ':' +
           QByteArray::number(quint64(datos.st_ino)) + ':' +
           QByteArray::number(qint64(datos.st_size)) + ':' + QByteArray::number(ns);
#else
    return QFileInfo::exists(ruta) ? QByteArray("1") : QByteArray();
#endif
}

struct LibroGuardado {
    std::shared_ptr<LibroFacturas> libro;
    QByteArray identidad;
};

std::map<QString, LibroGuardado>& Guardados() {
    static std::map<QString, LibroGuardado> guardados;
    static const bool limpieza = [] {
        // Las conexiones de Qt SQL se cierran antes que la aplicación.
        qAddPostRoutine(CerrarLibros);
        return true;
    }();
    Q_UNUSED(limpieza);
    return guardados;
}

std::shared_ptr<LibroFacturas> Abrir(const QString& carpeta) {
    auto libro = std::make_shared<LibroFacturas>(carpeta, TablasDeFacturasDb());
    // Lo que dejó a medias un proceso muerto, con su registro; lo que no se
    // pueda resolver ahora (otro proceso tiene el turno demasiado rato, o
    // falta la contraseña del certificado) queda para la siguiente vez.
    // El paso de los registros (el modo, el productor, el certificado) solo
    // se mira si hay algo pendiente: abrir el libro no lo necesita.
    std::optional<PasoRegistros> registros;
    try {
        libro->Reconciliar([&](QSqlDatabase& db, const AsientoFactura& anotado) {
            if (!registros)
                registros =
                    RegistrosAlGenerar(carpeta, Sesion::DelPrograma().Certificado(carpeta).get());
            if (registros->alGenerar)
                registros->alGenerar(db, anotado);
        });
    } catch (const ErrorLibro& e) {
        if (e.tipo() == ErrorLibro::Tipo::Danado)
            throw;
    } catch (const ErrorVelandra&) {
    }
    return libro;
}

} // namespace

std::vector<TablasLibro> TablasDeFacturasDb() {
    return {TablasRegistros(), TablasEnvio()};
}

std::shared_ptr<LibroFacturas> LibroAbierto(const QString& carpeta) {
    const QString clave = QFileInfo(carpeta).absoluteFilePath();
    const bool principal =
        QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    if (!principal)
        return Abrir(carpeta);
    auto& guardados = Guardados();
    const auto it = guardados.find(clave);
    if (it != guardados.end()) {
        if (!it->second.identidad.isEmpty() &&
            Identidad(it->second.libro->Ruta()) == it->second.identidad)
            return it->second.libro;
        guardados.erase(it);
    }
    auto libro = Abrir(carpeta);
    guardados[clave] = {libro, Identidad(libro->Ruta())};
    return libro;
}

void CerrarLibros() {
    Guardados().clear();
}
