// La firma propia y su comprobación, de una en una, para medirlas de extremo
// a extremo con /usr/bin/time (tiempo de proceso y memoria máxima):
//
//   bench_firma firmar FACTURA.XML CERTIFICADO.p12 SALIDA.XSIG   (contraseña por la entrada)
//   bench_firma verificar FICHERO.XSIG
//   bench_firma vueltas ORIGEN.p12 DESTINO.p12 N   (el mismo .p12 con N vueltas de MAC)
//
// Sale con 0 si firmó o verificó, con 1 si no.
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "Error.h"
#include "FirmaXades.h"
#include "VerificacionFirma.h"

#include <QCoreApplication>
#include <QFile>
#include <openssl/pkcs12.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.size() == 5 && a[1] == QLatin1String("firmar")) {
            char linea[256] = {};
            if (std::fgets(linea, sizeof linea, stdin) == nullptr)
                return 1;
            linea[std::strcspn(linea, "\r\n")] = '\0';
            const ClaveSecreta clave(linea, std::strlen(linea));
            const CertificadoFirma certificado = CertificadoFirma::Abrir(a[3], clave);
            return FirmarXades(a[2], a[4], certificado) ? 0 : 1;
        }
        if (a.size() == 3 && a[1] == QLatin1String("verificar")) {
            const VerificacionFirma r = VerificarFirma(a[2]);
            if (!r.correcta)
                std::fprintf(stderr, "%s\n", qPrintable(r.motivo));
            return r.correcta ? 0 : 1;
        }
        // Un .p12 hostil: el MAC pide N vueltas (no se recalcula: quien lo
        // abre ha de rechazarlo antes de intentarlo).
        if (a.size() == 5 && a[1] == QLatin1String("vueltas")) {
            QFile origen(a[2]);
            if (!origen.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray der = origen.readAll();
            const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
            PKCS12* p12 = d2i_PKCS12(nullptr, &p, der.size());
            const ASN1_INTEGER* vueltas = nullptr;
            if (p12 != nullptr)
                PKCS12_get0_mac(nullptr, nullptr, nullptr, &vueltas, p12);
            if (vueltas == nullptr)
                return 1;
            ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(vueltas), a[4].toLong());
            unsigned char* salida = nullptr;
            const int largo = i2d_PKCS12(p12, &salida);
            PKCS12_free(p12);
            QFile destino(a[3]);
            const bool bien = largo > 0 && destino.open(QIODevice::WriteOnly) &&
                              destino.write(reinterpret_cast<const char*>(salida), largo) == largo;
            OPENSSL_free(salida);
            return bien ? 0 : 1;
        }
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return 1;
    }
    std::fprintf(stderr, "uso: bench_firma firmar FACTURA CERTIFICADO SALIDA | verificar FICHERO | "
                         "vueltas ORIGEN DESTINO N\n");
    return 2;
}
