// "Facturas emitidas" (TFormFacturas): la tabla del libro con sus filtros, las
// sumas de lo filtrado, la elegida para rectificar y, en VERI*FACTU, el envío
// de cada registro y «Enviar ahora». Lo que abre o guarda ficheros, en
// uFacturasFicheros.cpp; el modelo de la tabla, en ModeloFacturas.cpp.
#include "uFacturas.h"

#include "AccionGenerar.h"
#include "uFacturasRegistros.h"

#include "BotonImagen.h"
#include "Controles.h"
#include "Dialogos.h"
#include "EnvioAhora.h"
#include "FormatoUsuario.h"
#include "Registro.h"
#include "uEnvioAgencia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Casilla de suma: solo muestra, con el importe a la derecha.
QLineEdit* CasillaSuma(const QString& nombre, QWidget* padre) {
    // A read-only box, right-aligned, 110 pixels wide; callers may change the width afterwards, as
    // eFacturas does.
    QLineEdit* casilla = CasillaSoloLectura(nombre, padre);
    casilla->setAlignment(Qt::AlignRight);
    casilla->setFixedWidth(110);
    return casilla;
}

} // namespace

// Builds every widget and wires the signals, then FormCreate fills the filters and loads the rows,
// and only then does Registros check the registers.
TFormFacturas::TFormFacturas(QString carpeta, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormFacturas"), QStringLiteral("Facturas emitidas"),
                   Fondo::Blanco, dialogos, padre),
      carpeta_(std::move(carpeta)) {
    ComboBox1 = ConNombre(new QComboBox(this), QStringLiteral("ComboBox1"));
    ComboBox2 = ConNombre(new QComboBox(this), QStringLiteral("ComboBox2"));
    // The index of this list is the quarter itself: 0 is the whole year and 1 to 4 are the
    // quarters, which Filtro passes on unchanged.
    ComboBox2->addItems({QStringLiteral("Todo el año"), QStringLiteral("1.er trimestre"),
                         QStringLiteral("2.º trimestre"), QStringLiteral("3.er trimestre"),
                         QStringLiteral("4.º trimestre")});
    ComboBox3 = ConNombre(new QComboBox(this), QStringLiteral("ComboBox3"));
    ComboBox3->setMinimumWidth(320);
    CheckBox1 = ConNombre(new QCheckBox(QStringLiteral("Ver también las reemplazadas"), this),
                          QStringLiteral("CheckBox1"));

    DBGrid1 = ConNombre(new QTableView(this), QStringLiteral("DBGrid1"));
    DBGrid1->setModel(&modelo_);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setAlternatingRowColors(true);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // With sorting enabled, clicks on the header call modelo_.sort; sortByColumn makes the first
    // sort by date, ascending.
    DBGrid1->setSortingEnabled(true);
    DBGrid1->sortByColumn(ModeloFacturas::Fecha, Qt::AscendingOrder);
    // One width for each of the 16 columns, in the order of the ModeloFacturas::Columna enum.
    const int anchos[ModeloFacturas::Columnas] = {84, 40, 76, 270, 80,  100, 74,  70,
                                                  86, 80, 78, 100, 150, 150, 190, 200};
    for (int c = 0; c < ModeloFacturas::Columnas; ++c)
        DBGrid1->setColumnWidth(c, anchos[c]);
    // El envío a la Agencia se ve junto al total, sin desplazar la tabla.
    QHeaderView* cabecera = DBGrid1->horizontalHeader();
    // moveSection changes only the order on screen. The logical indices stay those of the enum, so
    // setColumnHidden and the model still use Envio and Csv. Here Envio (13) is shown right after
    // Total (8).
    cabecera->moveSection(cabecera->visualIndex(ModeloFacturas::Envio),
                          cabecera->visualIndex(ModeloFacturas::Total) + 1);
    // Done after Envio has moved, so Csv lands just after it on screen.
    cabecera->moveSection(cabecera->visualIndex(ModeloFacturas::Csv),
                          cabecera->visualIndex(ModeloFacturas::Envio) + 1);

    LabelEstado = Etiqueta(QString(), this, QStringLiteral("LabelEstado"));
    LabelEstado->setWordWrap(true);
    LabelEstado->setStyleSheet(QStringLiteral("color: #b02a1e;"));
    LabelEstado->hide();

    eFacturas = CasillaSuma(QStringLiteral("eFacturas"), this);
    eFacturas->setFixedWidth(70);
    eBase = CasillaSuma(QStringLiteral("eBase"), this);
    eIva = CasillaSuma(QStringLiteral("eIva"), this);
    eIRPF = CasillaSuma(QStringLiteral("eIRPF"), this);
    eTotal = CasillaSuma(QStringLiteral("eTotal"), this);

    AdvSmoothButton1 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton1"),
                                        QStringLiteral("Abrir la factura"), Dibujo::Carpeta);
    AdvSmoothButton2 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton2"),
                                        QStringLiteral("Abrir su PDF"), Dibujo::Pdf);
    AdvSmoothButton3 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton3"),
                                        QStringLiteral("Exportar a CSV"), Dibujo::Hoja);
    AdvSmoothButton4 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton4"),
                                        QStringLiteral("Copia de seguridad"), Dibujo::Copia);
    BotonRectificar = ConNombre(new QPushButton(QStringLiteral("Rectificar"), this),
                                QStringLiteral("BotonRectificar"));
    BotonRectificar->setToolTip(
        QStringLiteral("Hacer una factura rectificativa de la elegida en la ventana principal"));
    BotonRectificar->setMinimumHeight(45);
    BotonAnular = ConNombre(new QPushButton(QStringLiteral("Anular registro"), this),
                            QStringLiteral("BotonAnular"));
    BotonAnular->setToolTip(QStringLiteral("Anular el registro de la elegida: una factura "
                                           "expedida por error"));
    BotonAnular->setMinimumHeight(45);
    BotonEnviarAhora = ConNombre(new QPushButton(QStringLiteral("Enviar ahora"), this),
                                 QStringLiteral("BotonEnviarAhora"));
    BotonEnviarAhora->setToolTip(QStringLiteral("Enviar a la Agencia Tributaria los registros "
                                                "de facturación que esperan (VERI*FACTU)"));
    BotonEnviarAhora->setMinimumHeight(45);
    // Hidden until CargarEnvios decides whether sending applies to this folder.
    BotonEnviarAhora->hide();
    AdvSmoothButton5 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton5"),
                                        QStringLiteral("Cerrar"), Dibujo::Cerrar);
    // Created before the layouts, since its BotonExportarRegistros and LabelCadena are placed in
    // them below.
    Registros = new RegistrosEnFacturas(carpeta_, dialogos_, this);
    // The model asks Registros for each row's Registro text. When Registros has read the
    // registers, only that column is repainted, without reloading the rows.
    modelo_.TextoRegistro = [this](const AsientoFactura& a) { return Registros->TextoRegistro(a); };
    connect(Registros, &RegistrosEnFacturas::RegistrosLeidos, this,
            [this] { modelo_.ColumnaCambiada(ModeloFacturas::Registro); });

    // Filtros arriba.
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(Etiqueta(QStringLiteral("Año"), this));
    filtros->addWidget(ComboBox1);
    // Spacing of 12 between the filter groups; ComboBox3 gets the stretch factor 1 and takes the
    // spare width.
    filtros->addSpacing(12);
    filtros->addWidget(Etiqueta(QStringLiteral("Trimestre"), this));
    filtros->addWidget(ComboBox2);
    filtros->addSpacing(12);
    filtros->addWidget(Etiqueta(QStringLiteral("Comprador"), this));
    filtros->addWidget(ComboBox3, 1);
    filtros->addSpacing(12);
    filtros->addWidget(CheckBox1);

    // Sumas debajo: el IVA por tipo a la izquierda, los totales a la derecha.
    QGroupBox* sumas =
        Grupo(QStringLiteral("Sumas de las facturas en vigor"), QStringLiteral("GroupSumas"), this);
    auto* capaSumas = new QHBoxLayout(sumas);
    auto* cuenta = new QGridLayout;
    cuenta->addWidget(Etiqueta(QStringLiteral("FACTURAS"), sumas), 0, 0);
    cuenta->addWidget(eFacturas, 0, 1);
    cuenta->setRowStretch(1, 1);
    capaSumas->addLayout(cuenta);
    capaSumas->addSpacing(24);
    rejillaIva_ = new QGridLayout;
    // Row 0 of this grid holds the headers, so MostrarSumas starts its rows at 1, and column 0
    // holds each rate's label.
    rejillaIva_->addWidget(Etiqueta(QStringLiteral("BASE IMPONIBLE"), sumas), 0, 1, Qt::AlignRight);
    rejillaIva_->addWidget(Etiqueta(QStringLiteral("CUOTA"), sumas), 0, 2, Qt::AlignRight);
    rejillaIva_->setRowStretch(99, 1); // las filas arriba, por muchos tipos que haya
    capaSumas->addLayout(rejillaIva_);
    capaSumas->addStretch(1);
    auto* totales = new QGridLayout;
    const struct {
        const char* texto;
        QLineEdit* casilla;
    } filasTotales[] = {
        {"BASE IMPONIBLE", eBase}, {"I.V.A.", eIva}, {"I.R.P.F.", eIRPF}, {"TOTAL", eTotal}};
    int fila = 0;
    for (const auto& t : filasTotales) {
        // The labels are stored as UTF-8 text and turned into QString here, each beside its box in
        // the same row.
        totales->addWidget(Etiqueta(QString::fromUtf8(t.texto), sumas), fila, 0, Qt::AlignRight);
        totales->addWidget(t.casilla, fila++, 1);
    }
    capaSumas->addLayout(totales);

    auto* botones = new QHBoxLayout;
    botones->addWidget(AdvSmoothButton1);
    botones->addWidget(AdvSmoothButton2);
    botones->addWidget(AdvSmoothButton3);
    botones->addWidget(AdvSmoothButton4);
    botones->addSpacing(12);
    botones->addWidget(BotonRectificar);
    botones->addWidget(Registros->BotonExportarRegistros);
    botones->addWidget(BotonAnular);
    botones->addWidget(BotonEnviarAhora);
    botones->addStretch(1);
    botones->addWidget(AdvSmoothButton5);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(10, 10, 10, 8);
    capa->addLayout(filtros);
    capa->addWidget(LabelEstado);
    capa->addWidget(DBGrid1, 1);
    capa->addWidget(Registros->LabelCadena);
    capa->addWidget(sumas);
    capa->addLayout(botones);

    // The tab order covers the filters, the table and the image buttons only.
    EncadenarTabulacion({ComboBox1, ComboBox2, ComboBox3, CheckBox1, DBGrid1, AdvSmoothButton1,
                         AdvSmoothButton2, AdvSmoothButton3, AdvSmoothButton4, AdvSmoothButton5});

    // Every filter, the check box included, reloads the rows, the sums and the sending state.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormFacturas::FiltroCambiado);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TFormFacturas::FiltroCambiado);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TFormFacturas::FiltroCambiado);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFormFacturas::FiltroCambiado);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TFormFacturas::DBGrid1DblClick);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormFacturas::SeleccionCambiada);
    // A model reset can leave no row chosen, so the buttons are checked again as on a selection
    // change.
    connect(&modelo_, &QAbstractItemModel::modelReset, this, &TFormFacturas::SeleccionCambiada);
    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormFacturas::AdvSmoothButton1Click);
    connect(AdvSmoothButton2, &QToolButton::clicked, this, &TFormFacturas::AdvSmoothButton2Click);
    connect(AdvSmoothButton3, &QToolButton::clicked, this, &TFormFacturas::AdvSmoothButton3Click);
    connect(AdvSmoothButton4, &QToolButton::clicked, this, &TFormFacturas::AdvSmoothButton4Click);
    connect(AdvSmoothButton5, &QToolButton::clicked, this, &QDialog::close);
    connect(BotonRectificar, &QPushButton::clicked, this, &TFormFacturas::BotonRectificarClick);
    connect(BotonAnular, &QPushButton::clicked, this, &TFormFacturas::BotonAnularClick);
    connect(BotonEnviarAhora, &QPushButton::clicked, this, &TFormFacturas::BotonEnviarAhoraClick);

    resize(1180, 660);
    FormCreate();
    Registros->Comprobar();
}

// Fills the year and buyer lists from the book, then loads once. If the book cannot be read, it
// shows the problem over an empty table.
void TFormFacturas::FormCreate() {
    std::vector<int> anios;
    std::vector<CompradorLibro> compradores;
    QString problema;
    try {
        // El libro que el programa ya tiene abierto (uno por proceso).
        const auto libro = LibroAbierto(carpeta_);
        anios = libro->Anios();
        compradores = libro->Compradores();
    } catch (const ErrorVelandra& e) {
        problema = e.mensaje();
    }
    {
        // Blocking the signals stops each added item from firing FiltroCambiado and reloading;
        // Cargar runs once at the end. ComboBox2 is not blocked because it is not touched here.
        const QSignalBlocker b1(ComboBox1), b3(ComboBox3);
        ComboBox1->clear();
        // Data 0 stands for every year; Filtro reads it as "no year".
        ComboBox1->addItem(QStringLiteral("Todos"), 0);
        for (int anio : anios)
            ComboBox1->addItem(QString::number(anio), anio);
        // El año en curso si tiene facturas; si no, el más reciente que las tenga.
        const int hoy = ComboBox1->findData(QDate::currentDate().year());
        ComboBox1->setCurrentIndex(hoy >= 0 ? hoy : (anios.empty() ? 0 : 1));
        ComboBox3->clear();
        // An empty NIF means any buyer.
        ComboBox3->addItem(QStringLiteral("Todos"), QString());
        for (const CompradorLibro& c : compradores)
            ComboBox3->addItem(QStringLiteral("%1 (%2)").arg(c.Nombre, c.NIF), c.NIF);
    }
    // On error Cargar is skipped, so CargarEnvios does not run either and «Enviar ahora» stays
    // hidden.
    if (!problema.isEmpty()) {
        modelo_.PonerFilas({});
        MostrarSumas({});
        LabelEstado->setText(problema);
        LabelEstado->show();
        return;
    }
    Cargar();
}

FiltroLibro TFormFacturas::Filtro() const {
    FiltroLibro f;
    f.Anio = ComboBox1->currentData().toInt();
    f.Trimestre = f.Anio ? ComboBox2->currentIndex() : 0;
    f.NIFComprador = ComboBox3->currentData().toString();
    f.Reemplazadas = CheckBox1->isChecked();
    return f;
}

void TFormFacturas::FiltroCambiado() {
    // Sin año, el trimestre no dice nada.
    ComboBox2->setEnabled(ComboBox1->currentData().toInt() != 0);
    Cargar();
}

// Rows and sums come from the same filter. If the book throws, both stay empty, so the table and
// the boxes show nothing and zero, and the label shows why.
void TFormFacturas::Cargar() {
    std::vector<AsientoFactura> filas;
    SumasLibro sumas;
    QString problema;
    try {
        const auto libro = LibroAbierto(carpeta_);
        const FiltroLibro filtro = Filtro();
        filas = libro->Listar(filtro);
        sumas = libro->Sumar(filtro);
    } catch (const ErrorVelandra& e) {
        problema = e.mensaje();
    }
    modelo_.PonerFilas(std::move(filas));
    MostrarSumas(sumas);
    LabelEstado->setText(problema);
    LabelEstado->setVisible(!problema.isEmpty());
    // Runs after the label is set, so a queue error shown by CargarEnvios is not hidden by this
    // reload.
    CargarEnvios();
}

// Pairs each shown row with its sending state and decides whether sending is visible at all.
void TFormFacturas::CargarEnvios() {
    QHash<qint64, EstadoRegistroEnvio> envios;
    bool hayCola = false;
    const QString base = LibroFacturas::RutaLibro(carpeta_);
    try {
        // Sin libro no hay cola: no se crea para mirarla.
        if (QFileInfo(base).isFile()) {
            const ConexionEnvio conexion(base);
            const std::vector<EstadoRegistroEnvio> todos = ColaEnvio(conexion.Base()).Todos();
            hayCola = !todos.empty();
            // Entry i belongs to row i of the model and is stored under that row's Id; a row with
            // no state is left out of the hash.
            const auto deFilas = EnviosDeFacturas(todos, modelo_.Filas());
            for (std::size_t i = 0; i < deFilas.size(); ++i)
                if (deFilas[i])
                    envios.insert(modelo_.Filas()[i].Id, *deFilas[i]);
        }
    } catch (const ErrorVelandra& e) {
        // Even after this error the model still gets an empty state, and the button and columns
        // are still worked out below.
        LabelEstado->setText(e.mensaje());
        LabelEstado->show();
    }
    modelo_.PonerEnvios(std::move(envios));
    // Fuera de VERI*FACTU, y sin nada enviado nunca, ni el botón ni las columnas.
    const AjustesModo modo = LeerModoRegistros(carpeta_);
    // Sending shows while the queue holds anything, while in VERI*FACTU mode, or when that mode
    // has an end date, so registers sent in the past stay visible.
    const bool envia =
        hayCola || modo.Modo == ModoRegistros::Verifactu || modo.FinVerifactu.isValid();
    BotonEnviarAhora->setVisible(envia);
    DBGrid1->setColumnHidden(ModeloFacturas::Envio, !envia);
    DBGrid1->setColumnHidden(ModeloFacturas::Csv, !envia);
}

void TFormFacturas::BotonEnviarAhoraClick() {
    // Lo que respondió la Agencia queda en las columnas.
    if (EnviarAhora(carpeta_, *dialogos_, this))
        Cargar();
}

// Fills the fixed totals, then rebuilds one row for each VAT rate, since the number of rates
// depends on the filter.
void TFormFacturas::MostrarSumas(const SumasLibro& s) {
    PonerTexto(eFacturas, QString::number(s.Facturas));
    PonerTexto(eBase, CentimosUsuario(s.BaseImponible));
    PonerTexto(eIva, CentimosUsuario(s.CuotaIva));
    PonerTexto(eIRPF, CentimosUsuario(s.CuotaIRPF));
    PonerTexto(eTotal, CentimosUsuario(s.TotalFactura));
    // Una fila por tipo de IVA, con su base y su cuota.
    qDeleteAll(casillasIva_);
    casillasIva_.clear();
    QWidget* grupo = eBase->parentWidget();
    // Starts at 1 because row 0 holds the column headers.
    int fila = 1;
    for (const IvaAsiento& i : s.IvaPorTipo) {
        const QString tipo = TipoATexto(i.Tipo);
        // The rate text becomes part of each box's object name, with any comma turned into an
        // underscore.
        const QString sufijo = QString(tipo).replace(u',', u'_');
        auto* etiqueta =
            Etiqueta(QStringLiteral("I.V.A. ") + PorcentajeUsuario(i.Tipo / 100.0), grupo);
        QLineEdit* base = CasillaSuma(QStringLiteral("eBaseIva") + sufijo, grupo);
        QLineEdit* cuota = CasillaSuma(QStringLiteral("eCuotaIva") + sufijo, grupo);
        base->setText(CentimosUsuario(i.BaseImponible));
        cuota->setText(CentimosUsuario(i.Cuota));
        rejillaIva_->addWidget(etiqueta, fila, 0, Qt::AlignRight);
        rejillaIva_->addWidget(base, fila, 1);
        rejillaIva_->addWidget(cuota, fila++, 2);
        casillasIva_ << etiqueta << base << cuota;
    }
}

// Points into modelo_.Filas(); after PonerFilas the pointer is no longer valid. The view has no
// proxy, so its row number is the model's row.
const AsientoFactura* TFormFacturas::Elegida() const {
    const QModelIndexList filas = DBGrid1->selectionModel()->selectedRows();
    if (filas.isEmpty())
        return nullptr;
    return &modelo_.Filas()[std::size_t(filas.first().row())];
}

void TFormFacturas::SeleccionCambiada() {
    const AsientoFactura* a = Elegida();
    AdvSmoothButton1->setEnabled(a != nullptr);
    // The PDF button needs a PDF next to the invoice file, as PdfDeFactura finds it.
    AdvSmoothButton2->setEnabled(a && !PdfDeFactura(a->Ruta).isEmpty());
    // Export depends only on there being rows, not on which one is chosen.
    AdvSmoothButton3->setEnabled(!modelo_.Filas().empty());
    // Solo la que está en vigor: una reemplazada ya no es la que tiene el comprador.
    BotonRectificar->setVisible(bool(AlRectificar));
    BotonRectificar->setEnabled(a && a->EnVigor() && !a->EstaAnulada());
    BotonAnular->setEnabled(a && a->EnVigor() && !a->EstaAnulada());
}

void TFormFacturas::BotonRectificarClick() {
    const AsientoFactura* a = Elegida();
    if (!a || !a->EnVigor() || !AlRectificar)
        return;
    // Copied before accept, because the pointer aims into the model's rows; AlRectificar gets the
    // copy after this window is closed.
    const AsientoFactura elegida = *a;
    accept();
    AlRectificar(elegida);
}
