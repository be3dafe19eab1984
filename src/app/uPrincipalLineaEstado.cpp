// La línea de estado de la ventana principal (TForm2), al pie: dónde quedó
// lo último que se guardó o firmó, lo que pasó con el registro de
// facturación de la última factura y lo que espera su envío a la Agencia (o
// falló). Lo demás de la ventana, en uPrincipal.cpp.
#include "uPrincipal.h"

#include "Controles.h"
#include "Firma.h"
#include "uEnvioAgencia.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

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
