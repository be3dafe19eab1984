#pragma once

// Las pruebas de velandra-cli que firman (los registros de facturación):
// además de lo de PruebaCli, los certificados de prueba y el fichero con su
// contraseña, para --clave-stdin.
#include "PruebaCli.h"
#include "comun/VerificadoresFirma.h"

class PruebaCliCertificados : public PruebaCli {
protected:
    QTemporaryDir certificados_;
    QString clave_; // fichero con la contraseña, para la entrada estándar

    // En initTestCase, tras PrepararPrograma.
    void PrepararCertificados() {
        QVERIFY(certificados_.isValid());
        const QString e = CrearCertificadosPrueba(certificados_.path());
        QVERIFY2(e.isEmpty(), qPrintable(e));
        clave_ = certificados_.filePath(QStringLiteral("clave.txt"));
        QVERIFY(Escribir(clave_, QByteArray(ClavePrueba) + "\n"));
    }
};
