#include "ClaveSecreta.h"

#include <QString>
#include <openssl/crypto.h>

#include <utility>

ClaveSecreta::ClaveSecreta(char* bytes, std::size_t longitud) {
    datos_.resize(static_cast<qsizetype>(longitud));
    for (std::size_t i = 0; i < longitud; ++i)
        datos_[static_cast<qsizetype>(i)] = bytes[i];
    OPENSSL_cleanse(bytes, longitud);
}

ClaveSecreta::~ClaveSecreta() {
    Borrar();
}

ClaveSecreta::ClaveSecreta(ClaveSecreta&& otra) noexcept : datos_(std::move(otra.datos_)) {
    otra.datos_ = QByteArray();
}

ClaveSecreta& ClaveSecreta::operator=(ClaveSecreta&& otra) noexcept {
    if (this != &otra) {
        Borrar();
        datos_ = std::move(otra.datos_);
        otra.datos_ = QByteArray();
    }
    return *this;
}

ClaveSecreta ClaveSecreta::DesdeTexto(QString& texto) {
    QByteArray utf8 = texto.toUtf8();
    ClaveSecreta clave(utf8.data(), static_cast<std::size_t>(utf8.size()));
    // data() separa el texto si estaba compartido: se borra esta copia, la
    // única que queda en manos de quien llama.
    if (!texto.isEmpty())
        OPENSSL_cleanse(texto.data(), static_cast<std::size_t>(texto.size()) * sizeof(QChar));
    texto.clear();
    return clave;
}

void ClaveSecreta::Borrar() {
    // El búfer nunca se comparte (la clave no se copia): data() no lo duplica.
    if (!datos_.isEmpty())
        OPENSSL_cleanse(datos_.data(), static_cast<std::size_t>(datos_.size()));
    datos_.clear();
}
