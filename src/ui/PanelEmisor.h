#pragma once

#include <QGroupBox>
#include <QList>

class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
struct DatosEmisor;

// El grupo "Mis Datos" (GroupBox1): los datos del emisor con sus dos
// disposiciones, la de persona jurídica (razón social y contacto) y la de
// persona física (nombre y dos apellidos, sin contacto), y la copia de y a
// DatosEmisor. Lo usan la ventana principal y la de registro; cada una lo
// coloca a su manera (Forma) y pone la cuenta bancaria donde le toca.
class PanelEmisor : public QGroupBox {
    Q_OBJECT
public:
    // Principal: rejilla de tres columnas y los tipos al pie. Registro: los
    // tipos arriba y una columna de etiquetas a la que la ventana añade filas.
    enum class Forma { Principal, Registro };

    PanelEmisor(Forma forma, QWidget* padre);

    QLabel *Label1, *Label19, *Label20, *Label26;
    // Lo que no vale del N.I.F. o del C.P. tecleados; oculta si todo vale.
    QLabel* AvisoMisDatos;
    QLineEdit *Edit18, *Edit19, *Edit20, *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit26,
        *Edit28;
    QRadioButton *RadioButton3, *RadioButton4;

    // La rejilla del grupo, para las filas que añade la ventana.
    QGridLayout* Rejilla() const { return rejilla_; }
    QList<QWidget*> OrdenTabulacion() const;

    // Muestra el emisor (sin la cuenta) con la disposición de su tipo. La
    // persona física no lleva contacto: también se vacía en el registro.
    void Mostrar(DatosEmisor& emisor);
    // Copia las casillas al emisor; el nombre sale de la casilla del tipo elegido.
    void Volcar(DatosEmisor& emisor) const;
    // Aplica la disposición del tipo elegido; la de persona física vacía el
    // contacto. Ninguna vacía las casillas del nombre.
    void Disposicion();

Q_SIGNALS:
    // El usuario eligió el tipo (no al mostrar un emisor): RadioButton3Click
    // y RadioButton4Click de cada ventana.
    void juridicaElegida();
    void fisicaElegida();

private:
    void ColocarPrincipal();
    void ColocarRegistro();

    Forma forma_;
    QGridLayout* rejilla_;
    bool mostrando_ = false;
};
