#pragma once

// "Firmar Factura" y la firma tras "Generar Factura" con AutoFirma: elegir el
// fichero, comprobarlo, firmarlo (EjecutarFirma) y anotar la firma en el
// libro.

#include "Firma.h"

#include <QString>
#include <functional>

class Dialogos;

// La firma hecha va al libro de facturas de la carpeta (con la factura, si no
// estaba); si no se puede anotar, se dice por qué: la firma queda hecha. Sin
// la factura que se firmó no hay qué anotar.
void AnotarFirmaEnLibro(const QString& carpeta, const QString& entrada, const QString& salida,
                        Dialogos& dialogos);

// El diálogo de "Firmar Factura": filtro de facturas sin firmar, en la carpeta
// donde se guardó la última factura. Vacío si se cancela.
QString ElegirFacturaParaFirmar(const QString& carpetaPrograma, Dialogos& dialogos);

// Lo que se mira de la factura elegida antes de dársela a la herramienta de
// firma: true si se puede firmar. Quien la da dice al usuario lo que encuentre
// (la comprobación de la factura vive con el documento, que usa esta parte).
using ComprobacionAntesDeFirmar = std::function<bool(const QString& factura)>;

// "Firmar Factura": pide el fichero (filtro de facturas sin firmar; empieza
// en la carpeta donde se guardó la última factura), lee los ajustes y, si
// RUTAPROGRAMA no está vacío tal cual se lee, comprueba la factura con
// `comprobar` (si se da) y solo si la da por buena firma. Sin RUTAPROGRAMA
// avisa "¡¡¡ No se ha detectado AutoFirma !!!". Una firma que no se hizo (no
// arranca, acaba con error, no escribe el firmado) se dice como error; una
// cancelada, con un mensaje.
RegistroFirma FirmarFactura(const QString& carpetaPrograma, Dialogos& dialogos,
                            const EsperaFirma& esperar = {},
                            const ComprobacionAntesDeFirmar& comprobar = {});

// Firma del fichero recién guardado por "Generar Factura": lee los ajustes y
// termina en silencio si RUTAPROGRAMA, sin blancos ni caracteres de control a
// los lados, queda vacío; si no, firma y dice lo que falle como
// FirmarFactura.
RegistroFirma FirmarTrasGenerar(const QString& carpetaPrograma, const QString& entrada,
                                Dialogos& dialogos, const EsperaFirma& esperar = {});

// El paso de firma que la ventana da a "Generar Factura": FirmarTrasGenerar
// sobre el fichero recién escrito.
std::function<void(const QString& escrito)> FirmaConAutoFirma(const QString& carpetaPrograma,
                                                              Dialogos& dialogos,
                                                              const EsperaFirma& esperar = {});
