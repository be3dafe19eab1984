#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// Ayudas de las pruebas de la firma propia: los certificados de prueba, que se
// crean con OpenSSL en cada ejecución, y los dos verificadores independientes
// (xmlsec1 de Debian y xadesjs del registro de npm).

// La contraseña de los certificados de prueba, con una eñe para que se note si
// algo la trata como Latin-1.
inline const char ClavePrueba[] = "contraseña 1";

// Corre un programa y devuelve vacío si sale con 0; si no, lo que dijo.
inline QString ErroresPrograma(const QString& programa, const QStringList& argumentos,
                               int espera = 120000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForFinished(espera))
        return programa + QStringLiteral(" no terminó: ") + p.errorString();
    const QString salida = QString::fromUtf8(p.readAll());
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return salida.isEmpty() ? programa + QStringLiteral(" falló") : salida;
}

// valido.p12, caducado.p12, sin_firma.p12, corto.p12 y ca.pem en la carpeta.
inline QString CrearCertificadosPrueba(const QString& carpeta) {
    return ErroresPrograma(QStringLiteral(VELANDRA_CERTIFICADOS),
                           {carpeta, QString::fromUtf8(ClavePrueba)});
}

// xmlsec1 --verify, con la autoridad de prueba como única de confianza.
inline QString ErroresXmlsec1(const QString& ruta, const QString& autoridad) {
    const QString errores =
        ErroresPrograma(QStringLiteral(VELANDRA_XMLSEC1),
                        {QStringLiteral("--verify"), QStringLiteral("--enabled-reference-uris"),
                         QStringLiteral("empty,same-doc"), QStringLiteral("--id-attr:Id"),
                         QStringLiteral("http://uri.etsi.org/01903/v1.3.2#:SignedProperties"),
                         QStringLiteral("--id-attr:Id"), QStringLiteral("KeyInfo"),
                         QStringLiteral("--trusted-pem"), autoridad, ruta});
    return errores;
}

// El verificador de xadesjs (tests/signing/xadesjs/verificar.mjs), instalado
// en la carpeta de compilación por la prueba preparar_xadesjs.
inline QString ErroresXadesjs(const QString& ruta) {
    const QString script = QStringLiteral(VELANDRA_XADESJS "/verificar.mjs");
    if (!QFileInfo::exists(QStringLiteral(VELANDRA_XADESJS "/node_modules/xadesjs")))
        return QStringLiteral("xadesjs no está instalado en " VELANDRA_XADESJS
                              ": corra la prueba preparar_xadesjs (necesita npm y su registro)");
    return ErroresPrograma(QStringLiteral(VELANDRA_NODE), {script, ruta});
}
