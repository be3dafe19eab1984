/*
 * Builds the "Detalle Factura" group: the line grid with its footer on top, and below it an
 * "Expediente" row with the current line's file text, its VAT-exempt box and an optional date.
 * Mostrar refreshes the grid and copies the current line's three fields into those controls. It
 * raises mostrando_ while doing so, so the date's dateChanged handler does not report a user
 * change. The file text and the check box report only user edits (textEdited, clicked). The date
 * control is FechaOpcional, where the minimum date stands for "no date" and is shown blank.
 */
#include "PanelDetalle.h"

#include "CasillaFecha.h"
#include "Controles.h"
#include "Memoria.h"
#include "RejillaLineas.h"
#include "Textos.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

// Fecha que puede quedar vacía: la fecha mínima (la fecha cero) se ve en
// blanco. Supr la vacía; el calendario de una fecha vacía abre en el mes actual.
class FechaOpcional : public CasillaFecha {
public:
    explicit FechaOpcional(QWidget* padre) : CasillaFecha(padre) {
        // The minimum date is the blank value: specialValueText replaces the display only when the
        // date equals the minimum, so setting FechaCero here and below starts the field empty.
        setMinimumDate(FechaCero());
        setSpecialValueText(QStringLiteral(" "));
        setDate(FechaCero());
        // Watches the calendar popup's window so eventFilter sees its Show event.
        calendarWidget()->window()->installEventFilter(this);
    }
    bool Vacia() const { return date() == minimumDate(); }
    // An empty field yields an invalid QDate rather than the zero date, so callers get "no date"
    // and not a real value.
    QDate Fecha() const { return Vacia() ? QDate() : date(); }
    void PonerFecha(const QDate& fecha) {
        // Both an invalid date and the zero date map to the minimum, that is, to the blank field.
        setDate(fecha.isValid() && !EsFechaCero(fecha) ? fecha : minimumDate());
    }
    // Stepping an empty field jumps straight to today instead of stepping from the minimum, which
    // would land on a date next to FechaCero.
    void stepBy(int pasos) override {
        if (Vacia())
            setDate(QDate::currentDate());
        else
            QDateEdit::stepBy(pasos);
    }

protected:
    // Returns an invalid date while the field is empty, never the hidden minimum.
    QDate Referencia() const override { return Fecha(); }
    void TecleadoVacio() override { setDate(minimumDate()); }
    void keyPressEvent(QKeyEvent* evento) override {
        // Only plain Delete empties the field; with any modifier the key goes to CasillaFecha as
        // usual.
        if (evento->key() == Qt::Key_Delete && evento->modifiers() == Qt::NoModifier) {
            Terminar();
            setDate(minimumDate());
            return;
        }
        CasillaFecha::keyPressEvent(evento);
    }
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        // An empty field would open the calendar on the minimum date's month, so on each show it
        // is moved to the current month; the event still goes on to the base filter.
        if (evento->type() == QEvent::Show && Vacia()) {
            const QDate hoy = QDate::currentDate();
            calendarWidget()->setCurrentPage(hoy.year(), hoy.month());
        }
        return QDateEdit::eventFilter(objeto, evento);
    }
};

PanelDetalle::PanelDetalle(Memoria& lineas, QWidget* padre)
    : QGroupBox(QStringLiteral("Detalle Factura"), padre) {
    setObjectName(QStringLiteral("GroupBox3"));
    setAutoFillBackground(true);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 6, 8, 6);
    capa->setSpacing(0);

    SMDBGrid1 = ConNombre(new RejillaLineas(lineas, this), QStringLiteral("SMDBGrid1"));
    auto* cabecera = SMDBGrid1->horizontalHeader();
    cabecera->setStretchLastSection(false);
    // One width per model column; entry 0 is unused because the first column stretches to take the
    // remaining space.
    const int anchos[ModeloLineas::Columnas] = {0, 74, 84, 90, 64, 80, 94, 66};
    cabecera->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 1; i < ModeloLineas::Columnas; ++i)
        SMDBGrid1->setColumnWidth(i, anchos[i]);
    // Rows are the font height plus 6 pixels, fixed for every row.
    SMDBGrid1->verticalHeader()->setDefaultSectionSize(SMDBGrid1->fontMetrics().height() + 6);
    Pie = new PieRejilla(SMDBGrid1, this);
    // Signal to signal: a double click on the footer comes out as the grid's own dobleClic.
    connect(Pie, &PieRejilla::dobleClic, SMDBGrid1, &RejillaLineas::dobleClic);
    capa->addWidget(SMDBGrid1, 1);
    capa->addWidget(Pie);
    capa->addSpacing(4);

    auto* expediente = Grupo(QStringLiteral("Expediente"), QStringLiteral("GroupBox7"), this);
    auto* e = new QHBoxLayout(expediente);
    e->setContentsMargins(8, 2, 8, 4);
    e->setSpacing(8);
    DBEdit1 = Casilla(QStringLiteral("DBEdit1"), expediente, 20);
    DBEdit1->setFixedWidth(170);
    RzDBDateTimeEdit1 =
        ConNombre(new FechaOpcional(expediente), QStringLiteral("RzDBDateTimeEdit1"));
    RzDBDateTimeEdit1->setFixedWidth(110);
    DBCheckBox1 = ConNombre(
        new QCheckBox(QStringLiteral("Exento de IVA según lo indicado en el artículo 8 del Real "
                                     "Decreto Ley 15/2020"),
                      expediente),
        QStringLiteral("DBCheckBox1"));
    e->addWidget(DBEdit1);
    e->addWidget(RzDBDateTimeEdit1);
    e->addWidget(DBCheckBox1);
    e->addStretch(1);
    capa->addWidget(expediente);

    connect(DBEdit1, &QLineEdit::textEdited, this, &PanelDetalle::expedienteEscrito);
    connect(DBCheckBox1, &QCheckBox::clicked, this, &PanelDetalle::exentoMarcado);
    connect(RzDBDateTimeEdit1, &CasillaFecha::fechaNoValida, this, &PanelDetalle::fechaNoValida);
    // dateChanged fires on programmatic changes too, so the flag set by Mostrar keeps those from
    // reaching the window.
    connect(RzDBDateTimeEdit1, &QDateEdit::dateChanged, this, [this] {
        if (!mostrando_)
            Q_EMIT fechaExpedienteCambiada(RzDBDateTimeEdit1->Fecha());
    });
}

QList<QWidget*> PanelDetalle::OrdenTabulacion() const {
    // The check box comes before the date in tab order, although the date is laid out first.
    return {SMDBGrid1, DBEdit1, DBCheckBox1, RzDBDateTimeEdit1};
}

void PanelDetalle::Mostrar(const Memoria& m) {
    // The previous value is restored at the end rather than cleared, so a call made while already
    // showing leaves the flag raised.
    const bool antes = mostrando_;
    mostrando_ = true;
    SMDBGrid1->Sincronizar();
    const bool abierta = m.Abierta();
    for (QWidget* control : {static_cast<QWidget*>(DBEdit1), static_cast<QWidget*>(DBCheckBox1),
                             static_cast<QWidget*>(RzDBDateTimeEdit1)})
        control->setEnabled(abierta);
    // Fields are filled from the current line only when the table is open and has a pending line
    // or at least one line; otherwise a default Linea blanks all three.
    const bool hayLinea = abierta && (m.Pendiente() || !m.Vacia());
    const Linea vacia;
    const Linea& linea = hayLinea ? m.LineaActual() : vacia;
    PonerTexto(DBEdit1, linea.Expediente);
    DBCheckBox1->setChecked(linea.EsExento());
    RzDBDateTimeEdit1->PonerFecha(linea.FECHA_EXPEDIENTE);
    mostrando_ = antes;
}
