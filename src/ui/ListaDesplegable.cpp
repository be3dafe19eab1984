#include "ListaDesplegable.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>

namespace {

// Admite el texto de un elemento, y el principio de alguno mientras se escribe.
class SoloSusElementos : public QValidator {
public:
    explicit SoloSusElementos(QComboBox* lista) : QValidator(lista), lista_(lista) {}

    State validate(QString& texto, int&) const override {
        if (texto.isEmpty())
            return Intermediate;
        State estado = Invalid;
        for (int i = 0; i < lista_->count(); ++i) {
            const QString elemento = lista_->itemText(i);
            if (elemento == texto)
                return Acceptable;
            if (elemento.startsWith(texto))
                estado = Intermediate;
        }
        return estado;
    }

private:
    QComboBox* lista_;
};

} // namespace

void ListaDesplegable::SoloElementos() {
    soloElementos_ = true;
    setValidator(new SoloSusElementos(this));
}

void ListaDesplegable::Ajustar() {
    if (!soloElementos_ || !isEditable())
        return;
    const QString texto = currentText();
    if (texto.isEmpty())
        return;
    const int elemento = findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (elemento >= 0) {
        setCurrentIndex(elemento);
        return;
    }
    // Lo que se ve es lo que vale: el elemento elegido.
    setEditText(itemText(currentIndex()));
}

void ListaDesplegable::showPopup() {
    QComboBox::showPopup();
    // La lista también se cierra sin pasar por hidePopup (al minimizar la
    // ventana, Qt cierra las emergentes): se mira cuándo se esconde.
    if (QWidget* contenedor = view()->window(); contenedor && contenedor != window()) {
        contenedor->removeEventFilter(this);
        contenedor->installEventFilter(this);
    }
    abierta_ = view()->isVisible();
}

void ListaDesplegable::hidePopup() {
    QComboBox::hidePopup();
    Cerrada();
}

bool ListaDesplegable::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::Hide && objeto == view()->window())
        Cerrada();
    return QComboBox::eventFilter(objeto, evento);
}

void ListaDesplegable::Cerrada() {
    const bool estaba = abierta_;
    abierta_ = false;
    // Cerrada porque se esconde la ventana no es que el usuario la cierre;
    // minimizarla sí lo es.
    if (!estaba || escondiendo_)
        return;
    // La lista se cierra antes de fijar el elemento pulsado: se avisa después.
    QTimer::singleShot(0, this, [this] {
        Ajustar();
        if (AlCerrarse)
            AlCerrarse();
    });
}

void ListaDesplegable::focusOutEvent(QFocusEvent* evento) {
    QComboBox::focusOutEvent(evento);
    Ajustar();
}

void ListaDesplegable::hideEvent(QHideEvent* evento) {
    // Minimizar la ventana también la esconde, pero la lista que se cierra
    // entonces sí avisa.
    escondiendo_ = !(window() && window()->isMinimized());
    QComboBox::hideEvent(evento);
    escondiendo_ = false;
}
