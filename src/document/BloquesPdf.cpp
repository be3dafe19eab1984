// Lo que dibuja cada bloque de la factura: el membrete y los datos de la
// factura, las cajas del cliente y de los centros, las cabeceras de página y
// de la tabla, y el bloque final (impuestos, totales, pago y firma). Aparte
// del recorrido de la maqueta para que cada bloque se lea entero.

#include "CodigosFacturae.h"
#include "FormatoUsuario.h"
#include "FormatosPdf.h"
#include "MaquetaPdf.h"
#include "QrTributario.h"
#include "Rectificativa.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace facturapdf {

// Lays out the issuer block from y downwards and returns the height it used. Each Parrafo call
// returns the height of the text it set, and that is added to y, so the result is the final y
// minus the starting y0.
qreal Maqueta::Membrete(qreal x, qreal y, qreal ancho) {
    const ParteLeida& e = cabecera_->emisor;
    const qreal y0 = y;
    y += Parrafo(emisor_, x, y, ancho, e.NombreVisible());
    // The trade name is printed only when it has text and differs from NombreVisible. A party
    // whose trade name equals its visible name therefore does not show the same name twice.
    if (!e.nombreComercial.trimmed().isEmpty() && e.nombreComercial != e.NombreVisible())
        y += Parrafo(normal_, x, y, ancho, e.nombreComercial.trimmed(), ColorSuave);
    y += Mm(1.5);
    for (const QString& r : Domicilio(e))
        y += Parrafo(normal_, x, y, ancho, r);
    // The NIF line is written even when nif is empty, in which case only the "NIF: " label
    // appears.
    y += Parrafo(normal_, x, y, ancho, QStringLiteral("NIF: ") + e.nif);
    if (!e.correo.trimmed().isEmpty())
        y += Parrafo(normal_, x, y, ancho, e.correo.trimmed(), ColorSuave);
    return y - y0;
}

// Draws the document title right-aligned, then a shaded box with one label and value row per
// field. The box height is fixed before any row is drawn, so Fondo can paint the background under
// the text.
qreal Maqueta::DatosFactura(qreal x, qreal y, qreal ancho) {
    const CabeceraLeida& c = *cabecera_;
    const qreal y0 = y;
    y += Texto(titulo_, x, y, ancho, TituloDocumento(c), Qt::AlignRight, ColorAcento, true);
    y += Mm(2.5);
    std::vector<std::pair<QString, QString>> filas;
    // The Serie row exists only when serie is not empty, so the box holds three or four rows.
    if (!c.serie.isEmpty())
        filas.emplace_back(QStringLiteral("Serie"), c.serie);
    filas.emplace_back(QStringLiteral("Número"), c.numero);
    filas.emplace_back(QStringLiteral("Fecha de expedición"),
                       Fecha(c.fechaExpedicion, c.textoFechaExpedicion));
    const PieLeido& pie = plan_->pie;
    filas.emplace_back(QStringLiteral("Fecha de vencimiento"),
                       Fecha(pie.vencimiento, pie.textoVencimiento));
    const qreal alto = normal_.Alto() + Mm(1.6);
    // The box is one row height per field plus a 1.6 mm top margin. For example, four rows give 4
    // × (normal height + 1.6 mm) + 1.6 mm.
    const QRectF caja(x, y, ancho, alto * filas.size() + Mm(1.6));
    Fondo(caja, ColorFondo);
    qreal yf = y + Mm(1.6);
    // Labels take a fixed 34 mm column. The value takes the rest of the width less 2.5 mm padding
    // on each side and is right-aligned.
    const qreal etiqueta = Mm(34);
    for (const auto& [nombre, valor] : filas) {
        // The small-font label is shifted by MismaBase(normal_, pequena_) from the row top. Every
        // small label set beside normal-size text in this file uses the same shift.
        Texto(pequena_, x + Mm(2.5), yf + MismaBase(normal_, pequena_), etiqueta, nombre,
              Qt::AlignLeft, ColorSuave);
        Texto(negrita_, x + Mm(2.5) + etiqueta, yf, ancho - etiqueta - Mm(5), valor, Qt::AlignRight,
              ColorTexto, true);
        yf += alto;
    }
    // The height returned covers the title, the 2.5 mm gap and the whole box, measured from y0 to
    // the box bottom.
    return caja.bottom() - y0;
}

// Lays out only the contents of the client box, inset 3 mm on each side with 2.5 mm padding top
// and bottom. The frame around it is drawn by PrimeraPagina.
qreal Maqueta::CajaCliente(qreal x, qreal y, qreal ancho) {
    const ParteLeida& p = cabecera_->comprador;
    const qreal dentro = ancho - Mm(6);
    x += Mm(3);
    const qreal y0 = y;
    y += Mm(2.5);
    y += Texto(pequenaNegrita_, x, y, dentro, QStringLiteral("CLIENTE"), Qt::AlignLeft, ColorSuave);
    y += Mm(1);
    y += Parrafo(negrita_, x, y, dentro, p.NombreVisible());
    if (!p.nombreComercial.trimmed().isEmpty() && p.nombreComercial != p.NombreVisible())
        y += Parrafo(normal_, x, y, dentro, p.nombreComercial.trimmed(), ColorSuave);
    for (const QString& r : Domicilio(p))
        y += Parrafo(normal_, x, y, dentro, r);
    y += Parrafo(normal_, x, y, dentro, QStringLiteral("NIF: ") + p.nif);
    // The bottom padding is included in the height returned, so the frame PrimeraPagina draws
    // encloses it.
    return y + Mm(2.5) - y0;
}

// Collects pointers into cabecera_->centros, which stay valid only while that header lives. The
// pointers are sorted by OrdenRol, and stable_sort keeps the file order among centers of equal
// rank.
qreal Maqueta::CajaCentros(qreal x, qreal y, qreal ancho) {
    std::vector<const CentroLeido*> centros;
    for (const CentroLeido& c : cabecera_->centros)
        centros.push_back(&c);
    std::stable_sort(centros.begin(), centros.end(),
                     [](const CentroLeido* a, const CentroLeido* b) {
                         return OrdenRol(a->rol) < OrdenRol(b->rol);
                     });
    const qreal dentro = ancho - Mm(6);
    x += Mm(3);
    const qreal y0 = y;
    y += Mm(2.5);
    y += Texto(pequenaNegrita_, x, y, dentro, QStringLiteral("CENTROS ADMINISTRATIVOS (DIR3)"),
               Qt::AlignLeft, ColorSuave);
    for (const CentroLeido* c : centros) {
        y += Mm(1);
        y += Texto(pequena_, x, y, dentro, NombreRol(c->rol), Qt::AlignLeft, ColorSuave);
        // El código, y a su lado el nombre, que puede ocupar varios renglones.
        const qreal codigo = negrita_.medidas.horizontalAdvance(c->codigo) + Mm(2.5);
        Texto(negrita_, x, y, dentro, c->codigo, Qt::AlignLeft, ColorTexto, true);
        // When the center has no nombre, its descripcion is shown instead.
        const QString nombre = c->nombre.isEmpty() ? c->descripcion : c->nombre;
        // The name sits beside the code only when the code uses under 60 % of the inner width. For
        // example, with 80 mm inside and a 30 mm code, 30 < 48, so the name gets 50 mm beside it.
        // Otherwise the name starts one bold line lower at full width.
        if (codigo < dentro * 0.6)
            y += std::max(normal_.Alto(), Parrafo(normal_, x + codigo, y, dentro - codigo, nombre));
        else
            y += negrita_.Alto() + Parrafo(normal_, x, y + negrita_.Alto(), dentro, nombre);
    }
    return y + Mm(2.5) - y0;
}

// Lays out the first page, moving y_ down through the QR, the issuer and invoice-data pair, the
// client and center boxes, and the optional rectificativa box. Each block is followed by a 6 mm
// gap; the QR adds its own 4 mm.
void Maqueta::PrimeraPagina() {
    const qreal ancho = area_.width();
    // The right column is 72 mm, capped at 42 % of the area on narrow pages. With 180 mm the cap
    // is 75.6, so 72 is used; with 150 mm the column is 63 mm.
    const qreal derecha = std::min(Mm(72), ancho * 0.42);
    y_ = area_.top();
    // El QR tributario, lo primero de la factura.
    y_ += QrTributario(y_);
    // Both header blocks are drawn at the same y, with an 8 mm gutter between them. y_ then
    // advances past the taller of the two.
    const qreal izquierda = Membrete(area_.left(), y_, ancho - derecha - Mm(8));
    const qreal datos = DatosFactura(area_.right() - derecha, y_, derecha);
    y_ += std::max(izquierda, datos) + Mm(6);

    // Cliente y centros en dos cajas del mismo alto.
    const bool centros = !cabecera_->centros.empty();
    const qreal hueco = Mm(4);
    // With centers there are two equal boxes separated by 4 mm; for example, 180 mm gives 88 mm
    // each. Without centers the client box takes the full width.
    const qreal anchoCaja = centros ? (ancho - hueco) / 2 : ancho;
    const qreal xCentros = area_.left() + anchoCaja + hueco;
    // Each box is first run through Medir at y 0 to get its height. Both frames then use the
    // taller height, so the two boxes line up. The frames are drawn before the contents.
    const qreal alto =
        std::max(Medir([&] { return CajaCliente(area_.left(), 0, anchoCaja); }),
                 centros ? Medir([&] { return CajaCentros(xCentros, 0, anchoCaja); }) : 0.0);
    Marco(QRectF(area_.left(), y_, anchoCaja, alto));
    CajaCliente(area_.left(), y_, anchoCaja);
    if (centros) {
        Marco(QRectF(xCentros, y_, anchoCaja, alto));
        CajaCentros(xCentros, y_, anchoCaja);
    }
    y_ += alto + Mm(6);

    // Una rectificativa dice bajo ellas qué factura corrige.
    if (cabecera_->rectificativa) {
        // The rectificativa box uses the same measure-then-draw order at full width.
        const qreal altoRectificativa =
            Medir([&] { return CajaRectificativa(area_.left(), 0, ancho); });
        Marco(QRectF(area_.left(), y_, ancho, altoRectificativa));
        CajaRectificativa(area_.left(), y_, ancho);
        y_ += altoRectificativa + Mm(6);
    }
}

// Returns the height the QR adds at the top of the page. The result is 0 when there is no URL or
// when the QR was not drawn, and otherwise the QR height plus 4 mm. With a painter, the QR is
// drawn centered on the area; without one, it is only measured with the small font's metrics.
qreal Maqueta::QrTributario(qreal y) {
    const QString& url = plan_->urlQr;
    if (url.isEmpty())
        return 0;
    // La leyenda «VERI*FACTU» va con la dirección de cotejo de VERI*FACTU.
    const bool leyenda = EsUrlQrVerifactu(url);
    const qreal centro = area_.center().x();
    const qreal porMm = Mm(1);
    MedidaQr medida;
    if (pintor_) {
        // save and restore keep the setFont change from carrying over to later drawing.
        pintor_->save();
        pintor_->setFont(pequena_.letra);
        medida = DibujarQrTributario(*pintor_, centro, y, porMm, url, 35, leyenda);
        pintor_->restore();
    } else {
        medida = MedirQrTributario(pequena_.medidas, porMm, url, 35, leyenda);
    }
    return medida.dibujado ? medida.alto + Mm(4) : 0;
}

// Builds label and value rows: the rectified invoice, with its date appended when
// FechaDeAclaracion can read one from the aclaracion text, then the motive, the method and the
// period.
qreal Maqueta::CajaRectificativa(qreal x, qreal y, qreal ancho) {
    const RectificativaLeida& r = *cabecera_->rectificativa;
    std::vector<std::pair<QString, QString>> filas;
    QString factura = NombreFacturaRectificada(r.serie, r.numero);
    if (const QDate fecha = FechaDeAclaracion(r.aclaracion); fecha.isValid())
        factura += QStringLiteral(", de fecha ") + Fecha(fecha, {});
    filas.emplace_back(QStringLiteral("Factura rectificada"), factura);
    filas.emplace_back(QStringLiteral("Motivo"), CodigoYTexto(r.motivo, r.descripcionMotivo));
    filas.emplace_back(QStringLiteral("Método"), CodigoYTexto(r.metodo, r.descripcionMetodo));
    filas.emplace_back(QStringLiteral("Periodo"), Fecha(r.inicioPeriodo, r.textoInicioPeriodo) +
                                                      QStringLiteral(" a ") +
                                                      Fecha(r.finPeriodo, r.textoFinPeriodo));
    // La aclaración que no es la nuestra (que ya se ha dicho arriba), tal cual.
    if (!r.aclaracion.trimmed().isEmpty() && !FechaDeAclaracion(r.aclaracion).isValid())
        filas.emplace_back(QStringLiteral("Aclaración"), r.aclaracion.trimmed());

    // Uses the same 3 mm inset and 34 mm label column as the other boxes. Values go through
    // Parrafo, so a long value wraps and only the value's height advances y.
    const qreal dentro = ancho - Mm(6);
    const qreal etiqueta = Mm(34);
    x += Mm(3);
    const qreal y0 = y;
    y += Mm(2.5);
    y += Texto(pequenaNegrita_, x, y, dentro, QStringLiteral("RECTIFICA A LA FACTURA"),
               Qt::AlignLeft, ColorSuave);
    for (const auto& [nombre, valor] : filas) {
        y += Mm(1);
        Texto(pequena_, x, y + MismaBase(normal_, pequena_), etiqueta, nombre, Qt::AlignLeft,
              ColorSuave);
        y += Parrafo(normal_, x + etiqueta, y, dentro - etiqueta, valor);
    }
    return y + Mm(2.5) - y0;
}

// Draws the header of the following pages: title, serie and number at left, and issuer name and
// NIF at right, cut in the middle to fit. A rule and a 3 mm gap follow.
void Maqueta::CabeceraContinuacion() {
    const CabeceraLeida& c = *cabecera_;
    QString factura = TituloDocumento(c);
    // Without a serie only the number follows the title. With serie "A" and number "12", the text
    // becomes the title, then " A 12".
    factura +=
        QLatin1Char(' ') + (c.serie.isEmpty() ? c.numero : c.serie + QLatin1Char(' ') + c.numero);
    const QString emisor = c.emisor.NombreVisible() + QStringLiteral(" · NIF ") + c.emisor.nif;
    // The issuer text gets whatever width is left after the title and a 6 mm gap.
    const qreal anchoFactura = negrita_.medidas.horizontalAdvance(factura) + Mm(6);
    Texto(negrita_, area_.left(), y_, area_.width(), factura, Qt::AlignLeft, ColorAcento);
    const qreal resto = area_.width() - anchoFactura;
    Texto(normal_, area_.left() + anchoFactura, y_, resto,
          normal_.medidas.elidedText(emisor, Qt::ElideMiddle, resto), Qt::AlignRight, ColorSuave);
    y_ += normal_.Alto() + Mm(1.5);
    Raya(area_.left(), y_, area_.right(), y_, ColorAcento, 0.4);
    y_ += Mm(3);
}

// Draws the table header with six titles. Column i spans columnas_[i] to columnas_[i+1], so
// columnas_ must hold at least seven boundaries. The first title is left-aligned and the numeric
// ones are right-aligned.
void Maqueta::CabeceraTabla() {
    static const char16_t* const titulos[] = {u"Descripción", u"Cantidad", u"Precio",
                                              u"Dto.",        u"IVA",      u"Importe"};
    const qreal alto = tablaNegrita_.Alto() + 2 * relleno_;
    Fondo(QRectF(area_.left(), y_, area_.width(), alto), ColorFondo);
    for (std::size_t i = 0; i < std::size(titulos); ++i) {
        const qreal x = columnas_[i] + relleno_;
        const qreal ancho = columnas_[i + 1] - columnas_[i] - 2 * relleno_;
        Texto(tablaNegrita_, x, y_ + relleno_, ancho, QString::fromUtf16(titulos[i]),
              i == 0 ? Qt::AlignLeft : Qt::AlignRight, ColorAcento);
    }
    y_ += alto;
    Raya(area_.left(), y_, area_.right(), y_, ColorAcento, 0.4);
}

// Returns the closing block as Elemento functions, each drawing at a given y and returning the
// height it used, so the caller can break pages between them. The lambdas capture this and the pie
// pointer, so the Maqueta and pieLeido must outlive the returned list.
std::vector<Maqueta::Elemento> Maqueta::BloqueFinal(const PieLeido& pieLeido) {
    const CabeceraLeida& c = *cabecera_;
    const PieLeido* pie = &pieLeido;
    std::vector<Elemento> elementos;
    // An amount is written as the number, a space and moneda_, or as an em dash when absent.
    const auto dinero = [this](const ImporteLeido& v) {
        return v ? Cifra(v) + QLatin1Char(' ') + moneda_ : QStringLiteral("—");
    };
    // negativo shows the negated amount when it is present and finite. Otherwise it falls back to
    // dinero, so an absent amount still shows the dash.
    const auto negativo = [dinero](const ImporteLeido& v) {
        return v && std::isfinite(*v) ? dinero(-*v) : dinero(v);
    };

    // Izquierda: el resumen de impuestos; derecha: los totales. Fila a fila,
    // para poder pasar de página entre filas si no cupieran en una.
    struct Fila {
        QString impuesto, tipo, base, cuota;
    };
    std::vector<Fila> resumen;
    // The first row is the column header; the rows drawn later treat index 0 specially.
    resumen.push_back({QStringLiteral("Impuesto"), QStringLiteral("Tipo"),
                       QStringLiteral("Base imponible"), QStringLiteral("Cuota")});
    // soloIva stays true only while every tax code is IVA. With no taxes at all it stays true, so
    // the totals label reads "IVA".
    bool soloIva = true;
    for (const ImpuestoLeido& i : c.impuestos) {
        soloIva = soloIva && i.codigo == facturae::ImpuestoIva;
        resumen.push_back(
            {NombreImpuesto(i.codigo), Porcentaje(i.tasa), dinero(i.base), dinero(i.cuota)});
        // The surcharge row appears only when the surcharge is present and non-zero. It shows only
        // the quota, with empty type and base.
        if (i.recargo && *i.recargo != 0)
            resumen.push_back({QStringLiteral("Recargo de equivalencia"), QString(), QString(),
                               dinero(i.recargo)});
    }
    // Withholding rows show their quota negated, because it is subtracted from the total.
    for (const ImpuestoLeido& i : c.retenciones)
        resumen.push_back({QStringLiteral("Retención ") + NombreImpuesto(i.codigo),
                           Porcentaje(i.tasa), dinero(i.base), negativo(i.cuota)});

    std::vector<std::pair<QString, QString>> totales;
    // The gross amount and general discount and charge rows appear only when a discount or a
    // charge is non-zero. Each of those two rows is shown only if its own value is non-zero.
    const bool generales = (c.descuentosGenerales && *c.descuentosGenerales != 0) ||
                           (c.cargosGenerales && *c.cargosGenerales != 0);
    if (generales) {
        totales.emplace_back(QStringLiteral("Importe bruto"), dinero(c.totalBruto));
        if (c.descuentosGenerales && *c.descuentosGenerales != 0)
            totales.emplace_back(QStringLiteral("Descuentos generales"),
                                 negativo(c.descuentosGenerales));
        if (c.cargosGenerales && *c.cargosGenerales != 0)
            totales.emplace_back(QStringLiteral("Cargos generales"), dinero(c.cargosGenerales));
    }
    totales.emplace_back(QStringLiteral("Base imponible"), dinero(c.baseImponible));
    totales.emplace_back(soloIva ? QStringLiteral("IVA") : QStringLiteral("Impuestos"),
                         dinero(c.cuotaIva));
    // The IRPF row appears when there are withholding groups or a non-zero retenido. The rate is
    // added to its label only with exactly one withholding that has a rate, for example "Retención
    // IRPF (15 %)".
    if (!c.retenciones.empty() || (c.retenido && *c.retenido != 0)) {
        QString etiqueta = QStringLiteral("Retención IRPF");
        if (c.retenciones.size() == 1 && c.retenciones.front().tasa)
            etiqueta +=
                QStringLiteral(" (") + Porcentaje(c.retenciones.front().tasa) + QLatin1Char(')');
        totales.emplace_back(etiqueta, negativo(c.retenido));
    }
    const ImporteLeido total = c.total;
    // Bajo el total, lo que lo separa del importe a pagar y del que se puede
    // ejecutar, cuando lo hay.
    std::vector<std::pair<QString, QString>> despues;
    // distinto is true only when both amounts are present and differ; an absent amount never
    // counts as different.
    const auto distinto = [](const ImporteLeido& a, const ImporteLeido& b) {
        return a && b && *a != *b;
    };
    // si adds a row only for a present, non-zero value. resta negates the value for amounts that
    // reduce what is paid.
    const auto si = [&](const ImporteLeido& v, const char16_t* etiqueta, bool resta) {
        if (v && *v != 0)
            despues.emplace_back(QString::fromUtf16(etiqueta), resta ? negativo(v) : dinero(v));
    };
    si(c.subvenciones, u"Subvenciones", true);
    si(c.anticipos, u"Anticipos", true);
    si(c.suplidos, u"Suplidos", false);
    si(c.gastosFinancieros, u"Gastos financieros", false);
    // "Total a pagar" is shown when any adjustment row precedes it or when pendiente differs from
    // the total.
    if (!despues.empty() || distinto(c.pendiente, total))
        despues.emplace_back(QStringLiteral("Total a pagar"), dinero(c.pendiente));
    // The row count is kept so the next step can tell whether the guarantee row was added.
    const std::size_t antesDeGarantia = despues.size();
    si(c.retenidoGarantia, u"Retenido en garantía", true);
    // "Total a ejecutar" is shown when the guarantee row was added or when ejecutable differs from
    // pendiente.
    if (despues.size() > antesDeGarantia || distinto(c.ejecutable, c.pendiente))
        despues.emplace_back(QStringLiteral("Total a ejecutar"), dinero(c.ejecutable));

    // The summary takes 56 % of the width, and the totals start 8 mm to its right. With 180 mm,
    // the summary is 100.8 mm and the totals column is 71.2 mm wide.
    const qreal anchoResumen = area_.width() * 0.56;
    const qreal xTotales = area_.left() + anchoResumen + Mm(8);
    const qreal anchoTotales = area_.right() - xTotales;
    // Tipo, base y cuota, a la derecha del nombre del impuesto.
    const qreal colTipo = Mm(16), colBase = Mm(28), colCuota = Mm(26);
    // The tax-name column gets what is left after the 70 mm of fixed columns; with 100.8 mm that
    // is 30.8 mm.
    const qreal colImpuesto = anchoResumen - colTipo - colBase - colCuota;
    // There is one element per row index up to the longer list. Each element draws summary row f
    // and totals row f side by side, and a list that is shorter simply leaves its cell empty.
    const std::size_t filas = std::max(resumen.size(), totales.size());
    const qreal altoFila = normal_.Alto() + Mm(1.6);

    // The first element is only a 5 mm gap above the block.
    elementos.push_back({[this](qreal) { return Mm(5); }});
    for (std::size_t f = 0; f < filas; ++f) {
        elementos.push_back({[=, this](qreal y) {
            if (f < resumen.size()) {
                const Fila& r = resumen[f];
                // The header row uses the small bold font in the soft color; tax rows use the
                // normal font.
                const Letra& l = f == 0 ? pequenaNegrita_ : normal_;
                const QColor color = f == 0 ? ColorSuave : ColorTexto;
                const qreal yt = y + Mm(0.8) + MismaBase(normal_, l);
                qreal x = area_.left();
                Texto(l, x, yt, colImpuesto, r.impuesto, Qt::AlignLeft, color, true);
                x += colImpuesto;
                Texto(l, x, yt, colTipo, r.tipo, Qt::AlignRight, color, true);
                x += colTipo;
                Texto(l, x, yt, colBase, r.base, Qt::AlignRight, color, true);
                x += colBase;
                Texto(l, x, yt, colCuota, r.cuota, Qt::AlignRight, color, true);
                // A rule goes under the header and under the last summary row only.
                if (f == 0 || f + 1 == resumen.size())
                    Raya(area_.left(), y + altoFila, area_.left() + anchoResumen, y + altoFila);
            }
            if (f < totales.size()) {
                // The label uses 60 % of the totals width from its left edge. The value uses 60 %
                // starting at 40 %, right-aligned, so the two boxes overlap in the middle.
                Texto(normal_, xTotales, y + Mm(0.8), anchoTotales * 0.6, totales[f].first,
                      Qt::AlignLeft, ColorSuave);
                Texto(normal_, xTotales + anchoTotales * 0.4, y + Mm(0.8), anchoTotales * 0.6,
                      totales[f].second, Qt::AlignRight, ColorTexto, true);
            }
            return altoFila;
        }});
    }
    // El total, en negrita, bajo los demás totales.
    elementos.push_back({[=, this](qreal y) {
        // The total band is the total font height plus 3.5 mm. It is shaded and has a rule above
        // it that extends 2 mm left of the totals column.
        const qreal alto = total_.Alto() + Mm(3.5);
        Fondo(QRectF(xTotales - Mm(2), y + Mm(1), anchoTotales + Mm(2), alto - Mm(1)), ColorFondo);
        Raya(xTotales - Mm(2), y + Mm(1), area_.right(), y + Mm(1), ColorAcento, 0.5);
        Texto(total_, xTotales, y + Mm(2.2), anchoTotales * 0.55, QStringLiteral("TOTAL FACTURA"),
              Qt::AlignLeft, ColorAcento);
        Texto(total_, xTotales + anchoTotales * 0.35, y + Mm(2.2), anchoTotales * 0.65 - Mm(0.5),
              dinero(total), Qt::AlignRight, ColorTexto, true);
        qreal usado = alto;
        for (const auto& [etiqueta, valor] : despues) {
            // Rows whose label starts with "Total" (to pay, to execute) show their value in bold.
            const bool totalParcial = etiqueta.startsWith(QLatin1String("Total"));
            Texto(normal_, xTotales, y + usado + Mm(0.8), anchoTotales * 0.6, etiqueta,
                  Qt::AlignLeft, ColorSuave);
            Texto(totalParcial ? negrita_ : normal_, xTotales + anchoTotales * 0.4,
                  y + usado + Mm(0.8), anchoTotales * 0.6, valor, Qt::AlignRight, ColorTexto, true);
            usado += altoFila;
        }
        // The height returned covers the band plus one row height for each entry in despues.
        return usado;
    }});

    // El pago.
    elementos.push_back({[=, this](qreal y) {
        // The payment box starts 5 mm below y, and that gap is included in the height returned.
        const qreal y0 = y + Mm(5);
        const qreal x = area_.left() + Mm(3);
        const qreal dentro = area_.width() - Mm(6);
        qreal yi = y0 + Mm(2.5);
        yi += Texto(pequenaNegrita_, x, yi, dentro, QStringLiteral("FORMA DE PAGO"), Qt::AlignLeft,
                    ColorSuave);
        yi += Mm(1);
        std::vector<std::pair<QString, QString>> datos;
        datos.emplace_back(QStringLiteral("Medio"), MedioPago(pie->medioPago));
        if (!pie->iban.isEmpty())
            datos.emplace_back(QStringLiteral("IBAN"), IbanLegible(pie->iban));
        else if (!pie->cuenta.isEmpty())
            datos.emplace_back(QStringLiteral("Cuenta"), pie->cuenta);
        datos.emplace_back(QStringLiteral("Vencimiento"),
                           Fecha(pie->vencimiento, pie->textoVencimiento));
        datos.emplace_back(QStringLiteral("Importe"), dinero(pie->importePago));
        // En dos columnas: medio e IBAN arriba, vencimiento e importe abajo.
        const qreal mitad = dentro / 2;
        const qreal etiqueta = Mm(22);
        // Rows fill two columns: i % 2 picks the column and i / 2 the row. Without an IBAN or
        // account there are three entries, so the due date sits right of the medium and the amount
        // starts the second row.
        for (std::size_t i = 0; i < datos.size(); ++i) {
            const qreal xc = x + (i % 2) * mitad;
            const qreal yc = yi + (i / 2) * (normal_.Alto() + Mm(1));
            Texto(pequena_, xc, yc + MismaBase(normal_, pequena_), etiqueta, datos[i].first,
                  Qt::AlignLeft, ColorSuave);
            Texto(negrita_, xc + etiqueta, yc, mitad - etiqueta - Mm(2), datos[i].second,
                  Qt::AlignLeft, ColorTexto, true);
        }
        // The row count rounds up, so three or four entries both take two rows.
        yi += ((datos.size() + 1) / 2) * (normal_.Alto() + Mm(1)) + Mm(1.5);
        // The frame is drawn after the contents, once the box height is known.
        Marco(QRectF(area_.left(), y0, area_.width(), yi - y0));
        return yi - y;
    }});

    // A signature line is added only when the pie carries a firma.
    if (pie->firma) {
        const FirmaLeida& f = *pie->firma;
        elementos.push_back({[=, this](qreal y) {
            // An invalid signature gives a bold sentence with its motive, ensuring a single final
            // period. A warning follows that the page is not backed by any signature.
            if (!f.valida) {
                QString texto = QStringLiteral("Firma no válida");
                if (!f.motivo.isEmpty())
                    texto += QStringLiteral(": ") + f.motivo;
                if (!texto.endsWith(QLatin1Char('.')))
                    texto += QLatin1Char('.');
                texto += QStringLiteral(" Lo que muestra esta página no está garantizado por "
                                        "ninguna firma.");
                return Mm(3) + Parrafo(negrita_, area_.left(), y + Mm(3), area_.width(), texto);
            }
            // A valid signature names the signer, or a dash if there is none, then the NIF and
            // date and time when they are present.
            QString texto = QStringLiteral("Firmada electrónicamente por ") +
                            (f.firmante.isEmpty() ? QStringLiteral("—") : f.firmante);
            if (!f.nif.isEmpty())
                texto += QStringLiteral(" (NIF ") + f.nif + QLatin1Char(')');
            if (f.momento.isValid())
                texto += QStringLiteral(" el %1 a las %2")
                             .arg(FechaUsuario(f.momento.date()), HoraUsuario(f.momento.time()));
            texto += QLatin1Char('.');
            return Mm(3) + Parrafo(normal_, area_.left(), y + Mm(3), area_.width(), texto);
        }});
    }
    return elementos;
}

} // namespace facturapdf
