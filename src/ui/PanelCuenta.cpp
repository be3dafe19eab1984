#include "PanelCuenta.h"

#include "Controles.h"
#include "Cuentas.h"
#include "Factura.h"

#include <QHBoxLayout>
#include <QLineEdit>

PanelCuenta::PanelCuenta(QWidget* grupo) : QObject(grupo) {
    Edit13 = Casilla(QStringLiteral("Edit13"), grupo, 4);
    Edit14 = Casilla(QStringLiteral("Edit14"), grupo, 4);
    Edit15 = Casilla(QStringLiteral("Edit15"), grupo, 2);
    Edit16 = Casilla(QStringLiteral("Edit16"), grupo, 10);
    for (QLineEdit* codigo : {Edit13, Edit14, Edit15, Edit16})
        AnchoParaCifras(codigo, codigo->maxLength());
    Edit17 = Casilla(QStringLiteral("Edit17"), grupo);
    Edit17->setPlaceholderText(QStringLiteral("IBAN"));
    Edit17->setAccessibleName(QStringLiteral("IBAN"));
    // Un IBAN español entero, en grupos de cuatro.
    Edit17->setMinimumWidth(Edit17->fontMetrics().horizontalAdvance(QStringLiteral("ES00")) * 6 +
                            14);
    // Mientras se escribe en DC no se le rellena: se deja al usuario.
    for (QLineEdit* parte : {Edit13, Edit14, Edit16})
        connect(parte, &QLineEdit::textEdited, this, [this] { Seguir(true); });
    connect(Edit15, &QLineEdit::textEdited, this, [this](const QString& texto) {
        // Vaciado por el usuario, DC vuelve a ser cosa del programa.
        dcCalculado_ = texto.isEmpty();
        Seguir(false);
    });
}

void PanelCuenta::Seguir(bool rellenarDC) {
    DatosEmisor emisor;
    Volcar(emisor);
    // Unos dígitos de control puestos por el programa se rehacen con la
    // cuenta tal como queda: los de una cuenta a medio escribir no valen.
    if (rellenarDC && dcCalculado_)
        emisor.DC.clear();
    QString cuentaCompleta;
    SeguirCuenta(emisor, cuentaCompleta, rellenarDC);
    // Sin ninguna de las cuatro partes, el IBAN de antes ya no es de nadie.
    if (cuentaCompleta.isEmpty())
        emisor.IBAN.clear();
    PonerTexto(Edit15, emisor.DC);
    PonerTexto(Edit17, emisor.IBAN);
    Q_EMIT cuentaSeguida(cuentaCompleta);
}

QHBoxLayout* PanelCuenta::FilaCodigos() const {
    auto* fila = new QHBoxLayout;
    fila->setSpacing(4);
    for (QLineEdit* codigo : {Edit13, Edit14, Edit15, Edit16})
        fila->addWidget(codigo);
    return fila;
}

QList<QWidget*> PanelCuenta::OrdenTabulacion() const {
    return {Edit13, Edit14, Edit15, Edit16, Edit17};
}

void PanelCuenta::Mostrar(const DatosEmisor& emisor) {
    // Lo que se carga manda; lo que el programa acaba de poner sigue siendo suyo.
    if (emisor.DC != Edit15->text()) {
        DatosEmisor calculado = emisor;
        calculado.DC.clear();
        QString cuenta;
        SeguirCuenta(calculado, cuenta);
        dcCalculado_ = emisor.DC.isEmpty() || (dcCalculado_ && emisor.DC == calculado.DC);
    }
    PonerTexto(Edit13, emisor.Entidad);
    PonerTexto(Edit14, emisor.Oficina);
    PonerTexto(Edit15, emisor.DC);
    PonerTexto(Edit16, emisor.Cuenta);
    PonerTexto(Edit17, emisor.IBAN);
}

void PanelCuenta::Volcar(DatosEmisor& emisor) const {
    emisor.Entidad = Edit13->text();
    emisor.Oficina = Edit14->text();
    emisor.DC = Edit15->text();
    emisor.Cuenta = Edit16->text();
    emisor.IBAN = Edit17->text();
}
