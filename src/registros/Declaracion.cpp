/*
 * Builds the producer and installation data that identify this billing system, and the text of its
 * responsible declaration. Producer fields come from compile-time macros, and any left empty are
 * filled from the PRODUCTOR section of Registro.Ini in the program folder. ProductorVelandra does
 * that merge, and both SistemaVelandra and DeclaracionResponsable call it. The installation number
 * lives in the VERIFACTU section of the same file: LeerNumeroInstalacion only reads it, while
 * AsegurarNumeroInstalacion creates and saves one when it is missing. Each call rereads the file,
 * and nothing is cached between calls.
 */
#include "Declaracion.h"

#include "Registro.h"
#include "TIniFile.h"

#include "Error.h"

#include <QFileInfo>
#include <QUuid>
#include <optional>

#ifndef VELANDRA_PRODUCTOR_NOMBRE
// These empty defaults leave a build without the macros to take its producer data from the ini
// file, and OFalta marks in the declaration whatever is still blank.
#define VELANDRA_PRODUCTOR_NOMBRE ""
#endif
#ifndef VELANDRA_PRODUCTOR_NIF
#define VELANDRA_PRODUCTOR_NIF ""
#endif
#ifndef VELANDRA_PRODUCTOR_DIRECCION
#define VELANDRA_PRODUCTOR_DIRECCION ""
#endif
#ifndef VELANDRA_DECLARACION_LUGAR
#define VELANDRA_DECLARACION_LUGAR ""
#endif
#ifndef VELANDRA_DECLARACION_FECHA
#define VELANDRA_DECLARACION_FECHA ""
#endif
#ifndef VELANDRA_ID_SISTEMA
// Unlike the other macros, the system id has a non-empty default, so its ini key SISTEMA is only
// read when the macro is defined as blank or whitespace.
#define VELANDRA_ID_SISTEMA "VL"
#endif

namespace {

// This section and the key below are shared by the reader and the writer of the installation
// number, so both must keep the same names.
const QString SeccionVerifactu = QStringLiteral("VERIFACTU");
const QString ClaveInstalacion = QStringLiteral("INSTALACION");

// Blank values become a placeholder: "  " gives "(sin indicar en esta compilación)", while " X "
// gives "X".
QString OFalta(const QString& valor) {
    return valor.trimmed().isEmpty() ? QStringLiteral("(sin indicar en esta compilación)")
                                     : valor.trimmed();
}

} // namespace

namespace {

// Lo de la compilación manda; lo que ella deja vacío puede ponerlo
// Registro.Ini (sección PRODUCTOR): así un distribuidor que no compila, y las
// pruebas, dan los datos del productor sin tocar el programa.
QString DeCompilacionOIni(const char* compilado, const TIniFile* ini, const QString& clave) {
    // The trimmed compiled value wins when it is non-empty; without an ini the result is the empty
    // string.
    const QString valor = QString::fromUtf8(compilado).trimmed();
    if (!valor.isEmpty() || !ini)
        return valor;
    return ini->ReadString(QStringLiteral("PRODUCTOR"), clave, QString()).trimmed();
}

std::optional<TIniFile> IniProductor(const QString& carpetaPrograma) {
    if (carpetaPrograma.isEmpty() || !QFileInfo(RutaRegistro(carpetaPrograma)).isFile())
        return std::nullopt;
    try {
        // A read failure also gives nullopt: the producer fields stay empty, and the declaration
        // shows them as missing instead of aborting.
        return TIniFile(RutaRegistro(carpetaPrograma), TIniFile::Vista::AlDia, LimiteRegistro);
    } catch (const ErrorVelandra&) {
        // Quien lee Registro.Ini para lo suyo dice por qué no se puede.
        return std::nullopt;
    }
}

} // namespace

Productor ProductorVelandra(const QString& carpetaPrograma) {
    const std::optional<TIniFile> ini = IniProductor(carpetaPrograma);
    // This pointer into the optional stays valid while ini lives, which covers all six lookups in
    // the return below.
    const TIniFile* i = ini ? &*ini : nullptr;
    // The six values fill Productor in aggregate order, so reordering them or Productor's members
    // would silently swap fields.
    return {DeCompilacionOIni(VELANDRA_PRODUCTOR_NOMBRE, i, QStringLiteral("NOMBRE")),
            DeCompilacionOIni(VELANDRA_PRODUCTOR_NIF, i, QStringLiteral("NIF")),
            DeCompilacionOIni(VELANDRA_PRODUCTOR_DIRECCION, i, QStringLiteral("DIRECCION")),
            DeCompilacionOIni(VELANDRA_DECLARACION_LUGAR, i, QStringLiteral("LUGAR")),
            DeCompilacionOIni(VELANDRA_DECLARACION_FECHA, i, QStringLiteral("FECHA")),
            DeCompilacionOIni(VELANDRA_ID_SISTEMA, i, QStringLiteral("SISTEMA"))};
}

QString NombreSistemaVelandra() {
    return QStringLiteral("Velandra");
}

QString LeerNumeroInstalacion(const QString& carpetaPrograma) {
    // Here the file is opened directly, so any ErrorVelandra from opening it reaches the caller;
    // DeclaracionResponsable catches it.
    return TIniFile(RutaRegistro(carpetaPrograma))
        .ReadString(SeccionVerifactu, ClaveInstalacion, QString())
        .trimmed();
}

QString AsegurarNumeroInstalacion(const QString& carpetaPrograma) {
    // The read and the write happen in one LoteIni batch, so once a number is saved, later calls
    // return it instead of generating another.
    LoteIni lote(RutaRegistro(carpetaPrograma));
    const QString ya = lote.ReadString(SeccionVerifactu, ClaveInstalacion, QString()).trimmed();
    if (!ya.isEmpty())
        return ya;
    // The number is a random UUID, upper-cased and written without braces.
    const QString nuevo = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    lote.WriteString(SeccionVerifactu, ClaveInstalacion, nuevo);
    // Without Guardar the number is not persisted, and the next call would create a different one.
    lote.Guardar();
    return nuevo;
}

// The installation number is passed in rather than read here, so the caller decides whether to
// only read it or to create it.
SistemaInformatico SistemaVelandra(const QString& carpetaPrograma,
                                   const QString& numeroInstalacion) {
    const Productor p = ProductorVelandra(carpetaPrograma);
    SistemaInformatico s;
    s.nombreRazon = p.nombre;
    s.nif = p.nif;
    s.nombreSistema = NombreSistemaVelandra();
    s.idSistema = p.idSistema;
    s.version = QStringLiteral(VELANDRA_VERSION);
    s.numeroInstalacion = numeroInstalacion;
    // These flags are fixed to false, matching the "N - No" answers given to 1.e and 1.f in the
    // declaration text.
    s.soloVerifactu = false;
    s.multiplesObligados = false;
    s.indicadorMultiplesOT = false;
    return s;
}

QString DeclaracionResponsable(const QString& carpetaPrograma) {
    const Productor p = ProductorVelandra(carpetaPrograma);
    QString numeroInstalacion;
    // A Registro.Ini that cannot be read leaves numeroInstalacion empty, and the last line then
    // shows "(sin asignar)".
    try {
        numeroInstalacion = LeerNumeroInstalacion(carpetaPrograma);
    } catch (const ErrorVelandra&) {
        // Un Registro.Ini que no se lee: la declaración dice que falta.
    }
    // The list alternates each numbered question with its answer, and each empty QString becomes a
    // blank line once joined.
    QStringList t;
    t << QStringLiteral("DECLARACIÓN RESPONSABLE DEL SISTEMA INFORMÁTICO DE FACTURACIÓN")
      << QString()
      << QStringLiteral("1.a) Nombre del sistema informático a que se refiere esta declaración "
                        "responsable:")
      << NombreSistemaVelandra()
      << QStringLiteral("1.b) Código identificador del sistema informático a que se refiere el "
                        "apartado a) de esta declaración responsable:")
      << OFalta(p.idSistema)
      << QStringLiteral("1.c) Identificador completo de la versión concreta del sistema "
                        "informático a que se refiere esta declaración responsable:")
      << QStringLiteral(VELANDRA_VERSION)
      << QStringLiteral("1.d) Componentes, hardware y software, de que consta el sistema "
                        "informático a que se refiere esta declaración responsable, junto con "
                        "una breve descripción de lo que hace dicho sistema informático y de sus "
                        "principales funcionalidades:")
      << QStringLiteral("Se trata únicamente de un programa (aplicación de escritorio y su "
                        "compañera de línea de órdenes) que se instala en el equipo del "
                        "usuario. Permite preparar, comprobar, firmar e imprimir facturas "
                        "electrónicas Facturae dirigidas a las administraciones públicas, "
                        "llevar el libro de facturas expedidas y, por cada factura expedida, "
                        "generar su registro de facturación encadenado y firmado, el registro "
                        "de eventos y el código QR tributario, y exportar los registros.")
      << QStringLiteral("1.e) Indicación de si el sistema informático a que se refiere esta "
                        "declaración responsable se ha producido de tal manera que, a los "
                        "efectos de cumplir con el Reglamento, solo pueda funcionar "
                        "exclusivamente como «VERI*FACTU»:")
      << QStringLiteral("N - No")
      << QStringLiteral("1.f) Indicación de si el sistema informático a que se refiere la "
                        "declaración responsable permite ser usado por varios obligados "
                        "tributarios o por un mismo usuario para dar soporte a la facturación "
                        "de varios obligados tributarios:")
      << QStringLiteral("N - No")
      << QStringLiteral("1.g) Tipos de firma utilizados para firmar los registros de facturación "
                        "y de evento en el caso de que el sistema informático a que se refiere "
                        "esta declaración responsable no sea utilizado como «VERI*FACTU»:")
      << QStringLiteral("Firma electrónica XAdES Enveloped (clase EPES, política de firma de la "
                        "Administración General del Estado urn:oid:2.16.724.1.3.1.1.2.1.9), "
                        "RSA con SHA-256, con el certificado electrónico cualificado del "
                        "obligado tributario.")
      << QStringLiteral("1.h) Razón social de la entidad productora del sistema informático a "
                        "que se refiere esta declaración responsable:")
      << OFalta(p.nombre)
      << QStringLiteral("1.i) Número de identificación fiscal (NIF) español de la entidad "
                        "productora del sistema informático a que se refiere esta declaración "
                        "responsable:")
      << OFalta(p.nif)
      << QStringLiteral("1.j) Dirección postal completa de contacto de la entidad productora del "
                        "sistema informático a que se refiere esta declaración responsable:")
      << OFalta(p.direccion)
      << QStringLiteral("1.k) La entidad productora del sistema informático a que se refiere esta "
                        "declaración responsable hace constar que dicho sistema informático, en "
                        "la versión indicada en ella, cumple con lo dispuesto en el artículo "
                        "29.2.j) de la Ley 58/2003, de 17 de diciembre, General Tributaria, en "
                        "el Reglamento que establece los requisitos que deben adoptar los "
                        "sistemas y programas informáticos o electrónicos que soporten los "
                        "procesos de facturación de empresarios y profesionales, y la "
                        "estandarización de formatos de los registros de facturación, aprobado "
                        "por el Real Decreto 1007/2023, de 5 de diciembre, en la Orden "
                        "HAC/1177/2024, de 17 de octubre, y en la sede electrónica de la "
                        "Agencia Estatal de Administración Tributaria para todo aquello que "
                        "complete los requisitos técnicos de dicha orden.")
      << QStringLiteral("1.l) - Fecha en que la entidad productora de este sistema informático "
                        "suscribe esta declaración responsable del mismo:")
      << OFalta(p.fecha)
      << QStringLiteral("    - Lugar en que la entidad productora de este sistema informático "
                        "suscribe esta declaración responsable del mismo:")
      << OFalta(p.lugar) << QString()
      << QStringLiteral("Número de instalación: %1")
             .arg(numeroInstalacion.trimmed().isEmpty() ? QStringLiteral("(sin asignar)")
                                                        : numeroInstalacion.trimmed());
    // Lines are separated by a bare '\n', so the text carries no trailing newline.
    return t.join(QLatin1Char('\n'));
}
