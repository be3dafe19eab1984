/*
 * Builds the invoice book as a CSV for a Spanish spreadsheet and writes it through the atomic
 * writer. TextoCsv first gathers every VAT rate present in any entry, so the header and every row
 * share one column layout. It then guards and quotes each free-text field with Campo, joins fields
 * with semicolons and ends each row with CRLF. GuardarCsv only hands the finished bytes to
 * EscrituraAtomica and finishes it.
 */
#include "LibroCsv.h"

#include "EscrituraAtomica.h"
#include "FormatoUsuario.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <set>

namespace {

// Entre comillas si lleva separador, comillas o saltos; un texto que una
// hoja tomaría por fórmula (=, +, -, @) va precedido de un apóstrofo.
QString Campo(QString texto) {
    // A leading tab or carriage return also gets the apostrophe, so a value like =SUM(A1) becomes
    // '=SUM(A1) and the sheet shows it as text.
    if (!texto.isEmpty() && QStringView(u"=+-@\t\r").contains(texto.front()))
        texto.prepend(QLatin1Char('\''));
    // The apostrophe goes in before this check, so =1;2 ends as '=1;2 inside quotes; inner quotes
    // are doubled, so a"b becomes "a""b".
    if (texto.contains(QLatin1Char(';')) || texto.contains(QLatin1Char('"')) ||
        texto.contains(QLatin1Char('\n')) || texto.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + texto.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    return texto;
}

} // namespace

QByteArray TextoCsv(const std::vector<AsientoFactura>& asientos) {
    // The descending comparator puts the largest Tipo value first, and the set keeps a rate that
    // repeats across invoices only once, so each rate gets one column pair.
    std::set<qint64, std::greater<>> tipos;
    for (const AsientoFactura& a : asientos)
        for (const IvaAsiento& i : a.IvaPorTipo)
            tipos.insert(i.Tipo);

    QStringList titulos = {QStringLiteral("Serie"),
                           QStringLiteral("Número"),
                           QStringLiteral("Fecha"),
                           QStringLiteral("Vencimiento"),
                           QStringLiteral("NIF comprador"),
                           QStringLiteral("Comprador"),
                           QStringLiteral("Órgano gestor"),
                           QStringLiteral("Oficina contable"),
                           QStringLiteral("Unidad tramitadora"),
                           QStringLiteral("Bruto"),
                           QStringLiteral("Descuentos"),
                           QStringLiteral("Base imponible")};
    // With two distinct rates the header has 12 fixed, 4 rate and 11 trailing columns, 27 in all.
    for (qint64 t : tipos)
        titulos << QStringLiteral("Base IVA %1 %").arg(TipoATexto(t))
                << QStringLiteral("Cuota IVA %1 %").arg(TipoATexto(t));
    titulos << QStringLiteral("Cuota IVA") << QStringLiteral("Tipo IRPF")
            << QStringLiteral("Retención IRPF") << QStringLiteral("Total")
            << QStringLiteral("Fichero") << QStringLiteral("SHA-256") << QStringLiteral("Escrita")
            << QStringLiteral("Fichero firmado") << QStringLiteral("Firmada")
            << QStringLiteral("Estado") << QStringLiteral("Rectificación");

    const QString fin = QStringLiteral("\r\n");
    QString texto = titulos.join(u';') + fin;
    for (const AsientoFactura& a : asientos) {
        // Dates and amounts come from the user formatters without Campo, so only free text is
        // quoted or guarded.
        QStringList c = {Campo(a.Serie),
                         Campo(a.Numero),
                         FechaUsuario(a.FechaFactura),
                         FechaUsuario(a.FechaVencimiento),
                         Campo(a.NIFComprador),
                         Campo(a.NombreComprador),
                         Campo(a.OrganoGestor),
                         Campo(a.OficinaContable),
                         Campo(a.UnidadTramitadora),
                         CentimosATexto(a.TotalBruto),
                         CentimosATexto(a.TotalDescuento),
                         CentimosATexto(a.BaseImponible)};
        for (qint64 t : tipos) {
            const auto it = std::find_if(a.IvaPorTipo.begin(), a.IvaPorTipo.end(),
                                         [t](const IvaAsiento& i) { return i.Tipo == t; });
            // An invoice without this rate gets two empty fields, keeping its row aligned with the
            // header.
            if (it == a.IvaPorTipo.end())
                c << QString() << QString();
            else
                c << CentimosATexto(it->BaseImponible) << CentimosATexto(it->Cuota);
        }
        // A replaced invoice reads Reemplazada even if it is also cancelled, because that test
        // comes first.
        c << CentimosATexto(a.CuotaIva) << TipoATexto(a.TipoIRPF) << CentimosATexto(a.CuotaIRPF)
          << CentimosATexto(a.TotalFactura) << Campo(QDir::toNativeSeparators(a.Ruta))
          << QString::fromLatin1(a.Sha256) << MomentoLocalUsuario(a.Escrita)
          << Campo(QDir::toNativeSeparators(a.RutaFirmada)) << MomentoLocalUsuario(a.Firmada)
          << (!a.EnVigor()      ? QStringLiteral("Reemplazada")
              : a.EstaAnulada() ? QStringLiteral("Anulada")
                                : QStringLiteral("En vigor"))
          << Campo(TextoRectificacion(a));
        texto += c.join(u';') + fin;
    }
    return QByteArray("\xEF\xBB\xBF") + texto.toUtf8();
}

void GuardarCsv(const QString& ruta, const std::vector<AsientoFactura>& asientos) {
    EscrituraAtomica fichero(ruta);
    // The whole CSV is built in memory first, so the file gets it in one write.
    fichero.Escribir(TextoCsv(asientos));
    fichero.Terminar();
}
