#pragma once

// "Firmar" con el certificado del propio proveedor, sin diálogos, la misma
// acción para la ventana y para velandra-cli: comprobar la factura, firmarla,
// verificar lo firmado y anotarlo en el libro (la factura primero, si no
// estaba, y después su firma, en una transacción). La hora de la firma es
// la que se escribe en ella, en segundos enteros: la misma en el fichero y
// en el libro, se firme desde donde se firme.

#include "AccionGenerar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CertificadoFirma;

// Abre el certificado cuando hace falta (tras la comprobación): la ventana
// pide la contraseña en su diálogo, velandra-cli en el terminal. nullopt si
// se cancela (lo que falle al abrir lo dice quien abre, o lo lanza como
// ErrorVelandra).
using AbrirCertificado = std::function<std::optional<CertificadoFirma>()>;

struct PeticionFirma {
    QString carpeta; // la del programa: su libro de facturas
    QString entrada, salida;
    QDateTime momento; // vacío: ahora
    // La factura tal como la anotó "Generar" justo antes: ya se comprobó y
    // sus avisos ya se aceptaron; no se vuelve a leer.
    std::optional<AsientoFactura> generada;
    // false: quien llama ya la comprobó (y dijo lo que hubiera).
    bool comprobar = true;
    // El certificado ya abierto para esta factura (el de su registro de
    // facturación): con él no se llama a `abrir`.
    const CertificadoFirma* abierto = nullptr;
};

struct ResultadoFirmaPropia {
    QString firmada;        // el fichero firmado; vacío si no se firmó
    QStringList errores;    // por qué no se firmó (comprobación, certificado, firma)
    QStringList avisos;     // los aceptados por quien pregunta
    bool rechazada = false; // quien pregunta dijo que no
    bool cancelada = false; // no se abrió el certificado
    QDateTime momento;      // la hora de la firma
    std::optional<AsientoFactura> asiento; // lo anotado en el libro
    QString avisoLibro; // MensajeFirmaNoAnotada si no se anotó: la firma está hecha

    bool Firmada() const { return !firmada.isEmpty(); }
};

ResultadoFirmaPropia FirmarFacturaPropia(const PeticionFirma& peticion,
                                         const AbrirCertificado& abrir,
                                         const Preguntar& seguir = {});

// Una firma hecha por otro programa (AutoFirma) al libro: la factura, si no
// estaba, y su firma con la hora que lleva (MomentoDeFirma). Vacío si se
// anotó; si no, MensajeFirmaNoAnotada.
QString AnotarFirmaHecha(const QString& carpeta, const QString& entrada, const QString& firmada);
