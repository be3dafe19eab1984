/*
 * An empty, fixed 716 x 533 dialog with no dialogs object and no controls.
 */
#include "uEstilos.h"

#include "BotonImagen.h"

TFormEstilos::TFormEstilos(QWidget* padre)
    : VentanaModal(QStringLiteral("FormEstilos"), QStringLiteral("Cambio de Estilo"), Fondo::Normal,
                   nullptr, padre, SinDialogos::DejarNulos) {
    setFixedSize(716, 533);
}
