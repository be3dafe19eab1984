/*
 * Shows the invoice in Qt's print preview. It first runs the same preparation as generation and
 * stops with a warning if that reports one. It then reads the invoice source once with empty
 * listeners, so an unreadable document throws before any window opens. Each repaint draws from
 * that same source. Drawing errors are collected and thrown only after the dialog closes. The
 * toolbar gains a "Guardar en PDF" action that reuses the proposed file name.
 */
#include "VistaPrevia.h"

#include "BotonImagen.h"
#include "Dialogos.h"
#include "Documento.h"
#include "Error.h"
#include "EstadoPrincipal.h"
#include "Factura.h"
#include "FacturaPdf.h"
#include "Generacion.h"
#include "Textos.h"

#include <QAction>
#include <QDir>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

// El nombre que se propone para el PDF: el del último XML guardado o el de la
// importación, con ".pdf"; si no hay ninguno, la serie y el número.
QString NombrePropuesto(const Factura& factura, const EstadoPrincipal& estado) {
    QString base = !estado.UltimoNombreGuardado.isEmpty()
                       ? QuitarExtension(estado.UltimoNombreGuardado)
                       : QuitarExtension(RutaDeImportacion(estado));
    // With no saved or imported name, series and number are joined: Serie "A", Numero "12" gives
    // "Factura A12.pdf"; both empty give "Factura.pdf" after the trim.
    if (base.isEmpty())
        base = QStringLiteral("Factura %1%2").arg(factura.Serie, factura.Numero).trimmed();
    return base + QStringLiteral(".pdf");
}

void GuardarEnPdf(const FuenteFactura& fuente, QString& propuesto, Dialogos& dialogos,
                  const ProblemaDeNombre& propios) {
    const QString ruta = ElegirFicheroNuevo(dialogos, QStringLiteral("Documentos PDF (*.pdf)"),
                                            QStringLiteral("pdf"), propuesto, {}, propios);
    // An empty path ends here without saving and without any message.
    if (ruta.isEmpty())
        return;
    const ResultadoPdf r = GuardarPdf(fuente, ruta);
    // On failure only the errors are shown, one per line, and no success message follows.
    if (!r.Correcto()) {
        dialogos.Error(r.errores.join(QLatin1Char('\n')));
        return;
    }
    dialogos.Mensaje(
        kTitulo, QStringLiteral("Factura guardada en PDF:\n%1").arg(QDir::toNativeSeparators(ruta)),
        Dialogos::Icono::Informacion);
}

} // namespace

void MostrarVistaPrevia(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                        QWidget* padre, const std::function<QString(Factura&)>& urlQr,
                        const std::function<QString(const QString&)>& propios) {
    // Lo mismo que "Generar Factura" antes de escribir: los centros a sus
    // copias, los datos bancarios y lo que haría fallar el documento.
    const QString aviso = PrepararGeneracion(factura);
    if (!aviso.isEmpty()) {
        dialogos.Mensaje(kTitulo, aviso, Dialogos::Icono::Aviso);
        return;
    }
    PrepararDocumento(factura);
    // Without urlQr the QR is emptied, so a QR left from an earlier generation never appears.
    factura.UrlQr = urlQr ? urlQr(factura) : QString();
    const FuenteFactura fuente = FuenteDocumento(factura);
    // The listeners do nothing; this read only checks that the source parses as an invoice.
    LectorFacturae::Oyente nada;
    nada.AlLeerCabecera = [](const CabeceraLeida&) {};
    nada.AlLeerLinea = [](const LineaLeida&) {};
    nada.AlTerminar = [](const PieLeido&) {};
    const LectorFacturae::Resultado lectura = fuente(nada);
    if (!lectura.Correcto())
        throw ErrorVelandra(lectura.errores.join(QLatin1Char('\n')));

    QPrinter impresora(QPrinter::HighResolution);
    impresora.setPageSize(QPageSize(QPageSize::A4));
    impresora.setDocName(QStringLiteral("Factura %1%2").arg(factura.Serie, factura.Numero));
    QPrintPreviewDialog vista(&impresora, padre);
    vista.setObjectName(QStringLiteral("VistaPrevia"));
    vista.setWindowTitle(QStringLiteral("Vista previa de la factura"));
    QStringList errores;
    // paintRequested fires on every repaint and print, and each failure replaces the errors kept
    // so far.
    QObject::connect(&vista, &QPrintPreviewDialog::paintRequested, &vista, [&](QPrinter* destino) {
        const ResultadoPdf r = DibujarFactura(fuente, *destino);
        if (!r.Correcto())
            errores = r.errores;
    });
    QString propuesto = NombrePropuesto(factura, estado);
    // If the dialog has no toolbar, no save action is added.
    if (auto* barra = vista.findChild<QToolBar*>()) {
        barra->addSeparator();
        QAction* guardar =
            barra->addAction(IconoDe(Dibujo::Guardar), QStringLiteral("Guardar en PDF"));
        guardar->setObjectName(QStringLiteral("GuardarPdf"));
        guardar->setToolTip(QStringLiteral("Guardar la factura en PDF"));
        // The lambda captures locals by reference, which holds because exec() blocks until the
        // dialog is gone.
        QObject::connect(guardar, &QAction::triggered, &vista,
                         [&] { GuardarEnPdf(fuente, propuesto, dialogos, propios); });
    }
    vista.exec();
    // Errors are thrown here, outside the slot, so no exception passes through Qt's event loop.
    if (!errores.isEmpty())
        throw ErrorVelandra(errores.join(QLatin1Char('\n')));
}
