#pragma once

#include <QDate>
#include <QGroupBox>
#include <QList>

class Memoria;
class FechaOpcional;
class PieRejilla;
class QCheckBox;
class QLineEdit;
class RejillaLineas;

// El grupo "Detalle Factura" (GroupBox3) de la ventana principal: la rejilla
// de líneas SMDBGrid1 con su pie y, debajo, el grupo "Expediente" con los
// tres campos de la línea actual. La ventana conecta los avisos de la
// rejilla a sus manejadores.
class PanelDetalle : public QGroupBox {
    Q_OBJECT
public:
    PanelDetalle(Memoria& lineas, QWidget* padre);

    RejillaLineas* SMDBGrid1;
    PieRejilla* Pie;
    QLineEdit* DBEdit1;
    QCheckBox* DBCheckBox1;
    FechaOpcional* RzDBDateTimeEdit1;

    QList<QWidget*> OrdenTabulacion() const;

    // Pone al día la rejilla y el grupo Expediente desde la tabla.
    void Mostrar(const Memoria& lineas);

Q_SIGNALS:
    // El usuario cambió un campo del grupo Expediente (no al mostrar la tabla).
    void expedienteEscrito(const QString& texto);
    void exentoMarcado(bool exento);
    void fechaExpedienteCambiada(const QDate& fecha);
    // Lo tecleado en la fecha del expediente no es una fecha.
    void fechaNoValida(const QString& mensaje);

private:
    bool mostrando_ = false;
};
