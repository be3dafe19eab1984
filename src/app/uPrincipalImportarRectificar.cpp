// Otra factura en la ventana principal (TForm2): la importada de un fichero
// ("Capturar Datos", AdvSmoothButton2Click) y la rectificativa de una emitida
// (desde "Facturas emitidas", AdvSmoothButton7Click), con la franja que la
// cambia o la vuelve ordinaria. Lo demás de la ventana, en uPrincipal.cpp.
#include "uPrincipal.h"

#include "AccionGenerar.h"
#include "Dialogos.h"
#include "Error.h"
#include "EstadoPrincipal.h"
#include "LibroFacturas.h"
#include "PanelDetalle.h"
#include "Rectificar.h"
#include "RejillaLineas.h"
#include "uFacturas.h"
#include "uRectificativa.h"

#include <QDialog>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

} // namespace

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
