/*
 * Reads and writes the program's own settings in Registro.Ini inside the program folder: the
 * issuer data, the AutoFirma keys, values remembered by the window, the signing certificate and
 * the VERI*FACTU mode. Readers that need several keys take one snapshot TIniFile, so all their
 * values come from one state of the file, and writers of several keys collect them in a LoteIni
 * that ends with one Guardar call. Single remembered values are written straight through TIniFile.
 * The mode depends on the stored MODO, ENTORNO and FIN and on a day that tests can pin with
 * FijarHoyRegistros.
 */
#include "Registro.h"

#include "Error.h"
#include "TIniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Section names shared by each reader and its writer, so both always address the same section.
const QString kMisDatos = QStringLiteral("MISDATOS");
const QString kAutoFirma = QStringLiteral("AUTOFIRMA");
const QString kVentana = QStringLiteral("VENTANA");
const QString kCertificado = QStringLiteral("CERTIFICADO");

} // namespace

QString RutaRegistro(const QString& carpetaPrograma) {
    return QDir(carpetaPrograma).filePath(QStringLiteral("Registro.Ini"));
}

QString RutaConcellos(const QString& carpetaPrograma) {
    return QDir(carpetaPrograma).filePath(QStringLiteral("Concellos.Ini"));
}

QString RutaImportacion(const QString& carpetaPrograma) {
    // QDir::filePath joins the relative part under the folder: for a folder X it gives
    // X/Importa/Factura.Ini.
    return QDir(carpetaPrograma).filePath(QStringLiteral("Importa/Factura.Ini"));
}

namespace {

// Las lecturas, de una sola vez: nunca la mitad de un guardado de otro proceso.
TIniFile LeerRegistro(const QString& carpetaPrograma) {
    return TIniFile(RutaRegistro(carpetaPrograma), TIniFile::Vista::Instantanea, LimiteRegistro);
}

} // namespace

// Keys that are missing come back empty. There is no check that the file exists, and ErrorVelandra
// from TIniFile reaches the caller.
AjustesAutoFirma LeerAutoFirma(const QString& carpetaPrograma) {
    const TIniFile ini = LeerRegistro(carpetaPrograma);
    AjustesAutoFirma a;
    a.RUTAPROGRAMA = ini.ReadString(kAutoFirma, QStringLiteral("RUTAPROGRAMA"), QString());
    a.PROGRAMA = ini.ReadString(kAutoFirma, QStringLiteral("PROGRAMA"), QString());
    a.COMANDO = ini.ReadString(kAutoFirma, QStringLiteral("COMANDO"), QString());
    a.FIRMA = ini.ReadString(kAutoFirma, QStringLiteral("FIRMA"), QString());
    return a;
}

// All four keys are written, empty ones included, so clearing a field in the settings really
// clears it in the file.
void GuardarAutoFirma(const QString& carpetaPrograma, const AjustesAutoFirma& ajustes) {
    LoteIni ini(RutaRegistro(carpetaPrograma), LimiteRegistro);
    ini.WriteString(kAutoFirma, QStringLiteral("RUTAPROGRAMA"), ajustes.RUTAPROGRAMA);
    ini.WriteString(kAutoFirma, QStringLiteral("PROGRAMA"), ajustes.PROGRAMA);
    ini.WriteString(kAutoFirma, QStringLiteral("COMANDO"), ajustes.COMANDO);
    ini.WriteString(kAutoFirma, QStringLiteral("FIRMA"), ajustes.FIRMA);
    ini.Guardar();
}

// Returns 'J' or 'F', or a null QChar when the file is missing or PERSONA starts otherwise.
// Example: "fisica" gives 'f', which is rejected, while "Física" gives 'F'. On that null return
// the bank fields of emisor have already been overwritten.
QChar LeerMisDatos(const QString& carpetaPrograma, DatosEmisor& emisor) {
    const QString ruta = RutaRegistro(carpetaPrograma);
    if (!QFileInfo(ruta).isFile())
        return QChar();
    const TIniFile ini = LeerRegistro(carpetaPrograma);
    const auto leer = [&](const char* clave) {
        return ini.ReadString(kMisDatos, QLatin1String(clave), QString());
    };

    emisor.Entidad = leer("ENTIDAD");
    emisor.Oficina = leer("OFICINA");
    emisor.DC = leer("DC");
    emisor.Cuenta = leer("CUENTA");
    emisor.IBAN = leer("IBAN");

    // Solo cuenta la primera letra de PERSONA, y solo en mayúscula.
    const QString persona = leer("PERSONA");
    const QChar tipo = persona.isEmpty() ? QChar() : persona.front();
    if (tipo != u'J' && tipo != u'F')
        return QChar();

    emisor.TipoPersona = tipo;
    emisor.Nombre = leer("NOMBRE");
    // For 'J' the surname fields of emisor keep whatever the caller had in them.
    if (tipo == u'F') {
        emisor.Apellido1 = leer("APELLIDO1");
        emisor.Apellido2 = leer("APELLIDO2");
    }
    emisor.Direccion = leer("DIRECCION");
    emisor.CP = leer("CP");
    emisor.Poblacion = leer("POBLACION");
    emisor.Provincia = leer("PROVINCIA");
    emisor.NIF = leer("NIF");
    emisor.Contacto = leer("CONTACTO");
    emisor.Mail = leer("MAIL");
    // Una persona física no tiene contacto: se lee pero no se guarda.
    if (tipo == u'F')
        emisor.Contacto.clear();
    return tipo;
}

void GuardarMisDatos(const QString& carpetaPrograma, const DatosEmisor& emisor) {
    LoteIni ini(RutaRegistro(carpetaPrograma), LimiteRegistro);
    const auto escribir = [&](const char* clave, const QString& valor) {
        ini.WriteString(kMisDatos, QLatin1String(clave), valor);
    };
    // Any TipoPersona other than 'F' is stored as "J", so it reads back as a legal person.
    const bool fisica = emisor.TipoPersona == u'F';

    escribir("ENTIDAD", emisor.Entidad);
    escribir("OFICINA", emisor.Oficina);
    escribir("DC", emisor.DC);
    escribir("CUENTA", emisor.Cuenta);
    escribir("IBAN", emisor.IBAN);
    escribir("PERSONA", fisica ? QStringLiteral("F") : QStringLiteral("J"));
    escribir("NOMBRE", emisor.Nombre);
    // Las claves del otro tipo se quedan como estaban.
    if (fisica) {
        escribir("APELLIDO1", emisor.Apellido1);
        escribir("APELLIDO2", emisor.Apellido2);
    }
    escribir("DIRECCION", emisor.Direccion);
    escribir("CP", emisor.CP);
    escribir("POBLACION", emisor.Poblacion);
    escribir("PROVINCIA", emisor.Provincia);
    escribir("NIF", emisor.NIF);
    // CONTACTO is emptied for a natural person, which matches the reader discarding it.
    escribir("CONTACTO", fisica ? QString() : emisor.Contacto);
    escribir("MAIL", emisor.Mail);
    ini.Guardar();
}

// Here an unreadable file counts as registered, so the caller goes on to the read that reports the
// real error.
bool HayMisDatos(const QString& carpetaPrograma) {
    const QString ruta = RutaRegistro(carpetaPrograma);
    try {
        return QFileInfo(ruta).isFile() && TIniFile(ruta).SectionExists(kMisDatos);
    } catch (const ErrorVelandra&) {
        // Un Registro.Ini que no se puede leer no es "sin registrar": su error
        // lo dice quien lee los datos.
        return true;
    }
}

QString LeerCarpetaFacturas(const QString& carpetaPrograma) {
    const QString ruta = RutaRegistro(carpetaPrograma);
    if (!QFileInfo(ruta).isFile())
        return {};
    QString carpeta;
    try {
        // Unlike LeerDeVentana, the value is not trimmed, so a folder with blanks around it fails
        // the isDir test.
        carpeta = TIniFile(ruta).ReadString(kVentana, QStringLiteral("CARPETA"), QString());
    } catch (const ErrorVelandra&) {
        // Solo es una carpeta propuesta: sin ella se empieza en la de siempre.
        return {};
    }
    // Una carpeta que ya no está no se propone.
    return QFileInfo(carpeta).isDir() ? carpeta : QString();
}

// A single key goes straight through TIniFile, with no LoteIni batch and no limit.
void GuardarCarpetaFacturas(const QString& carpetaPrograma, const QString& carpeta) {
    TIniFile ini(RutaRegistro(carpetaPrograma));
    ini.WriteString(kVentana, QStringLiteral("CARPETA"), carpeta);
}

namespace {

// Shared by the remembered window values: missing file or ErrorVelandra gives an empty string,
// otherwise the value is trimmed.
QString LeerDeVentana(const QString& carpetaPrograma, const QString& clave) {
    const QString ruta = RutaRegistro(carpetaPrograma);
    if (!QFileInfo(ruta).isFile())
        return {};
    try {
        return TIniFile(ruta).ReadString(kVentana, clave, QString()).trimmed();
    } catch (const ErrorVelandra&) {
        // Es lo recordado de la última vez: sin ello se empieza como siempre.
        return {};
    }
}

} // namespace

QString LeerConcelloElegido(const QString& carpetaPrograma) {
    return LeerDeVentana(carpetaPrograma, QStringLiteral("CONCELLO"));
}

void GuardarConcelloElegido(const QString& carpetaPrograma, const QString& concello) {
    TIniFile ini(RutaRegistro(carpetaPrograma));
    ini.WriteString(kVentana, QStringLiteral("CONCELLO"), concello);
}

QString LeerTipoIRPF(const QString& carpetaPrograma) {
    return LeerDeVentana(carpetaPrograma, QStringLiteral("IRPF"));
}

void GuardarTipoIRPF(const QString& carpetaPrograma, const QString& tipo) {
    TIniFile ini(RutaRegistro(carpetaPrograma));
    ini.WriteString(kVentana, QStringLiteral("IRPF"), tipo);
}

QString LeerCertificadoFirma(const QString& carpetaPrograma) {
    const QString ruta = RutaRegistro(carpetaPrograma);
    if (!QFileInfo(ruta).isFile())
        return {};
    // ErrorVelandra is not caught here; MotivoModoNoAdmitido turns it into its returned message.
    return TIniFile(ruta).ReadString(kCertificado, QStringLiteral("FICHERO"), QString()).trimmed();
}

void GuardarCertificadoFirma(const QString& carpetaPrograma, const QString& fichero) {
    TIniFile ini(RutaRegistro(carpetaPrograma));
    ini.WriteString(kCertificado, QStringLiteral("FICHERO"), fichero);
}

namespace {
const QString kVerifactu = QStringLiteral("VERIFACTU");
// La fecha fijada por las pruebas; inválida: la del reloj.
QDate hoyFijado;
} // namespace

// With an invalid hoyFijado (the default), the system clock decides.
QDate HoyRegistros() {
    return hoyFijado.isValid() ? hoyFijado : QDate::currentDate();
}

void FijarHoyRegistros(const QDate& hoy) {
    hoyFijado = hoy;
}

QString TextoFinVerifactu(const QDate& fin) {
    return fin.toString(QStringLiteral("dd-MM-yyyy"));
}

// Only a 31-12 value in dd-MM-yyyy survives; any other day, or any other format, gives an invalid
// QDate, which callers read as no end set.
QDate LeerFinVerifactu(const QString& texto) {
    const QDate fin = QDate::fromString(texto.trimmed(), QStringLiteral("dd-MM-yyyy"));
    // Solo se deja VERI*FACTU al acabar un año.
    return fin.isValid() && fin.month() == 12 && fin.day() == 31 ? fin : QDate();
}

// SinElegir maps to an empty text. GuardarModoRegistros returns before calling this for SinElegir,
// so an empty MODO is never written.
QString TextoModo(ModoRegistros modo) {
    switch (modo) {
    case ModoRegistros::NoVerifactu:
        return QStringLiteral("NO VERIFACTU");
    case ModoRegistros::Verifactu:
        return QStringLiteral("VERIFACTU");
    case ModoRegistros::SinElegir:
        break;
    }
    return {};
}

// Anything but Pruebas is written as PRODUCCION.
QString TextoEntorno(EntornoRegistros entorno) {
    return entorno == EntornoRegistros::Pruebas ? QStringLiteral("PRUEBAS")
                                                : QStringLiteral("PRODUCCION");
}

AjustesModo LeerModoRegistros(const QString& carpetaPrograma) {
    return LeerModoRegistros(carpetaPrograma, HoyRegistros());
}

// Defaults are returned when the file is missing or unreadable. A MODO matching neither text stays
// SinElegir and is kept in Desconocido, and an ENTORNO other than PRUEBAS keeps the default
// environment.
AjustesModo LeerModoRegistros(const QString& carpetaPrograma, const QDate& hoy) {
    AjustesModo a;
    const QString ruta = RutaRegistro(carpetaPrograma);
    if (!QFileInfo(ruta).isFile())
        return a;
    QString modo, entorno, fin;
    try {
        const TIniFile ini = LeerRegistro(carpetaPrograma);
        modo = ini.ReadString(kVerifactu, QStringLiteral("MODO"), QString()).trimmed();
        entorno = ini.ReadString(kVerifactu, QStringLiteral("ENTORNO"), QString()).trimmed();
        fin = ini.ReadString(kVerifactu, QStringLiteral("FIN"), QString()).trimmed();
    } catch (const ErrorVelandra&) {
        // Sin poder leerlo no hay modo elegido: nada cambia.
        return a;
    }
    // Como lo lee quien envía: sin distinguir mayúsculas.
    const auto es = [](const QString& valor, ModoRegistros m) {
        return valor.compare(TextoModo(m), Qt::CaseInsensitive) == 0;
    };
    if (es(modo, ModoRegistros::NoVerifactu))
        a.Modo = ModoRegistros::NoVerifactu;
    else if (es(modo, ModoRegistros::Verifactu))
        a.Modo = ModoRegistros::Verifactu;
    else
        a.Desconocido = modo;
    if (entorno.compare(TextoEntorno(EntornoRegistros::Pruebas), Qt::CaseInsensitive) == 0)
        a.Entorno = EntornoRegistros::Pruebas;
    // El fin pedido cuenta en VERI*FACTU; pasado ese día, rige NO VERI*FACTU.
    if (a.Modo == ModoRegistros::Verifactu) {
        a.FinVerifactu = LeerFinVerifactu(fin);
        // The comparison is strict, so the end day itself still counts as VERI*FACTU. Example:
        // with FIN at 31-12 of some year, the next day gives NoVerifactu, and FinVerifactu stays
        // set for the caller.
        if (a.FinVerifactu.isValid() && hoy > a.FinVerifactu)
            a.Modo = ModoRegistros::NoVerifactu;
    }
    return a;
}

// Only NO VERI*FACTU needs a certificate. An empty result means the mode may be saved; any other
// result is the message to show.
QString MotivoModoNoAdmitido(const QString& carpetaPrograma, ModoRegistros modo) {
    if (modo != ModoRegistros::NoVerifactu)
        return {};
    QString certificado;
    try {
        certificado = LeerCertificadoFirma(carpetaPrograma);
    } catch (const ErrorVelandra& error) {
        return error.mensaje();
    }
    if (certificado.isEmpty())
        return QStringLiteral("El modo «NO VERI*FACTU» firma cada registro de facturación con su "
                              "certificado, y aún no ha elegido ninguno. Elíjalo antes en "
                              "«Certificado de firma».");
    // A relative certificate path is resolved against the program folder, not the working
    // directory.
    const QFileInfo fichero(QDir(carpetaPrograma).absoluteFilePath(certificado));
    if (!fichero.isFile())
        return QStringLiteral("El modo «NO VERI*FACTU» firma cada registro de facturación con su "
                              "certificado, y el elegido en «Certificado de firma» (%1) ya no "
                              "está. Elija otro antes.")
            .arg(QDir::toNativeSeparators(fichero.filePath()));
    return {};
}

// Throws ErrorVelandra with the refusal message. The earlier mode is read with the same day, so an
// end already passed makes it NoVerifactu, and switching then takes the normal path below.
void GuardarModoRegistros(const QString& carpetaPrograma, const AjustesModo& ajustes) {
    if (ajustes.Modo == ModoRegistros::SinElegir)
        return;
    const QString motivo = MotivoModoNoAdmitido(carpetaPrograma, ajustes.Modo);
    if (!motivo.isEmpty())
        throw ErrorVelandra(motivo);
    const QDate hoy = HoyRegistros();
    const AjustesModo antes = LeerModoRegistros(carpetaPrograma, hoy);
    LoteIni ini(RutaRegistro(carpetaPrograma), LimiteRegistro);
    // MODO is left as VERIFACTU and only FIN is written, so LeerModoRegistros keeps reporting
    // VERI*FACTU until the last day of the year has passed.
    if (ajustes.Modo == ModoRegistros::NoVerifactu && antes.Modo == ModoRegistros::Verifactu) {
        // VERI*FACTU en vigor solo se deja al acabar el año: se sigue
        // enviando hasta el 31 de diciembre y cada envío lo avisa.
        ini.WriteString(kVerifactu, QStringLiteral("FIN"),
                        TextoFinVerifactu(QDate(hoy.year(), 12, 31)));
        ini.Guardar();
        return;
    }
    ini.WriteString(kVerifactu, QStringLiteral("MODO"), TextoModo(ajustes.Modo));
    // ENTORNO is only written for VERI*FACTU; for NO VERI*FACTU the stored value stays as it was.
    if (ajustes.Modo == ModoRegistros::Verifactu)
        ini.WriteString(kVerifactu, QStringLiteral("ENTORNO"), TextoEntorno(ajustes.Entorno));
    // Un fin pedido (o ya pasado) no vale para el modo que se elige ahora.
    ini.DeleteKey(kVerifactu, QStringLiteral("FIN"));
    ini.Guardar();
}
