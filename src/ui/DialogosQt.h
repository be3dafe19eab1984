#pragma once

#include "Dialogos.h"

class QWidget;

// Los diálogos de verdad. Para las pruebas de ventanas, ModoPrueba hace que
// no se muestre nada: todo va a un DialogosGrabados común, cuya cola es
// ProximasRespuestas y cuyo registro es Mostrados.
class DialogosQt : public Dialogos {
public:
    explicit DialogosQt(QWidget* padre = nullptr) : padre_(padre) {}

    void Mensaje(const QString& titulo, const QString& texto, Icono icono) override;
    bool Preguntar(const QString& titulo, const QString& texto) override;
    void Error(const QString& texto) override;
    QString AbrirFichero(const QStringList& filtros, int filtroElegido) override;
    QString GuardarFichero(const QStringList& filtros, const QString& extension,
                           const QString& nombrePropuesto) override;
    std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) override;

    using Mostrado = DialogosGrabados::Mostrado;
    static bool ModoPrueba;
    static QQueue<QVariant>& ProximasRespuestas;
    static QList<Mostrado>& Mostrados;

private:
    QWidget* padre_;
};
