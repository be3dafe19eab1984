// Un fichero de importación con una inundación de nombres de clave contra la
// suma fija de antes (tests/comun/Colisiones.h): la factura del fichero BASE
// y detrás CUANTAS claves que caían todas al principio de aquella tabla, en
// una sección [RELLENO] que la importación no lee o, con "lineas", al final
// de LINEAS (la última sección de BASE).
//
//   generar_colisiones BASE CUANTAS [lineas] > SALIDA
#include "comun/Colisiones.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "uso: generar_colisiones BASE CUANTAS [lineas] > SALIDA\n");
        return 2;
    }
    QFile base(QString::fromLocal8Bit(argv[1]));
    if (!base.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no se puede leer %s\n", argv[1]);
        return 1;
    }
    QByteArray texto = base.readAll();
    // Como contaba el lector de antes: secciones por orden y claves en ellas.
    quint32 secciones = 0;
    qint64 claves = 0;
    for (const QByteArray& linea : texto.split('\n')) {
        const QByteArray l = linea.trimmed();
        if (l.startsWith('[') && l.contains(']'))
            ++secciones;
        else if (secciones > 0 && l.contains('='))
            ++claves;
    }
    const int cuantas = QByteArray(argv[2]).toInt();
    const bool enLineas = argc > 3 && QByteArray(argv[3]) == "lineas";
    if (!enLineas)
        texto += "[RELLENO]\r\n";
    texto += InundacionDeNombres(cuantas, enLineas ? secciones - 1 : secciones, claves + cuantas);
    return std::fwrite(texto.constData(), 1, texto.size(), stdout) == size_t(texto.size()) ? 0 : 1;
}
