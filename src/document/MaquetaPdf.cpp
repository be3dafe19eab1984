/*
 * Lays the invoice out on the pages of a paged device using one code path that runs twice: with no
 * painter it only measures, and with a painter it draws. Calls go in this order: Empezar, then
 * Linea once per line, then Terminar. Empezar draws the first page and records where the table
 * starts on the first page and on continuation pages. Linea places each row, moving a whole row to
 * the next page or splitting a row taller than a page. Terminar fits the final block. Because both
 * passes share this arithmetic, the measuring pass's pagina_, lineas_ and saltoAntesDeUltima_
 * predict the drawing pass exactly.
 */
#include "MaquetaPdf.h"

#include "FormatosPdf.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace facturapdf {

// Every font is measured against destino_, and ppp_ (used by Mm) comes from the device's DPI, so
// all widths and heights are in device pixels.
Maqueta::Maqueta(QPagedPaintDevice& destino, const QString& familia)
    : destino_(destino), ppp_(destino.logicalDpiY()), normal_(Hacer(familia, 9, false)),
      negrita_(Hacer(familia, 9, true)), pequena_(Hacer(familia, 7.5, false)),
      pequenaNegrita_(Hacer(familia, 7.5, true)), tabla_(Hacer(familia, 8.5, false)),
      tablaNegrita_(Hacer(familia, 8, true)), titulo_(Hacer(familia, 20, true)),
      emisor_(Hacer(familia, 13, true)), total_(Hacer(familia, 11, true)) {
    const QPageLayout pagina = destino.pageLayout();
    const int ppp = destino.logicalDpiX();
    const QRectF total = pagina.fullRectPixels(ppp);
    const QRectF pintable = pagina.paintRectPixels(ppp);
    // Márgenes propios, o los del dispositivo si son mayores (una impresora
    // que no llega al borde).
    QRectF contenido = total.adjusted(Mm(15), Mm(12), -Mm(15), -Mm(12)).intersected(pintable);
    // The painter's origin is the corner of the printable rectangle, so the content area is
    // shifted by that corner. Intersecting with pintable means the device's own margins win when
    // they are larger than 15 mm or 12 mm.
    area_ = contenido.translated(-pintable.topLeft());
    // Nine millimetres are kept above the bottom edge for the page footer that PiePagina draws
    // there.
    abajo_ = area_.bottom() - Mm(9);
    relleno_ = Mm(1.4);

    // Descripción, cantidad, precio, descuento, IVA, importe.
    const qreal anchos[] = {0, 17, 23, 14, 13, 26};
    qreal fijos = 0;
    for (qreal a : anchos)
        fijos += Mm(a);
    qreal x = area_.left();
    columnas_.push_back(x);
    // The fixed columns add up to 93 mm. On a 180 mm content width, for example, the description
    // column gets 87 mm. columnas_ ends with seven entries: six left edges plus the right edge, so
    // columnas_[c + 1] is always valid for c up to 5.
    x += area_.width() - fijos;
    for (std::size_t i = 1; i < std::size(anchos); ++i) {
        columnas_.push_back(x);
        x += Mm(anchos[i]);
    }
    columnas_.push_back(area_.right());
}

Maqueta::Letra Maqueta::Hacer(const QString& familia, qreal puntos, bool negrita) const {
    QFont f(familia);
    f.setPointSizeF(puntos);
    f.setBold(negrita);
    f.setHintingPreference(QFont::PreferNoHinting);
    // Sin ligaduras: "fi" ha de copiarse del PDF como dos letras. Qt las deja
    // de formar cuando hay espaciado entre letras; el mínimo (1/64 de punto
    // de la imagen) no se ve.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return Letra(f, &destino_);
}

// Returns the renglón height even when nothing is drawn (no painter or empty text), so the
// measuring pass advances exactly as the drawing pass does.
qreal Maqueta::Texto(const Letra& l, qreal x, qreal y, qreal ancho, const QString& texto,
                     Qt::Alignment alineacion, const QColor& color, bool encoger) {
    if (!pintor_ || texto.isEmpty())
        return l.Alto();
    qreal w = l.medidas.horizontalAdvance(texto);
    QFont letra = l.letra;
    qreal ascenso = l.medidas.ascent();
    if (encoger && w > ancho && w > 0) {
        // Más pequeña, centrada en el alto del renglón.
        letra.setPointSizeF(std::max(4.0, l.letra.pointSizeF() * ancho / w));
        const QFontMetricsF m(letra, &destino_);
        w = m.horizontalAdvance(texto);
        ascenso = (l.Alto() - m.height()) / 2 + m.ascent();
    }
    qreal px = x;
    if (alineacion & Qt::AlignRight)
        px = x + ancho - w;
    else if (alineacion & Qt::AlignHCenter)
        px = x + (ancho - w) / 2;
    pintor_->setFont(letra);
    pintor_->setPen(color);
    pintor_->drawText(QPointF(px, y + ascenso), texto);
    return l.Alto();
}

// Tabs become spaces, carriage returns are dropped, and each newline starts a paragraph. A
// paragraph that fits is kept untrimmed. A longer one is wrapped by QTextLayout at word
// boundaries, or anywhere if a single word is wider than the column. Empty text still yields one
// empty renglón.
QStringList Maqueta::Partir(const Letra& l, const QString& texto, qreal ancho) const {
    QString limpio = texto;
    limpio.replace(QLatin1Char('\t'), QLatin1Char(' '));
    limpio.remove(QLatin1Char('\r'));
    QStringList renglones;
    const QStringList parrafos = limpio.split(QLatin1Char('\n'));
    for (const QString& parrafo : parrafos) {
        if (l.medidas.horizontalAdvance(parrafo) <= ancho) {
            renglones << parrafo;
            continue;
        }
        QTextLayout maqueta(parrafo, l.letra, &destino_);
        QTextOption opcion;
        opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        maqueta.setTextOption(opcion);
        maqueta.beginLayout();
        for (QTextLine r = maqueta.createLine(); r.isValid(); r = maqueta.createLine()) {
            r.setLineWidth(ancho);
            renglones << parrafo.mid(r.textStart(), r.textLength()).trimmed();
        }
        maqueta.endLayout();
    }
    // Los saltos de línea del final no ocupan sitio.
    while (renglones.size() > 1 && renglones.last().trimmed().isEmpty())
        renglones.removeLast();
    return renglones;
}

qreal Maqueta::Parrafo(const Letra& l, qreal x, qreal y, qreal ancho, const QString& texto,
                       const QColor& color) {
    const QStringList renglones = Partir(l, texto, ancho);
    for (qsizetype i = 0; i < renglones.size(); ++i)
        Texto(l, x, y + i * l.Alto(), ancho, renglones[i], Qt::AlignLeft, color);
    // The height depends only on the renglón count, so Medir gives the same value that drawing
    // uses.
    return renglones.size() * l.Alto();
}

void Maqueta::Raya(qreal x1, qreal y1, qreal x2, qreal y2, const QColor& color, qreal grosor) {
    if (!pintor_)
        return;
    pintor_->setPen(QPen(color, Mm(grosor)));
    pintor_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Maqueta::Fondo(const QRectF& r, const QColor& color) {
    if (pintor_)
        pintor_->fillRect(r, color);
}

void Maqueta::Marco(const QRectF& r) {
    if (!pintor_)
        return;
    pintor_->setPen(QPen(ColorRaya, Mm(0.3)));
    pintor_->setBrush(Qt::NoBrush);
    pintor_->drawRect(r);
}

// Hides the painter while f runs, then restores it. Every drawing helper returns early without a
// painter, so f computes its heights without drawing anything.
qreal Maqueta::Medir(const std::function<qreal()>& f) {
    QPainter* pintor = std::exchange(pintor_, nullptr);
    const qreal alto = f();
    pintor_ = pintor;
    return alto;
}

void Maqueta::Empezar(QPainter* pintor, const CabeceraLeida& cabecera, const Plan& plan) {
    pintor_ = pintor;
    cabecera_ = &cabecera;
    plan_ = &plan;
    moneda_ = cabecera.moneda.isEmpty() || cabecera.moneda == QLatin1String("EUR")
                  ? QStringLiteral("€")
                  : cabecera.moneda;
    pagina_ = 1;
    lineas_ = 0;
    saltoAntesDeUltima_ = false;
    PrimeraPagina();
    tablaAbierta_ = true;
    CabeceraTabla();
    // This must be read right after the first page's table header, before the continuation layout
    // below changes y_.
    inicioTabla_ = y_;
    // Dónde empieza el contenido en las demás páginas, con y sin tabla.
    Medir([this] {
        // The continuation header and table header are laid out from the page top only to record
        // inicioContinuacion_ and inicioTablaContinuacion_. y_ is then restored, and Medir keeps
        // anything from being drawn.
        const qreal y = std::exchange(y_, area_.top());
        CabeceraContinuacion();
        inicioContinuacion_ = y_;
        CabeceraTabla();
        inicioTablaContinuacion_ = y_;
        y_ = y;
        return 0.0;
    });
}

void Maqueta::PiePagina() {
    if (!pintor_)
        return;
    // plan_->paginas comes from the measuring pass. That pass has no painter and returns above, so
    // it never needs a page total it does not have yet.
    const qreal y = area_.bottom() - pequena_.Alto();
    Raya(area_.left(), y - Mm(2), area_.right(), y - Mm(2));
    Texto(pequena_, area_.left(), y, area_.width(),
          QStringLiteral("Factura electrónica Facturae 3.2.1 · página %1 de %2")
              .arg(pagina_)
              .arg(plan_->paginas),
          Qt::AlignHCenter, ColorSuave);
}

// The footer is drawn for the page being left. pagina_ is incremented in both passes, so the
// measuring pass ends with the page count. The table header is repeated only while the line table
// is still open.
void Maqueta::NuevaPagina() {
    PiePagina();
    if (pintor_)
        destino_.newPage();
    ++pagina_;
    y_ = area_.top();
    CabeceraContinuacion();
    if (tablaAbierta_)
        CabeceraTabla();
}

void Maqueta::Linea(const LineaLeida& l) {
    ++lineas_;
    const qreal anchoDescripcion = columnas_[1] - columnas_[0] - 2 * relleno_;
    QStringList renglones = Partir(tabla_, l.descripcion, anchoDescripcion);
    // Lo que acompaña a la descripción, en letra pequeña.
    QStringList notas;
    if (!l.expediente.isEmpty()) {
        QString expediente = QStringLiteral("Expediente ") + l.expediente;
        if (l.fechaExpediente.isValid())
            expediente += QStringLiteral(" de ") + Fecha(l.fechaExpediente, {});
        notas << Partir(pequena_, expediente, anchoDescripcion);
    }
    if (l.cargos && *l.cargos != 0)
        notas << Partir(pequena_,
                        QStringLiteral("Cargos: ") + Cifra(l.cargos) + QLatin1Char(' ') + moneda_,
                        anchoDescripcion);
    if (l.exenta)
        notas << Partir(pequena_,
                        l.motivoExencion.trimmed().isEmpty()
                            ? QStringLiteral("Operación exenta de IVA")
                            : l.motivoExencion.trimmed(),
                        anchoDescripcion);

    const qreal altoRenglon = tabla_.Alto();
    const qreal altoNota = pequena_.Alto();
    // The full row height: top and bottom padding, plus the description renglones and the small
    // notes below them.
    const qreal alto = 2 * relleno_ + renglones.size() * altoRenglon + notas.size() * altoNota;

    if (plan_->saltoAntesDeUltima && lineas_ == plan_->lineas)
        NuevaPagina();
    // Una fila que no cabe pasa entera a la página siguiente; solo se parte la
    // que no cabría ni en una página vacía.
    if (y_ + alto > abajo_ && !PaginaSinFilas() && alto <= abajo_ - inicioTablaContinuacion_)
        NuevaPagina();
    // Terminar uses these two values to decide whether moving the last row lets the totals fit
    // with it on the next page.
    ultimaEmpezoPagina_ = PaginaSinFilas();
    altoUltima_ = alto;

    // The rate column shows only the first tax of the line.
    const ImpuestoLeido* iva = l.impuestos.empty() ? nullptr : &l.impuestos.front();
    const QString celdas[] = {
        QString(),
        Cifra(l.cantidad),
        l.precio ? Cifra(l.precio) + QLatin1Char(' ') + moneda_ : QString(),
        l.dtoTasa && *l.dtoTasa != 0 ? Porcentaje(l.dtoTasa) : QString(),
        iva ? Porcentaje(iva->tasa) : QString(),
        l.bruto ? Cifra(l.bruto) + QLatin1Char(' ') + moneda_ : QString(),
    };

    // Places the row's renglones and notes piece by piece. Each piece takes as many renglones as
    // fit above abajo_. On a page with no rows, at least one renglón is taken even if it
    // overflows, so the loop always advances. On a page that already has rows, a piece of zero
    // renglones triggers a new page instead.
    qsizetype hecho = 0;
    const qsizetype total = renglones.size() + notas.size();
    while (hecho < total) {
        // Cuántos renglones caben aún en esta página (uno al menos en una
        // página sin filas, para avanzar siempre).
        qsizetype caben = 0;
        qreal altoTrozo = 2 * relleno_;
        while (hecho + caben < total) {
            const qreal r = hecho + caben < renglones.size() ? altoRenglon : altoNota;
            if (y_ + altoTrozo + r > abajo_ && (caben > 0 || !PaginaSinFilas()))
                break;
            altoTrozo += r;
            ++caben;
        }
        if (caben == 0) {
            NuevaPagina();
            continue;
        }
        qreal y = y_ + relleno_;
        for (qsizetype i = hecho; i < hecho + caben; ++i) {
            if (i < renglones.size()) {
                Texto(tabla_, columnas_[0] + relleno_, y, anchoDescripcion, renglones[i]);
                y += altoRenglon;
            } else {
                Texto(pequena_, columnas_[0] + relleno_, y, anchoDescripcion,
                      notas[i - renglones.size()], Qt::AlignLeft, ColorSuave);
                y += altoNota;
            }
        }
        // Las cifras, en el primer trozo.
        if (hecho == 0)
            for (std::size_t c = 1; c < std::size(celdas); ++c)
                Texto(tabla_, columnas_[c] + relleno_, y_ + relleno_,
                      columnas_[c + 1] - columnas_[c] - 2 * relleno_, celdas[c], Qt::AlignRight,
                      ColorTexto, true);
        // Each piece gets its own bottom rule. The figure cells are drawn only with the first
        // piece, and later pieces continue on new pages.
        y_ += altoTrozo;
        Raya(area_.left(), y_, area_.right(), y_);
        hecho += caben;
        if (hecho < total)
            NuevaPagina();
    }
}

void Maqueta::Terminar(const PieLeido& pie) {
    // An invoice with no lines still gets an explanatory renglón under the table header.
    if (lineas_ == 0) {
        Texto(pequena_, columnas_[0] + relleno_, y_ + relleno_, area_.width(),
              QStringLiteral("La factura no tiene líneas."), Qt::AlignLeft, ColorSuave);
        y_ += pequena_.Alto() + 2 * relleno_;
    }
    // Closing the table stops NuevaPagina from repeating the table header over the final block.
    tablaAbierta_ = false;
    const std::vector<Elemento> elementos = BloqueFinal(pie);
    std::vector<qreal> altos;
    qreal alto = 0;
    for (const Elemento& e : elementos) {
        // Each element of the final block is measured at y 0 with no painter, to find its height
        // before anything is placed.
        altos.push_back(Medir([&] { return e.dibujar(0); }));
        alto += altos.back();
    }
    if (y_ + alto > abajo_) {
        // Sin pintor (primera pasada): si pasando la última fila a la página
        // siguiente caben allí los totales, se hará así al dibujar.
        if (!pintor_ && lineas_ > 0 && !ultimaEmpezoPagina_ &&
            altoUltima_ + alto <= abajo_ - inicioTablaContinuacion_) {
            saltoAntesDeUltima_ = true;
            ++pagina_;
            return;
        }
        NuevaPagina();
        altos.front() = 0; // el hueco de arriba sobra en una página nueva
    }
    // An element that does not fit starts a new page, unless the page holds nothing yet below its
    // continuation header (the 0.5 allows for rounding). Zero-height elements, such as the dropped
    // top gap, are not drawn.
    for (std::size_t i = 0; i < elementos.size(); ++i) {
        if (y_ + altos[i] > abajo_ && y_ > inicioContinuacion_ + 0.5)
            NuevaPagina();
        if (altos[i] > 0)
            elementos[i].dibujar(y_);
        y_ += altos[i];
    }
    PiePagina();
}

} // namespace facturapdf
