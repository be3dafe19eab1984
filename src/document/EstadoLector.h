#pragma once

// Lo que lleva el lector mientras lee: el analizador por trozos de libxml2
// con el validador del esquema enchufado, la pila de elementos abiertos y lo
// leído hasta ahora. Es una sola estructura, pero cada parte de su trabajo
// está en su fichero: LectorFacturae.cpp (el analizador y sus sucesos),
// MontajeLectura.cpp (de cada elemento cerrado a la cabecera, las líneas y el
// pie) y MensajesLectura.cpp (los errores de libxml2 y del esquema, dichos
// para el usuario). Solo para esos ficheros.

#include "ElementosFacturae.h"
#include "FirmanteLeido.h"
#include "LectorFacturae.h"
#include "TextosLeidos.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <optional>
#include <unordered_map>
#include <vector>

namespace lectorfacturae {

// Errores del esquema que se cuentan uno a uno; después solo cuántos más.
inline constexpr int FallosEsquemaMaximos = 50;

} // namespace lectorfacturae

struct LectorFacturae::Estado {
    using E = lectorfacturae::E;

    Oyente oyente;
    Resultado resultado;

    xmlSAXHandler sax{};
    xmlParserCtxtPtr ctxt = nullptr;
    xmlSchemaValidCtxtPtr vctxt = nullptr;
    xmlSchemaSAXPlugPtr plug = nullptr;
    xmlSAXHandlerPtr saxEsquema = nullptr; // el del validador
    void* datosEsquema = nullptr;

    QByteArray inicio; // los primeros bytes, hasta tener cuatro para ver la codificación
    qint64 bytes = 0;
    bool parado = false;    // no se sigue leyendo: no es una factura que se pueda leer
    bool terminado = false; // Terminar ya se llamó
    int fallosEsquema = 0;

    // Pila de elementos abiertos; el texto del elemento en curso.
    std::vector<E> pila;
    QByteArray texto;
    std::unordered_map<const xmlChar*, E> cache;

    // Lo que se va leyendo.
    CabeceraLeida cabecera;
    LineaLeida linea;
    PieLeido pie;
    ParteLeida* parte = nullptr;
    CentroLeido* centro = nullptr;
    CentroLeido centroDescartado;
    std::vector<Fallo> fallosCentro; // del centro en curso: su rol llega después
    ImpuestoLeido impuesto;
    std::vector<ImpuestoLeido>* destinoImpuesto = nullptr;
    bool cabeceraEntregada = false;
    bool enLinea = false;
    int descuentosLinea = 0;
    int facturas = 0;
    bool enOtraFactura = false; // de la segunda en adelante: no se lee
    bool raizCerrada = false;
    int profundidadFirma = -1; // de la ds:Signature hija de la raíz
    // Dentro de una ds:Signature (de cualquier nivel) no se lee nada como
    // factura: lo que lleva no es lo firmado. Solo el certificado de KeyInfo
    // y el SigningTime de las propiedades firmadas, por su ruta exacta.
    int inicioFirma = -1;                // tamaño de la pila al abrir la más externa
    std::vector<QByteArray> rutaEnFirma; // "ns|nombre" de cada elemento abierto dentro
    bool certificadoVisto = false;
    std::optional<lectorfacturae::Sujeto> sujetoCertificado, sujetoTexto;

    explicit Estado(Oyente o) : oyente(std::move(o)) {}
    ~Estado() { Liberar(); }

    void Liberar();
    int LineaFichero() const;
    void Anotar(const QString& mensaje, const QString& campo = {}, int lineaFichero = 0);
    // Lo que impide seguir: se anota y no se lee más.
    void Parar(const QString& mensaje);

    // El analizador y sus sucesos (LectorFacturae.cpp).
    bool Empezar(QByteArrayView primeros);
    void Analizar(QByteArrayView trozo, bool ultimo);
    static Estado* De(void* ctx) { return static_cast<Estado*>(ctx); }
    void PasarTexto();
    E Clasificar(const xmlChar* local, const xmlChar* uri);
    E ClasificarEnFirma(const xmlChar* local, const xmlChar* uri);
    static void Inicio(void* ctx, const xmlChar* local, const xmlChar* prefijo, const xmlChar* uri,
                       int nNs, const xmlChar** ns, int nAtr, int nDef, const xmlChar** atr);
    static void Fin(void* ctx, const xmlChar* local, const xmlChar* prefijo, const xmlChar* uri);
    static void Caracteres(void* ctx, const xmlChar* ch, int largo);
    static void Doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*);
    static void Entidad(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*);
    static void EntidadSinAnalizar(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*,
                                   const xmlChar*);
    static xmlParserInputPtr NadaDeFuera(void* ctx, const xmlChar*, const xmlChar*);
    bool Raiz(const xmlChar* local, const xmlChar* uri);
    Resultado Terminar();

    // Lo leído (MontajeLectura.cpp).
    QString Texto() const { return QString::fromUtf8(texto); }
    QString TextoRecortado() const { return QString::fromUtf8(lectorfacturae::Recortar(texto)); }
    ImporteLeido Importe() const { return lectorfacturae::Numero(texto); }
    void EntregarCabecera();
    void Abrir(E e);
    void Cerrar(E e, E padre);
    void CerrarCentro();
    void CerrarRectificativa(E e, E padre);

    // Los errores, dichos para el usuario (MensajesLectura.cpp).
    static void ErrorXml(void* ctx, xmlErrorPtr error);
    static void ErrorEsquema(void* ctx, xmlErrorPtr error);
    struct Traduccion {
        QString mensaje, campo;
        bool delCentro = false;
    };
    void TraducirEsquema(const xmlError& error);
    Traduccion FaltaHijo(E e, const QString& hijo);
    QString ColumnaLinea(E e, E padre) const;
    Traduccion ValorNoValido(E e, E padre, int codigo, int limite, const QString& valor);
    Traduccion ValorRectificativa(E e, int limite, const QString& valor);
};
