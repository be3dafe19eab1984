// La comprobación de firmas (velandra-cli verificar) con bytes cualesquiera:
// nunca se cae ni se queda sin memoria, siempre dice por qué una firma no
// vale, y de una que vale da firmante y fecha (solo de lo firmado).
#include "VerificacionFirma.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

[[noreturn]] void Fallo(const char* que, const QString& detalle = {}) {
    std::fprintf(stderr, "FALLO: %s %s\n", que, qPrintable(detalle));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    // verificar lee de un fichero: cada entrada, en uno propio del proceso.
    static const QString ruta =
        QDir::temp().filePath(QStringLiteral("fuzz-verificacion-%1.XSIG").arg(::getpid()));
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        fichero.write(reinterpret_cast<const char*>(datos), qint64(largo)) != qint64(largo))
        Fallo("no se pudo escribir la entrada");
    fichero.close();

    const VerificacionFirma v = VerificarFirma(ruta);
    if (!v.correcta && v.motivo.trimmed().isEmpty())
        Fallo("firma rechazada sin motivo");
    if (v.correcta && (!v.firmada || !v.momento.isValid() || !v.motivo.isEmpty()))
        Fallo("firma correcta sin fecha o con motivo", v.motivo);
    if (!v.correcta && (!v.firmante.isEmpty() || v.momento.isValid()))
        Fallo("firmante o fecha de una firma que no vale", v.firmante);
    return 0;
}
