#pragma once

#include <QByteArray>
#include <QtGlobal>

// Una inundación de nombres de clave contra la suma fija (FNV-1a sin semilla)
// con la que el lector de INI indexaba antes sus claves: todos caen al
// principio de su tabla y cada clave nueva recorría las anteriores, de modo
// que leer el fichero costaba el cuadrado de sus claves. Con la suma con
// semilla de ahora son nombres cualesquiera. La usan las pruebas de ficheros
// hostiles y make bench.

// La suma de entonces, de una sección (su número de orden en el fichero) y un
// nombre en mayúsculas ASCII.
inline quint32 SumaAnterior(quint32 seccion, const char* nombre) {
    quint32 h = 2166136261u ^ (seccion * 0x9E3779B1u);
    for (const char* c = nombre; *c; ++c) {
        h ^= static_cast<uchar>(*c);
        h *= 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Líneas "NOMBRE=x\r\n" con cuantas claves distintas que, en la sección de
// ese número de orden de un fichero con claves claves en total, caían en las
// 4 096 primeras casillas de aquella tabla (la potencia de dos que dobla las
// claves).
inline QByteArray InundacionDeNombres(int cuantas, quint32 seccion, qint64 claves) {
    quint32 tamano = 16;
    while (tamano < 2 * claves)
        tamano *= 2;
    QByteArray texto;
    texto.reserve(qsizetype(cuantas) * 14);
    char nombre[16] = "K";
    for (quint64 n = 0; cuantas > 0; ++n) {
        // K seguido de n en base 36.
        int largo = 1;
        for (quint64 v = n;; v /= 36) {
            nombre[largo++] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
            if (v < 36)
                break;
        }
        nombre[largo] = '\0';
        if ((SumaAnterior(seccion, nombre) & (tamano - 1)) < 4096) {
            texto.append(nombre, largo).append("=x\r\n");
            --cuantas;
        }
    }
    return texto;
}
