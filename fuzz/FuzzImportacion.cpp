// La importación de un fichero cualquiera, elegido en el diálogo: termina con
// la factura importada o con un ErrorVelandra, y en ambos casos la tabla queda
// abierta, Importando a false y el documento de la factura bien formado.
#include "Documento.h"
#include "Error.h"
#include "Factura.h"
#include "Importacion.h"
#include "TIniFile.h"
#include "comun/DialogosPrueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QTemporaryDir& Carpeta() {
    static const QTemporaryDir dir;
    return dir;
}

[[noreturn]] void Fallo(const char* que, const QString& detalle = {}) {
    std::fprintf(stderr, "FALLO: %s %s\n", que, qPrintable(detalle));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    // La carpeta del programa no tiene Importa/Factura.Ini: se pregunta el fichero.
    const QString programa = Carpeta().filePath(QStringLiteral("programa"));
    QDir().mkpath(programa);
    const QString ruta = Carpeta().filePath(QStringLiteral("fac.ini"));
    {
        QFile f(ruta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(datos), static_cast<qint64>(n)) !=
                static_cast<qint64>(n))
            std::abort();
    }

    Factura factura;
    factura.Lineas.Abrir();
    factura.Lineas.Anadir();
    factura.Lineas.FijarNumero(CampoLinea::Precio, 5);
    EstadoPrincipal estado;
    DialogosGrabados dialogos;
    dialogos.respuestas.enqueue(ruta);

    bool error = false;
    try {
        if (!ImportarFactura(programa, factura, estado, dialogos,
                             QLocale(QLocale::Spanish, QLocale::Spain)))
            Fallo("la importación dice que se canceló");
    } catch (const ErrorVelandra& e) {
        error = true;
        if (e.mensaje().isEmpty())
            Fallo("error sin mensaje");
    }

    if (estado.Importando)
        Fallo("Importando sigue a true");
    if (!factura.Lineas.Abierta())
        Fallo("la tabla queda cerrada");
    if (factura.Lineas.Pendiente())
        Fallo("queda una línea pendiente");
    if (factura.Lineas.Vacia() && (factura.TotalBruto != 0 || factura.TotalFactura != 0))
        Fallo("sin líneas, los totales no son cero");
    const int pedidas =
        TIniFile(ruta).ReadInteger(QStringLiteral("DATOS_GENERALES"), QStringLiteral("LINEAS"), 1);
    if (!error && factura.Lineas.Cuantas() != std::max(pedidas, 0))
        Fallo("no se importaron las líneas pedidas", QString::number(factura.Lineas.Cuantas()));
    for (int i = 0; i < factura.Lineas.Cuantas(); ++i) {
        if (factura.Lineas.LineaEn(i).Descripcion.size() > Linea::LargoDescripcion)
            Fallo("descripción más larga que su campo");
    }

    // El documento de lo importado (si no es enorme) siempre es XML bien formado.
    if (factura.Lineas.Cuantas() <= 200) {
        const QByteArray xml = ConstruirDocumento(factura);
        QXmlStreamReader lector(xml);
        while (!lector.atEnd())
            lector.readNext();
        if (lector.hasError())
            Fallo("documento mal formado", lector.errorString());
    }
    return 0;
}
