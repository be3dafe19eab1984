#pragma once

#include <QDialog>
#include <memory>

class Dialogos;

// Base de las ventanas secundarias: se crean al abrirlas, se muestran modales
// centradas en la pantalla, con solo la caja de cerrar, y se destruyen al
// cerrarse. Sin Dialogos dados, usan los suyos.
class VentanaModal : public QDialog {
    Q_OBJECT
public:
    ~VentanaModal() override;

protected:
    enum class Fondo { Normal, Blanco };
    enum class SinDialogos { CrearPropios, DejarNulos };

    VentanaModal(const QString& nombre, const QString& titulo, Fondo fondo, Dialogos* dialogos,
                 QWidget* padre, SinDialogos sinDialogos = SinDialogos::CrearPropios);

    // Cada vez que el programa la muestra, después de centrarla.
    virtual void AlMostrar() {}
    void showEvent(QShowEvent* evento) override;

    Dialogos* dialogos_;

private:
    std::unique_ptr<Dialogos> propios_;
};
