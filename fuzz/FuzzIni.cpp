// TIniFile leyendo bytes cualesquiera: sin fallos, y con sus reglas cumplidas
// (ningún carácter de sustitución que no estuviera en el fichero). Tras leer,
// escribe una clave en una copia, con un lote que también la lee, y comprueba
// que se lee lo escrito y que ninguna otra clave ni sección cambió.
#include "Error.h"
#include "TIniFile.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QString& Carpeta() {
    static const QTemporaryDir dir;
    static const QString ruta = dir.path();
    return ruta;
}

void Escribir(const QString& ruta, const char* datos, qsizetype n) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos, n) != n)
        std::abort();
}

[[noreturn]] void Fallo(const char* que, const QString& detalle) {
    std::fprintf(stderr, "FALLO: %s: %s\n", que, qPrintable(detalle));
    std::abort();
}

// Nombres de sección que aparecen en el texto (aproximado: basta con que haya
// candidatos variados), más los que usa el programa.
QStringList Secciones(const QByteArray& bytes) {
    QStringList r = {QStringLiteral("DATOS_GENERALES"), QStringLiteral("LINEAS"),
                     QStringLiteral("MISDATOS"),        QStringLiteral("CONCELLOS"),
                     QStringLiteral("REGISTRO"),        QString()};
    for (const QByteArray& linea : bytes.split('\n')) {
        const qsizetype a = linea.indexOf('['), c = linea.lastIndexOf(']');
        // Un nombre con un salto de línea no puede ser de sección.
        if (a >= 0 && c > a && r.size() < 24 && !linea.mid(a, c - a).contains('\r'))
            r << QString::fromLatin1(linea.mid(a + 1, c - a - 1));
    }
    return r;
}

// Como compara TIniFile: sin sus blancos de los extremos y sin mayúsculas.
QString Recortado(const QString& t) {
    const auto blanco = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
               c == QChar(0x1A);
    };
    qsizetype i = 0, f = t.size();
    while (i < f && blanco(t[i]))
        ++i;
    while (f > i && blanco(t[f - 1]))
        --f;
    return t.mid(i, f - i);
}

bool MismoNombre(const QString& a, const QString& b) {
    return Recortado(a).compare(Recortado(b), Qt::CaseInsensitive) == 0;
}

using Contenido = QHash<QString, QHash<QString, QString>>; // sección -> clave -> valor

// En la vista Instantanea (una sola lectura del disco); las dos vistas
// comparten el análisis, y la otra se prueba en cada escritura. Sin
// sustituciones: no puede salir U+FFFD si no estaba (en UTF-8) en el fichero
// o si este no es UTF-16.
Contenido Leer(const QString& ruta, const QStringList& secciones, bool puedeSustituir) {
    const TIniFile ini(ruta, TIniFile::Vista::Instantanea);
    ini.ContenidoLeido();
    Contenido c;
    // Un salto de línea no puede estar en ningún valor leído: sirve de testigo.
    const QString falta = QStringLiteral("\n");
    for (const QString& s : secciones) {
        const QStringList claves = ini.ReadSection(s);
        if (!claves.isEmpty() && !ini.SectionExists(s))
            Fallo("ReadSection sin SectionExists", s);
        auto& deSeccion = c[s];
        for (const QString& k : claves.mid(0, 64)) {
            const QString v = ini.ReadString(s, k, falta);
            if (v == falta)
                Fallo("clave listada que no se lee", s + QLatin1Char('/') + k);
            if (v.size() > 2047)
                Fallo("valor de más de 2047 caracteres", k);
            if (!puedeSustituir && v.contains(QChar(0xFFFD)))
                Fallo("carácter de sustitución en un valor", k);
            ini.ReadInteger(s, k, 0);
            ini.ReadFloat(s, k, 0);
            deSeccion.insert(k, v);
        }
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    const QByteArray bytes(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(n));
    const QString ruta = Carpeta() + QStringLiteral("/f.ini");
    Escribir(ruta, bytes.constData(), bytes.size());

    const QStringList secciones = Secciones(bytes);
    const bool puedeSustituir = bytes.contains("\xEF\xBF\xBD") || bytes.startsWith("\xFF\xFE") ||
                                bytes.startsWith("\xFE\xFF");
    const Contenido antes = Leer(ruta, secciones, puedeSustituir);

    // La clave escrita: una que ya está (si la hay) o una nueva; la sección,
    // una de las encontradas. El valor fuerza el paso a UTF-8 de un fichero
    // en Windows-1252.
    const QString seccion = secciones[static_cast<qsizetype>(n % secciones.size())];
    QString clave = QStringLiteral("CLAVE_NUEVA");
    const auto& deSeccion = antes.value(seccion);
    if (!deSeccion.isEmpty() && n % 3 != 0)
        clave = deSeccion.keys().value(static_cast<qsizetype>(n % deSeccion.size()));
    const QString valor = n % 2 ? QStringLiteral("valor ñ € \U0001F600") : QStringLiteral("v");

    const QString copia = Carpeta() + QStringLiteral("/g.ini");
    Escribir(copia, bytes.constData(), bytes.size());
    try {
        LoteIni lote(copia);
        lote.WriteString(seccion, clave, valor);
        if (lote.ReadString(seccion, clave, QString()) != valor)
            Fallo("el lote no lee lo que escribió", seccion + QLatin1Char('/') + clave);
        lote.Guardar();
    } catch (const ErrorVelandra& e) {
        Fallo("escritura fallida", e.mensaje());
    }
    const QString leido = TIniFile(copia).ReadString(seccion, clave, QString());
    if (leido != valor)
        Fallo("no se lee lo escrito",
              seccion + QLatin1Char('/') + clave + QStringLiteral(" = ") + leido);

    const TIniFile escrito(copia, TIniFile::Vista::Instantanea);
    Leer(copia, secciones, true);
    for (auto s = antes.cbegin(); s != antes.cend(); ++s) {
        for (auto k = s->cbegin(); k != s->cend(); ++k) {
            if (MismoNombre(s.key(), seccion) && MismoNombre(k.key(), clave))
                continue;
            const QString ahora = escrito.ReadString(s.key(), k.key(), QStringLiteral("\n(falta)"));
            if (ahora != k.value())
                Fallo("otra clave cambió al escribir", s.key() + QLatin1Char('/') + k.key() +
                                                           QStringLiteral(": ") + k.value() +
                                                           QStringLiteral(" -> ") + ahora);
        }
    }
    return 0;
}
