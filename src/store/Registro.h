#pragma once

#include "Factura.h"

#include <QDate>
#include <QString>

// Los tres ficheros, por sus nombres exactos, respecto a la carpeta del programa.
QString RutaRegistro(const QString& carpetaPrograma);    // Registro.Ini
QString RutaConcellos(const QString& carpetaPrograma);   // Concellos.Ini
QString RutaImportacion(const QString& carpetaPrograma); // Importa/Factura.Ini

// Lo más que se lee de cada uno; uno mayor se rechaza sin leerlo.
// Registro.Ini: sus dos secciones, unas veinte claves de hasta 2047
// caracteres, caben en unos 250 KB; 1 MB deja sitio a comentarios.
inline constexpr qint64 LimiteRegistro = 1024 * 1024;
// Concellos.Ini: unos 1 KB por concello; 8 MB guardan los más de 8 000
// municipios de España con holgura.
inline constexpr qint64 LimiteConcellos = 8 * 1024 * 1024;
// La importación: 100 000 líneas (el máximo) con descripciones largas, unos
// 2,5 KB cada una, caben en 256 MB.
inline constexpr qint64 LimiteImportacion = 256 * 1024 * 1024;

// Sección AUTOFIRMA de Registro.Ini.
struct AjustesAutoFirma {
    QString RUTAPROGRAMA, PROGRAMA, COMANDO, FIRMA;
};

// Lee las cuatro claves (vacías si falta el fichero o la sección).
AjustesAutoFirma LeerAutoFirma(const QString& carpetaPrograma);
// Escribe las cuatro claves en su orden.
void GuardarAutoFirma(const QString& carpetaPrograma, const AjustesAutoFirma& ajustes);

// Sección MISDATOS. Lee con la regla del tipo de persona: las cinco claves del
// banco siempre; el resto solo si la primera letra de PERSONA es 'J' o 'F'
// (mayúscula). Devuelve esa letra, o un QChar nulo si no es ninguna; en ese
// caso el emisor conserva todo salvo las cinco claves del banco. Si el
// fichero no existe no toca nada y devuelve nulo.
QChar LeerMisDatos(const QString& carpetaPrograma, DatosEmisor& emisor);
// Escribe como la ventana de registro: banco, PERSONA y solo las claves de su tipo.
void GuardarMisDatos(const QString& carpetaPrograma, const DatosEmisor& emisor);
// Hay sección MISDATOS (el usuario ya se registró alguna vez).
bool HayMisDatos(const QString& carpetaPrograma);

// Sección VENTANA, clave CARPETA: la carpeta donde se guardó la última
// factura con el diálogo, recordada entre sesiones (vacía si no la hay o ya
// no existe).
QString LeerCarpetaFacturas(const QString& carpetaPrograma);
void GuardarCarpetaFacturas(const QString& carpetaPrograma, const QString& carpeta);

// Sección VENTANA, claves CONCELLO e IRPF: el último concello aceptado en
// "Datos Administración" (su nombre en Concellos.Ini) y el tipo de I.R.P.F.
// elegido, que la ventana vuelve a poner al arrancar. Vacíos si no los hay
// o no se pueden leer.
QString LeerConcelloElegido(const QString& carpetaPrograma);
void GuardarConcelloElegido(const QString& carpetaPrograma, const QString& concello);
QString LeerTipoIRPF(const QString& carpetaPrograma);
void GuardarTipoIRPF(const QString& carpetaPrograma, const QString& tipo);

// Sección CERTIFICADO, clave FICHERO: el certificado (.p12/.pfx) con el que se
// firma sin AutoFirma; vacío si no hay ninguno, y entonces se firma con
// AutoFirma. La contraseña nunca se guarda.
QString LeerCertificadoFirma(const QString& carpetaPrograma);
void GuardarCertificadoFirma(const QString& carpetaPrograma, const QString& fichero);

// Sección VERIFACTU, claves MODO y ENTORNO: el modo de los registros de
// facturación, elegido una vez por el usuario en "Registro Aplicación".
// Mientras no se elige (sin clave, o con un valor que no es ninguno de los
// dos) las facturas se hacen como siempre, sin registro.
enum class ModoRegistros { SinElegir, NoVerifactu, Verifactu };
// Entorno de la Agencia al que se envía en VERI*FACTU.
enum class EntornoRegistros { Produccion, Pruebas };

struct AjustesModo {
    // El modo en vigor hoy: con FinVerifactu, VERI*FACTU hasta ese día y NO
    // VERI*FACTU desde el siguiente.
    ModoRegistros Modo = ModoRegistros::SinElegir;
    EntornoRegistros Entorno = EntornoRegistros::Produccion;
    // El valor de MODO cuando no es ninguno de los dos (vacío si lo es o no
    // hay): quien genera no lo toma por "sin elegir".
    QString Desconocido;
    // Se pidió dejar VERI*FACTU (clave FIN, con MODO=VERIFACTU): el último
    // día en que se envían los registros, el 31 de diciembre de ese año.
    // Inválida si no se pidió.
    QDate FinVerifactu;

    // El modo que eligió el usuario: con el fin pedido, ya NO VERI*FACTU
    // aunque aún no esté en vigor.
    ModoRegistros Elegido() const {
        return FinVerifactu.isValid() ? ModoRegistros::NoVerifactu : Modo;
    }
};

// La fecha de hoy para el modo en vigor y el fin de VERI*FACTU. Las pruebas
// la fijan con FijarHoyRegistros; una fecha inválida vuelve al reloj.
QDate HoyRegistros();
void FijarHoyRegistros(const QDate& hoy);

// Los valores de MODO y ENTORNO tal como se escriben.
QString TextoModo(ModoRegistros modo);          // "NO VERIFACTU", "VERIFACTU" o vacío
QString TextoEntorno(EntornoRegistros entorno); // "PRODUCCION" o "PRUEBAS"

// Lo guardado; SinElegir si no hay fichero o no se puede leer. Un ENTORNO
// que no es "PRUEBAS" se toma como producción (quien envía lo vuelve a leer
// con sus reglas, AjustesEnvio). El modo en vigor, el de `hoy`
// (HoyRegistros si no se da).
AjustesModo LeerModoRegistros(const QString& carpetaPrograma);
AjustesModo LeerModoRegistros(const QString& carpetaPrograma, const QDate& hoy);
// Lo que impide elegir ese modo, para el usuario; vacío si se puede. El modo
// «NO VERI*FACTU» firma cada registro: sin certificado de firma elegido (o
// con uno cuyo fichero ya no está) no se puede.
QString MotivoModoNoAdmitido(const QString& carpetaPrograma, ModoRegistros modo);
// Escribe MODO (y ENTORNO en VERI*FACTU). Lanza ErrorVelandra con el motivo
// si el modo no se admite (y entonces no escribe nada) o si no se puede
// escribir. SinElegir no escribe nada.
// VERI*FACTU solo se deja al acabar el año: pasar de VERI*FACTU en vigor a NO
// VERI*FACTU deja MODO como está y anota FIN=31-12-AAAA (el año de hoy); el
// nuevo modo rige desde el 1 de enero. Volver a elegir VERI*FACTU quita FIN.
void GuardarModoRegistros(const QString& carpetaPrograma, const AjustesModo& ajustes);
// FIN tal como se escribe y se envía: "31-12-2026".
QString TextoFinVerifactu(const QDate& fin);
// Lee FIN: el 31 de diciembre de un año; inválida si no lo es.
QDate LeerFinVerifactu(const QString& texto);
