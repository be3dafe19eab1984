#pragma once

// La petición SOAP que lleva los registros a la Agencia: el sobre, la
// cabecera (Cabecera del esquema SuministroLR) y cada registro tal como se
// hizo, en el orden de la cadena. Y lo que identifica a cada registro, que
// es lo que la respuesta devuelve de él.

#include "EspaciosAgencia.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <vector>

// Lo más que se envía en una petición (el esquema no admite más).
inline constexpr int MaximoRegistrosPeticion = 1000;
// Lo más que ocupa un registro: mil destinatarios y su firma caben de sobra.
inline constexpr qsizetype MaximoBytesRegistro = 1024 * 1024;

// Lo que identifica un registro ante la Agencia: la factura (NIF del
// emisor, serie y número, fecha de expedición dd-mm-aaaa) y la operación
// ("Alta" o "Anulacion").
struct IdRegistro {
    QString Nif, NumSerie, Fecha, Operacion;
    bool Subsanacion = false;
    bool operator==(const IdRegistro& o) const {
        return Nif == o.Nif && NumSerie == o.NumSerie && Fecha == o.Fecha &&
               Operacion == o.Operacion;
    }
    // "A-2025/015 del 03-02-2025", "anulación de A-2025/015 del 03-02-2025".
    QString Texto() const;
};

// El registro (un elemento sum1:RegistroAlta o sum1:RegistroAnulacion, con el
// prefijo sum1 del espacio de nombres SuministroInformacion, declarado en él
// o no) sin la declaración XML que pudiera llevar delante. Lanza
// ErrorVelandra si no está bien formado o no es un registro de alta o de
// anulación.
QByteArray ElementoRegistro(const QByteArray& xml);
// Lo que identifica al registro (de ElementoRegistro). Lanza ErrorVelandra.
IdRegistro IdentificarRegistro(const QByteArray& elemento);

struct CabeceraEnvio {
    QString NombreRazon, Nif; // el obligado a expedir las facturas
    // Remisión voluntaria (VERI*FACTU): los registros no se pudieron enviar
    // en su momento por una incidencia técnica (sin conexión, sin luz, el
    // programa caído).
    bool Incidencia = false;
    QDate FechaFinVeriFactu; // el último día en VERI*FACTU, si se deja
    // Remisión por requerimiento (no VERI*FACTU): la referencia que da la
    // Agencia; vacía en la remisión voluntaria.
    QString RefRequerimiento;
    bool FinRequerimiento = false;
};

// El sobre SOAP entero, en UTF-8, con los registros (de ElementoRegistro) en
// el orden dado. A lo más MaximoRegistrosPeticion.
QByteArray ComponerPeticion(const CabeceraEnvio& cabecera,
                            const std::vector<QByteArray>& registros);

// El texto con & < > " escapados para un elemento XML.
QString EscaparXml(const QString& texto);
