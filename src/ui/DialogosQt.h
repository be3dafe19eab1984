#pragma once

#include "Dialogos.h"

class QWidget;

// Los diálogos de verdad, sobre la ventana padre. Las pruebas dan a cada
// ventana otros Dialogos que no muestran nada.
class DialogosQt : public Dialogos {
public:
    explicit DialogosQt(QWidget* padre = nullptr) : padre_(padre) {}

    void Mensaje(const QString& titulo, const QString& texto, Icono icono) override;
    bool Preguntar(const QString& titulo, const QString& texto) override;
    void Error(const QString& texto) override;
    QString AbrirFichero(const QStringList& filtros, int filtroElegido,
                         const QString& carpeta = {}) override;
    QString GuardarFichero(const QStringList& filtros, const QString& extension,
                           const QString& nombrePropuesto) override;
    QString ElegirCarpeta(const QString& titulo, const QString& carpeta = {}) override;
    std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) override;
    std::optional<QString> PedirClave(const QString& titulo, const QString& etiqueta) override;

private:
    QWidget* padre_;
};
