// La ventana principal (TForm2): su construcción (los paneles, el aviso del
// primer arranque y la barra de botones, con su orden de tabulación), su
// tamaño en la pantalla, lo que hace al mostrarse y el reflejo de la factura
// con el envoltorio de las acciones (Accion). Qué hace cada botón de la barra
// se ve en CrearBarraBotones. Los manejadores, todos de TForm2 y con sus
// nombres de siempre, van aparte por asunto:
//   uPrincipalGenerar.cpp             generar, vista previa y firmar;
//   uPrincipalImportarRectificar.cpp  importar, "Facturas emitidas" y la
//                                     rectificativa;
//   uPrincipalControles.cpp           los controles de los paneles: tipos de
//                                     persona, concello, I.R.P.F., cuenta y
//                                     rejilla de líneas;
//   uPrincipalLineaEstado.cpp         la línea de estado: lo guardado, los
//                                     registros y el envío a la Agencia;
//   uPrincipalTeclas.cpp              el filtro de teclas y de foco (Intro y
//                                     los atajos de la barra);
//   uPrincipalAyudaYSalida.cpp        Validar, Contacto, Mis Datos, Certificado
//                                     de firma y salir.
// Lo que no es de la ventana vive en los paneles y en los pasos y flujos del
// núcleo.
#include "uPrincipal.h"

#include "AccionGenerar.h"
#include "BotonImagen.h"
#include "CasillaFecha.h"
#include "ClientePorDefecto.h"
#include "Controles.h"
#include "DialogosQt.h"
#include "Error.h"
#include "ErrorConversion.h"
#include "EstadoPrincipal.h"
#include "PanelCliente.h"
#include "PanelCuenta.h"
#include "PanelDetalle.h"
#include "PanelEmisor.h"
#include "PanelPagoTotales.h"
#include "Registro.h"
#include "RegistrosAlGenerar.h"
#include "RejillaLineas.h"
#include "Version.h"
#include "uEnvioAgencia.h"
#include "uRectificativa.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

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
// Al mostrarse y en la pantalla.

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
