#pragma once

#include "Memoria.h"

#include <QAbstractTableModel>
#include <functional>

// Modelo de la rejilla de líneas sobre Memoria. Solo muestra y reenvía: las
// reglas de las líneas son de Memoria. Las filas son las líneas guardadas y,
// mientras se inserta, la línea nueva pendiente en su sitio.
class ModeloLineas : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int Columnas = 8;

    explicit ModeloLineas(Memoria& memoria, QObject* padre = nullptr);

    // Campo de cada columna, en el orden de la rejilla.
    static CampoLinea CampoDeColumna(int columna);
    static QString TituloDeColumna(int columna);

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion,
                        int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int rol = Qt::EditRole) override;

    // Fila en que se ve la línea actual de la tabla; -1 si no hay ninguna.
    int FilaActual() const;
    // Hace actual la línea de esa fila (asienta antes la pendiente).
    void IrAFila(int fila);
    // Pone al día lo que se ve tras cualquier cambio de la tabla.
    void Refrescar();

    // Envoltorio de la ventana para los cambios que pide la rejilla: copia la
    // ventana a la factura antes y la muestra después.
    std::function<void(const std::function<void()>&)> Ejecutar;

    // La última celda escrita no convertía y se rechazó.
    bool UltimaCeldaRechazada() const { return rechazada_; }
    void OlvidarRechazo() { rechazada_ = false; }
    // La celda del último rechazo y lo que se escribió en ella.
    QModelIndex CeldaRechazada() const { return index(filaRechazo_, columnaRechazo_); }
    const QString& TextoRechazado() const { return textoRechazado_; }

Q_SIGNALS:
    // Una celda rechazada; la ventana enseña el error cuando el editor ya se cerró.
    void celdaRechazada(const QString& mensaje);

private:
    const Linea* LineaDeFila(int fila) const;
    void FijarCelda(int fila, int columna, const QString& texto);

    Memoria& memoria_;
    int filas_ = 0;
    bool rechazada_ = false;
    int filaRechazo_ = -1, columnaRechazo_ = -1;
    QString textoRechazado_;
};

// Un número en su forma simple de las ventanas: hasta 15 cifras significativas,
// coma decimal, sin separador de millares (la forma con que se edita).
QString NumeroSimple(double valor);
