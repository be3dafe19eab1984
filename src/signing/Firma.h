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
// modal, repintando, con indicador de ocupado y un botón "Cancelar" que
// llama a CancelarFirma.
using EsperaFirma = std::function<void(QProcess&)>;

// Pide a la herramienta que termine y, si a los msGracia milisegundos sigue
// viva, la mata. No espera: vuelve en seguida y el proceso termina después
// (la espera sigue hasta entonces). La firma queda como cancelada.
void CancelarFirma(QProcess& proceso, int msGracia = 3000);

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

// La ruta del programa que se arranca: RUTAPROGRAMA/PROGRAMA.
QString ProgramaFirma(const AjustesAutoFirma& ajustes);

struct ResultadoFirma {
    QString parametros;         // el texto de parámetros compuesto (eParametros)
    QString programa;           // la ruta del programa arrancado (o que no arrancó)
    QString salida;             // la ruta del fichero firmado que se espera
    bool iniciado = false;      // la herramienta arrancó y ya ha terminado
    QString error;              // por qué no arrancó, en español y con la ruta
    bool cancelada = false;     // el usuario canceló la espera (CancelarFirma)
    bool terminoSola = false;   // acabó por sí misma, sin estrellarse ni que la mataran
    int codigoSalida = -1;      // su código de salida, si acabó por sí misma
    bool salidaEscrita = false; // el firmado está y lo ha escrito esta ejecución

    // La firma se hizo: arrancó, acabó sola con 0 y escribió el firmado.
    bool Firmada() const {
        return iniciado && !cancelada && terminoSola && codigoSalida == 0 && salidaEscrita;
    }
};

// Lo que se dice al usuario de una firma que no se hizo, en español, con las
// rutas; vacío si se hizo.
QString MensajeFirma(const ResultadoFirma& resultado);

// Segunda mitad de la firma: arranca RUTAPROGRAMA/PROGRAMA con la carpeta de
// trabajo RUTAPROGRAMA, sin intérprete de órdenes, y espera sin límite a que
// termine (o a que se cancele). No muestra nada: devuelve cómo fue.
ResultadoFirma EjecutarFirma(const AjustesAutoFirma& ajustes, const QString& entrada,
                             const QString& salida, const EsperaFirma& esperar = {});

// Lo que una firma deja para las casillas ocultas de la ventana principal.
struct RegistroFirma {
    std::optional<AjustesAutoFirma> ajustes; // Edit29 a Edit32, si se leyeron
    std::optional<ResultadoFirma> ejecucion; // eParametros y el error, si se intentó
    QString entrada;                         // el fichero que se quiso firmar
    // La firma con el certificado del proveedor, si se intentó: el fichero
    // firmado, o vacío si no se firmó.
    std::optional<QString> conCertificado;

    bool Intentada() const { return ejecucion || conCertificado; }
    bool Firmada() const {
        return (ejecucion && ejecucion->Firmada()) ||
               (conCertificado && !conCertificado->isEmpty());
    }
    // El fichero firmado, si se firmó.
    QString RutaFirmada() const {
        if (!Firmada())
            return {};
        return conCertificado ? *conCertificado : ejecucion->salida;
    }
};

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
