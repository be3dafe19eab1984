#include "uPrincipal.h"

#include "BotonImagen.h"
#include "ClientePorDefecto.h"
#include "Comprobacion.h"
#include "Concellos.h"
#include "Controles.h"
#include "Cuentas.h"
#include "DialogosQt.h"
#include "Error.h"
#include "Firma.h"
#include "Generacion.h"
#include "Importacion.h"
#include "ListaDesplegable.h"
#include "PanelCliente.h"
#include "PanelCuenta.h"
#include "PanelDetalle.h"
#include "PanelEmisor.h"
#include "PanelPagoTotales.h"
#include "Registro.h"
#include "RejillaLineas.h"
#include "Totales.h"
#include "Version.h"
#include "uAcercaDe.h"
#include "uAdmon.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kTitulo = QStringLiteral("Velandra");
const QString kPaginaValidacion =
    QStringLiteral("https://face.gob.es/es/facturas/validar-visualizar-facturas");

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

} // namespace

TForm2::TForm2(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : QWidget(padre), carpeta_(std::move(carpetaPrograma)), dialogos_(dialogos) {
    if (!dialogos_) {
        propios_ = std::make_unique<DialogosQt>(this);
        dialogos_ = propios_.get();
    }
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
    // Los totales se ven en cuanto la factura avisa: una vez por acción.
    factura_.Observar([this] { pago_->MostrarTotales(factura_); });

    CrearControles();
    ConectarPaneles();
    FijarOrdenTabulacion();
    MostrarFactura();
    resize(991, 741);
    // La ventana ve cada tecla antes que el control (Intro pasa al siguiente),
    // y las entradas y salidas de foco de sus casillas.
    qApp->installEventFilter(this);
}

TForm2::~TForm2() = default;

void TForm2::CrearControles() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(4, 4, 4, 4);
    capa->setSpacing(4);

    // Partes: Mis Datos a la izquierda y Cliente en el resto.
    auto* partes = new QWidget(this);
    partes->setObjectName(QStringLiteral("PanelPartes"));
    partes->setFixedHeight(220);
    auto* capaPartes = new QHBoxLayout(partes);
    capaPartes->setContentsMargins(0, 0, 0, 0);
    capaPartes->setSpacing(4);
    emisor_ = new PanelEmisor(PanelEmisor::Forma::Principal, partes);
    emisor_->setAutoFillBackground(true);
    emisor_->setFixedWidth(495);
    cliente_ = new PanelCliente(partes);
    capaPartes->addWidget(emisor_);
    capaPartes->addWidget(cliente_, 1);

    detalle_ = new PanelDetalle(factura_.Lineas, this);
    pago_ = new PanelPagoTotales(this);
    pago_->setFixedHeight(161);
    auto* botones = CrearBarraBotones();
    botones->setFixedHeight(51);
    capa->addWidget(partes);
    capa->addWidget(detalle_, 1);
    capa->addWidget(pago_);
    capa->addWidget(botones);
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
    return barra;
}

void TForm2::ConectarPaneles() {
    connect(emisor_, &PanelEmisor::juridicaElegida, this, &TForm2::RadioButton3Click);
    connect(emisor_, &PanelEmisor::fisicaElegida, this, &TForm2::RadioButton4Click);
    connect(cliente_, &PanelCliente::juridicaElegida, this, &TForm2::RadioButton5Click);
    connect(cliente_, &PanelCliente::fisicaElegida, this, &TForm2::RadioButton6Click);
    connect(cliente_, &PanelCliente::admonCambiada, this, &TForm2::CheckBox1Click);
    connect(pago_, &PanelPagoTotales::listaIRPFCerrada, this, &TForm2::ComboBox1CloseUp);
    connect(pago_, &PanelPagoTotales::totalEscrito, this, [this] { Accion([] {}); });

    RejillaLineas* rejilla = detalle_->SMDBGrid1;
    rejilla->Ejecutar = [this](const std::function<void()>& f) { Accion(f); };
    rejilla->ConfirmarBorrado = [this] {
        return dialogos_->Preguntar(kTitulo, QStringLiteral("¿Borrar registro?"));
    };
    connect(rejilla, &RejillaLineas::dobleClic, this, &TForm2::SMDBGrid1DblClick);
    connect(rejilla, &RejillaLineas::intro, this, &TForm2::SMDBGrid1KeyPress);
    connect(rejilla, &RejillaLineas::columnaAbandonada, this, &TForm2::SMDBGrid1ColExit);
    connect(
        rejilla->Modelo(), &ModeloLineas::celdaRechazada, this,
        [this](const QString& mensaje) { dialogos_->Error(mensaje); }, Qt::QueuedConnection);
    connect(detalle_, &PanelDetalle::expedienteEscrito, this, [this](const QString& texto) {
        CambioExpediente(
            [this, texto] { factura_.Lineas.FijarTexto(CampoLinea::Expediente, texto); });
    });
    connect(detalle_, &PanelDetalle::exentoMarcado, this, [this](bool marcada) {
        CambioExpediente(
            [this, marcada] { factura_.Lineas.FijarLogico(CampoLinea::Exento, marcada); });
    });
    connect(detalle_, &PanelDetalle::fechaExpedienteCambiada, this, [this](const QDate& fecha) {
        CambioExpediente(
            [this, fecha] { factura_.Lineas.FijarFecha(CampoLinea::FECHA_EXPEDIENTE, fecha); });
    });
}

void TForm2::FijarOrdenTabulacion() {
    // Barra de botones, detalle, partes (Mis Datos y Cliente), pago y totales.
    EncadenarTabulacion(QList<QWidget*>{AdvSmoothButton2, AdvSmoothButton3, AdvSmoothButton1,
                                        AdvSmoothButton5, AdvSmoothButton6, AdvSmoothButton4} +
                        detalle_->OrdenTabulacion() + emisor_->OrdenTabulacion() +
                        cliente_->OrdenTabulacion() + pago_->OrdenTabulacion());
}

// ---------------------------------------------------------------------------
// Reflejo de la factura.

void TForm2::VolcarAFactura() {
    emisor_->Volcar(factura_.Emisor);
    cliente_->Volcar(factura_);
    pago_->Volcar(factura_);
}

void TForm2::MostrarFactura() {
    emisor_->Mostrar(factura_.Emisor);
    cliente_->Mostrar(factura_);
    pago_->Mostrar(factura_);
    detalle_->Mostrar(factura_.Lineas);
}

bool TForm2::Accion(const std::function<void()>& accion, bool silencioso) {
    const bool exterior = profundidad_ == 0;
    if (exterior)
        VolcarAFactura();
    ++profundidad_;
    QString error;
    bool correcto = true;
    try {
        // Lo que cambie la acción se avisa una vez, al terminar.
        Factura::Lote lote(factura_);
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
        dialogos_->Error(error);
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
    detalle_->Pie->FijarTexto(QStringLiteral("Doble-Click para eliminar registro"));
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
    detalle_->SMDBGrid1->setFocus();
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
        if (objeto == pago_->Cuenta->Edit17 && motivo != Qt::ActiveWindowFocusReason &&
            motivo != Qt::PopupFocusReason)
            Edit17Enter();
        break;
    }
    case QEvent::FocusOut: {
        const auto motivo = static_cast<QFocusEvent*>(evento)->reason();
        if (objeto == pago_->ComboBox1 && motivo != Qt::ActiveWindowFocusReason &&
            motivo != Qt::PopupFocusReason)
            ComboBox1Exit();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (objeto == cliente_->CheckBox1)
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
    const RejillaLineas* rejilla = detalle_->SMDBGrid1;
    if (foco && (foco == rejilla || rejilla->isAncestorOf(foco)))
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
    cliente_->ElegirComprador(PanelCliente::Comprador::Juridica);
}

void TForm2::RadioButton6Click() {
    cliente_->ElegirComprador(PanelCliente::Comprador::Fisica);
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
    detalle_->SMDBGrid1->AsentarEditor();
    Accion([this] {
        GenerarFactura(
            factura_, estado_, *dialogos_,
            FirmaConAutoFirma(carpeta_, *dialogos_, [this](QProcess& p) { EsperarProceso(p); }));
    });
}

void TForm2::Button4Click() {
    Accion([this] {
        FirmarFactura(
            carpeta_, *dialogos_, [this](QProcess& p) { EsperarProceso(p); },
            [this](const QString& factura) {
                return AceptarFacturaParaFirmar(factura, *dialogos_);
            });
    });
}

void TForm2::VALIDARClick() {
    // El resultado no se mira ni se dice nada.
    QDesktopServices::openUrl(QUrl(kPaginaValidacion));
}

void TForm2::Button5Click() {
    TFormAcercaDe acercaDe(carpeta_, dialogos_, this);
    acercaDe.exec();
}

void TForm2::AdvSmoothButton4Click() {
    if (dialogos_->Preguntar(kTitulo, QStringLiteral("¿Desea Abandonar la Aplicación?")))
        close();
}

void TForm2::AdvSmoothButton2Click() {
    // Lo que quedara en el editor de una celda va a la línea, que la
    // importación descarta con todas las demás.
    detalle_->SMDBGrid1->AsentarEditor();
    Accion([this] {
        if (!ImportarFactura(carpeta_, factura_, estado_, *dialogos_))
            return;
        // El tipo del comprador trae su disposición.
        if (factura_.Cliente.TipoPersona == u'F')
            RadioButton6Click();
        else
            RadioButton5Click();
    });
}

void TForm2::CheckBox1Click() {
    if (!cliente_->CheckBox1->isChecked() || estado_.Importando)
        return;
    Accion([this] {
        TFormAdmon admon(carpeta_, dialogos_, this);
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
        TFormAdmon admon(carpeta_, dialogos_, this);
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
    if (pago_->ComboBox1->currentText().isEmpty())
        pago_->ComboBox1->setEditText(QStringLiteral("0"));
}

void TForm2::SMDBGrid1ColExit() {
    Accion([this] { ReglaSalidaColumna(factura_.Lineas); });
}

void TForm2::SMDBGrid1DblClick() {
    if (!dialogos_->Preguntar(kTitulo, QStringLiteral("¿Desea Eliminar linea?")))
        return;
    Accion([this] { factura_.Lineas.Borrar(); });
}

void TForm2::SMDBGrid1KeyPress() {
    int siguiente = -1;
    RejillaLineas* rejilla = detalle_->SMDBGrid1;
    const int columna = rejilla->currentIndex().isValid() ? rejilla->currentIndex().column() : 0;
    Accion([&] { siguiente = ReglaIntro(factura_.Lineas, columna); });
    if (siguiente >= 0)
        rejilla->ElegirColumna(siguiente);
}

void TForm2::CambioExpediente(const std::function<void()>& fijar) {
    Accion([this, &fijar] {
        if (!factura_.Lineas.Pendiente())
            factura_.Lineas.Editar();
        fijar();
    });
}
