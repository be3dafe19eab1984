#pragma once

#include "Registro.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Dialogos;
class QProcess;

// Cómo se espera a la herramienta de firma una vez arrancada. Sin función se
// bloquea en waitForFinished(-1); la ventana principal da la suya, que espera
// modal, repintando y con indicador de ocupado, hasta que el proceso termina.
using EsperaFirma = std::function<void(QProcess&)>;

// Nombre del fichero firmado: la entrada sin sus tres últimos caracteres,
// seguida de "XSIG". Ningún otro cambio.
QString NombreSalidaFirma(const QString& entrada);

// Texto de parámetros, concatenado tal cual, sin comillas ni recortes:
// COMANDO " -i " entrada " -o " salida " " FIRMA. Es lo que guarda eParametros.
QString TextoParametros(const AjustesAutoFirma& ajustes, const QString& entrada,
                        const QString& salida);

// Argumentos que recibe la herramienta: las palabras de COMANDO, "-i", la
// entrada, "-o", la salida y las palabras de FIRMA. Cada ruta es un solo
// argumento, tenga lo que tenga; las palabras vacías no cuentan.
QStringList ArgumentosFirma(const AjustesAutoFirma& ajustes, const QString& entrada,
                            const QString& salida);

struct ResultadoFirma {
    QString parametros;    // el texto de parámetros compuesto (eParametros)
    bool iniciado = false; // la herramienta arrancó y ya ha terminado
    QString error;         // texto del sistema cuando no pudo arrancar
};

// Segunda mitad de la firma: arranca RUTAPROGRAMA/PROGRAMA con la carpeta de
// trabajo RUTAPROGRAMA, sin intérprete de órdenes, y espera sin límite a que
// termine. No muestra nada: si no arranca, devuelve el texto del error.
ResultadoFirma EjecutarFirma(const AjustesAutoFirma& ajustes, const QString& entrada,
                             const QString& salida, const EsperaFirma& esperar = {});

// Lo que una firma deja para las casillas ocultas de la ventana principal.
struct RegistroFirma {
    std::optional<AjustesAutoFirma> ajustes; // Edit29 a Edit32, si se leyeron
    std::optional<ResultadoFirma> ejecucion; // eParametros y el error, si se intentó
};

// Lo que se mira de la factura elegida antes de dársela a la herramienta de
// firma: true si se puede firmar. Quien la da dice al usuario lo que encuentre
// (la comprobación de la factura vive con el documento, que usa esta parte).
using ComprobacionAntesDeFirmar = std::function<bool(const QString& factura)>;

// "Firmar Factura": pide el fichero (filtro de facturas sin firmar), lee los
// ajustes y, si RUTAPROGRAMA no está vacío tal cual se lee, comprueba la
// factura con `comprobar` (si se da) y solo si la da por buena firma. Sin
// RUTAPROGRAMA avisa "¡¡¡ No se ha detectado AutoFirma !!!"; si la herramienta
// no arranca, muestra el texto del sistema en un mensaje "Velandra".
RegistroFirma FirmarFactura(const QString& carpetaPrograma, Dialogos& dialogos,
                            const EsperaFirma& esperar = {},
                            const ComprobacionAntesDeFirmar& comprobar = {});

// Firma del fichero recién guardado por "Generar Factura": lee los ajustes y
// termina en silencio si RUTAPROGRAMA, sin blancos ni caracteres de control a
// los lados, queda vacío; si no, firma y muestra el error de arranque si lo hay.
RegistroFirma FirmarTrasGenerar(const QString& carpetaPrograma, const QString& entrada,
                                Dialogos& dialogos, const EsperaFirma& esperar = {});

// El paso de firma que la ventana da a "Generar Factura": FirmarTrasGenerar
// sobre el fichero recién escrito.
std::function<void(const QString& escrito)> FirmaConAutoFirma(const QString& carpetaPrograma,
                                                              Dialogos& dialogos,
                                                              const EsperaFirma& esperar = {});
