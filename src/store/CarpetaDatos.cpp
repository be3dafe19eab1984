#include "CarpetaDatos.h"

#include "Error.h"
#include "Registro.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool ProgramaInstalado(const QString& carpetaPrograma) {
    // Lo que `make install` y el paquete ponen junto a los programas; una
    // carpeta de compilación o una copia suelta no lo tienen.
    return QFileInfo::exists(
        QDir(carpetaPrograma)
            .filePath(QStringLiteral("../share/applications/es.velandra.Velandra.desktop")));
}

QString CarpetaDatos(const QString& carpetaPrograma) {
    const QFileInfo programa(carpetaPrograma);
    if (!ProgramaInstalado(carpetaPrograma) && programa.isDir() && programa.isWritable())
        return carpetaPrograma;
    const QString carpeta =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/velandra");
    // Si no se puede crear, la primera escritura lo dirá con su ruta.
    QDir().mkpath(carpeta);
    return carpeta;
}

namespace {

// La carpeta de `ruta`, por el camino real (sin enlaces, sin "..").
QString CarpetaReal(const QString& ruta) {
    const QString carpeta = QFileInfo(ruta).absolutePath();
    const QString real = QFileInfo(carpeta).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(carpeta) : real;
}

bool MismaCarpeta(const QString& a, const QString& b) {
    const QString real = QFileInfo(b).canonicalFilePath();
    return a.compare(real.isEmpty() ? QDir::cleanPath(QFileInfo(b).absoluteFilePath()) : real,
                     Qt::CaseSensitive) == 0;
}

// El certificado de firma que Registro.Ini nombra (su clave privada no
// tiene otra copia en Velandra): por su camino real, esté donde esté.
QString ProblemaCertificado(const QString& ruta, const QString& carpetaDatos) {
    QString fichero;
    try {
        fichero = LeerCertificadoFirma(carpetaDatos);
    } catch (const ErrorVelandra&) {
        return {};
    }
    if (fichero.isEmpty())
        return {};
    const QString certificado = QDir(carpetaDatos).absoluteFilePath(fichero);
    if (QFileInfo(certificado).fileName() != QFileInfo(ruta).fileName())
        return {};
    const auto real = [](const QString& r) {
        const QString canonica = QFileInfo(r).canonicalFilePath();
        return canonica.isEmpty() ? QDir::cleanPath(QFileInfo(r).absoluteFilePath()) : canonica;
    };
    if (real(certificado) != real(ruta))
        return {};
    return QStringLiteral("es el certificado de «Certificado de firma» (Registro.Ini, sección "
                          "CERTIFICADO); no se escribe encima");
}

} // namespace

QString ProblemaFicheroPropio(const QString& ruta, const QString& carpetaDatos,
                              const QString& carpetaPrograma) {
    // Sin distinguir mayúsculas: en Windows y en discos FAT son el mismo.
    const QString nombre = QFileInfo(ruta).fileName();
    const auto es = [&](const QString& propio) {
        return nombre.compare(propio, Qt::CaseInsensitive) == 0;
    };
    // El nombre primero: la carpeta real (un enlace por cada parte del
    // camino) solo se mira si es el de uno de los ficheros propios.
    QString deDatos;
    for (const QString& base : {QStringLiteral("Registro.Ini"), QStringLiteral("Concellos.Ini")})
        if (es(base) || es(base + QStringLiteral(".lock")))
            deDatos =
                QStringLiteral("es %1, un fichero de Velandra; no se escribe encima").arg(base);
    for (const QString& sufijo :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (es(QStringLiteral("Facturas.db") + sufijo))
            deDatos = QStringLiteral("es %1, del libro de facturas de Velandra; no se escribe "
                                     "encima")
                          .arg(QStringLiteral("Facturas.db") + sufijo);
    QString delPrograma;
    for (const QString& programa :
         {QStringLiteral("velandra"), QStringLiteral("velandra-cli"),
          QStringLiteral("velandra.exe"), QStringLiteral("velandra-cli.exe")})
        if (es(programa))
            delPrograma =
                QStringLiteral("es el propio programa (%1); no se escribe encima").arg(programa);
    if (deDatos.isEmpty() && delPrograma.isEmpty())
        return ProblemaCertificado(ruta, carpetaDatos);
    const QString carpeta = CarpetaReal(ruta);
    if (!deDatos.isEmpty() && MismaCarpeta(carpeta, carpetaDatos))
        return deDatos;
    if (!delPrograma.isEmpty() && MismaCarpeta(carpeta, carpetaPrograma))
        return delPrograma;
    return {};
}

std::function<QString(const QString&)> FicherosPropios(const QString& carpetaDatos,
                                                       const QString& carpetaPrograma) {
    return [carpetaDatos, carpetaPrograma](const QString& ruta) {
        return ProblemaFicheroPropio(ruta, carpetaDatos, carpetaPrograma);
    };
}
