#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <functional>
#include <string_view>
#include <vector>

// Escritor de XML propio: compone el texto del documento directamente en
// UTF-8, sin árbol intermedio, con la disposición fija de la factura: dos
// blancos por nivel, saltos LF, el texto de un elemento en su misma línea, la
// etiqueta de cierre de un contenedor en línea propia y los elementos vacíos
// como <X/>. Sin marca de orden de bytes; LF tras la declaración y al final.
class EscritorXml {
public:
    struct Atributo {
        const char* nombre;
        const char* valor; // ASCII, sin caracteres que escapar
    };

    // Recibe el texto por trozos, en orden, según se escribe.
    using Destino = std::function<void(QByteArrayView trozo)>;

    // reserva: bytes que se espera ocupar, para no copiar al crecer.
    explicit EscritorXml(qsizetype reserva = 0);
    // Entrega el texto al destino cada vez que junta unos `trozo` bytes, de
    // modo que nunca lo tiene entero en memoria.
    EscritorXml(Destino destino, qsizetype trozo);

    // Declaración y elemento raíz con sus atributos, en su orden.
    void Empezar(const char* raiz, std::initializer_list<Atributo> atributos);
    // Elemento que contendrá otros elementos; se cierra con Cerrar. El nombre
    // tiene que durar hasta entonces (un literal).
    void Abrir(std::string_view nombre);
    // Elemento con texto, en una sola línea.
    void Elemento(std::string_view nombre, QStringView texto);
    // Lo mismo con un texto ASCII imprimible que no lleva nada que escapar
    // (importes, fechas): se copia tal cual.
    void ElementoAscii(std::string_view nombre, std::string_view texto);
    void Cerrar();
    // Cierra lo que quede abierto y entrega el texto (con destino, lo que
    // quede va al destino y devuelve vacío).
    QByteArray Terminar();

private:
    // Sitio para tantos bytes más tras lo escrito.
    char* Sitio(qsizetype bytes) {
        return usado_ + bytes <= texto_.size() ? datos_ + usado_ : Crecer(bytes);
    }
    char* Crecer(qsizetype bytes);
    void Poner(std::string_view texto);
    void Poner(char c);
    void NuevaLinea(std::size_t nivel);
    void CompletarApertura();

    // El texto va en texto_[0, usado_); el resto de texto_ es sitio libre.
    QByteArray texto_;
    char* datos_ = nullptr;
    qsizetype usado_ = 0;
    Destino destino_;
    qsizetype trozo_ = 0;
    std::vector<std::string_view> abiertos_;
    bool aperturaPendiente_ = false; // falta el ">" de la última etiqueta de inicio
};
