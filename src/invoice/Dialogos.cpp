/*
 * Implements the recording dialogs: each call adds a record of what would have been shown to
 * mostrados, and each call that needs an answer takes the next one from respuestas. An empty queue
 * gives a null QVariant, which becomes false, an empty path or a cancelled text.
 */
#include "Dialogos.h"

QVariant DialogosGrabados::Siguiente() {
    return respuestas.isEmpty() ? QVariant() : respuestas.dequeue();
}

void DialogosGrabados::Mensaje(const QString& titulo, const QString& texto, Icono icono) {
    mostrados.append({QStringLiteral("mensaje"), titulo, texto, icono, {}, -1, {}, {}});
}

bool DialogosGrabados::Preguntar(const QString& titulo, const QString& texto) {
    mostrados.append({QStringLiteral("pregunta"), titulo, texto, Icono::Pregunta, {}, -1, {}, {}});
    // A missing answer converts to false, so the question counts as cancelled.
    return Siguiente().toBool();
}

void DialogosGrabados::Error(const QString& texto) {
    mostrados.append(
        {QStringLiteral("error"), QStringLiteral("Velandra"), texto, Icono::Error, {}, -1, {}, {}});
}

QString DialogosGrabados::AbrirFichero(const QStringList& filtros, int filtroElegido) {
    mostrados.append(
        {QStringLiteral("abrir"), {}, {}, Icono::Ninguno, filtros, filtroElegido, {}, {}});
    return Siguiente().toString();
}

QString DialogosGrabados::GuardarFichero(const QStringList& filtros, const QString& extension,
                                         const QString& nombrePropuesto) {
    // The save dialog is always recorded with filter index 0.
    mostrados.append({QStringLiteral("guardar"),
                      {},
                      {},
                      Icono::Ninguno,
                      filtros,
                      0,
                      extension,
                      nombrePropuesto});
    return Siguiente().toString();
}

std::optional<QString> DialogosGrabados::PedirTexto(const QString& titulo,
                                                    const QString& etiqueta) {
    mostrados.append({QStringLiteral("texto"), titulo, etiqueta, Icono::Ninguno, {}, -1, {}, {}});
    const QVariant v = Siguiente();
    // Only a null value means cancel; any queued string comes back as the answer.
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

QStringList DialogosGrabados::Tipos() const {
    // Lists the kinds in the order shown, so tests can check the sequence of dialogs.
    QStringList t;
    for (const auto& m : mostrados)
        t << m.tipo;
    return t;
}
