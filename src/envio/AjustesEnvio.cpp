/*
 * Reads the VERIFACTU section of Registro.Ini into AjustesEnvio, starting from the struct's
 * defaults. Every value is trimmed before use, and an empty value keeps its default. A value that
 * is present but wrong throws ErrorVelandra instead of falling back, so sending stops. Destino
 * then chooses between the configured address and the one for the environment.
 */
#include "AjustesEnvio.h"

#include "Error.h"
#include "Registro.h"
#include "TIniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kSeccion = QStringLiteral("VERIFACTU");
} // namespace

QUrl AjustesEnvio::Destino() const {
    // Direccion comes from LeerAjustesEnvio, which already required https and a host; it is used
    // exactly as written.
    if (!Direccion.isEmpty())
        return QUrl(Direccion);
    return QUrl(QString::fromLatin1(Entorno == EntornoAgencia::Pruebas ? DireccionPruebas
                                                                       : DireccionProduccion));
}

AjustesEnvio LeerAjustesEnvio(const QString& carpetaPrograma) {
    AjustesEnvio a;
    const QString ruta = RutaRegistro(carpetaPrograma);
    // Without Registro.Ini the defaults stand, and ModoVerifactu is false, so nothing is sent.
    if (!QFileInfo(ruta).isFile())
        return a;
    const TIniFile ini(ruta, TIniFile::Vista::AlDia, LimiteRegistro);
    auto leer = [&](const char* clave) {
        return ini.ReadString(kSeccion, QString::fromLatin1(clave), QString()).trimmed();
    };
    // Compared without regard to case; any other value, including an empty one, turns the mode
    // off.
    a.ModoVerifactu = leer("MODO").compare(QLatin1String("VERIFACTU"), Qt::CaseInsensitive) == 0;

    const QString entorno = leer("ENTORNO");
    // A missing ENTORNO means production, not test.
    if (entorno.isEmpty() || entorno.compare(QLatin1String("PRODUCCION"), Qt::CaseInsensitive) == 0)
        a.Entorno = EntornoAgencia::Produccion;
    else if (entorno.compare(QLatin1String("PRUEBAS"), Qt::CaseInsensitive) == 0)
        a.Entorno = EntornoAgencia::Pruebas;
    else
        throw ErrorVelandra(QStringLiteral("El entorno «%1» de Registro.Ini (sección VERIFACTU, "
                                           "clave ENTORNO) no es «PRUEBAS» ni «PRODUCCION»: no "
                                           "se envía nada.")
                                .arg(entorno));

    a.Direccion = leer("DIRECCION");
    if (!a.Direccion.isEmpty()) {
        const QUrl url(a.Direccion, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            throw ErrorVelandra(QStringLiteral("La dirección «%1» de Registro.Ini (sección "
                                               "VERIFACTU, clave DIRECCION) no es una dirección "
                                               "https: no se envía nada.")
                                    .arg(a.Direccion));
    }

    a.Ca = leer("CA");
    if (!a.Ca.isEmpty()) {
        // Relativa, a la carpeta de Registro.Ini.
        a.Ca = QDir(carpetaPrograma).absoluteFilePath(a.Ca);
        const QFileInfo ca(a.Ca);
        if (!ca.isFile() || !ca.isReadable())
            throw ErrorVelandra(QStringLiteral("No se puede leer el fichero de autoridades %1 "
                                               "(Registro.Ini, sección VERIFACTU, clave CA): no "
                                               "se envía nada.")
                                    .arg(QDir::toNativeSeparators(a.Ca)));
    }

    const QString fin = leer("FIN");
    // FIN is only read in VERI*FACTU mode; outside it a malformed FIN is ignored.
    if (a.ModoVerifactu && !fin.isEmpty()) {
        a.FechaFinVeriFactu = LeerFinVerifactu(fin);
        if (!a.FechaFinVeriFactu.isValid())
            throw ErrorVelandra(QStringLiteral("La fecha «%1» de Registro.Ini (sección "
                                               "VERIFACTU, clave FIN) no es el 31 de diciembre "
                                               "de un año (31-12-AAAA): no se envía nada.")
                                    .arg(fin));
    }

    const QString espera = leer("ESPERA_RESPUESTA");
    if (!espera.isEmpty()) {
        bool bien = false;
        const int segundos = espera.toInt(&bien);
        // Anything outside 1 to 3600 is rejected, and so is text that is not an integer. For
        // example, "90" becomes 90000 ms, and 3600 s (3 600 000 ms) still fits in an int.
        if (!bien || segundos < 1 || segundos > 3600)
            throw ErrorVelandra(QStringLiteral("La espera «%1» de Registro.Ini (sección "
                                               "VERIFACTU, clave ESPERA_RESPUESTA) no es un "
                                               "número de segundos entre 1 y 3600.")
                                    .arg(espera));
        a.EsperaRespuestaMs = segundos * 1000;
    }
    return a;
}
