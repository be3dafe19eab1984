#pragma once

#include <QComboBox>
#include <functional>

// Lista desplegable que avisa cada vez que el usuario cierra su lista, con
// elección o sin ella (el "CloseUp" de las ventanas). El aviso llega después
// de que la lista haya fijado el elemento elegido, también si se cierra
// porque se minimiza la ventana; la que se cierra porque la ventana se
// esconde (se cierra) no avisa.
class ListaDesplegable : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> AlCerrarse;

    // Editable, pero solo con sus elementos: no deja escribir más que el
    // principio de alguno; escribir uno entero lo elige; al salir (o al
    // cerrarse la lista) un texto que no es ninguno vuelve al elegido. El
    // texto vacío se deja a quien la usa.
    void SoloElementos();

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void hideEvent(QHideEvent* evento) override;

private:
    void Ajustar();
    void Cerrada();

    bool soloElementos_ = false;
    bool escondiendo_ = false;
    bool abierta_ = false;
};
