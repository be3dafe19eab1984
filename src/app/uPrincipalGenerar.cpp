// Generar, ver antes (vista previa) y firmar, de la ventana principal
// (TForm2): "Generar Factura" (Button2Click) con los certificados que pide
// antes de escribir, la vista previa (AdvSmoothButton8Click), "Firmar
// Factura" (Button4Click) con su espera a AutoFirma, y qué líneas quedan sin
// generar. Lo demás de la ventana, en uPrincipal.cpp.
#include "uPrincipal.h"

#include "AccionGenerar.h"
#include "AnotarEnLibro.h"
#include "CarpetaDatos.h"
#include "Certificado.h"
#include "Comprobacion.h"
#include "CredencialEnvio.h"
#include "Dialogos.h"
#include "Error.h"
#include "EstadoPrincipal.h"
#include "Firma.h"
#include "FirmaCertificado.h"
#include "Generacion.h"
#include "PanelDetalle.h"
#include "Registro.h"
#include "RegistrosAlGenerar.h"
#include "RejillaLineas.h"
#include "VistaPrevia.h"
#include "uEnvioAgencia.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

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

void TForm2::EsperarProceso(QProcess& proceso) {
    if (proceso.state() == QProcess::NotRunning)
        return;
    EsperaOcupado espera(this, proceso, *dialogos_);
    if (proceso.state() != QProcess::NotRunning)
        espera.exec();
}

namespace {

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
    // Ni Registro.Ini, ni el libro, ni el certificado, ni el programa.
    destino.propios = FicherosPropios(carpeta_, QCoreApplication::applicationDirPath());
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
                certificado = CertificadoParaRegistros(carpeta_, *dialogos_);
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
                        certificado =
                            CertificadoParaLaAgencia(carpeta_, *dialogos_, &claveCancelada);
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
        MostrarVistaPrevia(
            factura_, estado_, *dialogos_, this,
            [this](Factura& f) { return UrlQrAlGenerar(carpeta_, f); },
            FicherosPropios(carpeta_, QCoreApplication::applicationDirPath()));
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

bool TForm2::HayLineasSinGenerar() {
    // Lo que quede en el editor de una celda cuenta como escrito.
    detalle_->SMDBGrid1->AsentarEditor();
    const Memoria& lineas = factura_.Lineas;
    return (lineas.Pendiente() && lineas.Modificada()) || lineas.Version() != versionGenerada_;
}

void TForm2::AnotarGenerada() {
    versionGenerada_ = factura_.Lineas.Version();
}
