#pragma once

// Comprobación de una factura Facturae 3.2.1 antes de guardarla o firmarla:
// el esquema oficial (lo dice el lector) y las reglas que el esquema no ve
// (líneas, importes, IBAN, fechas, tipos de IVA, totales, centros DIR3).
// Corre sobre lo que entrega LectorFacturae, así que sirve igual para un
// fichero de cualquier programa que para el documento mientras se escribe.
// Cada hallazgo es un error (el punto de entrada rechazaría el fichero) o un
// aviso (posible, pero raro), y dice en español qué dato es, como se ve en la
// ventana, y qué hacer.

#include "LectorFacturae.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct Hallazgo {
    enum class Gravedad { Error, Aviso };
    Gravedad gravedad = Gravedad::Error;
    // Clave del dato ("IBAN", "FechaFactura", "Linea:3", "Centro:01"...);
    // vacía si no es de uno. Sirve para no decir dos veces lo mismo y a
    // quien quiera saber de qué dato se trata (la salida JSON).
    QString campo;
    QString mensaje;
    bool EsError() const { return gravedad == Gravedad::Error; }
};

struct ResultadoComprobacion {
    std::vector<Hallazgo> hallazgos; // los errores primero
    // Se pudo leer como factura Facturae 3.2.1 (bien formada, de su versión).
    bool leida = false;
    // Lleva alguna ds:Signature: solo entonces hay firma que verificar.
    bool firmada = false;

    bool HayErrores() const;
    QStringList Errores() const;
    QStringList Avisos() const;
};

// Hallazgos que la comprobación sola no puede ver, como una factura con la
// misma serie y número ya emitida: quien llama los añade al final.
using HallazgosExtra = std::function<std::vector<Hallazgo>(const CabeceraLeida&, const PieLeido&)>;

struct OpcionesComprobacion {
    QDate hoy = QDate::currentDate(); // para la fecha de la factura lejos de hoy
    HallazgosExtra extra;
    // Con un modo de registros elegido: también las reglas de la Agencia
    // sobre el registro que tendrá la factura (ReglasRegistro.h).
    bool reglasRegistro = false;
};

// Las reglas sobre los sucesos del lector. Debe vivir mientras viva el lector
// al que se da su oyente.
class ComprobacionFactura {
public:
    explicit ComprobacionFactura(OpcionesComprobacion opciones = {});
    ~ComprobacionFactura();
    ComprobacionFactura(const ComprobacionFactura&) = delete;
    ComprobacionFactura& operator=(const ComprobacionFactura&) = delete;

    LectorFacturae::Oyente Oyente();
    // Junta lo que dijo el lector (el esquema, lo ilegible) con las reglas.
    ResultadoComprobacion Terminar(const LectorFacturae::Resultado& lectura);

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// El documento por trozos, según se escribe: sin guardarlo y sin tenerlo
// entero en memoria.
class ComprobadorDocumento {
public:
    explicit ComprobadorDocumento(OpcionesComprobacion opciones = {});
    void Dar(QByteArrayView trozo) { lector_.Dar(trozo); }
    ResultadoComprobacion Terminar() { return comprobacion_.Terminar(lector_.Terminar()); }

private:
    ComprobacionFactura comprobacion_;
    LectorFacturae lector_;
};

class Dialogos;

// Lo que ve el usuario de una comprobación antes de guardar o firmar. Con
// errores, un solo mensaje que los lista todos tras `encabezado` ("La
// factura tiene errores y no se guarda:"), y false. Con solo avisos, una
// sola pregunta que los lista y acaba en `pregunta` ("¿Generar la factura de
// todos modos?"), Cancelar por defecto, y lo que responda. Sin nada, true.
bool AceptarComprobacion(const ResultadoComprobacion& resultado, Dialogos& dialogos,
                         const QString& encabezado, const QString& pregunta);

// "Firmar Factura": comprueba la factura elegida y, con AceptarComprobacion,
// dice lo que encuentre; true si se puede dar a firmar.
bool AceptarFacturaParaFirmar(const QString& ruta, Dialogos& dialogos,
                              const OpcionesComprobacion& opciones = {});

ResultadoComprobacion ComprobarFichero(const QString& ruta,
                                       const OpcionesComprobacion& opciones = {});
ResultadoComprobacion ComprobarTexto(QByteArrayView texto,
                                     const OpcionesComprobacion& opciones = {});
