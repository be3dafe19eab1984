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
