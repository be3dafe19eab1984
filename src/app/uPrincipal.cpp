#include "uPrincipal.h"

#include "BotonImagen.h"
#include "ClientePorDefecto.h"
#include "Concellos.h"
#include "Cuentas.h"
#include "Error.h"
#include "Firma.h"
#include "Generacion.h"
#include "Importacion.h"
#include "Redondeo.h"
#include "Registro.h"
#include "RejillaLineas.h"
#include "Textos.h"
#include "Totales.h"
#include "Version.h"
#include "uAcercaDe.h"
#include "uAdmon.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Lista del IRPF: avisa al cerrarse su desplegable, haya elección o no. El
// aviso va después de que la lista haya fijado el elemento elegido.
class ListaIRPF : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> AlCerrarse;
    void hidePopup() override {
        QComboBox::hidePopup();
        if (AlCerrarse)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (AlCerrarse)
                        AlCerrarse();
                },
                Qt::QueuedConnection);
    }
};

namespace {

const QString kTitulo = QStringLiteral("Velandra");
const QString kPaginaValidacion =
    QStringLiteral("https://face.gob.es/es/facturas/validar-visualizar-facturas");

// Fecha que puede quedar vacía: la fecha mínima (la fecha cero) se ve en
// blanco. Supr la vacía; el calendario de una fecha vacía abre en el mes actual.
class FechaOpcional : public QDateEdit {
public:
    explicit FechaOpcional(QWidget* padre) : QDateEdit(padre) {
        setCalendarPopup(true);
        setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        setMinimumDate(FechaCero());
        setSpecialValueText(QStringLiteral(" "));
        setDate(FechaCero());
        calendarWidget()->window()->installEventFilter(this);
    }
    bool Vacia() const { return date() == minimumDate(); }
    QDate Fecha() const { return Vacia() ? QDate() : date(); }
    void PonerFecha(const QDate& fecha) {
        setDate(fecha.isValid() && !EsFechaCero(fecha) ? fecha : minimumDate());
    }
    void stepBy(int pasos) override {
        if (Vacia())
            setDate(QDate::currentDate());
        else
            QDateEdit::stepBy(pasos);
    }

protected:
    void keyPressEvent(QKeyEvent* evento) override {
        if (evento->key() == Qt::Key_Delete && evento->modifiers() == Qt::NoModifier) {
            setDate(minimumDate());
            return;
        }
        QDateEdit::keyPressEvent(evento);
    }
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Show && Vacia()) {
            const QDate hoy = QDate::currentDate();
            calendarWidget()->setCurrentPage(hoy.year(), hoy.month());
        }
        return QDateEdit::eventFilter(objeto, evento);
    }
};

// Espera a AutoFirma: modal, con indicador de ocupado, sin botones; ni Esc ni
// la ventana la cierran. Se cierra sola cuando termina el proceso.
class EsperaOcupado : public QDialog {
public:
    explicit EsperaOcupado(QWidget* padre) : QDialog(padre) {
        setObjectName(QStringLiteral("EsperaAutoFirma"));
        setWindowTitle(kTitulo);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowModality(Qt::ApplicationModal);
        auto* capa = new QVBoxLayout(this);
        auto* texto = new QLabel(QStringLiteral("Esperando a que AutoFirma termine..."), this);
        auto* barra = new QProgressBar(this);
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        capa->addWidget(texto);
        capa->addWidget(barra);
        setMinimumWidth(320);
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* evento) override { evento->ignore(); }
};

QLabel* Etiqueta(const QString& texto, QWidget* padre, const QString& nombre = {}) {
    auto* etiqueta = new QLabel(texto, padre);
    if (!nombre.isEmpty())
        etiqueta->setObjectName(nombre);
    return etiqueta;
}

QLineEdit* Casilla(const QString& nombre, QWidget* padre, bool soloLectura = false,
                   int limite = 0) {
    auto* casilla = new QLineEdit(padre);
    casilla->setObjectName(nombre);
    casilla->setReadOnly(soloLectura);
    if (limite > 0)
        casilla->setMaxLength(limite);
    if (soloLectura) {
        QPalette paleta = casilla->palette();
        paleta.setColor(QPalette::Base, QColor(0xf3, 0xf3, 0xf3));
        casilla->setPalette(paleta);
    }
    return casilla;
}

// Casilla de importe: se escribe en ella y se ve con "##,##0.00".
QLineEdit* CasillaImporte(const QString& nombre, QWidget* padre) {
    auto* casilla = Casilla(nombre, padre);
    casilla->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    static const QRegularExpression forma(QStringLiteral("-?[0-9.]*(,[0-9]*)?"));
    casilla->setValidator(new QRegularExpressionValidator(forma, casilla));
    return casilla;
}

QGroupBox* Grupo(const QString& titulo, const QString& nombre, QWidget* padre) {
    auto* grupo = new QGroupBox(titulo, padre);
    grupo->setObjectName(nombre);
    grupo->setAutoFillBackground(true);
    return grupo;
}

void PonerTexto(QLineEdit* casilla, const QString& texto) {
    if (casilla->text() == texto)
        return;
    casilla->setText(texto);
    // Un texto largo puesto por el programa se ve desde el principio.
    if (!casilla->hasFocus())
        casilla->setCursorPosition(0);
}

void PonerImporte(QLineEdit* casilla, double valor) {
    PonerTexto(casilla, FormatoVentana(valor));
}

// Lo que muestra una casilla de importe, con o sin puntos de millar.
double LeerImporte(const QLineEdit* casilla) {
    QString texto = casilla->text();
    texto.remove(QLatin1Char('.'));
    return Redondear2(TextoADecimal(texto).value_or(0));
}

void PonerFechaCasilla(QDateEdit* casilla, const QDate& fecha) {
    const QDate valor = fecha.isValid() ? fecha : FechaCero();
    if (casilla->date() != valor)
        casilla->setDate(valor);
}

} // namespace

TForm2::TForm2(QString carpetaPrograma, QWidget* padre)
    : QWidget(padre), carpeta_(std::move(carpetaPrograma)), dialogos_(this) {
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Generación de Velandra. "));
    setFont(LetraVentanas());
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, Qt::white);
    setPalette(paleta);
    setAutoFillBackground(true);

    PonerClientePorDefecto(factura_);
    // Cada línea guardada o borrada se ve al momento en los totales.
    factura_.Lineas.DespuesDePublicar = [this] {
        MemoriaAfterPost(factura_);
        MostrarTotales();
    };

    CrearControles();
    FijarOrdenTabulacion();
    MostrarFactura();
    resize(991, 741);
    // La ventana ve cada tecla antes que el control (Intro pasa al siguiente),
    // y las entradas y salidas de foco de sus casillas.
    qApp->installEventFilter(this);
}

TForm2::~TForm2() {
    factura_.Lineas.DespuesDePublicar = nullptr;
}

void TForm2::CrearControles() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(4, 4, 4, 4);
    capa->setSpacing(4);
    auto* partes = CrearBandaPartes();
    partes->setFixedHeight(220);
    auto* pago = CrearBandaPagoTotales();
    pago->setFixedHeight(161);
    auto* botones = CrearBarraBotones();
    botones->setFixedHeight(51);
    capa->addWidget(partes);
    capa->addWidget(CrearBandaDetalle(), 1);
    capa->addWidget(pago);
    capa->addWidget(botones);
}

QWidget* TForm2::CrearBandaPartes() {
    auto* banda = new QWidget(this);
    banda->setObjectName(QStringLiteral("PanelPartes"));
    auto* capa = new QHBoxLayout(banda);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);

    // Mis Datos.
    GroupBox1 = Grupo(QStringLiteral("Mis Datos"), QStringLiteral("GroupBox1"), banda);
    GroupBox1->setFixedWidth(495);
    auto* g = new QGridLayout(GroupBox1);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);
    Label1 = Etiqueta(QStringLiteral("R.Social"), GroupBox1, QStringLiteral("Label1"));
    Edit18 = Casilla(QStringLiteral("Edit18"), GroupBox1);
    Label19 = Etiqueta(QStringLiteral("Ap. 1"), GroupBox1, QStringLiteral("Label19"));
    Edit19 = Casilla(QStringLiteral("Edit19"), GroupBox1);
    Label20 = Etiqueta(QStringLiteral("Ap. 2"), GroupBox1, QStringLiteral("Label20"));
    Edit20 = Casilla(QStringLiteral("Edit20"), GroupBox1);
    Edit1 = Casilla(QStringLiteral("Edit1"), GroupBox1);
    Edit2 = Casilla(QStringLiteral("Edit2"), GroupBox1);
    Edit3 = Casilla(QStringLiteral("Edit3"), GroupBox1);
    Edit4 = Casilla(QStringLiteral("Edit4"), GroupBox1);
    Edit5 = Casilla(QStringLiteral("Edit5"), GroupBox1);
    Edit6 = Casilla(QStringLiteral("Edit6"), GroupBox1);
    Label26 = Etiqueta(QStringLiteral("Contacto"), GroupBox1, QStringLiteral("Label26"));
    Edit26 = Casilla(QStringLiteral("Edit26"), GroupBox1);
    Edit28 = Casilla(QStringLiteral("Edit28"), GroupBox1);
    RadioButton3 = new QRadioButton(QStringLiteral("Pers.Jurídica"), GroupBox1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton4 = new QRadioButton(QStringLiteral("Pers. Física"), GroupBox1);
    RadioButton4->setObjectName(QStringLiteral("RadioButton4"));
    RadioButton3->setChecked(true);

    // Primera fila: la razón social, o el nombre y los dos apellidos.
    auto* nombre = new QHBoxLayout;
    nombre->setSpacing(6);
    nombre->addWidget(Edit18, 1);
    nombre->addWidget(Label19);
    nombre->addWidget(Edit19, 1);
    nombre->addWidget(Label20);
    nombre->addWidget(Edit20, 1);
    nombre->addWidget(Edit1, 3);
    g->addWidget(Label1, 0, 0);
    g->addLayout(nombre, 0, 1, 1, 5);
    g->addWidget(Etiqueta(QStringLiteral("Dirección"), GroupBox1), 1, 0);
    g->addWidget(Edit2, 1, 1, 1, 5);
    g->addWidget(Etiqueta(QStringLiteral("C.P."), GroupBox1), 2, 0);
    g->addWidget(Edit3, 2, 1);
    g->addWidget(Etiqueta(QStringLiteral("Población"), GroupBox1), 2, 2);
    g->addWidget(Edit4, 2, 3, 1, 3);
    g->addWidget(Etiqueta(QStringLiteral("Provincia"), GroupBox1), 3, 0);
    g->addWidget(Edit5, 3, 1);
    g->addWidget(Etiqueta(QStringLiteral("N.I.F./C.I.F."), GroupBox1), 3, 2);
    g->addWidget(Edit6, 3, 3, 1, 3);
    g->addWidget(Label26, 4, 0);
    g->addWidget(Edit26, 4, 1);
    g->addWidget(Etiqueta(QStringLiteral("E-Mail"), GroupBox1), 4, 2);
    g->addWidget(Edit28, 4, 3, 1, 3);
    auto* tipos = new QHBoxLayout;
    tipos->addWidget(RadioButton3);
    tipos->addSpacing(16);
    tipos->addWidget(RadioButton4);
    tipos->addStretch(1);
    g->addLayout(tipos, 5, 1, 1, 5);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 3);
    g->setColumnStretch(5, 3);

    // Cliente.
    auto* cliente = Grupo(QStringLiteral("Cliente"), QStringLiteral("GroupBox2"), banda);
    auto* c = new QGridLayout(cliente);
    c->setContentsMargins(8, 6, 8, 6);
    c->setHorizontalSpacing(6);
    c->setVerticalSpacing(4);
    Label7 = Etiqueta(QStringLiteral("R. Social"), cliente, QStringLiteral("Label7"));
    Edit8 = Casilla(QStringLiteral("Edit8"), cliente, true);
    Edit7 = Casilla(QStringLiteral("Edit7"), cliente, true);
    Edit9 = Casilla(QStringLiteral("Edit9"), cliente, true);
    Edit10 = Casilla(QStringLiteral("Edit10"), cliente, true);
    Edit12 = Casilla(QStringLiteral("Edit12"), cliente, true);
    Edit11 = Casilla(QStringLiteral("Edit11"), cliente, true);
    Label27 = Etiqueta(QStringLiteral("Contacto"), cliente, QStringLiteral("Label27"));
    Edit27 = Casilla(QStringLiteral("Edit27"), cliente);
    CheckBox1 = new QCheckBox(QStringLiteral("Admón. del estado."), cliente);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Botón Derecho para ver valores."));
    CheckBox1->setChecked(true);
    CheckBox1->setVisible(false);
    RadioButton5 = new QRadioButton(QStringLiteral("Pers.Jurídica"), cliente);
    RadioButton5->setObjectName(QStringLiteral("RadioButton5"));
    RadioButton5->setChecked(true);
    RadioButton5->setVisible(false);
    RadioButton6 = new QRadioButton(QStringLiteral("Pers. Física"), cliente);
    RadioButton6->setObjectName(QStringLiteral("RadioButton6"));
    RadioButton6->setVisible(false);
    Label36 = Etiqueta(QStringLiteral("Organo Gestor"), cliente, QStringLiteral("Label36"));
    Label21 = Etiqueta(QStringLiteral("Oficina Contable"), cliente, QStringLiteral("Label21"));
    Label22 = Etiqueta(QStringLiteral("Unidad Tramitadora"), cliente, QStringLiteral("Label22"));
    Edit33 = Casilla(QStringLiteral("Edit33"), cliente, true);
    Edit34 = Casilla(QStringLiteral("Edit34"), cliente, true);
    Edit21 = Casilla(QStringLiteral("Edit21"), cliente, true);
    Edit22 = Casilla(QStringLiteral("Edit22"), cliente, true);
    Edit23 = Casilla(QStringLiteral("Edit23"), cliente, true);
    Edit35 = Casilla(QStringLiteral("Edit35"), cliente, true);

    c->addWidget(Label7, 0, 0);
    c->addWidget(Edit8, 0, 1, 1, 3);
    c->addWidget(Etiqueta(QStringLiteral("Dirección"), cliente), 1, 0);
    c->addWidget(Edit7, 1, 1, 1, 3);
    c->addWidget(Etiqueta(QStringLiteral("C.P."), cliente), 2, 0);
    c->addWidget(Edit9, 2, 1);
    c->addWidget(Etiqueta(QStringLiteral("Población"), cliente), 2, 2);
    c->addWidget(Edit10, 2, 3);
    c->addWidget(Etiqueta(QStringLiteral("Provincia"), cliente), 3, 0);
    c->addWidget(Edit12, 3, 1);
    c->addWidget(Etiqueta(QStringLiteral("N.I.F./C.I.F."), cliente), 3, 2);
    c->addWidget(Edit11, 3, 3);
    c->addWidget(Label27, 4, 0);
    c->addWidget(Edit27, 4, 1, 1, 3);
    auto* ocultos = new QHBoxLayout;
    ocultos->addWidget(CheckBox1);
    ocultos->addWidget(RadioButton5);
    ocultos->addWidget(RadioButton6);
    c->addLayout(ocultos, 4, 3);
    // Los tres centros en una fila: cada nombre seguido de su código.
    auto* centros = new QGridLayout;
    centros->setHorizontalSpacing(4);
    centros->setVerticalSpacing(1);
    centros->addWidget(Label36, 0, 0, 1, 2);
    centros->addWidget(Label21, 0, 2, 1, 2);
    centros->addWidget(Label22, 0, 4, 1, 2);
    QLineEdit* fila[] = {Edit33, Edit34, Edit21, Edit22, Edit23, Edit35};
    // Los códigos DIR3 (L01 y seis cifras) caben enteros; los nombres, lo que quede.
    const int anchoCodigo =
        QFontMetrics(font()).horizontalAdvance(QStringLiteral("L01150019")) + 14;
    for (int i = 0; i < 6; ++i) {
        centros->addWidget(fila[i], 1, i);
        if (i % 2 == 1)
            fila[i]->setFixedWidth(anchoCodigo);
        else
            centros->setColumnStretch(i, 1);
    }
    c->addLayout(centros, 5, 0, 2, 4);
    c->setColumnStretch(1, 1);
    c->setColumnStretch(3, 2);
    c->setRowStretch(5, 1);

    capa->addWidget(GroupBox1);
    capa->addWidget(cliente, 1);
    return banda;
}

QWidget* TForm2::CrearBandaDetalle() {
    auto* grupo = Grupo(QStringLiteral("Detalle Factura"), QStringLiteral("GroupBox3"), this);
    auto* capa = new QVBoxLayout(grupo);
    capa->setContentsMargins(8, 6, 8, 6);
    capa->setSpacing(0);

    SMDBGrid1 = new RejillaLineas(factura_.Lineas, grupo);
    SMDBGrid1->setObjectName(QStringLiteral("SMDBGrid1"));
    SMDBGrid1->Ejecutar = [this](const std::function<void()>& f) { Accion(f); };
    SMDBGrid1->ConfirmarBorrado = [this] {
        return dialogos_.Preguntar(kTitulo, QStringLiteral("¿Borrar registro?"));
    };
    auto* cabecera = SMDBGrid1->horizontalHeader();
    cabecera->setStretchLastSection(false);
    const int anchos[ModeloLineas::Columnas] = {0, 74, 84, 90, 64, 80, 94, 66};
    cabecera->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 1; i < ModeloLineas::Columnas; ++i)
        SMDBGrid1->setColumnWidth(i, anchos[i]);
    SMDBGrid1->verticalHeader()->setDefaultSectionSize(SMDBGrid1->fontMetrics().height() + 6);
    connect(SMDBGrid1, &RejillaLineas::dobleClic, this, &TForm2::SMDBGrid1DblClick);
    connect(SMDBGrid1, &RejillaLineas::intro, this, &TForm2::SMDBGrid1KeyPress);
    connect(SMDBGrid1, &RejillaLineas::columnaAbandonada, this, &TForm2::SMDBGrid1ColExit);
    connect(
        SMDBGrid1->Modelo(), &ModeloLineas::celdaRechazada, this,
        [this](const QString& mensaje) { dialogos_.Error(mensaje); }, Qt::QueuedConnection);
    pie_ = new PieRejilla(SMDBGrid1, grupo);
    capa->addWidget(SMDBGrid1, 1);
    capa->addWidget(pie_);
    capa->addSpacing(4);

    auto* expediente = Grupo(QStringLiteral("Expediente"), QStringLiteral("GroupBox7"), grupo);
    auto* e = new QHBoxLayout(expediente);
    e->setContentsMargins(8, 2, 8, 4);
    e->setSpacing(8);
    DBEdit1 = Casilla(QStringLiteral("DBEdit1"), expediente, false, 20);
    DBEdit1->setFixedWidth(170);
    auto* fecha = new FechaOpcional(expediente);
    RzDBDateTimeEdit1 = fecha;
    RzDBDateTimeEdit1->setObjectName(QStringLiteral("RzDBDateTimeEdit1"));
    RzDBDateTimeEdit1->setFixedWidth(110);
    DBCheckBox1 = new QCheckBox(
        QStringLiteral(
            "Exento de IVA según lo indicado en el artículo 8 del Real Decreto Ley 15/2020"),
        expediente);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    e->addWidget(DBEdit1);
    e->addWidget(RzDBDateTimeEdit1);
    e->addWidget(DBCheckBox1);
    e->addStretch(1);
    capa->addWidget(expediente);

    connect(DBEdit1, &QLineEdit::textEdited, this, [this](const QString& texto) {
        CambioExpediente(
            [this, texto] { factura_.Lineas.FijarTexto(CampoLinea::Expediente, texto); });
    });
    connect(DBCheckBox1, &QCheckBox::clicked, this, [this](bool marcada) {
        CambioExpediente(
            [this, marcada] { factura_.Lineas.FijarLogico(CampoLinea::Exento, marcada); });
    });
    connect(RzDBDateTimeEdit1, &QDateEdit::dateChanged, this, [this, fecha] {
        if (mostrando_)
            return;
        const QDate valor = fecha->Fecha();
        CambioExpediente(
            [this, valor] { factura_.Lineas.FijarFecha(CampoLinea::FECHA_EXPEDIENTE, valor); });
    });
    return grupo;
}

QWidget* TForm2::CrearBandaPagoTotales() {
    auto* banda = new QWidget(this);
    banda->setObjectName(QStringLiteral("PanelPago"));
    auto* capa = new QHBoxLayout(banda);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(4);

    // Forma de Pago.
    auto* pago = Grupo(QStringLiteral("Forma de Pago"), QStringLiteral("GroupBox4"), banda);
    pago->setFixedWidth(519);
    auto* p = new QGridLayout(pago);
    p->setContentsMargins(8, 6, 8, 6);
    p->setHorizontalSpacing(6);
    p->setVerticalSpacing(4);
    Edit13 = Casilla(QStringLiteral("Edit13"), pago, false, 4);
    Edit14 = Casilla(QStringLiteral("Edit14"), pago, false, 4);
    Edit15 = Casilla(QStringLiteral("Edit15"), pago, false, 2);
    Edit16 = Casilla(QStringLiteral("Edit16"), pago, false, 10);
    Edit17 = Casilla(QStringLiteral("Edit17"), pago);
    Edit17->setPlaceholderText(QStringLiteral("IBAN"));
    Edit24 = Casilla(QStringLiteral("Edit24"), pago);
    Edit25 = Casilla(QStringLiteral("Edit25"), pago);
    FechaFactura = new QDateEdit(pago);
    FechaFactura->setObjectName(QStringLiteral("FechaFactura"));
    FechaVencimiento = new QDateEdit(pago);
    FechaVencimiento->setObjectName(QStringLiteral("FechaVencimiento"));
    for (QDateEdit* fecha : {FechaFactura, FechaVencimiento}) {
        fecha->setCalendarPopup(true);
        fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        fecha->setMinimumDate(FechaCero());
        fecha->setFixedWidth(110);
    }
    const QFontMetrics medida(font());
    const int cifra = medida.horizontalAdvance(QLatin1Char('0'));
    Edit13->setFixedWidth(cifra * 4 + 16);
    Edit14->setFixedWidth(cifra * 4 + 16);
    Edit15->setFixedWidth(cifra * 2 + 16);
    Edit16->setFixedWidth(cifra * 10 + 16);

    p->addWidget(Etiqueta(QStringLiteral("Cuenta Bancaria"), pago), 0, 0);
    auto* cuenta = new QHBoxLayout;
    cuenta->setSpacing(4);
    cuenta->addWidget(Edit13);
    cuenta->addWidget(Edit14);
    cuenta->addWidget(Edit15);
    cuenta->addWidget(Edit16);
    cuenta->addStretch(1);
    p->addLayout(cuenta, 0, 1, 1, 3);
    p->addWidget(Edit17, 1, 1, 1, 3);
    p->addWidget(Etiqueta(QStringLiteral("Número Factura:"), pago), 2, 0);
    auto* numero = new QHBoxLayout;
    numero->setSpacing(4);
    numero->addWidget(Edit24, 1);
    numero->addWidget(Edit25, 2);
    p->addLayout(numero, 2, 1, 1, 3);
    p->addWidget(Etiqueta(QStringLiteral("Fecha"), pago), 3, 0);
    p->addWidget(FechaFactura, 3, 1);
    auto* vence = Etiqueta(QStringLiteral("Fecha Vencimiento"), pago);
    vence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    p->addWidget(vence, 3, 2);
    p->addWidget(FechaVencimiento, 3, 3);
    auto* cobro = Etiqueta(QStringLiteral("Cobro por Transferencia."), pago);
    p->addWidget(cobro, 4, 0, 1, 4);
    p->setColumnStretch(2, 1);

    // Totales Factura.
    auto* totales = Grupo(QStringLiteral("Totales Factura"), QStringLiteral("GroupBox5"), banda);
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
    QFont grande = eTotal->font();
    grande.setPointSize(grande.pointSize() + 2);
    eTotal->setFont(grande);
    ComboBox1 = new ListaIRPF(totales);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(Factura::ItemsIRPF());
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setFixedWidth(cifra * 2 + 40);
    ComboBox1->AlCerrarse = [this] { ComboBox1CloseUp(); };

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
    t->setRowMinimumHeight(2, ComboBox1->sizeHint().height());
    for (QLineEdit* casilla : {eBruto, eDto, eBase, eIva, eIRPF, eTotal})
        connect(casilla, &QLineEdit::editingFinished, this, [this] { Accion([] {}); });

    capa->addWidget(pago);
    capa->addWidget(totales, 1);
    return banda;
}

QWidget* TForm2::CrearBarraBotones() {
    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("PanelBotones"));
    auto* capa = new QHBoxLayout(barra);
    capa->setContentsMargins(2, 3, 2, 3);
    capa->setSpacing(4);
    AdvSmoothButton2 = CrearBotonImagen(barra, QStringLiteral("AdvSmoothButton2"),
                                        QStringLiteral("Capturar Datos"), Dibujo::Importar);
    AdvSmoothButton2->setVisible(false);
    AdvSmoothButton3 = CrearBotonImagen(barra, QStringLiteral("AdvSmoothButton3"),
                                        QStringLiteral("Generar Factura"), Dibujo::Generar);
    AdvSmoothButton1 = CrearBotonImagen(barra, QStringLiteral("AdvSmoothButton1"),
                                        QStringLiteral("Firmar Factura"), Dibujo::Firmar);
    AdvSmoothButton5 = CrearBotonImagen(barra, QStringLiteral("AdvSmoothButton5"),
                                        QStringLiteral("Validar"), Dibujo::Validar);
    AdvSmoothButton6 = CrearBotonImagen(barra, QStringLiteral("AdvSmoothButton6"),
                                        QStringLiteral("Contacto"), Dibujo::Contacto);
    AdvSmoothButton4 = CrearBotonImagen(barra, QStringLiteral("AdvSmoothButton4"),
                                        QStringLiteral("Salir / Cerrar Aplicación"), Dibujo::Salir);
    capa->addWidget(AdvSmoothButton2);
    capa->addWidget(AdvSmoothButton3);
    capa->addWidget(AdvSmoothButton1);
    capa->addWidget(AdvSmoothButton5);
    capa->addStretch(1);
    capa->addWidget(AdvSmoothButton6);
    capa->addWidget(AdvSmoothButton4);

    connect(AdvSmoothButton2, &QToolButton::clicked, this, &TForm2::AdvSmoothButton2Click);
    connect(AdvSmoothButton3, &QToolButton::clicked, this, &TForm2::Button2Click);
    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TForm2::Button4Click);
    connect(AdvSmoothButton5, &QToolButton::clicked, this, &TForm2::VALIDARClick);
    connect(AdvSmoothButton6, &QToolButton::clicked, this, &TForm2::Button5Click);
    connect(AdvSmoothButton4, &QToolButton::clicked, this, &TForm2::AdvSmoothButton4Click);

    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool marcado) {
        if (marcado && !mostrando_)
            RadioButton3Click();
    });
    connect(RadioButton4, &QRadioButton::toggled, this, [this](bool marcado) {
        if (marcado && !mostrando_)
            RadioButton4Click();
    });
    connect(RadioButton5, &QRadioButton::toggled, this, [this](bool marcado) {
        if (marcado && !mostrando_)
            RadioButton5Click();
    });
    connect(RadioButton6, &QRadioButton::toggled, this, [this](bool marcado) {
        if (marcado && !mostrando_)
            RadioButton6Click();
    });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] {
        if (!mostrando_)
            CheckBox1Click();
    });
    return barra;
}

void TForm2::FijarOrdenTabulacion() {
    // Barra de botones, detalle, partes (Mis Datos y Cliente), pago y totales.
    const QList<QWidget*> orden = {
        AdvSmoothButton2,
        AdvSmoothButton3,
        AdvSmoothButton1,
        AdvSmoothButton5,
        AdvSmoothButton6,
        AdvSmoothButton4,
        SMDBGrid1,
        DBEdit1,
        DBCheckBox1,
        RzDBDateTimeEdit1,
        Edit18,
        Edit19,
        Edit20,
        Edit1,
        Edit2,
        Edit3,
        Edit4,
        Edit5,
        Edit6,
        Edit26,
        Edit28,
        RadioButton3,
        RadioButton4,
        Edit8,
        Edit7,
        Edit9,
        Edit10,
        Edit12,
        Edit11,
        Edit27,
        CheckBox1,
        RadioButton5,
        RadioButton6,
        Edit33,
        Edit34,
        Edit21,
        Edit22,
        Edit23,
        Edit35,
        Edit13,
        Edit14,
        Edit15,
        Edit16,
        Edit17,
        Edit24,
        Edit25,
        FechaFactura,
        FechaVencimiento,
        eBase,
        eIva,
        eTotal,
        eBruto,
        eDto,
        eIRPF,
        ComboBox1,
    };
    for (qsizetype i = 1; i < orden.size(); ++i)
        QWidget::setTabOrder(orden[i - 1], orden[i]);
}

// ---------------------------------------------------------------------------
// Reflejo de la factura.

void TForm2::VolcarAFactura() {
    Factura& f = factura_;
    DatosEmisor& e = f.Emisor;
    e.TipoPersona = RadioButton4->isChecked() ? QLatin1Char('F') : QLatin1Char('J');
    e.Nombre = e.TipoPersona == u'F' ? Edit18->text() : Edit1->text();
    e.Apellido1 = Edit19->text();
    e.Apellido2 = Edit20->text();
    e.Direccion = Edit2->text();
    e.CP = Edit3->text();
    e.Poblacion = Edit4->text();
    e.Provincia = Edit5->text();
    e.NIF = Edit6->text();
    e.Contacto = Edit26->text();
    e.Mail = Edit28->text();
    e.Entidad = Edit13->text();
    e.Oficina = Edit14->text();
    e.DC = Edit15->text();
    e.Cuenta = Edit16->text();
    e.IBAN = Edit17->text();

    DatosCliente& c = f.Cliente;
    c.TipoPersona = RadioButton6->isChecked() ? QLatin1Char('F') : QLatin1Char('J');
    c.Nombre = Edit8->text();
    c.Direccion = Edit7->text();
    c.CP = Edit9->text();
    c.Poblacion = Edit10->text();
    c.Provincia = Edit12->text();
    c.NIF = Edit11->text();
    c.Contacto = Edit27->text();
    f.Centros[OrganoGestor].Nombre = Edit33->text();
    f.Centros[OrganoGestor].Codigo = Edit34->text();
    f.Centros[OficinaContable].Nombre = Edit21->text();
    f.Centros[OficinaContable].Codigo = Edit22->text();
    f.Centros[UnidadTramitadora].Nombre = Edit23->text();
    f.Centros[UnidadTramitadora].Codigo = Edit35->text();
    f.AdmonEstado = CheckBox1->isChecked();

    f.Serie = Edit24->text();
    f.Numero = Edit25->text();
    f.FechaFactura = FechaFactura->date();
    f.FechaVencimiento = FechaVencimiento->date();
    // Solo cuenta el elemento elegido: un texto que no es ninguno no da tasa.
    const QString tasa = ComboBox1->currentText();
    f.ItemIRPF = Factura::ItemsIRPF().contains(tasa) ? tasa : QString();

    // Lo que se escribió en una casilla de total vale hasta el próximo cálculo.
    f.TotalBruto = LeerImporte(eBruto);
    f.TotalDescuento = LeerImporte(eDto);
    f.BaseImponible = LeerImporte(eBase);
    f.CuotaIva = LeerImporte(eIva);
    f.CuotaIRPF = LeerImporte(eIRPF);
    f.TotalFactura = LeerImporte(eTotal);
}

void TForm2::MostrarTotales() {
    PonerImporte(eBruto, factura_.TotalBruto);
    PonerImporte(eDto, factura_.TotalDescuento);
    PonerImporte(eBase, factura_.BaseImponible);
    PonerImporte(eIva, factura_.CuotaIva);
    PonerImporte(eIRPF, factura_.CuotaIRPF);
    PonerImporte(eTotal, factura_.TotalFactura);
}

void TForm2::MostrarFactura() {
    const bool antes = mostrando_;
    mostrando_ = true;
    Factura& f = factura_;
    DatosEmisor& e = f.Emisor;
    const bool fisica = e.TipoPersona == u'F';
    // La persona física no lleva contacto: su disposición lo vacía.
    if (fisica)
        e.Contacto.clear();
    (fisica ? RadioButton4 : RadioButton3)->setChecked(true);
    // El nombre va a la casilla de su tipo; la otra guarda lo que tenía.
    PonerTexto(fisica ? Edit18 : Edit1, e.Nombre);
    PonerTexto(Edit19, e.Apellido1);
    PonerTexto(Edit20, e.Apellido2);
    PonerTexto(Edit2, e.Direccion);
    PonerTexto(Edit3, e.CP);
    PonerTexto(Edit4, e.Poblacion);
    PonerTexto(Edit5, e.Provincia);
    PonerTexto(Edit6, e.NIF);
    PonerTexto(Edit26, e.Contacto);
    PonerTexto(Edit28, e.Mail);
    PonerTexto(Edit13, e.Entidad);
    PonerTexto(Edit14, e.Oficina);
    PonerTexto(Edit15, e.DC);
    PonerTexto(Edit16, e.Cuenta);
    PonerTexto(Edit17, e.IBAN);
    DisposicionEmisor();

    DatosCliente& c = f.Cliente;
    if (comprador_ == Comprador::Fisica)
        c.Contacto.clear();
    (c.TipoPersona == u'F' ? RadioButton6 : RadioButton5)->setChecked(true);
    PonerTexto(Edit8, c.Nombre);
    PonerTexto(Edit7, c.Direccion);
    PonerTexto(Edit9, c.CP);
    PonerTexto(Edit10, c.Poblacion);
    PonerTexto(Edit12, c.Provincia);
    PonerTexto(Edit11, c.NIF);
    PonerTexto(Edit27, c.Contacto);
    PonerTexto(Edit33, f.Centros[OrganoGestor].Nombre);
    PonerTexto(Edit34, f.Centros[OrganoGestor].Codigo);
    PonerTexto(Edit21, f.Centros[OficinaContable].Nombre);
    PonerTexto(Edit22, f.Centros[OficinaContable].Codigo);
    PonerTexto(Edit23, f.Centros[UnidadTramitadora].Nombre);
    PonerTexto(Edit35, f.Centros[UnidadTramitadora].Codigo);
    // Nombres largos de los centros: enteros en la pista.
    for (QLineEdit* casilla : {Edit33, Edit21, Edit23})
        casilla->setToolTip(casilla->text());
    CheckBox1->setChecked(f.AdmonEstado);
    DisposicionCliente();

    PonerTexto(Edit24, f.Serie);
    PonerTexto(Edit25, f.Numero);
    PonerFechaCasilla(FechaFactura, f.FechaFactura);
    PonerFechaCasilla(FechaVencimiento, f.FechaVencimiento);
    if (!f.ItemIRPF.isEmpty() && ComboBox1->currentText() != f.ItemIRPF)
        ComboBox1->setCurrentIndex(Factura::ItemsIRPF().indexOf(f.ItemIRPF));
    MostrarTotales();

    // La línea actual en la rejilla y en el grupo Expediente.
    SMDBGrid1->Sincronizar();
    Memoria& m = f.Lineas;
    const bool abierta = m.Abierta();
    for (QWidget* control : {static_cast<QWidget*>(DBEdit1), static_cast<QWidget*>(DBCheckBox1),
                             static_cast<QWidget*>(RzDBDateTimeEdit1)})
        control->setEnabled(abierta);
    const bool hayLinea = abierta && (m.Pendiente() || !m.Vacia());
    const Linea vacia;
    const Linea& linea = hayLinea ? m.LineaActual() : vacia;
    PonerTexto(DBEdit1, linea.Expediente);
    DBCheckBox1->setChecked(linea.EsExento());
    static_cast<FechaOpcional*>(RzDBDateTimeEdit1)->PonerFecha(linea.FECHA_EXPEDIENTE);
    mostrando_ = antes;
}

void TForm2::DisposicionEmisor() {
    const bool fisica = RadioButton4->isChecked();
    Edit18->setVisible(fisica);
    Edit19->setVisible(fisica);
    Edit20->setVisible(fisica);
    Label19->setVisible(fisica);
    Label20->setVisible(fisica);
    Label1->setText(fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social"));
    Edit1->setVisible(!fisica);
    if (fisica)
        PonerTexto(Edit26, QString());
    Edit26->setVisible(!fisica);
    Label26->setVisible(!fisica);
}

void TForm2::DisposicionCliente() {
    // Al arrancar se ve todo; solo la importación elige una disposición.
    if (comprador_ == Comprador::Inicial)
        return;
    const bool fisica = comprador_ == Comprador::Fisica;
    Edit8->setVisible(!fisica);
    for (QWidget* w : {static_cast<QWidget*>(Edit21), static_cast<QWidget*>(Edit22),
                       static_cast<QWidget*>(Edit23), static_cast<QWidget*>(Label21),
                       static_cast<QWidget*>(Label22)})
        w->setVisible(fisica);
    Label7->setText(fisica ? QStringLiteral("Nombre") : QStringLiteral("R.Social"));
    if (fisica)
        PonerTexto(Edit27, QString());
    Edit27->setVisible(!fisica);
    Label27->setVisible(!fisica);
}

bool TForm2::Accion(const std::function<void()>& accion, bool silencioso) {
    const bool exterior = profundidad_ == 0;
    if (exterior)
        VolcarAFactura();
    ++profundidad_;
    QString error;
    bool correcto = true;
    try {
        accion();
    } catch (const ErrorVelandra& e) {
        correcto = false;
        error = e.mensaje();
    }
    --profundidad_;
    // Lo hecho antes del error queda hecho, y se ve.
    if (exterior)
        MostrarFactura();
    if (!correcto && !silencioso)
        dialogos_.Error(error);
    return correcto;
}

// ---------------------------------------------------------------------------
// Manejadores.

void TForm2::showEvent(QShowEvent* evento) {
    if (!mostrado_) {
        mostrado_ = true;
        if (QScreen* pantalla = screen())
            move(pantalla->availableGeometry().center() - rect().center());
        FormShow();
    }
    QWidget::showEvent(evento);
}

void TForm2::FormShow() {
    pie_->FijarTexto(QStringLiteral("Doble-Click para eliminar registro"));
    // Las casillas de la ventana escriben y leen siempre con coma decimal y
    // punto de millares (FormatoVentana, TextoADecimal), sea cual sea el idioma.
    Accion([this] {
        estado_.Importando = false;
        factura_.Lineas.Abrir();
        factura_.FechaFactura = QDate::currentDate();
        factura_.FechaVencimiento = QDate::currentDate();
        setWindowTitle(QStringLiteral("Generación de Velandra. ") + VersionPrograma());
        // Según el tipo de persona; sin fichero no cambia nada.
        LeerMisDatos(carpeta_, factura_.Emisor);
    });
    // Se empieza por las líneas de la factura.
    SMDBGrid1->setFocus();
}

bool TForm2::eventFilter(QObject* objeto, QEvent* evento) {
    switch (evento->type()) {
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(objeto);
        if (w && w->window() == this)
            return FormKeyPress(static_cast<QKeyEvent*>(evento));
        break;
    }
    case QEvent::FocusIn: {
        const auto motivo = static_cast<QFocusEvent*>(evento)->reason();
        // Volver a la ventana (tras un mensaje) no es entrar en la casilla.
        if (objeto == Edit17 && motivo != Qt::ActiveWindowFocusReason &&
            motivo != Qt::PopupFocusReason)
            Edit17Enter();
        break;
    }
    case QEvent::FocusOut: {
        const auto motivo = static_cast<QFocusEvent*>(evento)->reason();
        if (objeto == ComboBox1 && motivo != Qt::ActiveWindowFocusReason &&
            motivo != Qt::PopupFocusReason)
            ComboBox1Exit();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (objeto == CheckBox1)
            CheckBox1MouseUp(static_cast<QMouseEvent*>(evento)->button());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(objeto, evento);
}

bool TForm2::FormKeyPress(QKeyEvent* tecla) {
    const bool intro = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    if (!intro || (tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // En la rejilla (y en su editor de celdas) Intro es cosa de la rejilla.
    QWidget* foco = QApplication::focusWidget();
    if (foco && (foco == SMDBGrid1 || SMDBGrid1->isAncestorOf(foco)))
        return false;
    focusNextChild();
    return true;
}

void TForm2::RadioButton3Click() {
    Accion([this] { factura_.Emisor.Contacto.clear(); });
}

void TForm2::RadioButton4Click() {
    // La disposición de persona física vacía y oculta el contacto.
    Accion([] {});
}

// Disposiciones del comprador. Solo la importación cambia su tipo, y lo que
// lee queda después: el contacto leído se conserva salvo en persona física,
// cuya disposición lo vacía.
void TForm2::RadioButton5Click() {
    comprador_ = Comprador::Juridica;
}

void TForm2::RadioButton6Click() {
    comprador_ = Comprador::Fisica;
}

void TForm2::EsperarProceso(QProcess& proceso) {
    if (proceso.state() == QProcess::NotRunning)
        return;
    EsperaOcupado espera(this);
    connect(&proceso, &QProcess::finished, &espera, &QDialog::accept);
    if (proceso.state() != QProcess::NotRunning)
        espera.exec();
}

void TForm2::Button2Click() {
    // El texto de una celda aún abierta entra en la línea antes de empezar.
    SMDBGrid1->AsentarEditor();
    Accion([this] {
        GenerarFactura(factura_, estado_, dialogos_,
                       [this](const QString& entrada, const QString&) {
                           FirmarTrasGenerar(carpeta_, entrada, dialogos_,
                                             [this](QProcess& p) { EsperarProceso(p); });
                       });
    });
}

void TForm2::Button4Click() {
    Accion(
        [this] { FirmarFactura(carpeta_, dialogos_, [this](QProcess& p) { EsperarProceso(p); }); });
}

void TForm2::VALIDARClick() {
    // El resultado no se mira ni se dice nada.
    QDesktopServices::openUrl(QUrl(kPaginaValidacion));
}

void TForm2::Button5Click() {
    TFormAcercaDe acercaDe(carpeta_, nullptr, this);
    acercaDe.exec();
}

void TForm2::AdvSmoothButton4Click() {
    if (dialogos_.Preguntar(kTitulo, QStringLiteral("¿Desea Abandonar la Aplicación?")))
        close();
}

void TForm2::AdvSmoothButton2Click() {
    // Lo que quedara en el editor de una celda va a la línea, que la
    // importación descarta con todas las demás.
    SMDBGrid1->AsentarEditor();
    Accion([this] {
        if (!ImportarFactura(carpeta_, factura_, estado_, dialogos_))
            return;
        // El tipo del comprador trae su disposición.
        if (factura_.Cliente.TipoPersona == u'F')
            RadioButton6Click();
        else
            RadioButton5Click();
    });
}

void TForm2::CheckBox1Click() {
    if (!CheckBox1->isChecked() || estado_.Importando)
        return;
    Accion([this] {
        TFormAdmon admon(carpeta_, nullptr, this);
        admon.PonerCentros(factura_.CentrosOcultos);
        admon.exec();
        if (admon.Tag != 25)
            return;
        const auto centros = admon.Centros();
        for (std::size_t i = 0; i < centros.size(); ++i) {
            factura_.CentrosOcultos[i].Codigo = centros[i].Codigo;
            factura_.CentrosOcultos[i].Nombre = centros[i].Nombre;
        }
        LeerCompradorConcello(carpeta_, admon.ConcelloSeleccionado, factura_.Cliente);
    });
}

void TForm2::CheckBox1MouseUp(Qt::MouseButton boton) {
    // Botón derecho: solo para ver; no se toma nada de vuelta.
    if (boton != Qt::RightButton)
        return;
    Accion([this] {
        TFormAdmon admon(carpeta_, nullptr, this);
        admon.PonerCentros(factura_.CentrosOcultos);
        admon.exec();
    });
}

void TForm2::Edit17Enter() {
    Accion([this] { CompletarCuenta(factura_.Emisor, factura_.CuentaCompleta); });
}

void TForm2::ComboBox1CloseUp() {
    // Los fallos del cálculo al cerrar la lista no se dicen.
    Accion([this] { CalcularTotales(factura_); }, true);
}

void TForm2::ComboBox1Exit() {
    if (ComboBox1->currentText().isEmpty())
        ComboBox1->setEditText(QStringLiteral("0"));
}

void TForm2::SMDBGrid1ColExit() {
    Accion([this] { ReglaSalidaColumna(factura_.Lineas); });
}

void TForm2::SMDBGrid1DblClick() {
    if (!dialogos_.Preguntar(kTitulo, QStringLiteral("¿Desea Eliminar linea?")))
        return;
    Accion([this] { factura_.Lineas.Borrar(); });
}

void TForm2::SMDBGrid1KeyPress() {
    int siguiente = -1;
    const int columna =
        SMDBGrid1->currentIndex().isValid() ? SMDBGrid1->currentIndex().column() : 0;
    Accion([&] { siguiente = ReglaIntro(factura_.Lineas, columna); });
    if (siguiente >= 0)
        SMDBGrid1->ElegirColumna(siguiente);
}

void TForm2::CambioExpediente(const std::function<void()>& fijar) {
    Accion([this, &fijar] {
        if (!factura_.Lineas.Pendiente())
            factura_.Lineas.Editar();
        fijar();
    });
}
