#pragma once

#include "Dialogos.h"

#include <QList>
#include <QQueue>
#include <QVariant>

// Dialogos que no muestra nada, para las pruebas (y los bancos de medida):
// cada llamada queda anotada y toma la siguiente respuesta de la cola (bool
// para preguntas, QString para ficheros y textos; sin respuesta, o una nula,
// es cancelar). Las ventanas lo reciben en su constructor.
class DialogosGrabados : public Dialogos {
public:
    struct Mostrado {
        QString
            tipo; // "mensaje", "pregunta", "error", "abrir", "guardar", "carpeta", "texto", "clave"
        QString titulo;
        QString texto;
        Icono icono = Icono::Ninguno;
        QStringList filtros;
        int filtroElegido = -1;
        QString extension;
        QString propuesto;
        QString carpeta; // del diálogo de abrir o de elegir carpeta
    };

    QQueue<QVariant> respuestas;
    QList<Mostrado> mostrados;

    void Mensaje(const QString& titulo, const QString& texto, Icono icono) override {
        Anotar(QStringLiteral("mensaje"), titulo, texto, icono);
    }
    bool Preguntar(const QString& titulo, const QString& texto) override {
        Anotar(QStringLiteral("pregunta"), titulo, texto, Icono::Pregunta);
        return Siguiente().toBool();
    }
    void Error(const QString& texto) override {
        Anotar(QStringLiteral("error"), QStringLiteral("Velandra"), texto, Icono::Error);
    }
    QString AbrirFichero(const QStringList& filtros, int filtroElegido,
                         const QString& carpeta = {}) override {
        Mostrado& m = Anotar(QStringLiteral("abrir"));
        m.filtros = filtros;
        m.filtroElegido = filtroElegido;
        m.carpeta = carpeta;
        return Siguiente().toString();
    }
    QString GuardarFichero(const QStringList& filtros, const QString& extension,
                           const QString& nombrePropuesto) override {
        Mostrado& m = Anotar(QStringLiteral("guardar"));
        m.filtros = filtros;
        m.filtroElegido = 0;
        m.extension = extension;
        m.propuesto = nombrePropuesto;
        return Siguiente().toString();
    }
    QString ElegirCarpeta(const QString& titulo, const QString& carpeta = {}) override {
        Mostrado& m = Anotar(QStringLiteral("carpeta"), titulo);
        m.carpeta = carpeta;
        return Siguiente().toString();
    }
    std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) override {
        return Tecleado(QStringLiteral("texto"), titulo, etiqueta);
    }
    std::optional<QString> PedirClave(const QString& titulo, const QString& etiqueta) override {
        return Tecleado(QStringLiteral("clave"), titulo, etiqueta);
    }

    // Los tipos de lo mostrado, en orden.
    QStringList Tipos() const {
        QStringList tipos;
        for (const auto& m : mostrados)
            tipos << m.tipo;
        return tipos;
    }
    // Lo mostrado de un tipo, en orden.
    QList<Mostrado> De(const QString& tipo) const {
        QList<Mostrado> lista;
        for (const auto& m : mostrados)
            if (m.tipo == tipo)
                lista << m;
        return lista;
    }

private:
    Mostrado& Anotar(const QString& tipo, const QString& titulo = {}, const QString& texto = {},
                     Icono icono = Icono::Ninguno) {
        Mostrado m;
        m.tipo = tipo;
        m.titulo = titulo;
        m.texto = texto;
        m.icono = icono;
        mostrados.append(m);
        return mostrados.last();
    }
    std::optional<QString> Tecleado(const QString& tipo, const QString& titulo,
                                    const QString& etiqueta) {
        Anotar(tipo, titulo, etiqueta);
        const QVariant v = Siguiente();
        if (v.isNull())
            return std::nullopt;
        return v.toString();
    }
    QVariant Siguiente() { return respuestas.isEmpty() ? QVariant() : respuestas.dequeue(); }
};

// Nombre con que lo usan las pruebas del núcleo.
using DialogosPrueba = DialogosGrabados;
