#pragma once

#include "ColaEnvio.h"
#include "LibroFacturas.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

// Las filas del libro en la tabla de la ventana; ordena en memoria por la
// columna que se pulse. Las reemplazadas se ven en gris y cursiva.
class ModeloFacturas : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Columna {
        Fecha,
        Serie,
        Numero,
        Comprador,
        NIF,
        Base,
        Iva,
        Irpf,
        Total,
        Vencimiento,
        Firmada,
        Fichero,
        Registro,      // el registro de facturación: "Alta 3F2A9C1B", "Sin registro"
        Envio,         // VERI*FACTU: el estado del envío de su registro a la Agencia
        Csv,           // y el CSV con que la Agencia lo recibió
        Rectificacion, // "Rectifica A 2024/015", "Rectificada por R 2024/001"
        Columnas
    };

    using QAbstractTableModel::QAbstractTableModel;

    void PonerFilas(std::vector<AsientoFactura> filas);
    const std::vector<AsientoFactura>& Filas() const { return filas_; }
    // El envío del registro de cada factura, por el Id de su asiento.
    void PonerEnvios(QHash<qint64, EstadoRegistroEnvio> envios);
    const EstadoRegistroEnvio* EnvioDe(const AsientoFactura& a) const;

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override;
    void sort(int columna, Qt::SortOrder orden) override;

    // Lo que dice la columna Registro de cada fila (RegistrosEnFacturas);
    // sin él, nada. ColumnaCambiada la vuelve a pintar.
    std::function<QString(const AsientoFactura&)> TextoRegistro;
    void ColumnaCambiada(int columna);

private:
    QVariant DatoEnvio(const AsientoFactura& a, int columna, int rol) const;

    std::vector<AsientoFactura> filas_;
    QHash<qint64, EstadoRegistroEnvio> envios_;
    int columna_ = Fecha;
    Qt::SortOrder orden_ = Qt::AscendingOrder;
};
