#pragma once

#include <QComboBox>
#include <functional>

// Lista desplegable que avisa cada vez que el usuario cierra su lista, con
// elección o sin ella (el "CloseUp" de las ventanas). El aviso llega después
// de que la lista haya fijado el elemento elegido; la lista que se cierra
// porque la ventana se esconde o se minimiza no avisa.
class ListaDesplegable : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> AlCerrarse;

    // Editable, pero solo con sus elementos: no deja escribir más que el
    // principio de alguno; escribir uno entero lo elige; al salir (o al
    // cerrarse la lista) un texto que no es ninguno vuelve al elegido. El
    // texto vacío se deja a quien la usa.
    void SoloElementos();

    void hidePopup() override;

protected:
    void focusOutEvent(QFocusEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;

private:
    void Ajustar();

    bool soloElementos_ = false;
    bool escondiendo_ = false;
};
