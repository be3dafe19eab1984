/*
 * Shared plumbing for the velandra-cli commands: writing lines in the local 8-bit encoding,
 * reading arguments, and running a command over several files. PorCadaFicheroEnTandas calls `uno`
 * for each file and queues its result. Queued lines are printed in file order once the head of the
 * queue has one. Files that return nullopt wait until cerrarTanda runs `cerrar`, whose lines fill
 * the waiting entries in order. While the loop runs, progresoActual points at its Progreso, so
 * EscribirAviso can clear the progress line before writing.
 */
#include "Orden.h"

#include "CarpetaDatos.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "Generacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <exception>
#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <unistd.h>
#endif

// Every call adds a newline and flushes, so lines sent to stdout and stderr appear in the order
// they were written.
void Escribir(std::FILE* destino, const QString& texto) {
    const QByteArray b = texto.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), destino);
    std::fputc('\n', destino);
    std::fflush(destino);
}

namespace {

// Texto sin salto de línea final, para la línea de progreso.
void EscribirSinSalto(std::FILE* destino, const QString& texto) {
    const QByteArray b = texto.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), destino);
    std::fflush(destino);
}

// La línea de progreso en la salida de error, solo si es un terminal: se
// escribe sobre sí misma y se borra antes de cada línea de resultado.
class Progreso {
public:
    explicit Progreso(bool varios) {
#ifdef Q_OS_UNIX
        // Progress shows only with more than one file and stderr on a terminal; off Unix activo_
        // stays false and every method does nothing visible.
        activo_ = varios && ::isatty(::fileno(stderr));
        winsize tamano{};
        // The terminal width is used only if ioctl succeeds and reports more than 20 columns;
        // otherwise 80 is kept.
        if (activo_ && ::ioctl(::fileno(stderr), TIOCGWINSZ, &tamano) == 0 && tamano.ws_col > 20)
            columnas_ = tamano.ws_col;
#else
        Q_UNUSED(varios);
#endif
    }
    void Mostrar(const QString& texto) {
        if (!activo_)
            return;
        // With 80 columns, a 100-character text becomes its first 78 characters plus an ellipsis,
        // 79 in all, so it never reaches the last column.
        QString linea = texto;
        // Control characters such as newline or escape become "?", so a file name cannot break the
        // single line or move the cursor.
        linea.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")),
                      QStringLiteral("?"));
        // Más larga que el terminal, se partiría y \r no volvería a su principio.
        if (linea.size() >= columnas_)
            linea = linea.left(columnas_ - 2) + QChar(0x2026);
        // "\r" returns to column 0 and ESC[K erases to the end of the line, so each call
        // overwrites the previous progress text.
        EscribirSinSalto(stderr, QStringLiteral("\r\x1b[K") + linea);
        mostrado_ = true;
    }
    void Borrar() {
        if (mostrado_)
            EscribirSinSalto(stderr, QStringLiteral("\r\x1b[K"));
        mostrado_ = false;
    }
    // Antes de un aviso: el de una factura puede llegar tras el de otra,
    // con la línea ya borrada; se empieza igual desde su principio.
    void EmpezarLinea() {
        if (activo_)
            EscribirSinSalto(stderr, QStringLiteral("\r\x1b[K"));
        mostrado_ = false;
    }

private:
    // activo_ is fixed by the constructor; mostrado_ records whether a progress text is currently
    // on screen and needs erasing.
    bool activo_ = false;
    bool mostrado_ = false;
    int columnas_ = 80;
};

// La de la orden que está tratando ficheros, si alguna.
Progreso* progresoActual = nullptr;

} // namespace

void EscribirAviso(const QString& texto) {
    // Null outside a file loop, and then the warning is written directly.
    if (progresoActual)
        progresoActual->EmpezarLinea();
    Escribir(stderr, texto);
}

QString CarpetaDelPrograma() {
    // No cambia mientras dura la orden, y una con muchos ficheros la pide
    // para cada uno.
    static const QString carpeta = CarpetaDatos(QCoreApplication::applicationDirPath());
    return carpeta;
}

QString TextoUso() {
    QString texto = QStringLiteral("Uso:\n");
    for (const OrdenCli& orden : Ordenes())
        texto += QStringLiteral("  velandra-cli ") + orden.uso + QLatin1Char('\n');
    texto += QStringLiteral(
        "  velandra-cli --donde\n  velandra-cli --declaracion\n  velandra-cli --version\n");
    for (const OrdenCli& orden : Ordenes()) {
        texto += QLatin1Char('\n');
        const QStringList lineas = orden.ayuda.split(QLatin1Char('\n'));
        // The first help line of each command starts with its name padded to 10 columns, e.g.
        // "pdf" followed by seven spaces; later lines start with 10 spaces.
        for (qsizetype i = 0; i < lineas.size(); ++i)
            texto += (i == 0 ? orden.nombre.leftJustified(10) : QString(10, QLatin1Char(' '))) +
                     lineas[i] + QLatin1Char('\n');
    }
    texto += QStringLiteral("\n--donde   Muestra la carpeta de Registro.Ini y los demás ficheros.");
    texto += QStringLiteral("\n--declaracion\n          Muestra la declaración responsable del "
                            "sistema informático de facturación.");
    return texto;
}

int ErrorUso(const QString& motivo) {
    Escribir(stderr, QStringLiteral("velandra-cli: ") + motivo + QLatin1Char('\n') + TextoUso());
    return SalidaUso;
}

Argumentos::Argumentos(const QStringList& argumentos, const QStringList& conValor,
                       const QStringList& sinValor) {
    // The loop stops at the first error, so later arguments are not examined.
    for (qsizetype i = 0; i < argumentos.size() && error_.isEmpty(); ++i) {
        const QString& a = argumentos[i];
        if (!a.startsWith(QLatin1String("--"))) {
            // A lone "-" is kept as a positional; "-x" is an unknown option.
            if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
                error_ = QStringLiteral("opción desconocida \"%1\".").arg(a);
            else
                posicionales_ << a;
            continue;
        }
        // The split is at the first '=': "--salida=a=b" gives the name "--salida" and the value
        // "a=b".
        const qsizetype igual = a.indexOf(QLatin1Char('='));
        const QString nombre = igual < 0 ? a : a.left(igual);
        if (sinValor.contains(nombre)) {
            if (igual >= 0)
                error_ = QStringLiteral("%1 no lleva valor.").arg(nombre);
            opciones_ << nombre;
            valores_ << QString();
        } else if (conValor.contains(nombre)) {
            QString valor;
            if (igual >= 0)
                valor = a.mid(igual + 1);
            else if (i + 1 < argumentos.size())
                valor = argumentos[++i];
            else
                error_ = QStringLiteral("falta el valor de %1.").arg(nombre);
            // An empty value is rejected whether it comes from "--salida=" or an empty argument;
            // after a missing value the error is not overwritten.
            if (error_.isEmpty() && valor.isEmpty())
                error_ = QStringLiteral("el valor de %1 está vacío.").arg(nombre);
            // Every occurrence is appended, so repeated options keep their order.
            opciones_ << nombre;
            valores_ << valor;
        } else {
            error_ = QStringLiteral("opción desconocida \"%1\".").arg(a);
        }
    }
}

QString Argumentos::Valor(const QString& opcion) const {
    // lastIndexOf makes the last occurrence win: "--irpf 15 --irpf 18" gives "18".
    const qsizetype i = opciones_.lastIndexOf(opcion);
    return i < 0 ? QString() : valores_[i];
}

bool Argumentos::Tiene(const QString& opcion) const {
    return opciones_.contains(opcion);
}

int PorCadaFichero(const QStringList& ficheros, const QString& accion,
                   const std::function<QString(const QString& fichero)>& uno) {
    // Every result becomes a line and `cerrar` is empty, so no file waits and cerrarTanda does
    // nothing.
    return PorCadaFicheroEnTandas(ficheros, accion,
                                  [&uno](const QString& fichero, const std::function<void()>&) {
                                      return std::optional<QString>(uno(fichero));
                                  },
                                  {});
}

int PorCadaFicheroEnTandas(
    const QStringList& ficheros, const QString& accion,
    const std::function<std::optional<QString>(const QString& fichero,
                                               const std::function<void()>& cerrarTanda)>& uno,
    const std::function<std::vector<LineaFichero>()>& cerrar) {
    const bool varios = ficheros.size() > 1;
    Progreso progreso(varios);
    progresoActual = &progreso;
    // The guard clears the global on every exit, including exceptions from `uno` that are not
    // caught below.
    const auto fin = qScopeGuard([] { progresoActual = nullptr; });
    bool alguno = false;
    // Lo tratado y aún sin mostrar, en orden: las líneas salen en el orden de
    // los ficheros aunque unos esperen al cierre de su tanda.
    struct Hecho {
        QString fichero;
        std::optional<LineaFichero> linea;
    };
    std::vector<Hecho> cola;
    const auto mostrar = [&] {
        std::size_t i = 0;
        // Only the leading run of entries that have a line is printed; the first waiting entry
        // holds back every later one to keep file order.
        for (; i < cola.size() && cola[i].linea; ++i) {
            progreso.Borrar();
            const LineaFichero& l = *cola[i].linea;
            if (l.bien) {
                Escribir(stdout, l.linea);
                continue;
            }
            alguno = true;
            // With several files a failure goes to stderr as "<fichero>: " plus the message folded
            // into one line; with one file the message keeps its line breaks.
            Escribir(stderr, varios ? QDir::toNativeSeparators(cola[i].fichero) +
                                          QStringLiteral(": ") + EnUnaLinea(l.linea)
                                    : l.linea);
        }
        cola.erase(cola.begin(), cola.begin() + qsizetype(i));
    };
    const std::function<void()> cerrarTanda = [&] {
        if (!cerrar)
            return;
        std::vector<LineaFichero> cerradas;
        try {
            cerradas = cerrar();
        } catch (const ErrorVelandra& e) {
            cerradas.clear();
            for (Hecho& h : cola)
                if (!h.linea)
                    h.linea = LineaFichero{e.mensaje(), false};
        }
        std::size_t j = 0;
        // Waiting entries take `cerrar`'s lines in queue order; if it returns fewer lines than
        // there are waiting entries, the rest fail with "no se terminó.".
        for (Hecho& h : cola)
            if (!h.linea)
                h.linea = j < cerradas.size()
                              ? cerradas[j++]
                              : LineaFichero{QStringLiteral("no se terminó."), false};
        mostrar();
    };
    for (qsizetype i = 0; i < ficheros.size(); ++i) {
        const QString& fichero = ficheros[i];
        // The counter is 1-based: the third of ten files shows "generar 3/10: a.ini".
        progreso.Mostrar(QStringLiteral("%1 %2/%3: %4")
                             .arg(accion)
                             .arg(i + 1)
                             .arg(ficheros.size())
                             .arg(QDir::toNativeSeparators(fichero)));
        Hecho hecho{fichero, std::nullopt};
        try {
            if (std::optional<QString> linea = uno(fichero, cerrarTanda))
                hecho.linea = LineaFichero{*linea, true};
        } catch (const ErrorVelandra& e) {
            hecho.linea = LineaFichero{e.mensaje(), false};
        } catch (const std::bad_alloc&) {
            hecho.linea = LineaFichero{
                QStringLiteral("no hay memoria suficiente para tratar el fichero."), false};
        }
        cola.push_back(std::move(hecho));
        mostrar();
    }
    // The last close resolves whatever still waits before the progress line is erased.
    cerrarTanda();
    progreso.Borrar();
    return alguno ? SalidaDatos : SalidaBien;
}

QString EnUnaLinea(const QString& texto) {
    // "a\n  b\r\n c" becomes "a b c"; trimming first removes leading and trailing blanks.
    static const QRegularExpression saltos(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return texto.trimmed().replace(saltos, QStringLiteral(" "));
}

void ComprobarLegible(const QString& fichero, const QString& que) {
    const QFileInfo info(fichero);
    QString motivo;
    // The first failing check gives the reason; QFileInfo follows symbolic links, so a link to a
    // folder reports "es una carpeta.".
    if (!info.exists())
        motivo = QStringLiteral("no existe.");
    else if (info.isDir())
        motivo = QStringLiteral("es una carpeta.");
    else if (!info.isFile())
        motivo = QStringLiteral("no es un fichero normal.");
    else if (!info.isReadable())
        motivo = QStringLiteral("no hay permiso para leerlo.");
    if (!motivo.isEmpty()) {
        throw ErrorVelandra(QStringLiteral("No se puede leer %1 %2: %3")
                                .arg(que, QDir::toNativeSeparators(fichero), motivo));
    }
}

void ComprobarSalida(const QString& salida, const QStringList& entradas) {
    // ProblemaFicheroPropio is consulted only when ProblemaDestino finds nothing, so the message
    // names a single problem.
    QString problema = ProblemaDestino(salida, entradas);
    if (problema.isEmpty())
        problema = ProblemaFicheroPropio(salida, CarpetaDelPrograma(),
                                         QCoreApplication::applicationDirPath());
    if (!problema.isEmpty())
        throw ErrorVelandra(MensajeNoSeEscribe(salida, problema));
}

QString SalidaPedida(const QString& salida, const QString& extension) {
    const QFileInfo pedida(salida);
    // ProblemaDestino is checked only for a link, an existing non-file or a path ending in a
    // separator; an ordinary path goes straight to ConExtension.
    if (pedida.isSymLink() || (pedida.exists() && !pedida.isFile()) || salida.endsWith(u'/') ||
        salida.endsWith(QDir::separator())) {
        if (const QString problema = ProblemaDestino(salida); !problema.isEmpty())
            throw ErrorVelandra(MensajeNoSeEscribe(salida, problema));
    }
    return ConExtension(pedida.absoluteFilePath(), extension);
}

std::optional<FormaFecha> FormaFechaPedida(const Argumentos& args, QString* motivo) {
    // Without the option, a default FormaFecha, which reads day/month/year.
    if (!args.Tiene(QStringLiteral("--formato-fecha")))
        return FormaFecha();
    // On a bad format Desde returns empty and leaves the reason in *motivo for ErrorUso.
    return FormaFecha::Desde(args.Valor(QStringLiteral("--formato-fecha")), motivo);
}
