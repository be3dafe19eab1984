/*
 * Builds the payment-and-totals band: a fixed-width "Forma de Pago" group (bank account panel,
 * series and number, invoice and due dates) beside a stretching "Totales Factura" group (six
 * amount boxes and the IRPF list). Mostrar copies a Factura into every control, and MostrarTotales
 * rewrites only the six amounts. Volcar reads everything back, turning the shown amount text into
 * numbers rounded to two decimals. Two signals report user actions: the close of the IRPF list and
 * the end of editing in any amount box.
 */
#include "PanelPagoTotales.h"

#include "CasillaFecha.h"
#include "Controles.h"
#include "Factura.h"
#include "ListaDesplegable.h"
#include "PanelCuenta.h"
#include "Redondeo.h"
#include "Textos.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Casilla de importe: se escribe en ella y se ve con "##,##0.00".
QLineEdit* CasillaImporte(const QString& nombre, QWidget* padre) {
    auto* casilla = Casilla(nombre, padre);
    casilla->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Accepts an optional minus, digits with dots as thousands separators, and an optional comma
    // with decimals, for example "-1.234,5"; the static pattern is compiled once for every box.
    static const QRegularExpression forma(QStringLiteral("-?[0-9.]*(,[0-9]*)?"));
    casilla->setValidator(new QRegularExpressionValidator(forma, casilla));
    return casilla;
}

void PonerImporte(QLineEdit* casilla, double valor) {
    PonerTexto(casilla, FormatoVentana(valor));
}

// Lo que muestra una casilla de importe, con o sin puntos de millar.
double LeerImporte(const QLineEdit* casilla) {
    QString texto = casilla->text();
    // Dots are dropped before parsing, so "1.234,56" becomes "1234,56"; text that does not parse
    // counts as 0.
    texto.remove(QLatin1Char('.'));
    return Redondear2(TextoADecimal(texto).value_or(0));
}

CasillaFecha* NuevaCasillaFecha(const QString& nombre, QWidget* padre) {
    auto* fecha = ConNombre(new CasillaFecha(padre), nombre);
    // The zero date must be allowed, because PonerFecha shows it for a missing date.
    fecha->setMinimumDate(FechaCero());
    fecha->setFixedWidth(110);
    return fecha;
}

void PonerFecha(QDateEdit* casilla, const QDate& fecha) {
    // A missing date is shown as the zero date; setDate runs only on a real change, so an equal
    // value emits no dateChanged.
    const QDate valor = fecha.isValid() ? fecha : FechaCero();
    if (casilla->date() != valor)
        casilla->setDate(valor);
}

} // namespace

PanelPagoTotales::PanelPagoTotales(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("PanelPago"));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);

    // Forma de Pago.
    auto* pago = Grupo(QStringLiteral("Forma de Pago"), QStringLiteral("GroupBox4"), this);
    // The payment group keeps its width; only the totals group takes extra room (stretch 1 below).
    pago->setFixedWidth(519);
    auto* p = new QGridLayout(pago);
    p->setContentsMargins(8, 6, 8, 6);
    p->setHorizontalSpacing(6);
    p->setVerticalSpacing(4);
    Cuenta = new PanelCuenta(pago);
    Edit24 = Casilla(QStringLiteral("Edit24"), pago);
    Edit25 = Casilla(QStringLiteral("Edit25"), pago);
    FechaFactura = NuevaCasillaFecha(QStringLiteral("FechaFactura"), pago);
    FechaVencimiento = NuevaCasillaFecha(QStringLiteral("FechaVencimiento"), pago);

    p->addWidget(Etiqueta(QStringLiteral("Cuenta Bancaria"), pago), 0, 0);
    auto* cuenta = Cuenta->FilaCodigos();
    cuenta->addStretch(1);
    // The account code row spans columns 1 to 3, and its trailing stretch keeps the codes packed
    // to the left.
    p->addLayout(cuenta, 0, 1, 1, 3);
    p->addWidget(Cuenta->Edit17, 1, 1, 1, 3);
    // Alt+N lleva al número desde cualquier sitio, también desde la rejilla.
    auto* numeroFactura = Etiqueta(QStringLiteral("&Número Factura:"), pago);
    // The "&" in the label makes Alt+N the mnemonic, and the buddy sends it to the series box.
    numeroFactura->setBuddy(Edit24);
    p->addWidget(numeroFactura, 2, 0);
    auto* numero = new QHBoxLayout;
    numero->setSpacing(4);
    // Cada casilla dice qué es: la serie y, aparte, el número.
    numero->addWidget(Etiqueta(QStringLiteral("Serie"), pago, QStringLiteral("LabelSerie")));
    numero->addWidget(Edit24, 1);
    numero->addWidget(Etiqueta(QStringLiteral("Número"), pago, QStringLiteral("LabelNumero")));
    numero->addWidget(Edit25, 2);
    Edit24->setAccessibleName(QStringLiteral("Serie"));
    Edit25->setAccessibleName(QStringLiteral("Número"));
    Edit24->setPlaceholderText(QStringLiteral("Serie"));
    Edit25->setPlaceholderText(QStringLiteral("Número"));
    p->addLayout(numero, 2, 1, 1, 3);
    p->addWidget(Etiqueta(QStringLiteral("Fecha"), pago), 3, 0);
    p->addWidget(FechaFactura, 3, 1);
    auto* vence = Etiqueta(QStringLiteral("Fecha Vencimiento"), pago);
    vence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p->addWidget(vence, 3, 2);
    p->addWidget(FechaVencimiento, 3, 3);
    p->addWidget(Etiqueta(QStringLiteral("Cobro por Transferencia."), pago), 4, 0, 1, 4);
    // Column 2, the due-date label's column, absorbs spare width, which pushes that label and its
    // date to the right.
    p->setColumnStretch(2, 1);

    // Totales Factura.
    auto* totales = Grupo(QStringLiteral("Totales Factura"), QStringLiteral("GroupBox5"), this);
    auto* t = new QGridLayout(totales);
    t->setContentsMargins(8, 6, 8, 6);
    t->setHorizontalSpacing(10);
    t->setVerticalSpacing(2);
    eBruto = CasillaImporte(QStringLiteral("eBruto"), totales);
    eDto = CasillaImporte(QStringLiteral("eDto"), totales);
    eBase = CasillaImporte(QStringLiteral("eBase"), totales);
    eIva = CasillaImporte(QStringLiteral("eIva"), totales);
    eIRPF = CasillaImporte(QStringLiteral("eIRPF"), totales);
    eTotal = CasillaImporte(QStringLiteral("eTotal"), totales);
    // The total is shown two points larger than the other amounts.
    QFont grande = eTotal->font();
    grande.setPointSize(grande.pointSize() + 2);
    eTotal->setFont(grande);
    ComboBox1 = ConNombre(new ListaDesplegable(totales), QStringLiteral("ComboBox1"));
    // Editable so a rate can be typed, but NoInsert keeps typed text out of the item list; Volcar
    // treats text that is no item as no rate.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(Factura::ItemsIRPF());
    // Lo que se ve es la tasa que se retiene: solo sus elementos.
    ComboBox1->SoloElementos();
    ComboBox1->setCurrentIndex(0);
    // Wide enough for two zero digits plus 40 pixels for the arrow and frame.
    ComboBox1->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2 + 40);
    // ListaDesplegable's close callback is turned into this panel's signal.
    ComboBox1->AlCerrarse = [this] { Q_EMIT listaIRPFCerrada(); };

    t->addWidget(Etiqueta(QStringLiteral("SUBTOTAL"), totales), 0, 0);
    t->addWidget(Etiqueta(QStringLiteral("DESCUENTO"), totales), 0, 1);
    t->addWidget(Etiqueta(QStringLiteral("BASE IMPONIBLE"), totales), 0, 2);
    t->addWidget(eBruto, 1, 0);
    t->addWidget(eDto, 1, 1);
    t->addWidget(eBase, 1, 2);
    t->addWidget(Etiqueta(QStringLiteral("I.V.A."), totales), 2, 0);
    auto* irpf = new QHBoxLayout;
    irpf->setSpacing(6);
    irpf->addWidget(Etiqueta(QStringLiteral("I.R.P.F."), totales));
    irpf->addWidget(ComboBox1);
    irpf->addWidget(Etiqueta(QStringLiteral("%"), totales));
    irpf->addStretch(1);
    t->addLayout(irpf, 2, 1);
    t->addWidget(Etiqueta(QStringLiteral("TOTAL"), totales), 2, 2);
    t->addWidget(eIva, 3, 0);
    t->addWidget(eIRPF, 3, 1);
    t->addWidget(eTotal, 3, 2);
    t->setRowStretch(4, 1);
    // The label row that holds the IRPF list is at least as tall as the list, so the list is not
    // squeezed.
    t->setRowMinimumHeight(2, ComboBox1->sizeHint().height());
    // Every amount box reports the end of editing through the one totalEscrito signal.
    for (QLineEdit* casilla : {eBruto, eDto, eBase, eIva, eIRPF, eTotal})
        connect(casilla, &QLineEdit::editingFinished, this, &PanelPagoTotales::totalEscrito);

    capa->addWidget(pago);
    capa->addWidget(totales, 1);
}

QList<QWidget*> PanelPagoTotales::OrdenTabulacion() const {
    // The account panel's controls come first; the amounts then follow base, VAT, total before
    // subtotal, discount and IRPF, unlike their grid order.
    return Cuenta->OrdenTabulacion() +
           QList<QWidget*>{Edit24, Edit25, FechaFactura, FechaVencimiento, eBase, eIva, eTotal,
                           eBruto, eDto,   eIRPF,        ComboBox1};
}

void PanelPagoTotales::Mostrar(const Factura& f) {
    Cuenta->Mostrar(f.Emisor);
    PonerTexto(Edit24, f.Serie);
    PonerTexto(Edit25, f.Numero);
    PonerFecha(FechaFactura, f.FechaFactura);
    PonerFecha(FechaVencimiento, f.FechaVencimiento);
    // An empty rate leaves the list as it is; a rate not in ItemsIRPF gives index -1, which leaves
    // the list with no current item.
    if (!f.ItemIRPF.isEmpty() && ComboBox1->currentText() != f.ItemIRPF)
        ComboBox1->setCurrentIndex(Factura::ItemsIRPF().indexOf(f.ItemIRPF));
    MostrarTotales(f);
}

void PanelPagoTotales::MostrarTotales(const Factura& f) {
    PonerImporte(eBruto, f.TotalBruto);
    PonerImporte(eDto, f.TotalDescuento);
    PonerImporte(eBase, f.BaseImponible);
    PonerImporte(eIva, f.CuotaIva);
    PonerImporte(eIRPF, f.CuotaIRPF);
    PonerImporte(eTotal, f.TotalFactura);
}

void PanelPagoTotales::Volcar(Factura& f) const {
    Cuenta->Volcar(f.Emisor);
    f.Serie = Edit24->text();
    f.Numero = Edit25->text();
    // Una fecha a medio teclear cuenta: una acción no la deja atrás.
    FechaFactura->Asentar();
    FechaVencimiento->Asentar();
    // A date that Mostrar turned into the zero date comes back as the zero date, not as an invalid
    // date.
    f.FechaFactura = FechaFactura->date();
    f.FechaVencimiento = FechaVencimiento->date();
    const QString tasa = ComboBox1->currentText();
    f.ItemIRPF = Factura::ItemsIRPF().contains(tasa) ? tasa : QString();
    f.TotalBruto = LeerImporte(eBruto);
    f.TotalDescuento = LeerImporte(eDto);
    f.BaseImponible = LeerImporte(eBase);
    f.CuotaIva = LeerImporte(eIva);
    f.CuotaIRPF = LeerImporte(eIRPF);
    f.TotalFactura = LeerImporte(eTotal);
}
