#pragma once

#include "invoice/Dialogos.h"

#include <QQueue>
#include <QStringList>
#include <QVariant>

// Dialogos de prueba: cada llamada toma la siguiente respuesta de la cola y
// anota lo que se mostró. Sin respuesta en cola: cancelar / Cancelar.
class DialogosPrueba : public Dialogos {
public:
    struct Mostrado {
        QString tipo; // "mensaje", "pregunta", "error", "abrir", "guardar", "texto"
        QString titulo;
        QString texto;
        Icono icono = Icono::Ninguno;
        QStringList filtros;
        int filtroElegido = -1;
        QString extension;
        QString propuesto;
    };

    QQueue<QVariant> respuestas; // bool para preguntas, QString para ficheros y textos
    QList<Mostrado> mostrados;

    void Mensaje(const QString& titulo, const QString& texto, Icono icono) override {
        mostrados.append({QStringLiteral("mensaje"), titulo, texto, icono, {}, -1, {}, {}});
    }
    bool Preguntar(const QString& titulo, const QString& texto) override {
        mostrados.append({QStringLiteral("pregunta"), titulo, texto, Icono::Pregunta, {}, -1, {}, {}});
        return !respuestas.isEmpty() && respuestas.dequeue().toBool();
    }
    void Error(const QString& texto) override {
        mostrados.append({QStringLiteral("error"), QStringLiteral("Velandra"), texto, Icono::Error, {}, -1, {}, {}});
    }
    QString AbrirFichero(const QStringList& filtros, int filtroElegido) override {
        mostrados.append({QStringLiteral("abrir"), {}, {}, Icono::Ninguno, filtros, filtroElegido, {}, {}});
        return respuestas.isEmpty() ? QString() : respuestas.dequeue().toString();
    }
    QString GuardarFichero(const QStringList& filtros, const QString& extension,
                           const QString& propuesto) override {
        mostrados.append({QStringLiteral("guardar"), {}, {}, Icono::Ninguno, filtros, 0, extension, propuesto});
        return respuestas.isEmpty() ? QString() : respuestas.dequeue().toString();
    }
    std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) override {
        mostrados.append({QStringLiteral("texto"), titulo, etiqueta, Icono::Ninguno, {}, -1, {}, {}});
        if (respuestas.isEmpty())
            return std::nullopt;
        const QVariant v = respuestas.dequeue();
        if (v.isNull())
            return std::nullopt;
        return v.toString();
    }

    QStringList Tipos() const {
        QStringList t;
        for (const auto& m : mostrados)
            t << m.tipo;
        return t;
    }
};
