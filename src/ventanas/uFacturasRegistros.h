#pragma once

// Los registros de facturación en «Facturas emitidas» (TFormFacturas): el
// registro de cada factura (la columna «Registro»), si la cadena está
// intacta (la misma comprobación que «velandra-cli registros comprobar»,
// hecha en otro hilo para no parar la ventana con un libro grande) y
// «Exportar registros...» (lo mismo que «velandra-cli registros exportar»).
// Aparte de la ventana para que lo demás que se le añada no se cruce con esto.

#include "RegistrosDelLibro.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class Dialogos;
class QLabel;
class QPushButton;
class QThread;
class QWidget;
struct AsientoFactura;

class RegistrosEnFacturas : public QObject {
    Q_OBJECT
public:
    // carpeta: la del programa (Registro.Ini y Facturas.db).
    RegistrosEnFacturas(QString carpeta, Dialogos* dialogos, QWidget* ventana);
    ~RegistrosEnFacturas() override;

    QLabel* LabelCadena;                 // si la cadena está intacta
    QPushButton* BotonExportarRegistros; // "Exportar registros..."

    // Vuelve a leer el registro de cada factura y a comprobar la cadena, en
    // otro hilo (si ya había una comprobación en curso, la deja).
    void Comprobar();
    bool Comprobando() const;
    // Lo que dice la columna «Registro» de una factura del libro.
    QString TextoRegistro(const AsientoFactura& a) const;
    // Manejador del botón.
    void BotonExportarRegistrosClick();

Q_SIGNALS:
    void RegistrosLeidos();  // el registro de cada factura, ya leído
    void CadenaComprobada(); // LabelCadena ya dice cómo está

private:
    struct Trabajo;
    void Parar();
    void Terminado();

    QString carpeta_;
    Dialogos* dialogos_;
    QHash<QString, RegistroDeFactura> porFactura_;
    std::shared_ptr<Trabajo> trabajo_;
    QThread* hilo_ = nullptr;
};
