#pragma once

#include <QComboBox>
#include <functional>

// Lista desplegable que avisa cada vez que se cierra su lista, con elección o
// sin ella (el "CloseUp" de las ventanas). El aviso llega después de que la
// lista haya fijado el elemento elegido; esconder la ventana con la lista
// cerrada no avisa.
class ListaDesplegable : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> AlCerrarse;
    void hidePopup() override;
};
