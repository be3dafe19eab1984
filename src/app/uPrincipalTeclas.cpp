// Las teclas y el foco en la ventana principal (TForm2): la ventana ve cada
// tecla antes que el control (eventFilter). Intro pasa al control siguiente,
// los atajos de la barra valen también desde una casilla, y entrar en la
// cuenta, salir de la lista del I.R.P.F. o soltar el botón sobre "Admón. del
// estado." llaman a sus manejadores. Lo demás de la ventana, en uPrincipal.cpp.
#include "uPrincipal.h"

#include "ListaDesplegable.h"
#include "PanelCliente.h"
#include "PanelCuenta.h"
#include "PanelDetalle.h"
#include "PanelPagoTotales.h"
#include "RejillaLineas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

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
