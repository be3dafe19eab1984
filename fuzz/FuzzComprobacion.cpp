// El lector de facturas y su comprobación con bytes cualesquiera: nunca se
// cae, dice algo cuando no puede leer, y leer a trozos da lo mismo que leer
// de una vez (el documento se comprueba a trozos según se escribe).
#include "Comprobacion.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fallo(const char* que, const QString& detalle = {}) {
    std::fprintf(stderr, "FALLO: %s %s\n", que, qPrintable(detalle));
    std::abort();
}

QString Lista(const ResultadoComprobacion& r) {
    QStringList l;
    for (const Hallazgo& h : r.hallazgos)
        l << (h.EsError() ? QStringLiteral("E ") : QStringLiteral("A ")) + h.campo +
                 QLatin1Char(' ') + h.mensaje;
    return l.join(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
    if (largo == 0)
        return 0;
    // El primer byte dice el tamaño de los trozos; el resto es el fichero.
    const std::size_t trozo = 1 + std::size_t(datos[0]) * 16;
    const QByteArrayView texto(reinterpret_cast<const char*>(datos) + 1, qsizetype(largo - 1));

    OpcionesComprobacion opciones;
    opciones.hoy = QDate(2024, 6, 1);
    const ResultadoComprobacion entero = ComprobarTexto(texto, opciones);

    ComprobadorDocumento aTrozos(opciones);
    for (qsizetype i = 0; i < texto.size(); i += qsizetype(trozo))
        aTrozos.Dar(texto.sliced(i, std::min(qsizetype(trozo), texto.size() - i)));
    const ResultadoComprobacion troceado = aTrozos.Terminar();

    // Lo que se lee, se lee igual a trozos. De lo que no es XML, libxml2 da
    // un motivo u otro según dónde caiga el corte; basta que no se lea.
    if (entero.leida != troceado.leida || (entero.leida && Lista(entero) != Lista(troceado)))
        Fallo("a trozos no da lo mismo",
              Lista(entero) + QStringLiteral("\n---\n") + Lista(troceado));
    if (!entero.leida && !entero.HayErrores())
        Fallo("ilegible sin decir por qué");
    for (const Hallazgo& h : entero.hallazgos)
        if (h.mensaje.trimmed().isEmpty())
            Fallo("hallazgo sin mensaje", h.campo);
    return 0;
}
