#pragma once

// Adónde y cómo se envían los registros: sección VERIFACTU de Registro.Ini.
//
//   MODO       "VERIFACTU" para enviar; con otro valor (o sin él) el programa
//              no habla con la red
//   ENTORNO    "PRODUCCION" (si falta) o "PRUEBAS"
//   DIRECCION  otra dirección del servicio en lugar de la del entorno
//   CA         un fichero PEM con autoridades de certificación que se añaden
//              a las del sistema para fiarse del servidor
//   ESPERA_RESPUESTA  segundos que se espera la respuesta (120 si falta)
//   FIN        "31-12-AAAA": se pidió dejar VERI*FACTU al acabar ese año; cada
//              petición lo avisa en su cabecera (FechaFinVeriFactu)

#include <QDate>
#include <QString>
#include <QUrl>

enum class EntornoAgencia { Produccion, Pruebas };

// Las direcciones del servicio de remisión voluntaria, las del WSDL de la
// Agencia.
inline constexpr const char* DireccionProduccion =
    "https://www1.agenciatributaria.gob.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";
inline constexpr const char* DireccionPruebas =
    "https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";

struct AjustesEnvio {
    bool ModoVerifactu = false;
    EntornoAgencia Entorno = EntornoAgencia::Produccion;
    QString Direccion; // vacía: la del entorno
    QString Ca;        // vacío: solo las autoridades del sistema
    int EsperaRespuestaMs = 120000;
    QDate FechaFinVeriFactu; // inválida si no se pidió dejar VERI*FACTU

    // La dirección a la que se envía.
    QUrl Destino() const;
};

// Lee la sección VERIFACTU de Registro.Ini en esa carpeta. Un ENTORNO que no
// es ninguno de los dos, una DIRECCION que no es https, un CA que no se
// puede leer o un FIN que no es un 31 de diciembre lanzan ErrorVelandra con
// el motivo: nada se envía a ciegas. MODO=VERIFACTU con su FIN ya pasado
// sigue enviando lo que quedó en la cola de entonces.
AjustesEnvio LeerAjustesEnvio(const QString& carpetaPrograma);
