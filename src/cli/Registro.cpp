// velandra-cli registro: el libro de facturas emitidas, como en la ventana
// "Facturas emitidas": las filas del año, el trimestre y el comprador pedidos
// con sus sumas debajo, o en CSV para una hoja de cálculo; y --copia, la
// copia de seguridad del libro.
#include "Error.h"
#include "FormatoUsuario.h"
#include "LibroAbierto.h"
#include "LibroCsv.h"
#include "Orden.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A date that is not valid prints as ten spaces instead of text, so the columns after it stay
// where they are on every row.
QString Fecha(const QDate& fecha) {
    return fecha.isValid() ? FechaUsuario(fecha) : QString(10, u' ');
}

// Una columna de ancho fijo: el texto cortado o rellenado; los importes, a
// la derecha.
QString Col(const QString& texto, int ancho) {
    // The third argument cuts text that is too long, so a 40-character buyer name keeps only its
    // first 30 characters and never pushes the amounts to the right.
    return texto.leftJustified(ancho, u' ', true);
}
// Amounts are padded on the left but never cut: an amount wider than `ancho` takes more room and
// moves the rest of that row.
QString Imp(qint64 centimos, int ancho = 12) {
    return CentimosUsuario(centimos).rightJustified(ancho);
}

// Lo que se dice tras los importes: reemplazada o anulada, y qué rectifica
// o qué la rectifica.
QString Anotaciones(const AsientoFactura& a) {
    QString texto;
    // Being replaced is checked first, so a replaced invoice that is also annulled shows only
    // "(reemplazada)".
    if (!a.EnVigor())
        texto += QStringLiteral("  (reemplazada)");
    else if (a.EstaAnulada())
        texto += QStringLiteral("  (anulada)");
    // The rectification link is added in either case, after the status, whenever
    // `TextoRectificacion` gives any text.
    if (const QString enlace = TextoRectificacion(a); !enlace.isEmpty())
        texto += QStringLiteral("  ") + enlace;
    return texto;
}

// The header widths (11, 6, 13, 11, 30, 15, 12, 12, 12) are the same as the row widths, so the
// titles sit over their columns.
QString Tabla(const std::vector<AsientoFactura>& filas, const SumasLibro& s) {
    QStringList lineas;
    lineas << Col(QStringLiteral("Fecha"), 11) + Col(QStringLiteral("Serie"), 6) +
                  Col(QStringLiteral("Número"), 13) + Col(QStringLiteral("N.I.F."), 11) +
                  Col(QStringLiteral("Comprador"), 30) +
                  QStringLiteral("Base imponible").rightJustified(15) +
                  QStringLiteral("I.V.A.").rightJustified(12) +
                  QStringLiteral("I.R.P.F.").rightJustified(12) +
                  QStringLiteral("Total").rightJustified(12);
    for (const AsientoFactura& a : filas)
        lineas << Col(Fecha(a.FechaFactura), 11) + Col(a.Serie, 6) + Col(a.Numero, 13) +
                      Col(a.NIFComprador, 11) + Col(a.NombreComprador, 30) +
                      Imp(a.BaseImponible, 15) + Imp(a.CuotaIva) + Imp(a.CuotaIRPF) +
                      Imp(a.TotalFactura) + Anotaciones(a);
    lineas << QString();
    // The count comes from `s` and not from `filas.size()`, because with --reemplazadas the list
    // also holds rows that are not counted.
    lineas << QStringLiteral("Facturas en vigor: %1").arg(s.Facturas);
    lineas << QStringLiteral("Base imponible:   ") + Imp(s.BaseImponible, 15);
    // There is one line for each VAT rate. The label is padded to 18 characters, the same as "Base
    // imponible:   ", so every 15-wide amount below lines up.
    for (const IvaAsiento& i : s.IvaPorTipo)
        lineas
            << (QStringLiteral("I.V.A. ") + PorcentajeUsuario(i.Tipo / 100.0)).leftJustified(18) +
                   Imp(i.Cuota, 15) + QStringLiteral("  sobre una base de ") +
                   CentimosUsuario(i.BaseImponible);
    lineas << QStringLiteral("I.V.A.:           ") + Imp(s.CuotaIva, 15);
    lineas << QStringLiteral("I.R.P.F.:         ") + Imp(s.CuotaIRPF, 15);
    lineas << QStringLiteral("Total:            ") + Imp(s.TotalFactura, 15);
    return lineas.join(u'\n');
}

int Registro(const QStringList& argumentos) {
    // The first list holds the options read with `Valor`; --csv and --reemplazadas are only tested
    // with `Tiene`.
    const Argumentos args(argumentos,
                          {QStringLiteral("--año"), QStringLiteral("--anio"),
                           QStringLiteral("--trimestre"), QStringLiteral("--comprador"),
                           QStringLiteral("--copia")},
                          {QStringLiteral("--csv"), QStringLiteral("--reemplazadas")});
    if (!args.Error().isEmpty())
        return ErrorUso(args.Error());
    if (!args.Posicionales().isEmpty())
        return ErrorUso(QStringLiteral("sobra el argumento \"%1\".").arg(args.Posicionales()[0]));

    FiltroLibro filtro;
    // If both spellings are given, --año is used and --anio is ignored.
    const QString anio = args.Tiene(QStringLiteral("--año")) ? args.Valor(QStringLiteral("--año"))
                                                             : args.Valor(QStringLiteral("--anio"));
    // Every option except --copia counts here, so that --copia can be refused when it comes with
    // anything else.
    const bool hayFiltro = !anio.isEmpty() || args.Tiene(QStringLiteral("--trimestre")) ||
                           args.Tiene(QStringLiteral("--comprador")) ||
                           args.Tiene(QStringLiteral("--csv")) ||
                           args.Tiene(QStringLiteral("--reemplazadas"));
    if (!anio.isEmpty()) {
        bool bien = false;
        filtro.Anio = anio.toInt(&bien);
        // "2024" is accepted. "24" parses but is outside 1900–2099, and "abc" fails `toInt`; both
        // give a usage error.
        if (!bien || filtro.Anio < 1900 || filtro.Anio > 2099)
            return ErrorUso(
                QStringLiteral("el año \"%1\" no es un año entre 1900 y 2099.").arg(anio));
    }
    if (args.Tiene(QStringLiteral("--trimestre"))) {
        const QString t = args.Valor(QStringLiteral("--trimestre"));
        bool bien = false;
        filtro.Trimestre = t.toInt(&bien);
        // The range is checked before the year, so "--trimestre 5" without --año reports the bad
        // quarter, not the missing year.
        if (!bien || filtro.Trimestre < 1 || filtro.Trimestre > 4)
            return ErrorUso(QStringLiteral("el trimestre \"%1\" no es 1, 2, 3 ni 4.").arg(t));
        // A quarter is accepted only after a year has been set in `filtro.Anio`.
        if (!filtro.Anio)
            return ErrorUso(QStringLiteral("--trimestre necesita --año."));
    }
    filtro.NIFComprador = args.Valor(QStringLiteral("--comprador"));
    filtro.Reemplazadas = args.Tiene(QStringLiteral("--reemplazadas"));

    // Usage errors have already returned. From here on, an `ErrorVelandra` from the book goes to
    // stderr and exits with `SalidaDatos`.
    try {
        if (args.Tiene(QStringLiteral("--copia"))) {
            if (hayFiltro)
                return ErrorUso(QStringLiteral("--copia no lleva más opciones."));
            // The path is made absolute, so the path that is checked, written to and printed is
            // the same even if it was given relative.
            const QString destino =
                QFileInfo(args.Valor(QStringLiteral("--copia"))).absoluteFilePath();
            // The destination is checked before the book is opened, so a bad destination fails
            // without touching Facturas.db.
            ComprobarSalida(destino, {});
            LibroAbierto(CarpetaDelPrograma())->CopiaDeSeguridad(destino);
            Escribir(stdout, QDir::toNativeSeparators(destino));
            return SalidaBien;
        }
        const std::shared_ptr<LibroFacturas> libro = LibroAbierto(CarpetaDelPrograma());
        const std::vector<AsientoFactura> filas = libro->Listar(filtro);
        if (args.Tiene(QStringLiteral("--csv"))) {
            // The CSV bytes are written as they are with `fwrite` and flushed right away, not
            // passed through `Escribir`, which takes a `QString`.
            const QByteArray csv = TextoCsv(filas);
            std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout);
            std::fflush(stdout);
            return SalidaBien;
        }
        // The sums are asked of the book again with the same filter; they are not added up from
        // `filas`.
        Escribir(stdout, Tabla(filas, libro->Sumar(filtro)));
        return SalidaBien;
    } catch (const ErrorVelandra& e) {
        Escribir(stderr, e.mensaje());
        return SalidaDatos;
    }
}

} // namespace

OrdenCli OrdenRegistro() {
    return {QStringLiteral("registro"),
            QStringLiteral("registro [--año AAAA [--trimestre 1-4]] [--csv] [--copia FICHERO]"),
            QStringLiteral(
                "Muestra el libro de facturas emitidas (Facturas.db, junto a Registro.Ini):\n"
                "las facturas del año, el trimestre y el comprador pedidos, con sus sumas\n"
                "(base imponible, I.V.A. por tipo, I.R.P.F. y total). Con --csv, las\n"
                "filas en CSV para una hoja de cálculo. --comprador NIF: solo las de ese\n"
                "comprador. --reemplazadas: también las reemplazadas por otra de la misma\n"
                "serie y número (no suman). --copia: copia de seguridad del libro en\n"
                "FICHERO, sola."),
            Registro};
}
