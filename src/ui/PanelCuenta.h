#pragma once

#include <QList>
#include <QObject>

class QHBoxLayout;
class QLineEdit;
class QWidget;
struct DatosEmisor;

// La cuenta bancaria del emisor: Edit13 a Edit16 (entidad, oficina, dígitos
// de control y cuenta, de 4, 4, 2 y 10 caracteres como mucho) y el IBAN
// Edit17, con la copia de y a DatosEmisor. No es un widget propio: las casillas
// son hijas del grupo dado y cada ventana las pone en su rejilla, alineadas
// con sus etiquetas (en el registro, en una fila con el IBAN; en la ventana
// principal, el IBAN debajo). El IBAN sigue a la cuenta mientras se escribe
// en cualquiera de las cuatro casillas (SeguirCuenta).
class PanelCuenta : public QObject {
    Q_OBJECT
public:
    explicit PanelCuenta(QWidget* grupo);

    QLineEdit *Edit13, *Edit14, *Edit15, *Edit16, *Edit17;

    // Fila nueva con las cuatro casillas de los códigos.
    QHBoxLayout* FilaCodigos() const;
    QList<QWidget*> OrdenTabulacion() const;

    void Mostrar(const DatosEmisor& emisor);
    void Volcar(DatosEmisor& emisor) const;

Q_SIGNALS:
    // El usuario cambió la cuenta y el IBAN ya la sigue.
    void cuentaSeguida(const QString& cuentaCompleta);

private:
    void Seguir(bool rellenarDC);

    // DC lo puso el programa (o está vacío): se rehace con cada cambio de la
    // cuenta. Lo tecleado o cargado no se toca.
    bool dcCalculado_ = true;
};
