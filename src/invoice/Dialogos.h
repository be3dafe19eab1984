#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Todo lo que una acción necesita preguntar o decir al usuario pasa por aquí:
// el núcleo no abre ventanas. Las ventanas dan la versión de Qt (DialogosQt);
// las pruebas, una que responde lo que se le pone en cola.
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
    // dice cuál va elegido; carpeta, dónde empieza (vacía: donde el sistema
    // quiera). Devuelve la ruta, o vacío si se cancela.
    virtual QString AbrirFichero(const QStringList& filtros, int filtroElegido,
                                 const QString& carpeta = {}) = 0;
    // Diálogo de guardar con la extensión por defecto y el nombre propuesto
    // (con su carpeta, o solo el nombre). No pregunta antes de reemplazar: eso
    // lo hace quien lo llama.
    virtual QString GuardarFichero(const QStringList& filtros, const QString& extension,
                                   const QString& nombrePropuesto) = 0;
    // Diálogo de elegir una carpeta que ya existe, empezando en `carpeta`
    // (vacía: la personal). Devuelve su ruta, o vacío si se cancela.
    virtual QString ElegirCarpeta(const QString& titulo, const QString& carpeta = {}) = 0;
    // Diálogo de entrada de texto; nullopt si se cancela.
    virtual std::optional<QString> PedirTexto(const QString& titulo, const QString& etiqueta) = 0;
    // Diálogo de contraseña: lo tecleado no se ve. nullopt si se cancela.
    // Quien la recibe la borra de la memoria en cuanto la usa.
    virtual std::optional<QString> PedirClave(const QString& titulo, const QString& etiqueta) = 0;
};

// La pregunta de una acción que no tiene ventana propia (generar, firmar):
// estos avisos, ¿se sigue? true para seguir. La ventana la hace en un
// diálogo; velandra-cli los dice y sigue.
using Preguntar = std::function<bool(const QStringList& avisos)>;
