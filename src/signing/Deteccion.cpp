/*
 * Finds installed desktop applications. It scans the XDG applications folders recursively for
 * .desktop files and reads Name, Exec and Hidden from their [Desktop Entry] group. Entries are
 * de-duplicated by desktop id, with the first folder winning, and sorted by name.
 * DetectarAutoFirma then keeps entries whose name contains AUTOFIRMA, turns the Exec line into a
 * program path, and checks that path is an existing executable. TextoDeteccion builds the message
 * lines shown when searching.
 */
#include "Deteccion.h"

#include "LecturaAcotada.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Una entrada de escritorio de verdad ocupa unos pocos KB, con todas sus
// traducciones.
constexpr qint64 TamanoMaximoEntrada = 1024 * 1024;

// An unset or relative variable falls back to the default folder.
QString CarpetaDatos(const char* variable, const QString& defecto) {
    const QString valor = qEnvironmentVariable(variable);
    // Una ruta relativa no vale: se toma el valor por defecto.
    return QDir::isAbsolutePath(valor) ? valor : defecto;
}

// Decodes desktop-file escapes. A lone trailing backslash and unknown escapes are kept as written.
// Example: "a\sb" becomes "a b", and "\x" stays "\x".
QString QuitarEscapes(const QString& valor) {
    QString texto;
    texto.reserve(valor.size());
    for (qsizetype i = 0; i < valor.size(); ++i) {
        const QChar c = valor.at(i);
        if (c != QLatin1Char('\\') || i + 1 == valor.size()) {
            texto += c;
            continue;
        }
        const QChar s = valor.at(++i);
        if (s == QLatin1Char('s'))
            texto += QLatin1Char(' ');
        else if (s == QLatin1Char('n'))
            texto += QLatin1Char('\n');
        else if (s == QLatin1Char('t'))
            texto += QLatin1Char('\t');
        else if (s == QLatin1Char('r'))
            texto += QLatin1Char('\r');
        else if (s == QLatin1Char('\\'))
            texto += QLatin1Char('\\');
        else
            texto += QLatin1Char('\\') + s;
    }
    return texto;
}

// leida separates unreadable files, which are ignored, from files that were read. The has-flags
// record whether Name and Exec appeared even with empty values.
struct Entrada {
    bool leida = false;
    bool oculta = false;
    bool tieneNombre = false;
    bool tieneExec = false;
    QString nombre;
    QString exec;
};

Entrada LeerEntrada(const QString& ruta) {
    Entrada entrada;
    // Solo un fichero normal, sin esperar a nadie y de no más de 1 MB: un
    // enlace a /dev/zero o a una tubería se salta, no se lee.
    QByteArray bytes;
    if (LeerFichero(ruta, TamanoMaximoEntrada, bytes) != LecturaFichero::Bien)
        return entrada;
    // The raw bytes are released as soon as they are decoded.
    const QString texto = QString::fromUtf8(bytes);
    bytes = QByteArray();
    entrada.leida = true;
    bool enGrupo = false;
    // Lines are split on '\n', and a trailing '\r' is dropped so CRLF files read the same.
    for (QStringView linea : QStringView(texto).split(QLatin1Char('\n'))) {
        if (linea.endsWith(QLatin1Char('\r')))
            linea.chop(1);
        if (linea.isEmpty() || linea.startsWith(QLatin1Char('#')))
            continue;
        if (linea.startsWith(QLatin1Char('['))) {
            // Solo cuenta el primer grupo [Desktop Entry].
            if (enGrupo)
                break;
            enGrupo = linea.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Keys outside the [Desktop Entry] group, or before it, are ignored.
        if (!enGrupo)
            continue;
        // Lines without '=' are skipped. The key is trimmed, but only leading spaces and tabs are
        // stripped from the value.
        const qsizetype igual = linea.indexOf(QLatin1Char('='));
        if (igual < 0)
            continue;
        const QStringView clave = linea.left(igual).trimmed();
        QStringView valor = linea.mid(igual + 1);
        while (!valor.isEmpty() &&
               (valor.front() == QLatin1Char(' ') || valor.front() == QLatin1Char('\t')))
            valor = valor.mid(1);
        // La primera aparición de una clave es la que vale.
        if (clave == QLatin1String("Name") && !entrada.tieneNombre) {
            entrada.tieneNombre = true;
            entrada.nombre = QuitarEscapes(valor.toString());
        } else if (clave == QLatin1String("Exec") && !entrada.tieneExec) {
            entrada.tieneExec = true;
            entrada.exec = QuitarEscapes(valor.toString());
        } else if (clave == QLatin1String("Hidden")) {
            entrada.oculta = valor == QLatin1String("true");
        }
    }
    return entrada;
}

} // namespace

// Builds the folder list in order: XDG_DATA_HOME or ~/.local/share first, then the absolute
// entries of XDG_DATA_DIRS, or /usr/local/share and /usr/share if there are none. Trailing slashes
// are trimmed and "/applications" is appended. Duplicates are removed keeping the first, which
// preserves priority. Example: "/usr/share/" becomes "/usr/share/applications".
QStringList CarpetasAplicacionesPorDefecto() {
    QStringList carpetas;
    carpetas << CarpetaDatos("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    const QString sistema = qEnvironmentVariable("XDG_DATA_DIRS");
    QStringList datos;
    for (const QString& c : sistema.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(c))
            datos << c;
    if (datos.isEmpty())
        datos << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    carpetas << datos;
    for (QString& c : carpetas) {
        while (c.size() > 1 && c.endsWith(QLatin1Char('/')))
            c.chop(1);
        c += QStringLiteral("/applications");
    }
    carpetas.removeDuplicates();
    return carpetas;
}

std::vector<ProgramaInstalado> ProgramasInstalados(const QStringList& carpetasAplicaciones) {
    std::vector<ProgramaInstalado> programas;
    // Un mismo identificador en varias carpetas: vale el de la primera.
    QSet<QString> vistos;
    for (const QString& carpeta : carpetasAplicaciones) {
        const QDir dir(carpeta);
        // Empty or missing folders are skipped.
        if (carpeta.isEmpty() || !dir.exists())
            continue;
        QStringList rutas;
        QDirIterator it(carpeta, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            rutas << it.next();
        // Paths are sorted so the order within a folder does not depend on directory listing
        // order.
        rutas.sort();
        for (const QString& ruta : rutas) {
            // The desktop id is the relative path with '/' replaced by '-'. Example:
            // "kde/app.desktop" becomes "kde-app.desktop".
            const QString id =
                dir.relativeFilePath(ruta).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (vistos.contains(id))
                continue;
            const Entrada entrada = LeerEntrada(ruta);
            // An unreadable file is not marked as seen, so the same id in a later folder can still
            // be used.
            if (!entrada.leida)
                continue;
            vistos.insert(id);
            // A hidden or incomplete entry still marks its id as seen, so it masks the same id in
            // later folders.
            if (!entrada.oculta && entrada.tieneNombre && entrada.tieneExec)
                programas.push_back({entrada.nombre, entrada.exec, ruta});
        }
    }
    // Sorts case-insensitively, then case-sensitively on ties. The stable sort keeps folder order
    // for identical names.
    std::stable_sort(programas.begin(), programas.end(),
                     [](const ProgramaInstalado& a, const ProgramaInstalado& b) {
                         const int c = a.nombre.compare(b.nombre, Qt::CaseInsensitive);
                         return c != 0 ? c < 0 : a.nombre < b.nombre;
                     });
    return programas;
}

// Returns the names of every installed program, in sorted order.
QStringList BuscarAutoFirma(const QStringList& carpetasAplicaciones) {
    QStringList nombres;
    for (const ProgramaInstalado& p : ProgramasInstalados(carpetasAplicaciones))
        nombres << p.nombre;
    return nombres;
}

// Only ASCII letters are upper-cased, so locale case rules do not apply. Example: "autoFirma"
// matches.
bool EsAutoFirma(const QString& nombre) {
    QString mayusculas = nombre;
    // Solo las letras ASCII pasan a mayúsculas.
    for (QChar& c : mayusculas)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return mayusculas.contains(QLatin1String("AUTOFIRMA"));
}

QString ProgramaDeExec(const QString& exec) {
    // Las palabras de Exec: separadas por blancos; entre comillas dobles, con
    // \", \`, \$ y \\ como escapes.
    QStringList palabras;
    QString palabra;
    bool hayPalabra = false, comillas = false;
    // Outside quotes a backslash is an ordinary character. An empty "" still yields an empty word
    // because hayPalabra is set.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (comillas) {
            if (c == QLatin1Char('"')) {
                comillas = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                palabra += exec.at(++i);
            } else {
                palabra += c;
            }
        } else if (c == QLatin1Char('"')) {
            comillas = true;
            hayPalabra = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hayPalabra)
                palabras << palabra;
            palabra.clear();
            hayPalabra = false;
        } else {
            palabra += c;
            hayPalabra = true;
        }
    }
    if (hayPalabra)
        palabras << palabra;
    // "env VAR=valor programa ...": el programa es el que sigue a las variables.
    qsizetype i = 0;
    // Example: env LANG=C "/opt/af/bin/af" %u gives the words env, LANG=C, /opt/af/bin/af and %u,
    // and returns "/opt/af/bin/af".
    if (!palabras.isEmpty() &&
        QFileInfo(palabras.constFirst()).fileName() == QLatin1String("env")) {
        ++i;
        while (i < palabras.size() && palabras.at(i).contains(QLatin1Char('=')))
            ++i;
    }
    // An empty Exec, or one with only env and variables, yields an empty program.
    if (i >= palabras.size())
        return {};
    const QString programa = palabras.at(i);
    // A word containing '/' is only cleaned. If it is relative, it stays relative and later fails
    // the absolute-path check.
    if (programa.contains(QLatin1Char('/')))
        return QDir::cleanPath(programa);
    // Sin carpeta se busca como lo haría el escritorio, en el PATH.
    const QString encontrado = QStandardPaths::findExecutable(programa);
    // A name not found in PATH is returned bare. It is not absolute, so it counts as missing.
    return encontrado.isEmpty() ? programa : encontrado;
}

std::optional<AutoFirmaDetectada>
DetectarAutoFirma(const std::vector<ProgramaInstalado>& instalados) {
    std::optional<AutoFirmaDetectada> primera;
    for (const ProgramaInstalado& p : instalados) {
        if (!EsAutoFirma(p.nombre))
            continue;
        AutoFirmaDetectada detectada{p.entrada, ProgramaDeExec(p.exec), false};
        const QFileInfo info(detectada.programa);
        // The program exists only if it is an absolute path to a regular, executable file.
        detectada.existe = info.isAbsolute() && info.isFile() && info.isExecutable();
        // Vale la primera cuyo programa está; si ninguno está, se dice de la primera.
        if (detectada.existe)
            return detectada;
        if (!primera)
            primera = detectada;
    }
    return primera;
}

// Returns a single instruction line when any name matches, otherwise the four-line not-detected
// message.
QStringList TextoDeteccion(const QStringList& nombres) {
    for (const QString& nombre : nombres)
        if (EsAutoFirma(nombre))
            return {QStringLiteral("Indica ruta de instalación de AutoFirma")};
    return {QStringLiteral("NO SE HA DETECTADO AUTOFIRMA "),
            QStringLiteral("Velandra NECESITA AUTOFIRMA PARA FIRMAR "),
            QStringLiteral("ELECTRONICAMENTE "), QStringLiteral("LAS FACTURAS GENERADAS.")};
}
