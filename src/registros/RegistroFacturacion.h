#pragma once

// Los registros de facturación de alta y de anulación para la Agencia
// Tributaria: lo que dice la factura expedida, encadenado al registro
// anterior del mismo emisor, con su huella, en el XML del diseño oficial
// (elemento RegistroAlta o RegistroAnulacion como raíz, sin firmar; la firma
// la añade FirmaRegistros). Nada de ventanas ni de libro: datos y texto.

#include "EspaciosAgencia.h" // los de los registros y su envío

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

inline constexpr char NsEventosSif[] =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/"
    "aeat/tike/cont/ws/EventosSIF.xsd";

// El sistema informático que genera los registros (bloque SistemaInformatico).
struct SistemaInformatico {
    QString nombreRazon;       // productor
    QString nif;               // NIF del productor (9 caracteres)
    QString nombreSistema;     // NombreSistemaInformatico (hasta 30)
    QString idSistema;         // IdSistemaInformatico (exactamente 2)
    QString version;           // Version
    QString numeroInstalacion; // NumeroInstalacion, único por instalación
    bool soloVerifactu = false;
    bool multiplesObligados = false;   // TipoUsoPosibleMultiOT
    bool indicadorMultiplesOT = false; // IndicadorMultiplesOT
};

// Un destinatario: con NIF español, o con otra identificación.
struct Destinatario {
    QString nombreRazon;
    QString nif;                    // vacío: se usa IDOtro
    QString codigoPais, idType, id; // IDOtro (idType de la lista L7, "02" NIF-IVA...)
};

// Una línea del desglose: IVA a un tipo, o una operación exenta.
struct DetalleDesglose {
    QString claveRegimen = QStringLiteral("01"); // régimen general
    QString calificacion = QStringLiteral("S1"); // sujeta y no exenta; vacía si exenta
    QString operacionExenta;                     // "E1".."E6" si exenta
    qint64 tipo = 0;                             // centésimas de punto (2100 = 21 %)
    qint64 base = 0, cuota = 0;                  // céntimos
};

// La factura que una rectificativa corrige, como la nombra su registro.
struct FacturaRectificadaRegistro {
    QString idEmisor, numSerie;
    QDate fecha;
};

// ImporteRectificacion de una rectificativa por sustitución: la base y la
// cuota (y el recargo, si lo llevaba) de la factura que sustituye.
struct ImporteRectificado {
    qint64 base = 0, cuota = 0; // céntimos
    std::optional<qint64> recargo;
};

// Lo que dice una factura expedida para su registro de alta.
struct DatosRegistroAlta {
    QString idEmisor;     // NIF del emisor
    QString nombreEmisor; // nombre o razón social del emisor
    QString numSerie;     // serie y número, tal como los dice la factura
    QDate fechaExpedicion;
    QString tipoFactura = QStringLiteral("F1");
    // En una rectificativa (R1 a R4): "S" (sustitución) o "I" (diferencias),
    // la factura que corrige y, en la de sustitución, lo que aquella sumaba.
    QString tipoRectificativa;
    std::vector<FacturaRectificadaRegistro> facturasRectificadas;
    std::optional<ImporteRectificado> importeRectificacion;
    QString descripcion; // DescripcionOperacion (se corta a 500 caracteres)
    std::vector<Destinatario> destinatarios;
    std::vector<DetalleDesglose> desglose;
    bool subsanacion = false; // la pone el almacén si la serie y número ya tenían registro

    // Sumas del desglose: la cuota, y la base más la cuota (la retención no
    // se resta).
    qint64 CuotaTotal() const;
    qint64 ImporteTotal() const;
};

// La identificación de la factura que se anula.
struct DatosRegistroAnulacion {
    QString idEmisor, numSerie;
    QDate fechaExpedicion;
    // La factura no tiene registro de alta en este sistema (se expidió antes
    // de elegir el modo): SinRegistroPrevio S.
    bool sinRegistroPrevio = false;
};

// Lo que un registro deja para el siguiente de la cadena.
struct EslabonRegistro {
    QString idEmisor, numSerie, fecha; // fecha DD-MM-AAAA
    QString huella;
};

// Un registro hecho, con su texto sin firmar.
struct RegistroHecho {
    enum class Tipo { Alta, Anulacion };
    Tipo tipo = Tipo::Alta;
    QString idEmisor, numSerie, fecha, fechaHoraHuso;
    QString tipoFactura, cuotaTotal, importeTotal; // vacíos en una anulación
    QString huellaAnterior;                        // vacía en el primero
    QString huella;
    bool subsanacion = false;
    QByteArray xml;

    EslabonRegistro Eslabon() const { return {idEmisor, numSerie, fecha, huella}; }
};

// Compone el registro de alta encadenado a `anterior` (nullopt: el primero
// del emisor) y generado en `momento`. Lanza ErrorVelandra, con un mensaje
// para el usuario, si algo de la factura no cabe en un registro (NIF que no
// tiene 9 caracteres, serie y número vacíos, largos o con caracteres que la
// Agencia no admite, sin desglose, importes fuera de límites).
RegistroHecho ConstruirRegistroAlta(const DatosRegistroAlta& datos,
                                    const std::optional<EslabonRegistro>& anterior,
                                    const SistemaInformatico& sistema, const QDateTime& momento);
RegistroHecho ConstruirRegistroAnulacion(const DatosRegistroAnulacion& datos,
                                         const std::optional<EslabonRegistro>& anterior,
                                         const SistemaInformatico& sistema,
                                         const QDateTime& momento);

// Por qué una serie y número no valen para un registro; vacío si valen.
QString MotivoNumSerieNoValido(const QString& numSerie);

// Lo que se lee de vuelta de un registro escrito (firmado o no) para
// rehacer su huella y seguir la cadena: los campos literales tal como están.
struct RegistroLeido {
    RegistroHecho::Tipo tipo = RegistroHecho::Tipo::Alta;
    QString idEmisor, numSerie, fecha, tipoFactura, cuotaTotal, importeTotal, fechaHoraHuso;
    bool primero = false;     // Encadenamiento/PrimerRegistro
    EslabonRegistro anterior; // Encadenamiento/RegistroAnterior
    QString huella;           // la que lleva
    QString nombreEmisor;     // NombreRazonEmisor (solo altas)
    bool subsanacion = false;

    // La huella rehecha con los campos leídos.
    QString HuellaCalculada() const;
};
// Nullopt si el texto no es un registro de alta o de anulación legible.
std::optional<RegistroLeido> LeerRegistro(const QByteArray& xml);
// Lo mismo desde la raíz de un documento ya analizado con libxml2.
struct _xmlNode;
std::optional<RegistroLeido> LeerRegistro(const _xmlNode* raiz);
