#pragma once

#include <QList>
#include <QWidget>

class Factura;
class ListaDesplegable;
class PanelCuenta;
class CasillaFecha;
class QLineEdit;

// La banda de pago y totales de la ventana principal (PanelPago): el grupo
// "Forma de Pago" (GroupBox4: cuenta bancaria del emisor, número y fechas de
// la factura) y el grupo "Totales Factura" (GroupBox5: los seis totales y la
// lista del IRPF), con la copia de y a Factura.
class PanelPagoTotales : public QWidget {
    Q_OBJECT
public:
    explicit PanelPagoTotales(QWidget* padre);

    PanelCuenta* Cuenta;
    QLineEdit *Edit24, *Edit25;
    CasillaFecha *FechaFactura, *FechaVencimiento;
    QLineEdit *eBruto, *eDto, *eBase, *eIva, *eIRPF, *eTotal;
    ListaDesplegable* ComboBox1;

    QList<QWidget*> OrdenTabulacion() const;

    void Mostrar(const Factura& factura);
    // Los seis totales con "##,##0.00".
    void MostrarTotales(const Factura& factura);
    // Lo escrito en una casilla de total vale hasta el próximo cálculo; un
    // texto de la lista del IRPF que no es ningún elemento no da tasa.
    void Volcar(Factura& factura) const;

Q_SIGNALS:
    // Se cerró la lista del IRPF (ComboBox1CloseUp).
    void listaIRPFCerrada();
    // Se terminó de escribir en una casilla de total.
    void totalEscrito();
};
