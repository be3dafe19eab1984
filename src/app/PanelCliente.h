#pragma once

#include <QGroupBox>
#include <QList>

class Factura;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// El grupo "Cliente" (GroupBox2) de la ventana principal: el comprador, sus
// tres centros DIR3 y, ocultos, la casilla "Admón. del estado." y el tipo de
// persona del comprador, con la copia de y a Factura.
class PanelCliente : public QGroupBox {
    Q_OBJECT
public:
    // Disposición del comprador: al arrancar se ve todo; solo la importación
    // elige una.
    enum class Comprador { Inicial, Juridica, Fisica };

    explicit PanelCliente(QWidget* padre);

    QLabel *Label7, *Label27, *Label36, *Label21, *Label22;
    QLineEdit *Edit8, *Edit7, *Edit9, *Edit10, *Edit12, *Edit11, *Edit27, *Edit33, *Edit34, *Edit21,
        *Edit22, *Edit23, *Edit35;
    QCheckBox* CheckBox1;
    QRadioButton *RadioButton5, *RadioButton6;
    // "Elegir concello": a la vista, lo mismo que marcar CheckBox1.
    QToolButton* BotonConcello;

    QList<QWidget*> OrdenTabulacion() const;

    // La disposición que se aplicará al mostrar la factura.
    void ElegirComprador(Comprador comprador) { comprador_ = comprador; }
    // Muestra comprador, centros y "Admón. del estado." con la disposición
    // elegida; la de persona física vacía el contacto, también en la factura.
    void Mostrar(Factura& factura);
    void Volcar(Factura& factura) const;

Q_SIGNALS:
    // Cambios que no vienen de mostrar la factura: RadioButton5Click,
    // RadioButton6Click y CheckBox1Click de la ventana.
    void juridicaElegida();
    void fisicaElegida();
    void admonCambiada();
    // "Elegir concello" pulsado.
    void concelloPedido();

private:
    void Disposicion();

    Comprador comprador_ = Comprador::Inicial;
    bool mostrando_ = false;
};
