#pragma once

#include "LibroFacturas.h"
#include "ModeloFacturas.h"
#include "VentanaModal.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class RegistrosEnFacturas;

// "Facturas emitidas": el libro de facturas como tabla, filtrada por año,
// trimestre y comprador, con las sumas de lo filtrado debajo; abre la factura
// o su PDF, exporta lo filtrado a CSV, hace la copia de seguridad del libro,
// rectifica la elegida y anula su registro.
// El libro se abre para cada acción y se cierra al terminarla.
class TFormFacturas : public VentanaModal {
    Q_OBJECT
public:
    // carpeta: la de Registro.Ini, donde está Facturas.db.
    explicit TFormFacturas(QString carpeta, Dialogos* dialogos = nullptr, QWidget* padre = nullptr);

    // El filtro que dicen las listas.
    FiltroLibro Filtro() const;
    const ModeloFacturas& Modelo() const { return modelo_; }

    // Manejadores.
    void FormCreate();
    void FiltroCambiado();
    void AdvSmoothButton1Click(); // abrir la factura elegida
    void AdvSmoothButton2Click(); // abrir su PDF
    void AdvSmoothButton3Click(); // exportar a CSV
    void AdvSmoothButton4Click(); // copia de seguridad
    void DBGrid1DblClick();
    void BotonRectificarClick();  // rectificar la elegida: cierra y avisa a AlRectificar
    void BotonAnularClick();      // «Anular registro» de la elegida (uFacturasAnular.cpp)
    void BotonEnviarAhoraClick(); // VERI*FACTU: envía a la Agencia lo que espera

    // Quien abre la ventana y sabe rectificar (la ventana principal): recibe
    // la factura elegida, ya cerrada esta ventana. Sin él no hay "Rectificar".
    std::function<void(const AsientoFactura&)> AlRectificar;

    QComboBox *ComboBox1, *ComboBox2, *ComboBox3; // año, trimestre, comprador
    QCheckBox* CheckBox1;                         // ver también las reemplazadas
    QTableView* DBGrid1;
    QLabel* LabelEstado; // lo que haya salido mal con el libro
    QLineEdit *eFacturas, *eBase, *eIva, *eIRPF, *eTotal;
    // El registro de cada factura, la cadena y «Exportar registros...».
    RegistrosEnFacturas* Registros;
    QPushButton* BotonEnviarAhora; // solo en VERI*FACTU o con registros en la cola

private:
    void Cargar();
    // El estado de envío de cada fila y si se ve "Enviar ahora"; lo que no
    // se pueda leer se dice en LabelEstado.
    void CargarEnvios();
    void MostrarSumas(const SumasLibro& sumas);
    void SeleccionCambiada();
    const AsientoFactura* Elegida() const;
    // Pide dónde guardar (pregunta antes de reemplazar); vacío si se cancela.
    QString ElegirDestino(const QString& filtro, const QString& extension,
                          const QString& propuesto);
    void Avisar(const QString& texto);

    QString carpeta_;
    ModeloFacturas modelo_;
    QGridLayout* rejillaIva_;
    QList<QWidget*> casillasIva_;
    QPushButton* BotonRectificar;
    QPushButton* BotonAnular;
    QToolButton *AdvSmoothButton1, *AdvSmoothButton2, *AdvSmoothButton3, *AdvSmoothButton4,
        *AdvSmoothButton5;
};

// El PDF de una factura: junto a ella, con su nombre y ".pdf" (o ".PDF");
// vacío si no existe.
QString PdfDeFactura(const QString& ruta);
