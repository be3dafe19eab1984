#pragma once

// Lectura de un fichero Facturae 3.2.1 (sin firmar o firmado) por trozos, sin
// tenerlo entero en memoria: valida contra el esquema oficial mientras lee y
// entrega lo leído en tres tiempos, en el orden del documento: la cabecera
// (todo lo que va antes de las líneas), cada línea, y el pie (el pago y, si
// está firmado, quién firmó y cuándo). Sirve a la comprobación de la factura
// y a su vista en PDF, tanto para un fichero como para el documento que se
// está escribiendo.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Un importe leído: nullopt si el elemento no está; un valor no finito si su
// texto no es un número finito ("NaN", "INF", 1e400).
using ImporteLeido = std::optional<double>;

struct ParteLeida {
    QString tipoPersona; // "J" o "F"
    QString residencia;  // "R", "E" o "U"
    QString nif;
    QString razonSocial, nombreComercial; // LegalEntity
    QString nombre, apellido1, apellido2; // Individual
    QString direccion, cp, poblacion, provincia, pais;
    QString correo;

    // La razón social, o el nombre y los apellidos.
    QString NombreVisible() const;
};

struct CentroLeido {
    QString codigo, rol, nombre, descripcion;
};

struct ImpuestoLeido {
    QString codigo; // TaxTypeCode: "01" IVA, "04" IRPF...
    ImporteLeido tasa, base, cuota;
    ImporteLeido recargo = {}; // EquivalenceSurchargeAmount (recargo de equivalencia), si lo lleva
};

struct LineaLeida {
    int numero = 0; // 1 para la primera
    QString descripcion, expediente;
    QDate fechaExpediente;
    // dtoTasa y dtoMotivo son los del primer descuento; dtoImporte y cargos,
    // la suma de todos los descuentos y de todos los cargos de la línea.
    ImporteLeido cantidad, precio, coste, dtoTasa, dtoImporte, cargos, bruto;
    QString dtoMotivo;
    std::vector<ImpuestoLeido> impuestos;   // TaxesOutputs
    std::vector<ImpuestoLeido> retenciones; // TaxesWithheld
    bool exenta = false;                    // SpecialTaxableEvent con código "02"
    QString motivoExencion;                 // SpecialTaxableEventReason
};

// El bloque Corrective de una factura rectificativa, tal como viene.
struct RectificativaLeida {
    QString numero, serie; // de la factura que se rectifica
    QString motivo, descripcionMotivo;
    QDate inicioPeriodo, finPeriodo; // inválidas si faltan o no son fechas
    QString textoInicioPeriodo, textoFinPeriodo;
    QString metodo, descripcionMetodo;
    QString aclaracion; // AdditionalReasonDescription
};

struct CabeceraLeida {
    QString versionEsquema, modalidad, tipoEmisor, lote;
    QString facturasEnLote;                                // InvoicesCount, tal cual
    ImporteLeido loteTotal, lotePendiente, loteEjecutable; // los importes del lote
    ParteLeida emisor, comprador;
    std::vector<CentroLeido> centros;
    QString numero, serie, tipoDocumento, clase, moneda;
    std::optional<RectificativaLeida> rectificativa; // si lleva el bloque Corrective
    QDate fechaExpedicion;                           // inválida si falta o no es una fecha
    QString textoFechaExpedicion;
    std::vector<ImpuestoLeido> impuestos;   // TaxesOutputs de la factura
    std::vector<ImpuestoLeido> retenciones; // TaxesWithheld de la factura
    ImporteLeido totalBruto, descuentosGenerales, cargosGenerales, baseImponible, cuotaIva,
        retenido, total, pendiente, ejecutable;
    // Lo que separa el total del importe a pagar y del importe a ejecutar:
    // subvenciones (suma de Subsidies), anticipos, cantidades retenidas en
    // garantía (suma de AmountsWithheld), suplidos y gastos financieros.
    ImporteLeido subvenciones, anticipos, retenidoGarantia, suplidos, gastosFinancieros;
};

struct FirmaLeida {
    QString firmante, nif; // del sujeto del certificado
    QDateTime momento;     // SigningTime, si lo lleva
    // El lector no juzga la firma: lo leído no está comprobado. Quien la
    // comprueba (velandra-cli pdf) pone aquí si vale y, si no, por qué; solo
    // de una firma válida se enseñan firmante, NIF y momento.
    bool valida = false;
    QString motivo;
};

struct PieLeido {
    // Del primer vencimiento (Installment); importePago es la suma de todos.
    QDate vencimiento; // inválida si falta o no es una fecha
    QString textoVencimiento;
    ImporteLeido importePago;
    QString medioPago, iban, cuenta;
    bool hayIban = false; // el elemento IBAN está, aunque vacío
    int plazos = 0;       // cuántos Installment
    std::optional<FirmaLeida> firma;
    bool conFirma = false; // lleva alguna ds:Signature, en cualquier sitio
    int lineas = 0;
    // La dirección del QR tributario que este programa pone en
    // AdditionalData/InvoiceAdditionalInformation; vacía si no la lleva.
    QString urlQr;
};

// Es entera una dirección de cotejo del QR tributario de la Agencia (la de
// VERI*FACTU o la de no VERI*FACTU, de producción o de pruebas).
bool EsUrlQrTributario(const QString& texto);
// Es la de VERI*FACTU: la factura lleva la leyenda «VERI*FACTU».
bool EsUrlQrVerifactu(const QString& url);

class LectorFacturae {
public:
    struct Oyente {
        // Antes de la primera línea (o al final, si no hay ninguna).
        std::function<void(const CabeceraLeida&)> AlLeerCabecera;
        std::function<void(const LineaLeida&)> AlLeerLinea;
        std::function<void(const PieLeido&)> AlTerminar;
    };

    // Un motivo por el que el fichero no sirve, con el campo al que se
    // refiere: la misma clave que usan las reglas de la comprobación
    // ("IBAN", "FechaFactura", "Linea:3"...), para no decir dos veces lo mismo.
    struct Fallo {
        QString mensaje;
        QString campo;        // vacío si no es de un campo
        int lineaFichero = 0; // línea del fichero donde se vio; 0 si no viene al caso
    };

    // Lo que impide leer el fichero como factura, en español y para el
    // usuario: no es XML, otra versión, demasiado grande, lleva entidades,
    // no cumple el esquema (con lo que se sabe de dónde)... Vacío si se leyó.
    struct Resultado {
        QStringList errores;            // los mensajes, en orden
        std::vector<Fallo> fallos = {}; // los mismos, con su campo
        // Se leyó hasta el final un Facturae 3.2.1 bien formado: el oyente
        // recibió la cabecera, cada línea y el pie, cumpla o no el esquema.
        bool leido = false;
        bool Correcto() const { return errores.isEmpty(); }
    };

    // Un fichero mayor que esto se rechaza antes de leerlo.
    static constexpr qint64 TamanoMaximo = qint64(512) * 1024 * 1024;

    explicit LectorFacturae(Oyente oyente);
    ~LectorFacturae();
    LectorFacturae(const LectorFacturae&) = delete;
    LectorFacturae& operator=(const LectorFacturae&) = delete;

    // Por trozos, en orden: para el documento mientras se escribe.
    void Dar(QByteArrayView trozo);
    Resultado Terminar();

    // Un fichero entero, leído por trozos. alLeer recibe cada trozo tal como
    // se lee (para calcular su huella sin leerlo dos veces).
    static Resultado LeerFichero(const QString& ruta, const Oyente& oyente,
                                 const std::function<void(QByteArrayView)>& alLeer = {});

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};
