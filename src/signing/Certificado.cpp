/*
 * Opens a password-protected PKCS#12 file and keeps the signer's certificate and private key, and
 * reads the data shown and checked for an X.509 certificate. Abrir reads the file with a size
 * limit and decodes the DER. Before any password work, it scans the iteration counts the file
 * declares. It then checks the MAC, parses the key and certificate, and fills DatosCertificado
 * through LeerDatosCertificado. MotivoRechazoCertificado applies one set of validity, usage and
 * key rules to that data, and the NIF helpers find and normalise tax identifiers in subject
 * fields.
 */
#include "Certificado.h"

#include "ClaveSecreta.h"
#include "Error.h"
#include "FormatoUsuario.h"
#include "LecturaAcotada.h"
#include "XmlFirma.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Un certificado PKCS#12 de verdad ocupa unos pocos KB.
constexpr qint64 TamanoMaximoCertificado = 1024 * 1024;

// Only the first entry with this NID is read. Its value is converted to UTF-8 and trimmed, and the
// result is empty if the field is absent or the conversion fails.
QString Campo(const X509_NAME* nombre, int nid) {
    const int i = X509_NAME_get_index_by_NID(nombre, nid, -1);
    if (i < 0)
        return {};
    const ASN1_STRING* valor = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nombre, i));
    unsigned char* utf8 = nullptr;
    // A negative length means the conversion failed and nothing was allocated, so there is nothing
    // to free.
    const int n = ASN1_STRING_to_UTF8(&utf8, valor);
    if (n < 0)
        return {};
    QString texto = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n).trimmed();
    OPENSSL_free(utf8);
    return texto;
}

// The result is empty for a null or unparseable time. tm_year counts from 1900 and tm_mon from 0,
// which is why 1900 and 1 are added.
QDateTime Fecha(const ASN1_TIME* t) {
    struct tm f {};
    if (t == nullptr || ASN1_TIME_to_tm(t, &f) != 1)
        return {};
    return QDateTime(QDate(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday),
                     QTime(f.tm_hour, f.tm_min, f.tm_sec), Qt::UTC);
}

// The instant is converted to local time before taking its date, so a time near midnight UTC can
// show as the neighbouring day.
QString Dia(const QDateTime& momento) {
    return FechaUsuario(momento.toLocalTime().date());
}

// Deleter that lets unique_ptr release the parsed PKCS12 structure on every exit path of Abrir.
struct LiberarPkcs12 {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// Las vueltas de la derivación de la clave y del MAC de un PKCS#12: los de
// verdad usan de 1 000 a unas 600 000; más de esto solo sirve para tener al
// programa ocupado minutos, y se rechaza antes de ninguna cuenta.
constexpr long IteracionesMaximas = 1000000;

// A missing integer counts as 0. Any negative result, whether a real negative count or one that
// does not fit, becomes one above the limit so the file is rejected.
long Entero(const ASN1_INTEGER* n) {
    if (n == nullptr)
        return 0;
    const long v = ASN1_INTEGER_get(n);
    return v < 0 ? IteracionesMaximas + 1 : v; // -1: no cabe en un long
}

// Las vueltas de un algoritmo de cifrado por contraseña (PBES1 o PBES2 con
// PBKDF2); 0 si no es uno de ellos.
long IteracionesCifrado(const X509_ALGOR* algoritmo) {
    if (algoritmo == nullptr)
        return 0;
    const ASN1_OBJECT* oid = nullptr;
    int tipo = 0;
    const void* valor = nullptr;
    X509_ALGOR_get0(&oid, &tipo, &valor, algoritmo);
    // Parameters that are not a SEQUENCE are not counted and give 0.
    if (tipo != V_ASN1_SEQUENCE || valor == nullptr)
        return 0;
    const ASN1_STRING* parametros = static_cast<const ASN1_STRING*>(valor);
    // In PBES2 the count sits in the PBKDF2 parameters nested inside keyfunc. Unparseable PBES2 or
    // PBKDF2 parameters count as over the limit, and a key derivation function other than PBKDF2
    // gives 0.
    if (OBJ_obj2nid(oid) == NID_pbes2) {
        PBE2PARAM* pbe2 =
            static_cast<PBE2PARAM*>(ASN1_item_unpack(parametros, ASN1_ITEM_rptr(PBE2PARAM)));
        if (pbe2 == nullptr)
            return IteracionesMaximas + 1;
        long vueltas = 0;
        const ASN1_OBJECT* kdf = nullptr;
        const void* valorKdf = nullptr;
        X509_ALGOR_get0(&kdf, &tipo, &valorKdf, pbe2->keyfunc);
        if (OBJ_obj2nid(kdf) == NID_id_pbkdf2 && tipo == V_ASN1_SEQUENCE) {
            PBKDF2PARAM* kdfp = static_cast<PBKDF2PARAM*>(ASN1_item_unpack(
                static_cast<const ASN1_STRING*>(valorKdf), ASN1_ITEM_rptr(PBKDF2PARAM)));
            vueltas = kdfp ? Entero(kdfp->iter) : IteracionesMaximas + 1;
            PBKDF2PARAM_free(kdfp);
        }
        PBE2PARAM_free(pbe2);
        return vueltas;
    }
    // Any other algorithm is read as PBES1 parameters. If they do not parse, the result is 0
    // rather than a rejection.
    PBEPARAM* pbe = static_cast<PBEPARAM*>(ASN1_item_unpack(parametros, ASN1_ITEM_rptr(PBEPARAM)));
    const long vueltas = pbe ? Entero(pbe->iter) : 0;
    PBEPARAM_free(pbe);
    return vueltas;
}

// Only shrouded key bags carry their own encryption, so other bag types are skipped. A null or
// empty stack gives 0 because the loop never runs.
long IteracionesBolsas(const STACK_OF(PKCS12_SAFEBAG) * bolsas) {
    long maximo = 0;
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bolsas); ++i) {
        const PKCS12_SAFEBAG* bolsa = sk_PKCS12_SAFEBAG_value(bolsas, i);
        if (PKCS12_SAFEBAG_get_nid(bolsa) != NID_pkcs8ShroudedKeyBag)
            continue;
        const X509_ALGOR* algoritmo = nullptr;
        X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bolsa), &algoritmo, nullptr);
        maximo = std::max(maximo, IteracionesCifrado(algoritmo));
    }
    return maximo;
}

// Las vueltas más altas del fichero (el MAC, las partes cifradas y la clave
// protegida), sin contraseña: lo que se mira antes de gastar nada en él.
long IteracionesPkcs12(PKCS12* p12) {
    // The result is the highest count found. Example: MAC 2 000, encrypted part 10 000 and key bag
    // 2 000 000 give 2 000 000, which is above the limit, so Abrir rejects the file.
    long maximo = 0;
    const ASN1_INTEGER* iteracionesMac = nullptr;
    // With no MAC, there is no MAC count to take.
    if (PKCS12_mac_present(p12)) {
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iteracionesMac, p12);
        // Sin el campo, una vuelta.
        maximo = iteracionesMac ? Entero(iteracionesMac) : 1;
    }
    // If the authenticated safes cannot be unpacked, only the MAC count is known and is returned.
    STACK_OF(PKCS7)* partes = PKCS12_unpack_authsafes(p12);
    if (partes == nullptr)
        return maximo;
    // The scan stops as soon as the limit is passed, since the file is rejected anyway.
    for (int i = 0; i < sk_PKCS7_num(partes) && maximo <= IteracionesMaximas; ++i) {
        PKCS7* parte = sk_PKCS7_value(partes, i);
        const int tipo = OBJ_obj2nid(parte->type);
        // An encrypted part declares its algorithm directly. A plain data part is unpacked so that
        // its shrouded keys can be checked.
        if (tipo == NID_pkcs7_encrypted && parte->d.encrypted && parte->d.encrypted->enc_data) {
            maximo = std::max(maximo, IteracionesCifrado(parte->d.encrypted->enc_data->algorithm));
        } else if (tipo == NID_pkcs7_data) {
            STACK_OF(PKCS12_SAFEBAG)* bolsas = PKCS12_unpack_p7data(parte);
            maximo = std::max(maximo, IteracionesBolsas(bolsas));
            sk_PKCS12_SAFEBAG_pop_free(bolsas, PKCS12_SAFEBAG_free);
        }
    }
    sk_PKCS7_pop_free(partes, PKCS7_free);
    // Unpacking failures leave entries on the OpenSSL error queue. They are cleared so that later
    // checks in Abrir do not see them.
    ERR_clear_error();
    return maximo;
}

} // namespace

// Keeps only letters and digits, in upper case. Example: "12.345.678-z" becomes "12345678Z". Nine
// characters is not 11, so nothing is stripped.
QString NormalizarNif(const QString& nif) {
    QString n;
    for (const QChar c : nif)
        if (c.isLetterOrNumber())
            n += c.toUpper();
    // "ESB15123456": el prefijo del país sobra si deja un NIF de 9.
    if (n.size() == 11 && n.startsWith(QLatin1String("ES")))
        n.remove(0, 2);
    return n;
}

// The whole text is upper-cased first, and only the first match is returned. Example: in
// "IDCES-12345678Z" the hyphen counts as a boundary, so "12345678Z" is found.
QString BuscarNif(const QString& texto) {
    // DNI (8 cifras y letra), NIE (X, Y o Z, 7 cifras y letra) y el de una
    // entidad (letra, 7 cifras y cifra o letra de control), como palabra suelta.
    static const QRegularExpression nif(
        QStringLiteral("(?<![A-Z0-9])([0-9]{8}[A-Z]|[XYZ][0-9]{7}[A-Z]|[ABCDEFGHJNPQRSUVW][0-9]{7}["
                       "0-9A-J])(?![A-Z0-9])"));
    const QRegularExpressionMatch m = nif.match(texto.toUpper());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Gives the personal NIF first, then the entity's, skipping empty ones, so the list has zero to
// two items.
QStringList DatosCertificado::Nifs() const {
    QStringList nifs;
    for (const QString& n : {nif, nifEntidad})
        if (!n.isEmpty())
            nifs << NormalizarNif(n);
    return nifs;
}

// The holder falls back from CN to given name plus surname, then to the organisation name.
DatosCertificado LeerDatosCertificado(const x509_st* certificado) {
    DatosCertificado d;
    const X509_NAME* sujeto = X509_get_subject_name(certificado);
    const QString cn = Campo(sujeto, NID_commonName);
    d.titular = cn;
    if (d.titular.isEmpty())
        d.titular = (Campo(sujeto, NID_givenName) + QLatin1Char(' ') + Campo(sujeto, NID_surname))
                        .trimmed();
    if (d.titular.isEmpty())
        d.titular = Campo(sujeto, NID_organizationName);
    // El NIF de la persona va en serialNumber ("IDCES-12345678Z") o en el CN
    // ("APELLIDOS NOMBRE - NIF 12345678Z").
    d.nif = BuscarNif(Campo(sujeto, NID_serialNumber));
    // The CN is searched only when serialNumber holds no NIF.
    if (d.nif.isEmpty())
        d.nif = BuscarNif(cn);
    d.nifEntidad = BuscarNif(Campo(sujeto, NID_organizationIdentifier));
    // An entity NIF equal to the personal one is dropped, so Nifs and NifVisible do not list it
    // twice.
    if (d.nifEntidad == d.nif)
        d.nifEntidad.clear();

    // The issuer falls back from CN to the organisation name.
    const X509_NAME* emisor = X509_get_issuer_name(certificado);
    d.emisor = Campo(emisor, NID_commonName);
    if (d.emisor.isEmpty())
        d.emisor = Campo(emisor, NID_organizationName);
    d.validoDesde = Fecha(X509_get0_notBefore(certificado));
    d.validoHasta = Fecha(X509_get0_notAfter(certificado));

    // The extension flag and key usage getters take a non-const X509, hence the cast.
    X509* c = const_cast<X509*>(certificado);
    // usoFirma keeps its default of true unless a key usage extension exists. When it does,
    // digital signature or non-repudiation is required.
    if (X509_get_extension_flags(c) & EXFLAG_KUSAGE)
        d.usoFirma = (X509_get_key_usage(c) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
    // Without a public key, claveRsa stays false and bitsClave stays 0, and both are rejected by
    // MotivoRechazoCertificado.
    if (const EVP_PKEY* clave = X509_get0_pubkey(certificado)) {
        d.claveRsa = EVP_PKEY_get_base_id(clave) == EVP_PKEY_RSA;
        d.bitsClave = EVP_PKEY_get_bits(clave);
    }
    return d;
}

// Owns the certificate and the key, and frees both on destruction. Both free functions accept
// null, so a partly filled object is also released.
struct CertificadoFirma::Datos_ {
    X509* certificado = nullptr;
    EVP_PKEY* clave = nullptr;
    DatosCertificado datos;
    ~Datos_() {
        X509_free(certificado);
        EVP_PKEY_free(clave);
    }
};

// Only Abrir builds an instance, so every object comes from a successfully opened file.
CertificadoFirma::CertificadoFirma(std::unique_ptr<Datos_> d) : d_(std::move(d)) {}
// After a move the source holds no data, and its accessors must not be called.
CertificadoFirma::CertificadoFirma(CertificadoFirma&&) noexcept = default;
CertificadoFirma& CertificadoFirma::operator=(CertificadoFirma&&) noexcept = default;
CertificadoFirma::~CertificadoFirma() = default;

const DatosCertificado& CertificadoFirma::Datos() const {
    return d_->datos;
}
x509_st* CertificadoFirma::Certificado() const {
    return d_->certificado;
}
evp_pkey_st* CertificadoFirma::Clave() const {
    return d_->clave;
}

// Each step below throws before the next one runs. The order is: read, decode, limit iterations,
// verify the MAC, parse, then check for a key and a certificate.
CertificadoFirma CertificadoFirma::Abrir(const QString& ruta, const ClaveSecreta& clave) {
    xmlfirma::Iniciar();
    const QString nombre = QDir::toNativeSeparators(ruta);
    // El lector acotado: solo un fichero normal, sin bloquear, con su límite.
    QByteArray bytes;
    // Every read failure becomes its own message, with the path shown in native separators.
    switch (LeerFichero(ruta, TamanoMaximoCertificado, bytes)) {
    case LecturaFichero::Bien:
        break;
    case LecturaFichero::Grande:
        throw ErrorVelandra(QStringLiteral("El fichero %1 es demasiado grande para ser un "
                                           "certificado (.p12 o .pfx).")
                                .arg(nombre));
    case LecturaFichero::NoEsFichero:
        throw ErrorVelandra(QStringLiteral("No se pudo leer el certificado %1: no es un fichero "
                                           "normal.")
                                .arg(nombre));
    case LecturaFichero::NoSeAbre:
    case LecturaFichero::Error:
        throw ErrorVelandra(QStringLiteral("No se pudo leer el certificado %1: no existe o no "
                                           "hay permiso para leerlo.")
                                .arg(nombre));
    }

    // The error queue is emptied so that any error after this point comes from this file.
    ERR_clear_error();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // d2i_PKCS12 advances p. The unique_ptr frees the structure on every exception thrown below.
    std::unique_ptr<PKCS12, LiberarPkcs12> p12(d2i_PKCS12(nullptr, &p, bytes.size()));
    if (!p12)
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no es un certificado PKCS#12 (.p12 o .pfx).")
                .arg(nombre));

    // This runs before the MAC check and the parse, because both derive keys with these counts.
    if (IteracionesPkcs12(p12.get()) > IteracionesMaximas)
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 pide más de %2 vueltas para abrir su clave o "
                           "comprobar su contraseña: ningún certificado de verdad lo hace, y "
                           "abrirlo dejaría el programa ocupado minutos. No se abre.")
                .arg(nombre)
                .arg(IteracionesMaximas));

    // Como hace OpenSSL: una contraseña vacía puede ser "ninguna" o "".
    const char* contrasena = clave.Datos();
    int longitud = clave.Longitud();
    // Checking the MAC first lets a wrong password be reported as ErrorContrasena, which callers
    // may retry. With an empty password, "" is tried first, then null. contrasena keeps whichever
    // verified, so PKCS12_parse uses the same form. A file without a MAC skips this check.
    if (PKCS12_mac_present(p12.get())) {
        bool buena = PKCS12_verify_mac(p12.get(), contrasena, longitud) == 1;
        if (!buena && longitud == 0) {
            contrasena = nullptr;
            buena = PKCS12_verify_mac(p12.get(), nullptr, 0) == 1;
        }
        if (!buena) {
            ERR_clear_error();
            throw ErrorContrasena(
                QStringLiteral("La contraseña del certificado %1 no es correcta.").arg(nombre));
        }
    }

    auto d = std::make_unique<Datos_>();
    STACK_OF(X509)* otros = nullptr;
    // PKCS12_parse fills the key and certificate, and puts any extra certificates in otros.
    const int bien = PKCS12_parse(p12.get(), contrasena, &d->clave, &d->certificado, &otros);
    // El certificado del firmante puede venir entre los demás, sin marcar.
    if (bien == 1 && d->certificado == nullptr && d->clave != nullptr) {
        // The match is the certificate whose public key fits the private key. It is deleted from
        // the stack before the stack is freed, so ownership passes to d and it is not released
        // twice.
        for (int i = 0; i < sk_X509_num(otros); ++i) {
            X509* c = sk_X509_value(otros, i);
            if (X509_check_private_key(c, d->clave) == 1) {
                d->certificado = c;
                sk_X509_delete(otros, i);
                break;
            }
        }
    }
    // The remaining extra certificates are always freed, including when parsing failed.
    sk_X509_pop_free(otros, X509_free);
    ERR_clear_error();
    // Without a MAC, a wrong password only shows up here, so the message covers both causes.
    if (bien != 1)
        throw ErrorContrasena(QStringLiteral("No se pudo abrir el certificado %1: la contraseña no "
                                             "es correcta o el fichero está dañado.")
                                  .arg(nombre));
    if (d->clave == nullptr)
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no contiene la clave privada del certificado: "
                           "exporte el certificado con su clave privada.")
                .arg(nombre));
    if (d->certificado == nullptr)
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no contiene el certificado de la clave privada.")
                .arg(nombre));
    // The data is read once and kept for Datos and MotivoRechazo.
    d->datos = LeerDatosCertificado(d->certificado);
    return CertificadoFirma(std::move(d));
}

QString CertificadoFirma::MotivoRechazo(const QDateTime& momento) const {
    return MotivoRechazoCertificado(d_->datos, momento);
}

// The NIFs are joined with commas. Example: "12345678Z" and "B15123456" give "12345678Z,
// B15123456".
QString DatosCertificado::NifVisible() const {
    return Nifs().join(QStringLiteral(", "));
}

// Only the first failing rule is reported, in this order: expired, not yet valid, no signing
// usage, not RSA, too few bits. An invalid date skips its own check. Example: an expired
// certificate with a 1024-bit key reports only the expiry.
QString MotivoRechazoCertificado(const DatosCertificado& d, const QDateTime& momento) {
    if (d.validoHasta.isValid() && momento > d.validoHasta)
        return QStringLiteral("El certificado de %1 caducó el %2: no sirve para firmar. "
                              "Renuévelo y elija el nuevo.")
            .arg(d.titular, Dia(d.validoHasta));
    if (d.validoDesde.isValid() && momento < d.validoDesde)
        return QStringLiteral("El certificado de %1 no es válido hasta el %2: aún no sirve para "
                              "firmar.")
            .arg(d.titular, Dia(d.validoDesde));
    if (!d.usoFirma)
        return QStringLiteral("El certificado de %1 no permite firmar: su uso de clave no incluye "
                              "la firma digital ni el no repudio.")
            .arg(d.titular);
    if (!d.claveRsa)
        return QStringLiteral("La clave del certificado de %1 no es RSA: las facturas se firman "
                              "con RSA.")
            .arg(d.titular);
    // Example: a 1024-bit RSA key gives a message citing 1024 and 2048.
    if (d.bitsClave < BitsMinimosRsa)
        return QStringLiteral("La clave del certificado de %1 es de %2 bits: para firmar facturas "
                              "hacen falta al menos %3.")
            .arg(d.titular)
            .arg(d.bitsClave)
            .arg(BitsMinimosRsa);
    return {};
}
