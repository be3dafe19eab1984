// El documento de una factura hecha de textos y números cualesquiera (planos
// de Unicode, controles, sustitutos sueltos, NaN, infinitos, enormes): siempre
// XML bien formado, con una InvoiceLine por línea y los textos conservados
// salvo los caracteres que XML 1.0 no admite.
#include "Documento.h"
#include "Error.h"
#include "Factura.h"

#include <QXmlStreamReader>
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints what failed and its detail to stderr, then aborts so that libFuzzer records the input as
// a crash.
[[noreturn]] void Fallo(const char* que, const QString& detalle = {}) {
    std::fprintf(stderr, "FALLO: %s %s\n", que, qPrintable(detalle));
    std::abort();
}

// Each of up to 48 draws spends one selector byte. 0–95 take kEspeciales[tipo % 24]; for example
// 30 gives index 6. 96–159 give a lowercase letter; for example 100 gives 'a' + 22 = 'w'. 160–223
// give any raw 16-bit unit, lone surrogates included. 224–255 give a supplementary character.
QString Texto(FuzzedDataProvider& d) {
    static constexpr char16_t kEspeciales[] = {u'&',   u'<',   u'>',   u'"',   u'\'',  u']',
                                               u'\r',  u'\n',  u'\t',  0x0000, 0x0001, 0x001F,
                                               0x007F, 0x0085, 0xD800, 0xDBFF, 0xDC00, 0xDFFF,
                                               0xFFFE, 0xFFFF, 0xFEFF, 0x2028, u'ñ',   u'€'};
    const int largo = d.ConsumeIntegralInRange(0, 48);
    QString t;
    // The loop ends early once the provider has no bytes left, so short inputs give short strings.
    for (int i = 0; i < largo && d.remaining_bytes() > 0; ++i) {
        const uint8_t tipo = d.ConsumeIntegral<uint8_t>();
        if (tipo < 96) {
            t += QChar(kEspeciales[tipo % std::size(kEspeciales)]);
        } else if (tipo < 160) {
            t += QChar(char16_t(u'a' + tipo % 26));
        } else if (tipo < 224) {
            t += QChar(d.ConsumeIntegral<char16_t>());
        } else {
            // Un carácter de cualquier plano, también los de fuera de Unicode
            // cortados a su par de sustitutos.
            const char32_t c = d.ConsumeIntegralInRange<char32_t>(0x10000, 0x10FFFF);
            // The range starts at 0x10000, so each draw here adds a surrogate pair of two code
            // units, and a string can reach 96 units.
            t += QString::fromUcs4(&c, 1);
        }
    }
    return t;
}

// There are four shapes: whole numbers within ±1000, values with three decimals within ±100 (for
// example 12345 / 1000.0 = 12.345), any double from the provider, and 64 raw bits reinterpreted,
// which can be NaN, an infinity or a subnormal.
double Numero(FuzzedDataProvider& d) {
    switch (d.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return d.ConsumeIntegralInRange(-1000, 1000);
    case 1:
        return d.ConsumeIntegralInRange(-100000, 100000) / 1000.0;
    case 2:
        return d.ConsumeFloatingPoint<double>();
    default:
        return std::bit_cast<double>(d.ConsumeIntegral<uint64_t>());
    }
}

// Half the time this returns a null QDate. Otherwise it returns a Julian day within ±10,000,000,
// which reaches negative years and years far beyond four digits.
QDate Fecha(FuzzedDataProvider& d) {
    if (d.ConsumeBool())
        return QDate();
    return QDate::fromJulianDay(d.ConsumeIntegralInRange<qint64>(-10000000, 10000000));
}

// Bytes 0–99 give 'J', 100–199 give 'F', and 200–255 give the Latin-1 character of the byte
// itself, a type the document does not expect.
QChar Persona(FuzzedDataProvider& d) {
    const uint8_t c = d.ConsumeIntegral<uint8_t>();
    return c < 100 ? QChar(u'J') : c < 200 ? QChar(u'F') : QChar(char16_t(c));
}

// El texto tal como lo devuelve un lector XML: sin los caracteres no admitidos
// y con los saltos de línea normalizados.
QString Esperado(const QString& t) {
    QString r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        char32_t c = t[i].unicode();
        // A well-formed surrogate pair is copied whole and both units are skipped. A lone
        // surrogate falls through and is dropped by the check below.
        if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            r += t[i];
            r += t[++i];
            continue;
        }
        // This follows the XML 1.0 Char rule: tab, LF and CR below 0x20, and everything from 0x20
        // up except surrogates, U+FFFE and U+FFFF. So U+0001 is dropped and U+0085 is kept.
        const bool admitido = c >= 0x20
                                  ? !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF
                                  : c == 0x9 || c == 0xA || c == 0xD;
        if (admitido)
            r += QChar(char16_t(c));
    }
    // CRLF must be replaced before lone CR. For example, "a\r\r\nb" becomes "a\r\nb" and then
    // "a\n\nb", two line breaks as a reader sees them; the reverse order would give three.
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.replace(u'\r', u'\n');
    return r;
}

// Every field is drawn in a fixed order from the provider, so the same input always rebuilds the
// same invoice.
void Rellenar(FuzzedDataProvider& d, Factura& f) {
    f.Serie = Texto(d);
    f.Numero = Texto(d);
    f.FechaFactura = Fecha(d);
    f.FechaVencimiento = Fecha(d);
    // Half the time this uses an entry of ItemsIRPF at index 0–3, where value() gives an empty
    // string past the end; otherwise it uses random text.
    f.ItemIRPF =
        d.ConsumeBool() ? Factura::ItemsIRPF().value(d.ConsumeIntegralInRange(0, 3)) : Texto(d);
    f.CuentaCompleta = Texto(d);
    DatosEmisor& e = f.Emisor;
    e.TipoPersona = Persona(d);
    for (QString* s :
         {&e.Nombre, &e.Apellido1, &e.Apellido2, &e.Direccion, &e.CP, &e.Poblacion, &e.Provincia,
          &e.NIF, &e.Contacto, &e.Mail, &e.Entidad, &e.Oficina, &e.DC, &e.Cuenta, &e.IBAN})
        *s = Texto(d);
    DatosCliente& c = f.Cliente;
    c.TipoPersona = Persona(d);
    for (QString* s :
         {&c.Nombre, &c.Direccion, &c.CP, &c.Poblacion, &c.Provincia, &c.NIF, &c.Contacto})
        *s = Texto(d);
    // Only the entries already in both lists are overwritten; none are added.
    for (auto* centros : {&f.Centros, &f.CentrosOcultos}) {
        for (CentroAdministrativo& centro : *centros) {
            centro.Codigo = Texto(d);
            centro.Nombre = Texto(d);
        }
    }
    f.AdmonEstado = d.ConsumeBool();

    Memoria& m = f.Lineas;
    m.Abrir();
    const int lineas = d.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < lineas; ++i) {
        // From the second line on, one draw in eight inserts at an existing position. The
        // condition i > 0 keeps ConsumeIntegralInRange from getting the inverted range 0 to -1 on
        // an empty table.
        if (i > 0 && d.ConsumeIntegralInRange(0, 7) == 0) {
            m.IrA(d.ConsumeIntegralInRange(0, m.Cuantas() - 1));
            m.Insertar();
        } else {
            m.Anadir();
        }
        if (d.ConsumeIntegralInRange(0, 9) == 0)
            m.FijarTexto(CampoLinea::Descripcion, QString::fromUtf16(DescripcionCanon));
        else
            m.FijarTexto(CampoLinea::Descripcion, Texto(d));
        for (CampoLinea campo :
             {CampoLinea::Cantidad, CampoLinea::Precio, CampoLinea::Dto, CampoLinea::iva}) {
            // Values 0–15 leave the field empty. For iva, 16–63 pick 21, 10, 4 or 0 by forma % 4,
            // so 18 gives 4. Every other case draws a Numero.
            const uint8_t forma = d.ConsumeIntegral<uint8_t>();
            if (forma < 16)
                m.FijarNumero(campo, std::nullopt);
            else if (forma < 64 && campo == CampoLinea::iva)
                m.FijarNumero(campo, std::array{21, 10, 4, 0}[forma % 4]);
            else
                m.FijarNumero(campo, Numero(d));
        }
        if (d.ConsumeBool()) {
            m.FijarTexto(CampoLinea::Expediente, Texto(d));
            m.FijarFecha(CampoLinea::FECHA_EXPEDIENTE, Fecha(d));
        }
        // La última puede quedar a medio editar: el documento la asienta.
        if (i + 1 < lineas || d.ConsumeBool())
            m.Publicar();
    }
    // Totales cualesquiera, como si la ventana los tuviera así.
    if (d.ConsumeIntegralInRange(0, 3) == 0) {
        // One input in four overwrites the six totals with arbitrary values, NaN and infinities
        // included.
        for (double* t : {&f.TotalBruto, &f.TotalDescuento, &f.BaseImponible, &f.CuotaIva,
                          &f.CuotaIRPF, &f.TotalFactura})
            *t = Numero(d);
    }
}

} // namespace

// Builds the document and reads it once with QXmlStreamReader. It counts InvoiceLine elements,
// keeps the last InvoiceNumber and InvoiceSeriesCode and the first CorporateName, then aborts on
// any mismatch with the Factura.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    FuzzedDataProvider d(datos, n);
    Factura f;
    Rellenar(d, f);

    QByteArray xml;
    try {
        xml = ConstruirDocumento(f);
    } catch (const ErrorVelandra&) {
        // Sin elemento elegido en la lista del IRPF: no hay documento.
        return 0;
    }

    QXmlStreamReader lector(xml);
    int lineas = 0;
    QString numero, serie, nombreVendedor;
    bool vendedorVisto = false; // el primer CorporateName es el del vendedor
    // readElementText leaves the reader on the element's end tag, so the loop goes on from there.
    while (!lector.atEnd()) {
        lector.readNext();
        if (!lector.isStartElement())
            continue;
        const QStringView nombre = lector.name();
        if (nombre == u"InvoiceLine")
            ++lineas;
        else if (nombre == u"InvoiceNumber")
            numero = lector.readElementText();
        else if (nombre == u"InvoiceSeriesCode")
            serie = lector.readElementText();
        else if (nombre == u"CorporateName" && !vendedorVisto) {
            nombreVendedor = lector.readElementText();
            vendedorVisto = true;
        }
    }
    // This also reports a document that ends before its root element closes.
    if (lector.hasError())
        Fallo("documento mal formado:", lector.errorString());
    if (lineas != f.Lineas.Cuantas())
        Fallo("no hay una InvoiceLine por línea");
    // A missing element reads as an empty string, which matches only if the expected text filters
    // down to empty.
    if (numero != Esperado(f.Numero) || serie != Esperado(f.Serie))
        Fallo("el número o la serie no se conservan");
    // This is skipped when TipoPersona is 'F'. Every other type, including the odd ones from
    // Persona, must put Nombre in the first CorporateName.
    if (f.Emisor.TipoPersona != u'F' && nombreVendedor != Esperado(f.Emisor.Nombre))
        Fallo("el nombre del vendedor no se conserva");
    return 0;
}
