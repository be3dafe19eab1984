#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Valida un fichero con xmllint contra el esquema oficial, sin red. Devuelve
// vacío si es válido; si no, lo que dijo xmllint.
inline QString ErroresEsquema(const QString& ruta) {
    QProcess p;
    p.start(QStringLiteral(VELANDRA_XMLLINT),
            {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
             QStringLiteral(VELANDRA_ESQUEMAS "/Facturaev3_2_1.xsd"), ruta});
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint no terminó: ") + p.errorString();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAllStandardError());
}

// Lo mismo para un texto en memoria.
inline QString ErroresEsquemaTexto(const QByteArray& texto) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("factura.xml"));
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size())
        return QStringLiteral("no se pudo escribir ") + ruta;
    f.close();
    return ErroresEsquema(ruta);
}
