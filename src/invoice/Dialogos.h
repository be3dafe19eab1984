#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Todo lo que una acción necesita preguntar o decir al usuario pasa por aquí:
// el núcleo no abre ventanas. La ventana da la versión de Qt; las pruebas, una
// que responde lo que se le pone en cola.
class Dialogos {
public:
    enum class Icono { Ninguno, Informacion, Aviso, Pregunta, Error };

    virtual ~Dialogos() = default;

    // Caja de mensaje con un botón Aceptar.
    virtual void Mensaje(const QString& titulo, const QString& texto, Icono icono) = 0;
    // Pregunta con Aceptar y Cancelar, Cancelar por defecto; true si Aceptar.
    virtual bool Preguntar(const QString& titulo, const QString& texto) = 0;
    // Diálogo de error por defecto de la aplicación (título "Velandra").
    virtual void Error(const QString& texto) = 0;
    // Diálogo de abrir. Filtros como "Ficheros Importacion (*.ini)"; el índice
    // dice cuál va elegido. Devuelve la ruta, o vacío si se cancela.
    virtual QString AbrirFichero(const QStringList& filtros, int filtroElegido) = 0;
    // Diálogo de guardar con la extensión por defecto y el nombre propuesto.
    // No pregunta antes de reemplazar: eso lo hace quien lo llama.
    virtual QString GuardarFichero(const QStringList& filtros, const QString& extension,
                                   const QString& nombrePropuesto) = 0;
    // Diálogo de entrada de texto; nullopt si se cancela.
    virtual std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) = 0;
};

// Dialogos que no muestra nada: cada llamada queda anotada y toma la siguiente
// respuesta de la cola (bool para preguntas, QString para ficheros y textos;
// sin respuesta, o una nula, es cancelar). Sirve a las pruebas y al modo de
// prueba de las ventanas.
class DialogosGrabados : public Dialogos {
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

    QQueue<QVariant> respuestas;
    QList<Mostrado> mostrados;

    void Mensaje(const QString& titulo, const QString& texto, Icono icono) override;
    bool Preguntar(const QString& titulo, const QString& texto) override;
    void Error(const QString& texto) override;
    QString AbrirFichero(const QStringList& filtros, int filtroElegido) override;
    QString GuardarFichero(const QStringList& filtros, const QString& extension,
                           const QString& nombrePropuesto) override;
    std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) override;

    // Los tipos de lo mostrado, en orden.
    QStringList Tipos() const;

private:
    QVariant Siguiente();
};
