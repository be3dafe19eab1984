#pragma once

// Lo que contesta la Agencia a una petición: la respuesta con el estado de
// cada registro, o un SOAP Fault (del cliente: la petición no vale; del
// servidor: hay que reenviar), o algo que no se entiende (se reenvía).

#include "PeticionEnvio.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Lo más que se lee de una respuesta: mil líneas con sus textos de error.
inline constexpr qsizetype MaximoBytesRespuesta = 16 * 1024 * 1024;

struct LineaRespuesta {
    IdRegistro Id;
    QString Estado; // "Correcto", "AceptadoConErrores", "Incorrecto"
    int Codigo = 0; // CodigoErrorRegistro; 0 si no viene
    QString Descripcion;
    // RegistroDuplicado: lo que la Agencia ya tenía de esa factura.
    bool Duplicado = false;
    QString IdPeticionDuplicado, EstadoDuplicado; // "Correcta", "AceptadaConErrores", "Anulada"
    int CodigoDuplicado = 0;
    QString DescripcionDuplicado;
};

struct RespuestaAgencia {
    enum class Tipo { Respuesta, FaltaCliente, FaltaServidor, NoEntendida };
    Tipo Clase = Tipo::NoEntendida;
    QString Falta; // faultstring, o por qué no se entiende
    QString Csv, NifPresentador, Timestamp, EstadoEnvio;
    qint64 TiempoEspera = -1; // segundos, tal como vienen; -1 si no viene
    std::vector<LineaRespuesta> Lineas;
};

// Lee el cuerpo de la respuesta HTTP. Nunca lanza: lo que no se entiende es
// Tipo::NoEntendida con el motivo en Falta.
RespuestaAgencia LeerRespuesta(const QByteArray& cuerpo);
