#pragma once

#include <QByteArray>
#include <cstddef>

class QString;

// Contraseña de un certificado mientras se usa: sus bytes (UTF-8) viven en un
// solo sitio y se ponen a cero al destruirla. No se copia, solo se mueve, y
// nunca se convierte en QString: así no quedan copias sueltas por la memoria.
class ClaveSecreta {
public:
    ClaveSecreta() = default;
    // Toma los bytes y pone a cero los del origen.
    ClaveSecreta(char* bytes, std::size_t longitud);
    ~ClaveSecreta();
    ClaveSecreta(ClaveSecreta&& otra) noexcept;
    ClaveSecreta& operator=(ClaveSecreta&& otra) noexcept;
    ClaveSecreta(const ClaveSecreta&) = delete;
    ClaveSecreta& operator=(const ClaveSecreta&) = delete;

    // Pasa el texto a bytes UTF-8 y pone a cero el texto (que deja vacío).
    static ClaveSecreta DesdeTexto(QString& texto);

    const char* Datos() const { return datos_.constData(); }
    int Longitud() const { return static_cast<int>(datos_.size()); }
    bool Vacia() const { return datos_.isEmpty(); }
    // Pone a cero los bytes y la deja vacía.
    void Borrar();

private:
    QByteArray datos_;
};
