/*
 * Draws the program logo in code and builds the about dialog around it: a description line, the
 * logo, a contact block, the read-only declaration and a bottom panel with three image buttons.
 * The declaration text comes from DeclaracionResponsable for the program folder given to the
 * constructor. That folder and the dialogs pointer are passed on to TFormRegistro and to the
 * window AdvSmoothButton2 opens. Both windows are created on the stack inside their click handlers
 * and run with exec(); only an accepted registration is passed on, as registroGuardado.
 */
#include "uAcercaDe.h"

#include "BotonImagen.h"
#include "Declaracion.h"
#include "Error.h"
#include "uAutoFirma.h"
#include "uRegistro.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tipo de letra del logotipo cuyo ancho no pasa de "ancho" puntos de dibujo.
QFont LetraAjustada(const QString& texto, int pixeles, qreal ancho, bool negrita) {
    QFont letra(QStringLiteral("Tahoma"));
    letra.setStyleHint(QFont::SansSerif);
    letra.setBold(negrita);
    letra.setPixelSize(pixeles);
    // Each step lowers pixeles by one and measures again. The floor of 8 means a long text can
    // come back still wider than ancho.
    while (pixeles > 8 && QFontMetricsF(letra).horizontalAdvance(texto) > ancho)
        letra.setPixelSize(--pixeles);
    return letra;
}

} // namespace

QPixmap LogoVelandra(int alto) {
    // Se dibuja en un lienzo de 640 x 293 y se escala al alto pedido.
    const qreal escala = alto / 293.0;
    // All drawing below uses 640 x 293 canvas units. For alto 100, escala is 100/293, about 0.341,
    // and the width is qRound(218.4) = 218.
    const int ancho = qRound(640 * escala);
    // The pixmap is allocated in device pixels, its size multiplied by the ratio, and tagged with
    // that ratio. It therefore lays out at ancho x alto logical pixels while staying sharp on
    // dense screens. With no running application the ratio is 1.
    const qreal densidad = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap lienzo(QSize(ancho, alto) * densidad);
    lienzo.setDevicePixelRatio(densidad);
    // A transparent fill lets the dialog background show around the rounded square and the text.
    lienzo.fill(Qt::transparent);

    QPainter p(&lienzo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The scale is applied before any drawing, so fonts, pens and coordinates below all shrink or
    // grow together.
    p.scale(escala, escala);
    const QColor azulOscuro(23, 69, 126), azul(42, 111, 184), celeste(200, 218, 240),
        rojo(196, 52, 44), verde(38, 140, 72), gris(105, 115, 130);

    // Emblema: una factura firmada y sellada sobre un cuadrado azul.
    const QRectF emblema(20, 36, 220, 220);
    QLinearGradient degradado(emblema.topLeft(), emblema.bottomRight());
    degradado.setColorAt(0, azul);
    degradado.setColorAt(1, azulOscuro);
    p.setPen(Qt::NoPen);
    p.setBrush(degradado);
    p.drawRoundedRect(emblema, 40, 40);

    // The page outline has its top-right corner cut off diagonally; the fold triangle drawn next
    // fills exactly that cut.
    QPainterPath hoja;
    hoja.moveTo(76, 64);
    hoja.lineTo(154, 64);
    hoja.lineTo(186, 96);
    hoja.lineTo(186, 226);
    hoja.lineTo(76, 226);
    hoja.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(hoja);
    QPainterPath pliegue;
    pliegue.moveTo(154, 64);
    pliegue.lineTo(154, 96);
    pliegue.lineTo(186, 96);
    pliegue.closeSubpath();
    p.setBrush(celeste);
    p.drawPath(pliegue);

    p.setPen(QPen(QColor(160, 178, 200), 7, Qt::SolidLine, Qt::RoundCap));
    // Three grey text lines on the page, the last one shorter.
    p.drawLine(QPointF(96, 116), QPointF(166, 116));
    p.drawLine(QPointF(96, 138), QPointF(166, 138));
    p.drawLine(QPointF(96, 160), QPointF(140, 160));

    QPainterPath firma;
    firma.moveTo(94, 204);
    firma.cubicTo(104, 178, 116, 218, 128, 194);
    firma.cubicTo(136, 180, 142, 210, 156, 198);
    p.setPen(QPen(rojo, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(firma);

    // The seal, radius 30, overlaps the page's lower-right corner. Its white outline separates it
    // from the page, and a white three-point tick is drawn inside it.
    const QPointF sello(190, 214);
    p.setPen(QPen(Qt::white, 6));
    p.setBrush(verde);
    p.drawEllipse(sello, 30, 30);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF visto[] = {sello + QPointF(-14, 0), sello + QPointF(-4, 11),
                             sello + QPointF(15, -11)};
    p.drawPolyline(visto, 3);

    // Nombre y lema.
    const qreal x = 278, anchoTexto = 340;
    const QString nombre = QStringLiteral("Velandra");
    // Font pixel sizes and the 340-unit limit are both canvas units, since the painter's scale
    // resizes text along with everything else.
    p.setFont(LetraAjustada(nombre, 72, anchoTexto, true));
    p.setPen(azulOscuro);
    p.drawText(QPointF(x, 150), nombre);

    p.setPen(Qt::NoPen);
    p.setBrush(rojo);
    // The bar under the name is a short segment plus a long one, ending at x + 64 + (340 - 66) = x
    // + 338, just inside the text width.
    p.drawRoundedRect(QRectF(x + 2, 168, 56, 7), 3.5, 3.5);
    p.setBrush(azul);
    p.drawRoundedRect(QRectF(x + 64, 168, anchoTexto - 66, 7), 3.5, 3.5);

    const QString lema = QStringLiteral("FACTURA ELECTRÓNICA");
    p.setFont(LetraAjustada(lema, 22, anchoTexto, true));
    p.setPen(azul);
    p.drawText(QPointF(x + 2, 206), lema);

    const QString pie = QStringLiteral("para la Administración Pública");
    p.setFont(LetraAjustada(pie, 17, anchoTexto, false));
    p.setPen(gris);
    p.drawText(QPointF(x + 2, 234), pie);
    return lienzo;
}

TFormAcercaDe::TFormAcercaDe(QString carpetaPrograma, Dialogos* dialogos, QWidget* padre)
    : VentanaModal(QStringLiteral("FormAcercaDe"), QStringLiteral("Acerca de ...."), Fondo::Blanco,
                   dialogos, padre, SinDialogos::DejarNulos),
      carpeta_(std::move(carpetaPrograma)) {

    Label1 = new QLabel(QStringLiteral("Solución muy simple y fácil para generación de Factura "
                                       "Electrónica Española."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(LetraVentanas(12));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setContentsMargins(0, 4, 0, 0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedHeight(293);
    Image1->setAlignment(Qt::AlignCenter);
    // At 293 pixels tall the logo draws at scale 1 and is 640 pixels wide.
    Image1->setPixmap(LogoVelandra(293));
    Image1->setAccessibleName(QStringLiteral("Velandra"));

    Label2 = new QLabel(QStringLiteral("Rúa Real, 52 - 1º\n"
                                       "15003 A Coruña\n"
                                       "info@velandra.es\n"
                                       "Tel. 981 22 47 60"),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(LetraVentanas(12));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(65);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);

    AdvSmoothButton2 = CrearBotonImagen(Panel2, QStringLiteral("AdvSmoothButton2"),
                                        QStringLiteral("AutoFirma"), Dibujo::AutoFirma, 70, 55);
    AdvSmoothButton1 =
        CrearBotonImagen(Panel2, QStringLiteral("AdvSmoothButton1"),
                         QStringLiteral("Datos de Registro"), Dibujo::Registro, 70, 55);
    // Sin pista, como siempre; el nombre accesible dice lo que hace.
    AdvSmoothButton4 = CrearBotonImagen(Panel2, QStringLiteral("AdvSmoothButton4"), QString(),
                                        Dibujo::Cerrar, 70, 55);
    AdvSmoothButton4->setAccessibleName(QStringLiteral("Cerrar"));

    // La declaración responsable del sistema, con el número de esta
    // instalación (Registro.Ini); se puede leer y copiar, no cambiar.
    LabelDeclaracion = new QLabel(QStringLiteral("Declaración responsable:"), this);
    LabelDeclaracion->setObjectName(QStringLiteral("LabelDeclaracion"));
    LabelDeclaracion->setFont(LetraVentanas(10));
    MemoDeclaracion = new QPlainTextEdit(this);
    MemoDeclaracion->setObjectName(QStringLiteral("MemoDeclaracion"));
    MemoDeclaracion->setReadOnly(true);
    MemoDeclaracion->setAccessibleName(QStringLiteral("Declaración responsable"));
    // The text is read once, when the dialog is built.
    MemoDeclaracion->setPlainText(DeclaracionResponsable(carpeta_));
    LabelDeclaracion->setBuddy(MemoDeclaracion);
    auto* declaracion = new QVBoxLayout;
    declaracion->setContentsMargins(12, 4, 12, 8);
    declaracion->setSpacing(2);
    declaracion->addWidget(LabelDeclaracion);
    declaracion->addWidget(MemoDeclaracion, 1);

    auto* botones = new QHBoxLayout(Panel2);
    botones->setContentsMargins(2, 2, 2, 2);
    botones->setSpacing(0);
    botones->addWidget(AdvSmoothButton2);
    // The fixed gap keeps the first two buttons apart, and the stretch after them pushes the close
    // button to the right edge.
    botones->addSpacing(281);
    botones->addWidget(AdvSmoothButton1);
    botones->addStretch();
    botones->addWidget(AdvSmoothButton4);

    auto* principal = new QVBoxLayout(this);
    principal->setContentsMargins(0, 0, 0, 0);
    principal->setSpacing(0);
    principal->addWidget(Label1);
    principal->addWidget(Panel1);
    principal->addWidget(Image1);
    principal->addWidget(Label2);
    // The declaration block is the only item with stretch 1, so it takes any height left over in
    // the fixed 777 x 663 window.
    principal->addLayout(declaracion, 1);
    principal->addWidget(Panel2);

    connect(AdvSmoothButton1, &QToolButton::clicked, this, &TFormAcercaDe::AdvSmoothButton1Click);
    connect(AdvSmoothButton2, &QToolButton::clicked, this, &TFormAcercaDe::AdvSmoothButton2Click);
    connect(AdvSmoothButton4, &QToolButton::clicked, this, &TFormAcercaDe::AdvSmoothButton4Click);

    // Con la declaración debajo del contacto; cabe en una pantalla de 720.
    setFixedSize(777, 663);
}

TFormAcercaDe::~TFormAcercaDe() = default;

void TFormAcercaDe::AdvSmoothButton1Click() {
    // DejarNulos leaves dialogos_ null when none is given, so the child window receives null
    // rather than a set owned by this dialog. exec() blocks until it closes, and it is destroyed
    // on return.
    TFormRegistro ventana(carpeta_, dialogos_, this);
    if (ventana.exec() == QDialog::Accepted)
        Q_EMIT registroGuardado();
}

void TFormAcercaDe::AdvSmoothButton2Click() {
    TFormAutoFirma ventana(carpeta_, CarpetasAplicacionesPorDefecto(), dialogos_, this);
    ventana.exec();
}

void TFormAcercaDe::AdvSmoothButton4Click() {
    // Closes as rejected; no signal is emitted.
    reject();
}
