#pragma once

#include <QDateTime>
#include <QString>

// Comprobación de una factura firmada con XAdES (la de este programa o la de
// AutoFirma): el valor de la firma, sus tres referencias (la factura entera,
// las propiedades firmadas y el certificado), que el certificado de las
// propiedades firmadas sea el de la firma y que la política sea la de
// Facturae 3.1. No juzga si la autoridad que emitió el certificado es de
// confianza: eso lo hace el punto general de entrada.
struct VerificacionFirma {
    bool correcta = false; // intacta y con la forma y el certificado que se admiten
    bool firmada = false;  // lleva alguna ds:Signature, valga o no
    QString motivo;        // qué no coincide o por qué no se pudo comprobar
    // Solo de lo firmado: el certificado de KeyInfo (DatosCertificado::titular
    // y NifVisible, como en la ventana del certificado) y el SigningTime de
    // las propiedades firmadas. Vacíos si la firma no vale.
    QString firmante, nif;
    QDateTime momento;
};

// Nunca lanza: un fichero ilegible o sin firma es una verificación fallida
// con su motivo.
VerificacionFirma VerificarFirma(const QString& ruta);

// Lo recién firmado, comprobado como lo comprobaría quien lo recibe: si no
// verifica, se borra y se lanza ErrorVelandra con el motivo. Una firma que no
// vale no se deja como si valiera.
void ComprobarFirmaEscrita(const QString& ruta);
