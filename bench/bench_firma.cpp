// La firma propia y su comprobación, de una en una, para medirlas de extremo
// a extremo con /usr/bin/time (tiempo de proceso y memoria máxima):
//
//   bench_firma firmar FACTURA.XML CERTIFICADO.p12 SALIDA.XSIG   (contraseña por la entrada)
//   bench_firma verificar FICHERO.XSIG
//
// Sale con 0 si firmó o verificó, con 1 si no.
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "Error.h"
#include "FirmaXades.h"
#include "VerificacionFirma.h"

#include <QCoreApplication>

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
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return 1;
    }
    std::fprintf(stderr,
                 "uso: bench_firma firmar FACTURA CERTIFICADO SALIDA | verificar FICHERO\n");
    return 2;
}
