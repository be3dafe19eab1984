// "Facturas emitidas" (TFormFacturas): la tabla del libro con sus filtros, las
// sumas de lo filtrado y las acciones (abrir la factura o su PDF, CSV, copia
// de seguridad) y, en VERI*FACTU, el envío de cada registro y «Enviar ahora».
// Pasa de 600 líneas por el modelo de la tabla, que va con la
// ventana que lo enseña y no sirve a nada más.
#include "uFacturas.h"

#include "AccionGenerar.h"
#include "uFacturasRegistros.h"

#include "BotonImagen.h"
#include "Controles.h"
#include "Dialogos.h"
#include "EnvioAhora.h"
#include "FormatoUsuario.h"
#include "LibroCsv.h"
#include "Registro.h"
#include "Textos.h"
#include "uEnvioAgencia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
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
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

// Casilla de suma: solo muestra, con el importe a la derecha.
QLineEdit* CasillaSuma(const QString& nombre, QWidget* padre) {
    QLineEdit* casilla = CasillaSoloLectura(nombre, padre);
    casilla->setAlignment(Qt::AlignRight);
    casilla->setFixedWidth(110);
    return casilla;
}

} // namespace

// --- El modelo de la tabla ------------------------------------------------

void ModeloFacturas::PonerFilas(std::vector<AsientoFactura> filas) {
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
    sort(columna_, orden_);
}

int ModeloFacturas::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : int(filas_.size());
}

int ModeloFacturas::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : Columnas;
}

QVariant ModeloFacturas::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole)
        return QAbstractTableModel::headerData(seccion, orientacion, rol);
    static const char* const titulos[Columnas] = {
        "Fecha",    "Serie",    "Número", "Comprador",    "N.I.F.",  "Base imponible",
        "I.V.A.",   "I.R.P.F.", "Total",  "Vencimiento",  "Firmada", "Fichero",
        "Registro", "Envío",    "CSV",    "Rectificación"};
    return seccion >= 0 && seccion < Columnas ? QString::fromUtf8(titulos[seccion]) : QVariant();
}

QVariant ModeloFacturas::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= int(filas_.size()))
        return {};
    const AsientoFactura& a = filas_[std::size_t(indice.row())];
    const int c = indice.column();
    if (c == Envio || c == Csv) {
        if (const QVariant v = DatoEnvio(a, c, rol); v.isValid())
            return v;
    }
    switch (rol) {
    case Qt::DisplayRole:
        switch (c) {
        case Fecha:
            return FechaUsuario(a.FechaFactura);
        case Serie:
            return a.Serie;
        case Numero:
            return a.Numero;
        case Comprador:
            return a.NombreComprador;
        case NIF:
            return a.NIFComprador;
        case Base:
            return CentimosUsuario(a.BaseImponible);
        case Iva:
            return CentimosUsuario(a.CuotaIva);
        case Irpf:
            return CentimosUsuario(a.CuotaIRPF);
        case Total:
            return CentimosUsuario(a.TotalFactura);
        case Vencimiento:
            return FechaUsuario(a.FechaVencimiento);
        case Firmada:
            return FechaUsuario(a.Firmada.toLocalTime().date());
        case Fichero:
            return QFileInfo(a.Ruta).fileName();
        case Registro:
            return TextoRegistro ? TextoRegistro(a) : QString();
        case Rectificacion:
            return TextoEstadoRectificacion(a);
        }
        break;
    case Qt::TextAlignmentRole:
        if (c == Base || c == Iva || c == Irpf || c == Total)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::ToolTipRole:
        if (a.EstaAnulada())
            return QStringLiteral("Registro anulado: la factura no cuenta en las sumas.");
        if (!a.EnVigor())
            return QStringLiteral("Reemplazada por otra factura con la misma serie y número.");
        if (a.Reemplaza)
            return QStringLiteral("Reemplaza a otra factura con la misma serie y número.");
        if (c == Firmada && !a.RutaFirmada.isEmpty())
            return QDir::toNativeSeparators(a.RutaFirmada);
        if (c == Fichero)
            return QDir::toNativeSeparators(a.Ruta);
        break;
    case Qt::ForegroundRole:
        if (a.EstaAnulada())
            return QColor(0xb0, 0x2a, 0x1e);
        if (!a.EnVigor())
            return QColor(Qt::gray);
        break;
    case Qt::FontRole:
        if (!a.EnVigor() || a.EstaAnulada()) {
            QFont letra = LetraVentanas();
            letra.setItalic(true);
            letra.setStrikeOut(true);
            return letra;
        }
        break;
    }
    return {};
}

void ModeloFacturas::sort(int columna, Qt::SortOrder orden) {
    columna_ = columna;
    orden_ = orden;
    // Devuelve <0, 0 o >0 como un comparador de tres vías.
    const auto comparar = [this, columna](const AsientoFactura& x, const AsientoFactura& y) -> int {
        const auto tres = [](const auto& a, const auto& b) { return a < b ? -1 : (b < a ? 1 : 0); };
        switch (columna) {
        case Fecha:
            return tres(x.FechaFactura, y.FechaFactura);
        case Serie:
            return QString::localeAwareCompare(x.Serie, y.Serie);
        case Numero:
            return QString::localeAwareCompare(x.Numero, y.Numero);
        case Comprador:
            return QString::localeAwareCompare(x.NombreComprador, y.NombreComprador);
        case NIF:
            return QString::compare(x.NIFComprador, y.NIFComprador);
        case Base:
            return tres(x.BaseImponible, y.BaseImponible);
        case Iva:
            return tres(x.CuotaIva, y.CuotaIva);
        case Irpf:
            return tres(x.CuotaIRPF, y.CuotaIRPF);
        case Total:
            return tres(x.TotalFactura, y.TotalFactura);
        case Vencimiento:
            return tres(x.FechaVencimiento, y.FechaVencimiento);
        case Firmada:
            return tres(x.Firmada, y.Firmada);
        case Fichero:
            return QString::compare(x.Ruta, y.Ruta);
        case Registro:
            return TextoRegistro ? QString::compare(TextoRegistro(x), TextoRegistro(y)) : 0;
        case Rectificacion:
            return QString::compare(TextoEstadoRectificacion(x), TextoEstadoRectificacion(y));
        case Envio:
        case Csv:
            return QString::compare(DatoEnvio(x, columna, Qt::DisplayRole).toString(),
                                    DatoEnvio(y, columna, Qt::DisplayRole).toString());
        }
        return 0;
    };
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Lo que empata queda por fecha y, dentro de ella, en el orden del libro.
    std::stable_sort(
        filas_.begin(), filas_.end(), [&](const AsientoFactura& x, const AsientoFactura& y) {
            int r = comparar(x, y);
            if (r == 0)
                r = x.FechaFactura < y.FechaFactura ? -1 : y.FechaFactura < x.FechaFactura ? 1 : 0;
            if (r == 0)
                r = x.Id < y.Id ? -1 : (x.Id > y.Id ? 1 : 0);
            return orden == Qt::AscendingOrder ? r < 0 : r > 0;
        });
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ModeloFacturas::ColumnaCambiada(int columna) {
    if (filas_.empty())
        return;
    Q_EMIT dataChanged(index(0, columna), index(int(filas_.size()) - 1, columna));
    if (columna_ == columna)
        sort(columna_, orden_);
}

// El estado de envío a la Agencia (VERI*FACTU) de cada factura: columnas
// Envio y Csv, con lo que dijo la Agencia y qué hacer en la pista.

void ModeloFacturas::PonerEnvios(QHash<qint64, EstadoRegistroEnvio> envios) {
    beginResetModel();
    envios_ = std::move(envios);
    endResetModel();
}

const EstadoRegistroEnvio* ModeloFacturas::EnvioDe(const AsientoFactura& a) const {
    const auto e = envios_.constFind(a.Id);
    return e == envios_.constEnd() ? nullptr : &*e;
}

QVariant ModeloFacturas::DatoEnvio(const AsientoFactura& a, int columna, int rol) const {
    const EstadoRegistroEnvio* e = EnvioDe(a);
    if (!e)
        return {};
    switch (rol) {
    case Qt::DisplayRole:
        return columna == Envio ? EstadoBreve(*e) : e->Csv;
    case Qt::ToolTipRole:
        return e->Explicacion();
    case Qt::ForegroundRole:
        // Lo que pide algo al usuario se ve.
        if (e->Estado == EstadoEnvio::Incorrecto || e->Detenido)
            return QColor(0xb0, 0x2a, 0x1e);
        if (e->Estado == EstadoEnvio::AceptadoConErrores || !e->UltimoFallo.isEmpty())
            return QColor(0x9a, 0x5b, 0x00);
        break;
    }
    return {};
}

// --- La ventana -----------------------------------------------------------

TFormFacturas::TFormFacturas(QString carpeta, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormFacturas"), QStringLiteral("Facturas emitidas"),
                   Fondo::Blanco, dialogos, padre),
      carpeta_(std::move(carpeta)) {
    ComboBox1 = ConNombre(new QComboBox(this), QStringLiteral("ComboBox1"));
    ComboBox2 = ConNombre(new QComboBox(this), QStringLiteral("ComboBox2"));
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
    DBGrid1->setSortingEnabled(true);
    DBGrid1->sortByColumn(ModeloFacturas::Fecha, Qt::AscendingOrder);
    const int anchos[ModeloFacturas::Columnas] = {84, 40, 76, 270, 80,  100, 74,  70,
                                                  86, 80, 78, 100, 150, 150, 190, 200};
    for (int c = 0; c < ModeloFacturas::Columnas; ++c)
        DBGrid1->setColumnWidth(c, anchos[c]);
    // El envío a la Agencia se ve junto al total, sin desplazar la tabla.
    QHeaderView* cabecera = DBGrid1->horizontalHeader();
    cabecera->moveSection(cabecera->visualIndex(ModeloFacturas::Envio),
                          cabecera->visualIndex(ModeloFacturas::Total) + 1);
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
    BotonEnviarAhora->hide();
    AdvSmoothButton5 = CrearBotonImagen(this, QStringLiteral("AdvSmoothButton5"),
                                        QStringLiteral("Cerrar"), Dibujo::Cerrar);
    Registros = new RegistrosEnFacturas(carpeta_, dialogos_, this);
    modelo_.TextoRegistro = [this](const AsientoFactura& a) { return Registros->TextoRegistro(a); };
    connect(Registros, &RegistrosEnFacturas::RegistrosLeidos, this,
            [this] { modelo_.ColumnaCambiada(ModeloFacturas::Registro); });

    // Filtros arriba.
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(Etiqueta(QStringLiteral("Año"), this));
    filtros->addWidget(ComboBox1);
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

    EncadenarTabulacion({ComboBox1, ComboBox2, ComboBox3, CheckBox1, DBGrid1, AdvSmoothButton1,
                         AdvSmoothButton2, AdvSmoothButton3, AdvSmoothButton4, AdvSmoothButton5});

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormFacturas::FiltroCambiado);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TFormFacturas::FiltroCambiado);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TFormFacturas::FiltroCambiado);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFormFacturas::FiltroCambiado);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TFormFacturas::DBGrid1DblClick);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormFacturas::SeleccionCambiada);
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
        const QSignalBlocker b1(ComboBox1), b3(ComboBox3);
        ComboBox1->clear();
        ComboBox1->addItem(QStringLiteral("Todos"), 0);
        for (int anio : anios)
            ComboBox1->addItem(QString::number(anio), anio);
        // El año en curso si tiene facturas; si no, el más reciente que las tenga.
        const int hoy = ComboBox1->findData(QDate::currentDate().year());
        ComboBox1->setCurrentIndex(hoy >= 0 ? hoy : (anios.empty() ? 0 : 1));
        ComboBox3->clear();
        ComboBox3->addItem(QStringLiteral("Todos"), QString());
        for (const CompradorLibro& c : compradores)
            ComboBox3->addItem(QStringLiteral("%1 (%2)").arg(c.Nombre, c.NIF), c.NIF);
    }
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
    CargarEnvios();
}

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
            const auto deFilas = EnviosDeFacturas(todos, modelo_.Filas());
            for (std::size_t i = 0; i < deFilas.size(); ++i)
                if (deFilas[i])
                    envios.insert(modelo_.Filas()[i].Id, *deFilas[i]);
        }
    } catch (const ErrorVelandra& e) {
        LabelEstado->setText(e.mensaje());
        LabelEstado->show();
    }
    modelo_.PonerEnvios(std::move(envios));
    // Fuera de VERI*FACTU, y sin nada enviado nunca, ni el botón ni las columnas.
    const AjustesModo modo = LeerModoRegistros(carpeta_);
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
    int fila = 1;
    for (const IvaAsiento& i : s.IvaPorTipo) {
        const QString tipo = TipoATexto(i.Tipo);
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

const AsientoFactura* TFormFacturas::Elegida() const {
    const QModelIndexList filas = DBGrid1->selectionModel()->selectedRows();
    if (filas.isEmpty())
        return nullptr;
    return &modelo_.Filas()[std::size_t(filas.first().row())];
}

void TFormFacturas::SeleccionCambiada() {
    const AsientoFactura* a = Elegida();
    AdvSmoothButton1->setEnabled(a != nullptr);
    AdvSmoothButton2->setEnabled(a && !PdfDeFactura(a->Ruta).isEmpty());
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
    const AsientoFactura elegida = *a;
    accept();
    AlRectificar(elegida);
}

void TFormFacturas::Avisar(const QString& texto) {
    dialogos_->Mensaje(kTitulo, texto, Dialogos::Icono::Aviso);
}

namespace {

// Abre el fichero con el programa que el sistema tenga para él.
bool AbrirFichero(const QString& ruta) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ruta));
}

} // namespace

void TFormFacturas::AdvSmoothButton1Click() {
    const AsientoFactura* a = Elegida();
    if (!a)
        return;
    if (!QFileInfo(a->Ruta).isFile())
        Avisar(QStringLiteral("No se encuentra el fichero %1: puede que se haya movido o borrado.")
                   .arg(QDir::toNativeSeparators(a->Ruta)));
    else if (!AbrirFichero(a->Ruta))
        Avisar(QStringLiteral("El sistema no pudo abrir el fichero %1.")
                   .arg(QDir::toNativeSeparators(a->Ruta)));
}

void TFormFacturas::DBGrid1DblClick() {
    AdvSmoothButton1Click();
}

void TFormFacturas::AdvSmoothButton2Click() {
    const AsientoFactura* a = Elegida();
    if (!a)
        return;
    const QString pdf = PdfDeFactura(a->Ruta);
    if (pdf.isEmpty())
        Avisar(QStringLiteral("La factura %1 no tiene PDF junto a ella.")
                   .arg(SerieNumero(a->Serie, a->Numero)));
    else if (!AbrirFichero(pdf))
        Avisar(QStringLiteral("El sistema no pudo abrir el fichero %1.")
                   .arg(QDir::toNativeSeparators(pdf)));
}

QString TFormFacturas::ElegirDestino(const QString& filtro, const QString& extension,
                                     const QString& propuesto) {
    QString nombre = propuesto;
    for (;;) {
        nombre = dialogos_->GuardarFichero({filtro}, extension, nombre);
        if (nombre.isEmpty())
            return {};
        if (QuitarExtension(nombre) == nombre)
            nombre += QLatin1Char('.') + extension;
        if (!QFileInfo::exists(nombre))
            return nombre;
        if (dialogos_->Preguntar(
                kTitulo, QStringLiteral("El fichero \"%1\" ya existe.\n¿Desea reemplazarlo?")
                             .arg(QDir::toNativeSeparators(nombre))))
            return nombre;
    }
}

void TFormFacturas::AdvSmoothButton3Click() {
    const FiltroLibro f = Filtro();
    QString propuesto = QStringLiteral("Facturas emitidas");
    if (f.Anio)
        propuesto += QLatin1Char(' ') + QString::number(f.Anio);
    if (f.Anio && f.Trimestre)
        propuesto += QStringLiteral(" %1T").arg(f.Trimestre);
    const QString ruta = ElegirDestino(QStringLiteral("Hojas de cálculo CSV (*.csv)"),
                                       QStringLiteral("csv"), propuesto + QStringLiteral(".csv"));
    if (ruta.isEmpty())
        return;
    try {
        GuardarCsv(ruta, modelo_.Filas());
    } catch (const ErrorVelandra& e) {
        dialogos_->Error(e.mensaje());
        return;
    }
    dialogos_->Mensaje(kTitulo,
                       QStringLiteral("Se exportaron %1 facturas a %2")
                           .arg(modelo_.Filas().size())
                           .arg(QDir::toNativeSeparators(ruta)),
                       Dialogos::Icono::Informacion);
}

void TFormFacturas::AdvSmoothButton4Click() {
    const QString ruta = ElegirDestino(
        QStringLiteral("Libro de facturas (*.db)"), QStringLiteral("db"),
        QStringLiteral("Facturas-copia-%1.db").arg(QDate::currentDate().toString(Qt::ISODate)));
    if (ruta.isEmpty())
        return;
    try {
        LibroAbierto(carpeta_)->CopiaDeSeguridad(ruta);
    } catch (const ErrorVelandra& e) {
        dialogos_->Error(e.mensaje());
        return;
    }
    dialogos_->Mensaje(kTitulo,
                       QStringLiteral("Copia de seguridad del libro de facturas guardada en %1")
                           .arg(QDir::toNativeSeparators(ruta)),
                       Dialogos::Icono::Informacion);
}

QString PdfDeFactura(const QString& ruta) {
    const QString base = QuitarExtension(ruta);
    for (const char* extension : {".pdf", ".PDF"}) {
        const QString pdf = base + QLatin1String(extension);
        if (QFileInfo(pdf).isFile())
            return pdf;
    }
    return {};
}
