/*
 * Moves aside the files of an earlier invoice entry that share a name with a new one being
 * written. FicherosDeAnterior picks the candidate files and skips duplicates and protected paths.
 * NombreApartado builds the suffixed name. ApartarAnterior finds one suffix number free for every
 * file, gives each file its new name as an extra link, then records the new paths in the book.
 * Only once the book is updated are the old names removed; if the book update throws, the new
 * names are removed instead. The result carries "from → to" pairs and a single message for the
 * user.
 */
#include "ApartarAnterior.h"

#include "Rutas.h"

#include "Error.h"
#include "Textos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

bool EsFichero(const QString& ruta) {
    const QFileInfo info(ruta);
    // Empty paths, directories and symbolic links are rejected, so a symlink named like the
    // invoice is never moved.
    return !ruta.isEmpty() && info.isFile() && !info.isSymLink();
}

bool Mismo(const QString& a, const QString& b) {
    // Compares absolute paths as strings, so a relative and an absolute spelling of the same path
    // match; symlinks are not resolved.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// El fichero con su nombre nuevo, sin perder el viejo todavía: un enlace
// duro (o, donde no los hay, una copia).
bool Enlazar(const QString& de, const QString& a) {
#ifdef Q_OS_UNIX
    // POSIX link fails if the target name already exists; QFile::copy also refuses an existing
    // target, so an occupied name is never overwritten.
    if (::link(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) == 0)
        return true;
#endif
    return QFile::copy(de, a);
}

} // namespace

QStringList FicherosDeAnterior(const AsientoFactura& anterior, const QString& destino,
                               const QStringList& intocables) {
    QStringList ficheros;
    // Each accepted path is stored in absolute form, at most once, and never if it matches an
    // entry of intocables.
    const auto poner = [&](const QString& ruta) {
        if (!EsFichero(ruta))
            return;
        for (const QString& f : std::as_const(ficheros))
            if (Mismo(f, ruta))
                return;
        for (const QString& i : intocables)
            if (Mismo(i, ruta))
                return;
        ficheros << QFileInfo(ruta).absoluteFilePath();
    };
    const QString base = QuitarExtension(anterior.Ruta);
    // The invoice file itself is moved only when the new one is written to that same path;
    // otherwise it keeps its own name.
    if (Mismo(anterior.Ruta, destino))
        poner(anterior.Ruta);
    poner(anterior.RutaFirmada);
    poner(base + QStringLiteral(".XSIG"));
    for (const char* extension : {".pdf", ".PDF"})
        poner(base + QLatin1String(extension));
    return ficheros;
}

QString NombreApartado(const QString& ruta, int n) {
    const QFileInfo info(ruta);
    const QString nombre = info.fileName();
    // The suffix goes before the last dot, but only if the dot is not the first character.
    // "a.b.pdf" with n=2 gives "a.b.anterior-2.pdf". "factura" or ".pdf" get ".anterior-2"
    // appended at the end.
    const qsizetype punto = nombre.lastIndexOf(u'.');
    const QString marca = QStringLiteral(".anterior-%1").arg(n);
    const QString nuevo =
        punto > 0 ? nombre.left(punto) + marca + nombre.mid(punto) : nombre + marca;
    return info.dir().filePath(nuevo);
}

FicherosApartados ApartarAnterior(LibroFacturas* libro, const AsientoFactura& anterior,
                                  const QString& destino, const QStringList& intocables) {
    FicherosApartados hecho;
    const QStringList ficheros = FicherosDeAnterior(anterior, destino, intocables);
    if (ficheros.isEmpty())
        return hecho;
    // Un mismo N para todos: la factura y su firma siguen emparejadas.
    int n = 1;
    // The number must be free for every file. If X.anterior-1.pdf exists but X.anterior-1.XSIG
    // does not, n moves to 2 for both.
    const auto libre = [&](int probado) {
        for (const QString& f : ficheros)
            if (QFileInfo::exists(NombreApartado(f, probado)))
                return false;
        return true;
    };
    while (!libre(n))
        ++n;

    QStringList enlazados, fallidos;
    // These keep the old paths unless the invoice or its signed copy is actually linked below;
    // firmada stays empty when no signed copy moved.
    QString ruta = anterior.Ruta, firmada;
    for (const QString& f : ficheros) {
        const QString nuevo = NombreApartado(f, n);
        // A file that cannot be linked keeps its name and is only reported; the other files still
        // go ahead.
        if (!Enlazar(f, nuevo)) {
            fallidos << Nativa(f);
            continue;
        }
        enlazados << f;
        hecho.movidos << Nativa(f) + QStringLiteral(" → ") + Nativa(nuevo);
        // The empty check keeps an empty RutaFirmada from being compared as a path.
        if (Mismo(f, anterior.Ruta))
            ruta = nuevo;
        else if (!anterior.RutaFirmada.isEmpty() && Mismo(f, anterior.RutaFirmada))
            firmada = nuevo;
    }
    // El libro, antes de quitar los nombres viejos: nunca apunta a un
    // fichero que no está.
    QString motivoLibro;
    // With no book, or nothing linked, no update is attempted and motivoLibro stays empty, so the
    // old names are removed directly.
    if (libro && !enlazados.isEmpty()) {
        try {
            libro->MoverFicheros(anterior.Id, ruta, firmada);
        } catch (const ErrorVelandra& e) {
            motivoLibro = e.mensaje();
        }
    }
    if (motivoLibro.isEmpty()) {
        // La del destino no: la nueva la reemplaza de una vez, con sus
        // permisos, y el nombre nunca falta.
        for (const QString& f : std::as_const(enlazados))
            if (!Mismo(f, destino))
                QFile::remove(f);
    } else {
        // Sin anotar, los nombres nuevos sobran: se deshacen.
        for (const QString& f : std::as_const(enlazados))
            QFile::remove(NombreApartado(f, n));
        // Clearing the list suppresses the success message, so only the failure text below is
        // reported.
        hecho.movidos.clear();
    }

    const QString serie = SerieNumero(anterior.Serie, anterior.Numero);
    if (!hecho.movidos.isEmpty())
        hecho.aviso =
            QStringLiteral("Los ficheros de la factura %1 reemplazada se han apartado, para que no "
                           "pasen por los de la nueva (así consta en el libro): %2.")
                .arg(serie, hecho.movidos.join(QStringLiteral(", ")));
    // A book failure replaces the whole message. The list of files that could not be linked is
    // appended only when the book update succeeded.
    if (!motivoLibro.isEmpty())
        hecho.aviso = QStringLiteral("Los ficheros de la factura %1 reemplazada no se han "
                                     "podido apartar: %2")
                          .arg(serie, motivoLibro);
    else if (!fallidos.isEmpty())
        hecho.aviso += (hecho.aviso.isEmpty() ? QString() : QStringLiteral(" ")) +
                       QStringLiteral("No se han podido apartar, y siguen con su nombre: %1.")
                           .arg(fallidos.join(QStringLiteral(", ")));
    return hecho;
}
