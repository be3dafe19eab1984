// La ventana principal (TForm2): compone sus paneles, la barra de botones y la
// línea de estado, y tiene los manejadores de cada control. Pasa de 500
// líneas porque cada manejador es corto pero son muchos (uno por control y
// suceso, con los nombres de siempre) y separarlos en ficheros dejaría a
// quien lee sin un sitio donde ver qué hace cada botón; lo que no es de la
// ventana vive en los paneles y en los pasos y flujos del núcleo.
#include "uPrincipal.h"

#include "AccionGenerar.h"
#include "AnotarEnLibro.h"
#include "BotonImagen.h"
#include "CasillaFecha.h"
#include "Certificado.h"
#include "CertificadoEnUso.h"
#include "ClientePorDefecto.h"
#include "Comprobacion.h"
#include "Concellos.h"
#include "Controles.h"
#include "CredencialEnvio.h"
#include "Cuentas.h"
#include "DialogosQt.h"
#include "Error.h"
#include "ErrorConversion.h"
#include "EstadoPrincipal.h"
#include "Firma.h"
#include "FirmaCertificado.h"
#include "Generacion.h"
#include "Importacion.h"
#include "ListaDesplegable.h"
#include "PanelCliente.h"
#include "PanelCuenta.h"
#include "PanelDetalle.h"
#include "PanelEmisor.h"
#include "PanelPagoTotales.h"
#include "Rectificar.h"
#include "Registro.h"
#include "RegistrosAlGenerar.h"
#include "RejillaLineas.h"
#include "SesionEnvio.h"
#include "Totales.h"
#include "Version.h"
#include "VistaPrevia.h"
#include "uAcercaDe.h"
#include "uAdmon.h"
#include "uCertificado.h"
#include "uEnvioAgencia.h"
#include "uFacturas.h"
#include "uRectificativa.h"
#include "uRegistro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kTitulo = QStringLiteral("Velandra");
const QString kPaginaValidacion =
    QStringLiteral("https://face.gob.es/es/facturas/validar-visualizar-facturas");

const QString kAbandonar = QStringLiteral("¿Desea Abandonar la Aplicación?");

// Espera a AutoFirma: modal, con indicador de ocupado y "Cancelar". Se cierra
// sola cuando termina el proceso; Esc, la caja de cerrar y "Cancelar" piden
// confirmación y, si se da, cierran la herramienta (CancelarFirma) y siguen
// esperando a que termine.
class EsperaOcupado : public QDialog {
public:
    EsperaOcupado(QWidget* padre, QProcess& proceso, Dialogos& dialogos)
        : QDialog(padre), proceso_(proceso), dialogos_(dialogos) {
        setObjectName(QStringLiteral("EsperaAutoFirma"));
        setWindowTitle(kTitulo);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        setWindowModality(Qt::ApplicationModal);
        auto* capa = new QVBoxLayout(this);
        texto_ = new QLabel(QStringLiteral("Esperando a que AutoFirma termine..."), this);
        auto* barra = new QProgressBar(this);
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        cancelar_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancelar_->setObjectName(QStringLiteral("BotonCancelar"));
        cancelar_->setAutoDefault(false);
        auto* pie = new QHBoxLayout;
        pie->addStretch(1);
        pie->addWidget(cancelar_);
        capa->addWidget(texto_);
        capa->addWidget(barra);
        capa->addLayout(pie);
        setMinimumWidth(360);
        connect(cancelar_, &QPushButton::clicked, this, &EsperaOcupado::PedirCancelar);
        connect(&proceso_, &QProcess::finished, this, &QDialog::accept);
    }
    void reject() override { PedirCancelar(); }

private:
    void PedirCancelar() {
        if (!cancelar_->isEnabled() || proceso_.state() == QProcess::NotRunning)
            return;
        const bool si = dialogos_.Preguntar(
            kTitulo, QStringLiteral("¿Desea cancelar la firma?\nAutoFirma se cerrará y la factura "
                                    "quedará sin firmar."));
        // Mientras se preguntaba, la herramienta pudo acabar por sí sola.
        if (!si || proceso_.state() == QProcess::NotRunning)
            return;
        cancelar_->setEnabled(false);
        texto_->setText(QStringLiteral("Cerrando AutoFirma..."));
        CancelarFirma(proceso_);
    }

    QProcess& proceso_;
    Dialogos& dialogos_;
    QLabel* texto_;
    QPushButton* cancelar_;
};

} // namespace

TForm2::TForm2(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : QWidget(padre), carpeta_(std::move(carpetaPrograma)), dialogos_(dialogos) {
    if (!dialogos_) {
        propios_ = std::make_unique<DialogosQt>(this);
        dialogos_ = propios_.get();
    }
    envio_ = new EnvioAlGenerar(carpeta_, *dialogos_, this);
    envio_->AlTerminar = [this](const QString& nota) {
        ActualizarEnvio();
        NotaEnvio(nota);
        if (cerrarAlAcabar_)
            close();
    };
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
    // Tamaño y sitio antes de crear la ventana del sistema: así la posición
    // es la de su marco, y la barra de título queda en la pantalla.
    AjustarAPantalla();
    // La ventana ve cada tecla antes que el control (Intro pasa al siguiente),
    // y las entradas y salidas de foco de sus casillas.
    qApp->installEventFilter(this);
}

TForm2::~TForm2() {
    // Antes que los diálogos: espera la respuesta de lo que esté saliendo.
    delete envio_;
}

void TForm2::CrearControles() {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(4, 4, 4, 0);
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
    capa->addWidget(CrearAvisoRegistro());
    rectificativa_ = new PanelRectificativa(this);
    connect(rectificativa_->BotonCambiar, &QPushButton::clicked, this,
            &TForm2::CambiarRectificativa);
    connect(rectificativa_->BotonQuitar, &QPushButton::clicked, this, &TForm2::QuitarRectificativa);
    capa->addWidget(rectificativa_);
    capa->addWidget(partes);
    capa->addWidget(detalle_, 1);
    capa->addWidget(pago_);
    capa->addWidget(botones);
    capa->addWidget(CrearBarraEstado());
}

QWidget* TForm2::CrearAvisoRegistro() {
    // Primer arranque sin MISDATOS: una línea a la vista, que no se impone, y
    // el camino directo a "Registro Aplicación".
    AvisoRegistro = new QFrame(this);
    AvisoRegistro->setObjectName(QStringLiteral("AvisoRegistro"));
    AvisoRegistro->setFrameShape(QFrame::StyledPanel);
    AvisoRegistro->setStyleSheet(QStringLiteral(
        "#AvisoRegistro { background: #fff4c8; border: 1px solid #d9b64a; border-radius: 3px; }"));
    auto* capa = new QHBoxLayout(AvisoRegistro);
    capa->setContentsMargins(8, 3, 4, 3);
    auto* texto =
        Etiqueta(QStringLiteral("Aún no ha registrado sus datos (Mis Datos): las facturas "
                                "saldrían sin emisor ni cuenta bancaria."),
                 AvisoRegistro, QStringLiteral("TextoAvisoRegistro"));
    texto->setWordWrap(true);
    BotonRegistro =
        ConNombre(new QPushButton(QStringLiteral("&Registrar mis datos..."), AvisoRegistro),
                  QStringLiteral("BotonRegistro"));
    BotonRegistro->setToolTip(QStringLiteral("Datos de Registro (Alt+R)"));
    capa->addWidget(texto, 1);
    capa->addWidget(BotonRegistro);
    connect(BotonRegistro, &QPushButton::clicked, this, &TForm2::AbrirRegistro);
    AvisoRegistro->hide();
    return AvisoRegistro;
}

QWidget* TForm2::CrearBarraBotones() {
    auto* barra = new QWidget(this);
    barra->setObjectName(QStringLiteral("PanelBotones"));
    auto* capa = new QHBoxLayout(barra);
    capa->setContentsMargins(2, 3, 2, 3);
    capa->setSpacing(4);

    // Los botones de la barra, en su orden y en un solo sitio: los de la
    // izquierda desde el borde izquierdo; los de la derecha, al borde derecho.
    struct BotonDeBarra {
        QToolButton* TForm2::*boton;
        const char* nombre;
        const char* pista;
        Dibujo dibujo;
        const char* atajo; // nullptr sin atajo
        void (TForm2::*accion)();
        bool derecha;
    };
    const BotonDeBarra lista[] = {
        {&TForm2::AdvSmoothButton2, "AdvSmoothButton2", "Capturar Datos", Dibujo::Importar, nullptr,
         &TForm2::AdvSmoothButton2Click, false},
        {&TForm2::AdvSmoothButton3, "AdvSmoothButton3", "Generar Factura", Dibujo::Generar,
         "Ctrl+G", &TForm2::Button2Click, false},
        {&TForm2::AdvSmoothButton8, "AdvSmoothButton8", "Ver, imprimir o guardar en PDF la factura",
         Dibujo::VistaPrevia, "Ctrl+P", &TForm2::AdvSmoothButton8Click, false},
        {&TForm2::AdvSmoothButton1, "AdvSmoothButton1", "Firmar Factura", Dibujo::Firmar, "Ctrl+F",
         &TForm2::Button4Click, false},
        {&TForm2::AdvSmoothButton9, "AdvSmoothButton9", "Certificado de firma", Dibujo::Certificado,
         "Ctrl+Shift+F", &TForm2::AdvSmoothButton9Click, false},
        {&TForm2::AdvSmoothButton5, "AdvSmoothButton5", "Validar", Dibujo::Validar, "Ctrl+L",
         &TForm2::VALIDARClick, false},
        {&TForm2::AdvSmoothButton7, "AdvSmoothButton7", "Facturas emitidas", Dibujo::Libro,
         "Ctrl+E", &TForm2::AdvSmoothButton7Click, false},
        {&TForm2::AdvSmoothButton6, "AdvSmoothButton6", "Contacto", Dibujo::Contacto, "F1",
         &TForm2::Button5Click, true},
        {&TForm2::AdvSmoothButton4, "AdvSmoothButton4", "Salir / Cerrar Aplicación", Dibujo::Salir,
         "Ctrl+Q", &TForm2::AdvSmoothButton4Click, true},
    };
    bool derecha = false;
    for (const BotonDeBarra& b : lista) {
        QToolButton* boton =
            CrearBotonImagen(barra, QLatin1String(b.nombre), QString::fromUtf8(b.pista), b.dibujo);
        if (b.atajo)
            PonerAtajo(boton, QKeySequence(QLatin1String(b.atajo)));
        if (b.derecha && !derecha) {
            capa->addStretch(1);
            derecha = true;
        }
        capa->addWidget(boton);
        connect(boton, &QToolButton::clicked, this, b.accion);
        this->*b.boton = boton;
        botones_ << boton;
    }
    // "Capturar Datos" existe pero nada lo enseña.
    AdvSmoothButton2->setVisible(false);
    return barra;
}

QWidget* TForm2::CrearBarraEstado() {
    auto* barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("BarraEstado"));
    barra->setFrameShape(QFrame::NoFrame);
    barra->setStyleSheet(QStringLiteral("#BarraEstado { border-top: 1px solid #d0d0d0; }"));
    auto* capa = new QHBoxLayout(barra);
    capa->setContentsMargins(4, 3, 4, 3);
    LineaEstado = Etiqueta(QString(), barra, QStringLiteral("LineaEstado"));
    // La ruta se puede seleccionar y copiar; una muy larga no ensancha la
    // ventana: se corta en pantalla y la pista la da entera.
    LineaEstado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LineaEstado->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont normal = LineaEstado->font();
    normal.setBold(false);
    LineaEstado->setFont(normal);
    LineaEstado->setAccessibleName(QStringLiteral("Línea de estado"));
    capa->addWidget(LineaEstado, 1);
    LineaRegistros = Etiqueta(QString(), barra, QStringLiteral("LineaRegistros"));
    LineaRegistros->setFont(normal);
    LineaRegistros->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LineaRegistros->setAccessibleName(QStringLiteral("Registros de facturación"));
    capa->addWidget(LineaRegistros);
    capa->addWidget(CrearLineaEnvio(barra));
    barra->setFixedHeight(LineaEstado->fontMetrics().height() + 9);
    return barra;
}

QLabel* TForm2::CrearLineaEnvio(QWidget* barra) {
    // A la derecha de la línea de estado: lo que espera su envío a la
    // Agencia o falló (VERI*FACTU), sin tapar lo último guardado.
    LineaEnvio = Etiqueta(QString(), barra, QStringLiteral("LineaEnvio"));
    QFont normal = LineaEnvio->font();
    normal.setBold(false);
    LineaEnvio->setFont(normal);
    LineaEnvio->setAccessibleName(QStringLiteral("Envío a la Agencia Tributaria"));
    LineaEnvio->hide();
    return LineaEnvio;
}

void TForm2::ActualizarEnvio() {
    const QString texto = TextoEnvioDeCarpeta(carpeta_);
    LineaEnvio->setText(texto);
    LineaEnvio->setToolTip(texto);
    LineaEnvio->setVisible(!texto.isEmpty());
}

QString TForm2::TextoEnvio() const {
    return LineaEnvio->isHidden() ? QString() : LineaEnvio->text();
}

void TForm2::ConectarPaneles() {
    connect(emisor_, &PanelEmisor::juridicaElegida, this, &TForm2::RadioButton3Click);
    connect(emisor_, &PanelEmisor::fisicaElegida, this, &TForm2::RadioButton4Click);
    connect(cliente_, &PanelCliente::juridicaElegida, this, &TForm2::RadioButton5Click);
    connect(cliente_, &PanelCliente::fisicaElegida, this, &TForm2::RadioButton6Click);
    connect(cliente_, &PanelCliente::admonCambiada, this, &TForm2::CheckBox1Click);
    connect(cliente_, &PanelCliente::concelloPedido, this, &TForm2::ElegirConcello);
    // La cuenta manda en el IBAN mientras se escribe.
    connect(pago_->Cuenta, &PanelCuenta::cuentaSeguida, this,
            [this](const QString& cuentaCompleta) { factura_.CuentaCompleta = cuentaCompleta; });
    connect(pago_, &PanelPagoTotales::listaIRPFCerrada, this, &TForm2::ComboBox1CloseUp);
    // Una fecha tecleada que no es fecha se dice; la casilla vuelve a la suya.
    const auto decirFecha = [this](const QString& mensaje) { dialogos_->Error(mensaje); };
    for (CasillaFecha* fecha : {pago_->FechaFactura, pago_->FechaVencimiento})
        connect(fecha, &CasillaFecha::fechaNoValida, this, decirFecha, Qt::QueuedConnection);
    connect(detalle_, &PanelDetalle::fechaNoValida, this, decirFecha, Qt::QueuedConnection);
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
    EncadenarTabulacion(QList<QWidget*>{BotonRegistro} + botones_ + detalle_->OrdenTabulacion() +
                        emisor_->OrdenTabulacion() + cliente_->OrdenTabulacion() +
                        pago_->OrdenTabulacion());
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
    rectificativa_->Mostrar(factura_.Rectificativa);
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
        error = ParaUsuario(e);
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
        FormShow();
    }
    QWidget::showEvent(evento);
}

void TForm2::moveEvent(QMoveEvent* evento) {
    QWidget::moveEvent(evento);
    // La primera vez que se sabe el marco de verdad: si con él no cabe (una
    // barra de título más alta de lo previsto), se vuelve a ajustar.
    if (!marcoVisto_ && isVisible() && frameGeometry() != geometry()) {
        marcoVisto_ = true;
        if (const QScreen* pantalla = screen();
            pantalla && !pantalla->availableGeometry().contains(frameGeometry()))
            AjustarAPantalla();
    }
}

void TForm2::AjustarAPantalla() {
    const QScreen* pantalla = screen();
    if (!pantalla)
        return;
    const QRect disponible = pantalla->availableGeometry();
    // El marco de la ventana no se sabe hasta que el gestor de ventanas la
    // enmarca: mientras tanto se cuenta con una barra de título del estilo.
    const QRect dentro = geometry(), fuera = frameGeometry();
    QMargins marco(dentro.left() - fuera.left(), dentro.top() - fuera.top(),
                   fuera.right() - dentro.right(), fuera.bottom() - dentro.bottom());
    if (marco.isNull()) {
        const int barra = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        marco = QMargins(4, barra + 8, 4, 4);
    }
    const QSize sitio = disponible.size().shrunkBy(marco);
    const QSize cliente = QSize(991, 741).boundedTo(sitio).expandedTo(minimumSizeHint());
    resize(cliente);
    // Centrada con su marco; si no cabe, la barra de título queda a la vista.
    QRect total(QPoint(0, 0), cliente.grownBy(marco));
    total.moveCenter(disponible.center());
    total.moveTop(std::max(total.top(), disponible.top()));
    total.moveLeft(std::max(total.left(), disponible.left()));
    move(total.topLeft());
}

void TForm2::FormShow() {
    detalle_->Pie->FijarTexto(QStringLiteral("Doble-Click para eliminar registro"));
    // Las casillas de la ventana escriben y leen siempre con coma decimal y
    // punto de millares (FormatoVentana, TextoADecimal), sea cual sea el idioma.
    Accion([this] {
        estado_.Importando = false;
        setWindowTitle(QStringLiteral("Generación de Velandra. ") + VersionPrograma());
        // Lo mismo que una factura nueva de velandra-cli, y el concello y el
        // I.R.P.F. elegidos la última vez.
        PonerDatosDeArranque(carpeta_, factura_);
        RestaurarElegidos();
    });
    AnotarGenerada();
    // Sin datos del emisor, se ofrece registrarlos.
    AvisoRegistro->setVisible(!HayMisDatos(carpeta_));
    ActualizarEnvio();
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
    case QEvent::ShortcutOverride: {
        // Los atajos de la barra valen también con el cursor en una casilla:
        // una casilla de texto se quedaría Ctrl+E ("al final de la línea").
        auto* w = qobject_cast<QWidget*>(objeto);
        // Sin aceptarla, la casilla no se la queda y el atajo se dispara.
        if (w && w->window() == this && EsAtajoDeLaBarra(*static_cast<QKeyEvent*>(evento))) {
            evento->ignore();
            return true;
        }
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

bool TForm2::EsAtajoDeLaBarra(const QKeyEvent& tecla) const {
    const QKeySequence pulsada(tecla.keyCombination());
    for (QWidget* w : botones_) {
        const auto* boton = qobject_cast<QToolButton*>(w);
        if (boton && boton->isVisible() && boton->shortcut() == pulsada)
            return true;
    }
    return false;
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
    PasarConIntro(foco);
    return true;
}

void TForm2::PasarConIntro(QWidget* desde) {
    // Intro recorre el orden de tabulación entero: también el botón de radio
    // sin marcar, que Tab se salta porque el grupo se elige con las flechas.
    if (!desde) {
        focusNextChild();
        return;
    }
    for (QWidget* w = desde->nextInFocusChain(); w && w != desde; w = w->nextInFocusChain()) {
        if (w->window() != this || w->focusProxy() || !w->isVisibleTo(this) || !w->isEnabled())
            continue;
        // Qt quita la parada del tabulador a los botones de radio de un grupo
        // que no tienen el foco: para Intro, cuentan todos.
        const auto* boton = qobject_cast<QAbstractButton*>(w);
        const bool radio = boton && boton->autoExclusive() && boton->isCheckable();
        if (!(w->focusPolicy() & (radio ? Qt::ClickFocus : Qt::TabFocus)))
            continue;
        // Con Tab como motivo, un botón de radio sin marcar pasaría el foco
        // al marcado de su grupo.
        w->setFocus(radio ? Qt::OtherFocusReason : Qt::TabFocusReason);
        return;
    }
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
    EsperaOcupado espera(this, proceso, *dialogos_);
    if (proceso.state() != QProcess::NotRunning)
        espera.exec();
}

void TForm2::MostrarEstado(const QString& texto) {
    LineaEstado->setText(texto);
    LineaEstado->setToolTip(texto);
}

QString TForm2::TextoEstado() const {
    return LineaEstado->text();
}

void TForm2::NotaEnvio(const QString& nota) {
    QString t = TextoEstado();
    if (!notaEnvio_.isEmpty() && t.endsWith(notaEnvio_))
        t = t.chopped(notaEnvio_.size()).trimmed();
    notaEnvio_ = nota;
    MostrarEstado(t.isEmpty() || nota.isEmpty() ? t + nota : t + u' ' + nota);
}

void TForm2::EstadoTrasFirma(const QString& guardado, const RegistroFirma& firma) {
    const QString xml = QDir::toNativeSeparators(guardado);
    if (!firma.Intentada())
        MostrarEstado(QStringLiteral("Factura guardada en %1.").arg(xml));
    else if (firma.Firmada())
        MostrarEstado(QStringLiteral("Factura guardada en %1 y firmada en %2.")
                          .arg(xml, QDir::toNativeSeparators(firma.RutaFirmada())));
    else
        MostrarEstado(QStringLiteral("Factura guardada en %1; no se ha firmado.").arg(xml));
}

namespace {

// En NO VERI*FACTU, el certificado que firma el registro de la factura (y,
// con la misma contraseña, la factura): se pide una vez, justo antes de
// escribir. nullopt en los demás modos o sin certificado elegido (entonces
// la generación dice por qué no). Cancelar la contraseña no escribe nada.
std::shared_ptr<const CertificadoFirma> CertificadoDelRegistro(const QString& carpeta,
                                                               Dialogos& dialogos) {
    if (ModoAlGenerar(carpeta) != ModoRegistros::NoVerifactu)
        return nullptr;
    const QString fichero = LeerCertificadoFirma(carpeta);
    if (fichero.isEmpty())
        return nullptr;
    std::optional<CertificadoFirma> abierto = AbrirCertificadoPidiendoClave(fichero, dialogos);
    if (!abierto)
        throw ErrorVelandra(QStringLiteral(
            "En el modo «NO VERI*FACTU» cada factura lleva su registro de facturación firmado "
            "con el certificado, y sin su contraseña no se puede firmar: no se ha guardado la "
            "factura."));
    auto compartido = std::make_shared<const CertificadoFirma>(std::move(*abierto));
    // El resumen periódico de eventos lo firma con este, sin volver a pedirlo.
    PonerCertificadoEnUso(carpeta, compartido);
    return compartido;
}

// En VERI*FACTU, el certificado que firma la factura y la presenta a la
// Agencia: el de la sesión o, la primera vez, abierto con su contraseña (que
// así se pide una sola vez para las dos cosas). Nulo en los demás modos, sin
// certificado elegido o si se cancela (la firma lo pedirá como siempre).
std::shared_ptr<const CertificadoFirma> CertificadoDeLaSesion(const QString& carpeta,
                                                              Dialogos& dialogos, bool* cancelada) {
    if (ModoAlGenerar(carpeta) != ModoRegistros::Verifactu)
        return nullptr;
    const QString fichero = LeerCertificadoFirma(carpeta);
    if (fichero.isEmpty())
        return nullptr;
    const QString ruta = QDir(carpeta).absoluteFilePath(fichero);
    if (auto enUso = CertificadoEnUso(carpeta); enUso && SesionEnvio::Credencial(ruta))
        return enUso;
    std::optional<CertificadoFirma> abierto = AbrirCertificadoPidiendoClave(ruta, dialogos);
    if (!abierto) {
        *cancelada = true;
        return nullptr;
    }
    auto compartido = std::make_shared<const CertificadoFirma>(std::move(*abierto));
    PonerCertificadoEnUso(carpeta, compartido);
    try {
        SesionEnvio::Guardar(ruta, CredencialEnvio::DesdeCertificado(*compartido));
    } catch (const ErrorVelandra&) {
        // El envío lo dirá al intentarlo.
    }
    return compartido;
}

// Lo que la línea de estado dice del registro de la factura generada.
QString TextoRegistroHecho(const QString& carpeta) {
    switch (LeerModoRegistros(carpeta).Modo) {
    case ModoRegistros::NoVerifactu:
        return QStringLiteral("Registro de facturación hecho y firmado.");
    case ModoRegistros::Verifactu:
        return QStringLiteral("Registro de facturación hecho, en la cola de envío a la Agencia "
                              "Tributaria.");
    case ModoRegistros::SinElegir:
        break;
    }
    return MensajeSinRegistro();
}

} // namespace

void TForm2::Button2Click() {
    // El texto de una celda aún abierta entra en la línea antes de empezar.
    detalle_->SMDBGrid1->AsentarEditor();
    QString guardado;
    RegistroFirma firma;
    // El certificado abierto para el registro, que firma también la factura.
    std::shared_ptr<const CertificadoFirma> certificado;
    // VERI*FACTU: el usuario canceló la contraseña; el envío no la vuelve a pedir.
    bool claveCancelada = false;
    // Lo que el libro anotó de la factura escrita (o por qué no).
    ResultadoGeneracion generada;
    const QString carpetaAntes = LeerCarpetaFacturas(carpeta_);
    DestinoGeneracion destino;
    destino.importada = RutaDeImportacion(estado_);
    if (!estado_.FicheroImportado.isEmpty())
        destino.entradas << estado_.FicheroImportado;
    destino.carpeta = carpetaAntes;
    destino.ultimoNombre = estado_.UltimoNombreGuardado;
    const bool correcto = Accion([&] {
        guardado = GenerarFactura(
            factura_, destino, *dialogos_,
            [&](const QString& escrito) {
                // La factura ya está escrita y anotada: lo que impida
                // firmarla (un Registro.Ini que no se puede leer) se dice sin
                // deshacerla.
                try {
                    firma = FirmarEscrita(
                        carpeta_, escrito, *dialogos_, [this](QProcess& p) { EsperarProceso(p); },
                        generada.asiento, certificado.get());
                } catch (const ErrorVelandra& e) {
                    dialogos_->Error(e.mensaje());
                    firma.entrada = escrito;
                    firma.conCertificado = QString();
                }
            },
            ComprobacionAntesDeEscribir(carpeta_, factura_),
            // La misma acción que velandra-cli generar: compone, comprueba,
            // escribe y anota de una vez. Los avisos ya se aceptaron.
            [&](Factura& factura, const QString& ruta, const QStringList& entradas) {
                certificado = CertificadoDelRegistro(carpeta_, *dialogos_);
                generada = GenerarFacturaEnLibro(carpeta_, factura, {ruta, entradas}, {},
                                                 certificado.get());
                if (!generada.errores.isEmpty())
                    throw ErrorVelandra(generada.errores.join(u'\n'));
                // Antes de firmar: la factura está escrita aunque no se anote.
                if (!generada.avisoLibro.isEmpty())
                    dialogos_->Mensaje(kTitulo, generada.avisoLibro, Dialogos::Icono::Aviso);
                // En VERI*FACTU el registro va sin firmar: el certificado
                // solo firma la factura y la presenta a la Agencia. Lo que
                // impida abrirlo no deshace la factura escrita (la firma lo
                // dirá).
                if (!certificado && generada.avisoLibro.isEmpty()) {
                    try {
                        certificado = CertificadoDeLaSesion(carpeta_, *dialogos_, &claveCancelada);
                    } catch (const ErrorVelandra&) {
                    }
                }
            });
    });
    estado_.UltimoNombreGuardado = destino.ultimoNombre;
    estado_.CarpetaFacturas = destino.carpeta;
    if (!correcto) {
        MostrarEstado(QStringLiteral("No se ha guardado la factura."));
        return;
    }
    if (guardado.isEmpty())
        return;
    AnotarGenerada();
    // La rectificativa ya está hecha: la siguiente factura es ordinaria.
    if (factura_.Rectificativa)
        QuitarRectificativa();
    // La carpeta elegida se recuerda para la próxima vez; si no se puede
    // escribir, la factura ya está guardada y no se estorba por ello.
    if (estado_.CarpetaFacturas != carpetaAntes) {
        try {
            GuardarCarpetaFacturas(carpeta_, estado_.CarpetaFacturas);
        } catch (const ErrorVelandra&) {
        }
    }
    EstadoTrasFirma(guardado, firma);
    // Sin anotar en el libro tampoco hay registro (el aviso ya lo dijo).
    LineaRegistros->setText(generada.avisoLibro.isEmpty() ? TextoRegistroHecho(carpeta_)
                                                          : QString());
    LineaRegistros->setToolTip(LineaRegistros->text());
    // Los ficheros de la anterior con esa serie y número, dónde quedaron.
    if (!generada.apartados.isEmpty())
        MostrarEstado(TextoEstado() + u' ' + generada.apartados);
    // VERI*FACTU: el registro sale ya a la Agencia, en otro hilo (o cuando
    // acabe la espera que pidió); sin anotar en el libro no hay registro.
    notaEnvio_.clear();
    if (generada.avisoLibro.isEmpty())
        NotaEnvio(envio_->TrasGenerar(!claveCancelada));
    ActualizarEnvio();
}

void TForm2::AdvSmoothButton8Click() {
    // Como al generar: el texto de una celda aún abierta entra en la línea.
    detalle_->SMDBGrid1->AsentarEditor();
    // Con el QR tributario que llevaría al generarla (VERI*FACTU o no).
    Accion([this] {
        MostrarVistaPrevia(factura_, estado_, *dialogos_, this,
                           [this](Factura& f) { return UrlQrAlGenerar(carpeta_, f); });
    });
}

void TForm2::Button4Click() {
    RegistroFirma firma;
    Accion([&] {
        firma = FirmarFacturaElegida(
            carpeta_, *dialogos_, [this](QProcess& p) { EsperarProceso(p); },
            [this](const QString& factura) {
                return AceptarFacturaParaFirmar(factura, *dialogos_);
            });
    });
    if (!firma.Intentada())
        return;
    if (firma.Firmada())
        MostrarEstado(QStringLiteral("Factura firmada en %1.")
                          .arg(QDir::toNativeSeparators(firma.RutaFirmada())));
    else
        MostrarEstado(
            QStringLiteral("No se ha firmado %1.").arg(QDir::toNativeSeparators(firma.entrada)));
}

void TForm2::VALIDARClick() {
    // Sin navegador que la abra, se dice, con la dirección para abrirla a mano.
    if (!QDesktopServices::openUrl(QUrl(kPaginaValidacion)))
        dialogos_->Mensaje(kTitulo,
                           QStringLiteral("No se pudo abrir el navegador. Abra a mano esta "
                                          "dirección:\n%1")
                               .arg(kPaginaValidacion),
                           Dialogos::Icono::Aviso);
}

void TForm2::Button5Click() {
    TFormAcercaDe acercaDe(carpeta_, dialogos_, this);
    connect(&acercaDe, &TFormAcercaDe::registroGuardado, this, &TForm2::AplicarMisDatos);
    acercaDe.exec();
}

void TForm2::AbrirRegistro() {
    TFormRegistro registro(carpeta_, dialogos_, this);
    if (registro.exec() == QDialog::Accepted)
        AplicarMisDatos();
}

void TForm2::AplicarMisDatos() {
    // Lo guardado en "Registro Aplicación" vale ya para esta factura: el
    // emisor y su cuenta se leen de nuevo, como al arrancar.
    Accion([this] {
        LeerMisDatos(carpeta_, factura_.Emisor);
        SeguirCuenta(factura_.Emisor, factura_.CuentaCompleta);
    });
    const bool hay = HayMisDatos(carpeta_);
    if (hay && AvisoRegistro->isVisible()) {
        AvisoRegistro->hide();
        detalle_->SMDBGrid1->setFocus();
    }
    MostrarEstado(QStringLiteral("Datos de registro guardados en %1.")
                      .arg(QDir::toNativeSeparators(RutaRegistro(carpeta_))));
    // El modo de los registros pudo cambiar.
    ActualizarEnvio();
}

void TForm2::AdvSmoothButton9Click() {
    TFormCertificado certificado(carpeta_, dialogos_, this);
    certificado.exec();
}

void TForm2::AdvSmoothButton7Click() {
    std::optional<AsientoFactura> rectificar;
    {
        TFormFacturas facturas(carpeta_, dialogos_, this);
        facturas.AlRectificar = [&rectificar](const AsientoFactura& a) { rectificar = a; };
        facturas.exec();
    }
    // Quizá se envió algo desde ella.
    ActualizarEnvio();
    if (rectificar)
        Rectificar(*rectificar);
}

void TForm2::Rectificar(const AsientoFactura& rectificada) {
    detalle_->SMDBGrid1->AsentarEditor();
    if (HayLineasSinGenerar() &&
        !dialogos_->Preguntar(kTitulo, QStringLiteral("Las líneas de la ventana aún no se han "
                                                      "generado y se perderán. ¿Hacer la "
                                                      "rectificativa de todos modos?")))
        return;
    QString ultima;
    try {
        ultima = LibroAbierto(carpeta_)->UltimaSerieRectificativa();
    } catch (const ErrorVelandra&) {
        // Sin libro no hay serie anterior: se propone la de la rectificada.
    }
    const PropuestaRectificativa p = ProponerRectificativa(rectificada, ultima);
    TFormRectificativa dialogo(p.datos, p.serie, dialogos_, this);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    VolcarAFactura();
    const bool eraOrdinaria = !factura_.Rectificativa;
    const QString serieAntes = factura_.Serie;
    // El número: el siguiente libre de su serie en el libro.
    QString numero;
    try {
        numero = SiguienteNumero(LibroAbierto(carpeta_)->Numeros(dialogo.Serie()));
    } catch (const ErrorVelandra&) {
        // Sin libro, el número lo escribe el usuario.
    }
    const bool hecho = Accion([&] {
        PrepararRectificativa(factura_, rectificada, dialogo.Datos(), dialogo.Serie(),
                              QDate::currentDate(), numero);
    });
    if (!hecho)
        return;
    if (eraOrdinaria)
        serieOrdinaria_ = serieAntes;
    MostrarEstado(QStringLiteral("Rectificativa de %1: revise su número y sus líneas y "
                                 "genérela.")
                      .arg(SerieNumero(rectificada.Serie, rectificada.Numero)));
}

void TForm2::CambiarRectificativa() {
    if (!factura_.Rectificativa)
        return;
    VolcarAFactura();
    TFormRectificativa dialogo(*factura_.Rectificativa, factura_.Serie, dialogos_, this);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    factura_.Rectificativa = dialogo.Datos();
    factura_.Serie = dialogo.Serie();
    MostrarFactura();
}

void TForm2::QuitarRectificativa() {
    VolcarAFactura();
    if (!factura_.Rectificativa)
        return;
    factura_.Rectificativa.reset();
    if (serieOrdinaria_) {
        factura_.Serie = *serieOrdinaria_;
        factura_.Numero.clear();
        serieOrdinaria_.reset();
    }
    MostrarFactura();
}

void TForm2::AdvSmoothButton4Click() {
    if (!dialogos_->Preguntar(kTitulo, kAbandonar))
        return;
    salidaConfirmada_ = true;
    if (!close())
        salidaConfirmada_ = false;
}

void TForm2::closeEvent(QCloseEvent* evento) {
    // Cerrar por la barra de título o con Alt+F4 no pierde líneas escritas y
    // sin generar: se pregunta como en "Salir / Cerrar Aplicación".
    if (!salidaConfirmada_ && HayLineasSinGenerar() && !dialogos_->Preguntar(kTitulo, kAbandonar)) {
        evento->ignore();
        return;
    }
    // Con un envío a la Agencia en curso, se cierra al llegar su respuesta
    // (que se anota) y no sale nada más; la ventana sigue viva mientras.
    if (envio_->Enviando()) {
        envio_->Detener();
        salidaConfirmada_ = true;
        cerrarAlAcabar_ = true;
        NotaEnvio(QStringLiteral("Esperando la respuesta de la Agencia Tributaria para cerrar…"));
        evento->ignore();
        return;
    }
    envio_->Detener();
    QWidget::closeEvent(evento);
}

bool TForm2::HayLineasSinGenerar() {
    // Lo que quede en el editor de una celda cuenta como escrito.
    detalle_->SMDBGrid1->AsentarEditor();
    const Memoria& lineas = factura_.Lineas;
    return (lineas.Pendiente() && lineas.Modificada()) || lineas.Version() != versionGenerada_;
}

void TForm2::AnotarGenerada() {
    versionGenerada_ = factura_.Lineas.Version();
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
        // Las líneas vienen de un fichero: cerrar no las pierde.
        AnotarGenerada();
        // La factura y su serie son las del fichero, no las de una rectificación.
        serieOrdinaria_.reset();
    });
}

void TForm2::CheckBox1Click() {
    if (!cliente_->CheckBox1->isChecked() || estado_.Importando)
        return;
    TomarConcello(true);
}

void TForm2::ElegirConcello() {
    // El botón visible hace lo mismo que marcar "Admón. del estado.".
    if (estado_.Importando)
        return;
    TomarConcello(true);
}

void TForm2::TomarConcello(bool tomar) {
    // El nombre del concello aceptado (vacío si lo que se aceptó no está
    // guardado); nada si no se aceptó.
    std::optional<QString> aceptado;
    Accion([this, tomar, &aceptado] {
        TFormAdmon admon(carpeta_, dialogos_, this);
        admon.PonerCentros(factura_.CentrosOcultos);
        admon.PonerComprador(factura_.Cliente);
        admon.exec();
        if (!tomar || admon.Tag != 25)
            return;
        // Lo que se ve en la ventana al aceptar es el comprador de la factura.
        TomarCentros(factura_, admon.Centros());
        TomarComprador(factura_.Cliente, admon.Comprador());
        aceptado = admon.ConcelloSeleccionado;
    });
    if (!aceptado)
        return;
    // El concello aceptado vuelve la próxima vez; uno sin guardar, no.
    if (aceptado->isEmpty()) {
        MostrarEstado(QStringLiteral("Este comprador no está guardado en Concellos.Ini: guárdelo "
                                     "en «Elegir concello» para tenerlo la próxima vez."));
        return;
    }
    try {
        GuardarConcelloElegido(carpeta_, *aceptado);
    } catch (const ErrorVelandra& e) {
        MostrarEstado(
            QStringLiteral("No se pudo recordar el concello elegido: %1").arg(e.mensaje()));
    }
}

void TForm2::RestaurarElegidos() {
    // El concello y el I.R.P.F. de la última vez. Un concello que ya no está
    // se dice: la factura no va a otro sin que el usuario lo sepa.
    const QString concello = LeerConcelloElegido(carpeta_);
    if (!concello.isEmpty()) {
        std::optional<DatosConcello> datos;
        try {
            datos = LeerConcello(carpeta_, concello);
        } catch (const ErrorVelandra&) {
        }
        if (datos) {
            TomarComprador(factura_.Cliente, datos->Comprador);
            TomarCentros(factura_, datos->Centros);
        } else {
            const QString texto =
                QStringLiteral("El concello «%1», elegido la última vez, no está en "
                               "Concellos.Ini. La factura va a %2 hasta que elija otro en "
                               "«Elegir concello» (Ctrl+Mayús+E).")
                    .arg(concello, factura_.Cliente.Nombre);
            dialogos_->Mensaje(kTitulo, texto, Dialogos::Icono::Aviso);
            MostrarEstado(texto);
        }
    }
    const QString irpf = LeerTipoIRPF(carpeta_);
    if (!irpf.isEmpty() && Factura::ItemsIRPF().contains(irpf) && irpf != factura_.ItemIRPF) {
        factura_.ItemIRPF = irpf;
        CalcularTotales(factura_);
    }
    irpfRecordado_ = factura_.ItemIRPF;
}

void TForm2::RecordarIRPF() {
    if (factura_.ItemIRPF.isEmpty() || factura_.ItemIRPF == irpfRecordado_)
        return;
    try {
        GuardarTipoIRPF(carpeta_, factura_.ItemIRPF);
        irpfRecordado_ = factura_.ItemIRPF;
    } catch (const ErrorVelandra&) {
        // Solo es lo que se propone la próxima vez.
    }
}

void TForm2::CheckBox1MouseUp(Qt::MouseButton boton) {
    // Botón derecho: solo para ver; no se toma nada de vuelta.
    if (boton != Qt::RightButton)
        return;
    TomarConcello(false);
}

void TForm2::Edit17Enter() {
    Accion([this] { CompletarCuenta(factura_.Emisor, factura_.CuentaCompleta); });
}

void TForm2::ComboBox1CloseUp() {
    // Los fallos del cálculo al cerrar la lista no se dicen.
    Accion([this] { CalcularTotales(factura_); }, true);
    RecordarIRPF();
}

void TForm2::ComboBox1Exit() {
    // Vacía, pone "0"; y lo que se ve es lo que se retiene: queda elegido.
    ListaDesplegable* lista = pago_->ComboBox1;
    if (lista->currentText().isEmpty()) {
        lista->setCurrentIndex(static_cast<int>(Factura::ItemsIRPF().indexOf(QStringLiteral("0"))));
        lista->setEditText(QStringLiteral("0"));
    }
    // Un tipo tecleado también se recuerda.
    Accion([] {});
    RecordarIRPF();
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
