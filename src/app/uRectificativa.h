#pragma once

// La rectificación en la ventana principal: el diálogo donde se eligen el
// motivo, el método, el periodo y la serie de la rectificativa, y la franja
// que, mientras la factura de la ventana es rectificativa, lo dice encima de
// las líneas (con "Cambiar..." y "No es rectificativa").

#include "Rectificativa.h"
#include "VentanaModal.h"

#include <QFrame>
#include <optional>

class CasillaFecha;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TFormRectificativa : public VentanaModal {
    Q_OBJECT
public:
    // datos: lo propuesto (la factura que se rectifica va en él); serie: la
    // propuesta para la rectificativa.
    TFormRectificativa(const DatosRectificativa& datos, const QString& serie,
                       Dialogos* dialogos = nullptr, QWidget* padre = nullptr);

    // Lo elegido (válido tras aceptar).
    DatosRectificativa Datos() const;
    QString Serie() const;

    void BotonAceptarClick(); // comprueba el periodo y acepta

    QLabel* LabelRectificada;
    QComboBox* ComboMotivo;
    QRadioButton *RadioIntegra, *RadioDiferencias;
    QLabel* LabelMetodo; // qué hacer con las líneas según el método
    CasillaFecha *FechaInicio, *FechaFin;
    QLineEdit* EditSerie;
    QToolButton *BotonAceptar, *BotonCancelar;

private:
    void MetodoCambiado();

    DatosRectificativa datos_;
};

// La franja de la ventana principal; escondida si la factura es ordinaria.
class PanelRectificativa : public QFrame {
    Q_OBJECT
public:
    explicit PanelRectificativa(QWidget* padre = nullptr);
    void Mostrar(const std::optional<DatosRectificativa>& datos);

    QLabel* LabelRectificativa;
    QPushButton *BotonCambiar, *BotonQuitar;
};

// "Factura rectificativa de A 2024/015 (05/03/2024) · 02 Base imponible ·
// Rectificación por diferencias · periodo 01/01/2024 a 31/03/2024"
QString ResumenRectificativa(const DatosRectificativa& datos);
