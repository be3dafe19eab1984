#include "ListaDesplegable.h"

#include <QAbstractItemView>
#include <QTimer>

void ListaDesplegable::hidePopup() {
    const bool abierta = view()->isVisible();
    QComboBox::hidePopup();
    // La lista se cierra antes de fijar el elemento pulsado: se avisa después.
    if (abierta && AlCerrarse)
        QTimer::singleShot(0, this, [this] {
            if (AlCerrarse)
                AlCerrarse();
        });
}
