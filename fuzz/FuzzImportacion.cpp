// La importación de un fichero cualquiera, el elegido: termina con la factura
// importada o con un ErrorVelandra, y en ambos casos la tabla queda abierta y
// el documento de la factura bien formado. Un fichero con bytes nulos (que no
// sea UTF-16) no se importa, y lo importado no trae caracteres de sustitución
// que el fichero no tuviera.
#include "Documento.h"
#include "Error.h"
#include "Factura.h"
#include "Importacion.h"
#include "TIniFile.h"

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
    PeticionImportacion peticion;
    peticion.carpetaPrograma = programa;
    peticion.elegirFichero = [&ruta] { return ruta; };
    peticion.idioma = QLocale(QLocale::Spanish, QLocale::Spain);

    bool error = false;
    try {
        if (!Importar(factura, peticion).leida)
            Fallo("la importación dice que se canceló");
    } catch (const ErrorVelandra& e) {
        error = true;
        if (e.mensaje().isEmpty())
            Fallo("error sin mensaje");
    }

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
    const QByteArrayView bytes(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(n));
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!error && !utf16 && bytes.contains('\0'))
        Fallo("se importó un fichero con bytes nulos");
    const bool puedeSustituir = utf16 || bytes.contains("\xEF\xBF\xBD");
    const auto sinSustituir = [&](const QString& texto) {
        if (!puedeSustituir && texto.contains(QChar(0xFFFD)))
            Fallo("carácter de sustitución importado", texto);
    };
    for (const QString* texto : {&factura.Serie, &factura.Numero, &factura.Emisor.Nombre,
                                 &factura.Emisor.Direccion, &factura.Cliente.Nombre})
        sinSustituir(*texto);
    for (int i = 0; i < factura.Lineas.Cuantas(); ++i) {
        if (factura.Lineas.LineaEn(i).Descripcion.size() > Linea::LargoDescripcion)
            Fallo("descripción más larga que su campo");
        sinSustituir(factura.Lineas.LineaEn(i).Descripcion);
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
