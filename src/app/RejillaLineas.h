#pragma once

#include "ModeloLineas.h"

#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

// Editor de celdas: un QLineEdit. Intro en el editor pasa antes por la
// rejilla (su regla de Intro), como si el editor no estuviera.
class DelegadoLineas : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& opcion,
                          const QModelIndex& indice) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& indice) const override;

    QPointer<QWidget> EditorAbierto() const { return abierto_; }

Q_SIGNALS:
    void introEnEditor();
    // Ctrl+Tab (adelante) o Ctrl+Mayús+Tab en el editor: salir de la rejilla.
    void salidaPedida(bool adelante);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    mutable QPointer<QWidget> abierto_;
};

// La rejilla de líneas SMDBGrid1 con sus comodidades: línea nueva al bajar
// tras la última, con Insert (con el cursor en su descripción) o al escribir
// en la tabla vacía; la línea cambiada se guarda al pasar a otra; Ctrl+Supr
// borra tras confirmar; una línea nueva sin cambios se descarta al salir de
// la rejilla. Tab y Mayús+Tab van de celda en celda; Ctrl+Tab y
// Ctrl+Mayús+Tab salen de la rejilla, como en todo programa Qt.
class RejillaLineas : public QTableView {
    Q_OBJECT
public:
    RejillaLineas(Memoria& memoria, QWidget* padre = nullptr);

    ModeloLineas* Modelo() const { return modelo_; }

    // Envoltorio de la ventana para todo cambio de la tabla (errores, totales).
    std::function<void(const std::function<void()>&)> Ejecutar;
    // Confirmación propia del borrado con Ctrl+Supr.
    std::function<bool()> ConfirmarBorrado;

    // Pone al día filas, indicador y celda actual desde la tabla.
    void Sincronizar();
    // Elige esa columna en la línea actual.
    void ElegirColumna(int columna);
    // Pasa a la tabla el texto de un editor abierto y lo cierra.
    void AsentarEditor();

Q_SIGNALS:
    void dobleClic();         // SMDBGrid1DblClick
    void intro();             // SMDBGrid1KeyPress con Intro
    void columnaAbandonada(); // SMDBGrid1ColExit

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void mouseDoubleClickEvent(QMouseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override;
    bool focusNextPrevChild(bool siguiente) override;

private:
    void Bajar();
    // Lleva el foco al control siguiente (o anterior) fuera de la rejilla.
    void Salir(bool adelante);
    void FocoCambiado(QWidget* antes, QWidget* ahora);
    void DescartarNuevaSinCambios();
    // Vuelve a abrir la celda rechazada con lo que se escribió en ella.
    void ReabrirRechazada();

    Memoria& memoria_;
    ModeloLineas* modelo_;
    DelegadoLineas* delegado_;
    bool sincronizando_ = false;
    int columna_ = 0;
};

// Fila de pie bajo la rejilla: un texto bajo la primera columna.
class PieRejilla : public QWidget {
    Q_OBJECT
public:
    PieRejilla(QTableView* rejilla, QWidget* padre = nullptr);
    void FijarTexto(const QString& texto);
    QString Texto() const;

Q_SIGNALS:
    void dobleClic();

protected:
    void mouseDoubleClickEvent(QMouseEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    void Colocar();

    QTableView* rejilla_;
    QLabel* celda_;
};
