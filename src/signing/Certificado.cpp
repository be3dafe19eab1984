#include "Certificado.h"

#include "ClaveSecreta.h"
#include "Error.h"
#include "XmlFirma.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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

QString Campo(const X509_NAME* nombre, int nid) {
    const int i = X509_NAME_get_index_by_NID(nombre, nid, -1);
    if (i < 0)
        return {};
    const ASN1_STRING* valor = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nombre, i));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, valor);
    if (n < 0)
        return {};
    QString texto = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n).trimmed();
    OPENSSL_free(utf8);
    return texto;
}

QDateTime Fecha(const ASN1_TIME* t) {
    struct tm f {};
    if (t == nullptr || ASN1_TIME_to_tm(t, &f) != 1)
        return {};
    return QDateTime(QDate(f.tm_year + 1900, f.tm_mon + 1, f.tm_mday),
                     QTime(f.tm_hour, f.tm_min, f.tm_sec), Qt::UTC);
}

QString Dia(const QDateTime& momento) {
    return momento.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

struct LiberarPkcs12 {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

} // namespace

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

QString BuscarNif(const QString& texto) {
    // DNI (8 cifras y letra), NIE (X, Y o Z, 7 cifras y letra) y el de una
    // entidad (letra, 7 cifras y cifra o letra de control), como palabra suelta.
    static const QRegularExpression nif(
        QStringLiteral("(?<![A-Z0-9])([0-9]{8}[A-Z]|[XYZ][0-9]{7}[A-Z]|[ABCDEFGHJNPQRSUVW][0-9]{7}["
                       "0-9A-J])(?![A-Z0-9])"));
    const QRegularExpressionMatch m = nif.match(texto.toUpper());
    return m.hasMatch() ? m.captured(1) : QString();
}

QStringList DatosCertificado::Nifs() const {
    QStringList nifs;
    for (const QString& n : {nif, nifEntidad})
        if (!n.isEmpty())
            nifs << NormalizarNif(n);
    return nifs;
}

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
    if (d.nif.isEmpty())
        d.nif = BuscarNif(cn);
    d.nifEntidad = BuscarNif(Campo(sujeto, NID_organizationIdentifier));
    if (d.nifEntidad == d.nif)
        d.nifEntidad.clear();

    const X509_NAME* emisor = X509_get_issuer_name(certificado);
    d.emisor = Campo(emisor, NID_commonName);
    if (d.emisor.isEmpty())
        d.emisor = Campo(emisor, NID_organizationName);
    d.validoDesde = Fecha(X509_get0_notBefore(certificado));
    d.validoHasta = Fecha(X509_get0_notAfter(certificado));

    X509* c = const_cast<X509*>(certificado);
    if (X509_get_extension_flags(c) & EXFLAG_KUSAGE)
        d.usoFirma = (X509_get_key_usage(c) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
    if (const EVP_PKEY* clave = X509_get0_pubkey(certificado)) {
        d.claveRsa = EVP_PKEY_get_base_id(clave) == EVP_PKEY_RSA;
        d.bitsClave = EVP_PKEY_get_bits(clave);
    }
    return d;
}

struct CertificadoFirma::Datos_ {
    X509* certificado = nullptr;
    EVP_PKEY* clave = nullptr;
    DatosCertificado datos;
    ~Datos_() {
        X509_free(certificado);
        EVP_PKEY_free(clave);
    }
};

CertificadoFirma::CertificadoFirma(std::unique_ptr<Datos_> d) : d_(std::move(d)) {}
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

CertificadoFirma CertificadoFirma::Abrir(const QString& ruta, const ClaveSecreta& clave) {
    xmlfirma::Iniciar();
    const QString nombre = QDir::toNativeSeparators(ruta);
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::ReadOnly))
        throw ErrorVelandra(QStringLiteral("No se pudo leer el certificado %1: %2")
                                .arg(nombre, fichero.errorString()));
    if (fichero.size() > TamanoMaximoCertificado)
        throw ErrorVelandra(QStringLiteral("El fichero %1 es demasiado grande para ser un "
                                           "certificado (.p12 o .pfx).")
                                .arg(nombre));
    const QByteArray bytes = fichero.readAll();
    fichero.close();

    ERR_clear_error();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::unique_ptr<PKCS12, LiberarPkcs12> p12(d2i_PKCS12(nullptr, &p, bytes.size()));
    if (!p12)
        throw ErrorVelandra(
            QStringLiteral("El fichero %1 no es un certificado PKCS#12 (.p12 o .pfx).")
                .arg(nombre));

    // Como hace OpenSSL: una contraseña vacía puede ser "ninguna" o "".
    const char* contrasena = clave.Datos();
    int longitud = clave.Longitud();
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
    const int bien = PKCS12_parse(p12.get(), contrasena, &d->clave, &d->certificado, &otros);
    // El certificado del firmante puede venir entre los demás, sin marcar.
    if (bien == 1 && d->certificado == nullptr && d->clave != nullptr) {
        for (int i = 0; i < sk_X509_num(otros); ++i) {
            X509* c = sk_X509_value(otros, i);
            if (X509_check_private_key(c, d->clave) == 1) {
                d->certificado = c;
                sk_X509_delete(otros, i);
                break;
            }
        }
    }
    sk_X509_pop_free(otros, X509_free);
    ERR_clear_error();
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
    d->datos = LeerDatosCertificado(d->certificado);
    return CertificadoFirma(std::move(d));
}

QString CertificadoFirma::MotivoRechazo(const QDateTime& momento) const {
    const DatosCertificado& d = d_->datos;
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
    if (d.bitsClave < BitsMinimosRsa)
        return QStringLiteral("La clave del certificado de %1 es de %2 bits: para firmar facturas "
                              "hacen falta al menos %3.")
            .arg(d.titular)
            .arg(d.bitsClave)
            .arg(BitsMinimosRsa);
    return {};
}
