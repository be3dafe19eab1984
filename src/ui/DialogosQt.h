#pragma once

#include "invoice/Dialogos.h"

#include <QList>
#include <QQueue>
#include <QVariant>

class QWidget;

// Los diálogos de verdad. Para las pruebas de ventanas, ModoPrueba hace que
// no se muestre nada: cada llamada toma la siguiente respuesta de la cola
// (bool para preguntas, QString para ficheros y textos; nada = cancelar) y
// queda anotada en Mostrados.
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

    struct Mostrado {
        QString tipo; // "mensaje", "pregunta", "error", "abrir", "guardar", "texto"
        QString titulo;
        QString texto;
        Icono icono = Icono::Ninguno;
        QStringList filtros;
        int filtroElegido = -1;
    };
    static bool ModoPrueba;
    static QQueue<QVariant> ProximasRespuestas;
    static QList<Mostrado> Mostrados;

private:
    QWidget* padre_;
};
