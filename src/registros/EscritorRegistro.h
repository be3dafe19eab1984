#pragma once

// Escritor mínimo del XML de los registros: un elemento por línea, sangrado
// con tabuladores, con el prefijo dado. Los textos se escriben con "&", "<"
// y ">" como referencias y sin los caracteres que XML 1.0 no admite: lo que
// se escribe es lo que se lee y se resume después.

#include <QByteArray>
#include <QString>

struct SistemaInformatico;

class EscritorRegistro {
public:
    explicit EscritorRegistro(QByteArray prefijo) : prefijo_(std::move(prefijo)) {}

    // La raíz con sus declaraciones de espacios de nombres ya escritas en
    // `atributos` (p. ej. ' xmlns:sf="..."').
    void Raiz(const char* nombre, const QByteArray& atributos);
    void Abrir(const char* nombre);
    void Cerrar(const char* nombre);
    void Dato(const char* nombre, const QString& valor);
    // Texto ya escrito en XML (otro registro entero, sin declaración).
    void Crudo(const QByteArray& xml);

    const QByteArray& Texto() const { return texto_; }
    QByteArray Tomar() { return std::move(texto_); }

    // El texto escapado, sin caracteres prohibidos.
    static QByteArray Escapar(const QString& valor);
    // Sin los caracteres que XML 1.0 prohíbe: lo que el registro dirá.
    static QString Limpio(const QString& valor);

private:
    void Sangria();
    QByteArray prefijo_;
    QByteArray texto_;
    int nivel_ = 0;
};

// El bloque SistemaInformatico; los tres indicadores de uso solo en los
// registros de facturación (en los de evento no van).
void EscribirSistema(EscritorRegistro& x, const SistemaInformatico& s, bool conUsos);
