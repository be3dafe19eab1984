/*
 * Works out who signed an invoice without judging the signature: the signer's details come either
 * from a base64 DER certificate read with OpenSSL or from a distinguished name split by hand, and
 * both fill the same Sujeto. Sujeto::Firma then picks the name and NIF from those fields. The name
 * comes from the organization when both it and its identifier are present, else from given name
 * plus surname, else from the CN without its trailing NIF suffix. The NIF comes from the
 * organization identifier, else the serial number, else the first NIF-shaped word found in the CN.
 */
#include "FirmanteLeido.h"

#include <QRegularExpression>
#include <QStringList>
#include <openssl/x509.h>

namespace lectorfacturae {

namespace {

// El NIF de un número de serie "IDCES-12345678Z" o de un identificador de
// organización "VATES-B12345678".
QString NifDeIdentificador(QString id) {
    // Only one leading run of two to five capitals and a hyphen is removed, so "IDCES-12345678Z"
    // gives "12345678Z"; an identifier without that prefix comes back only trimmed.
    static const QRegularExpression prefijo(QStringLiteral("^[A-Z]{2,5}-"));
    id = id.trimmed();
    id.remove(prefijo);
    return id;
}

QString NifEnTexto(const QString& texto) {
    // Three whole-word shapes are tried: eight digits and a letter, X/Y/Z with seven digits and a
    // letter, or a letter from the listed set with seven digits and a digit or A–J. Only the first
    // match counts, and with no match the result is empty.
    static const QRegularExpression nif(
        QStringLiteral("\\b([0-9]{8}[A-Z]|[XYZ][0-9]{7}[A-Z]|[A-HJNP-SUVW][0-9]{7}[0-9A-J])\\b"));
    const QRegularExpressionMatch m = nif.match(texto);
    return m.hasMatch() ? m.captured(1) : QString();
}

// El nombre común sin la coletilla " - NIF 12345678Z" o " - 12345678Z".
QString NombreSinNif(QString cn) {
    // Removes the last " - " with an optional "NIF" or "NIF:" and the final word, so "ANA PEREZ -
    // NIF 12345678Z" becomes "ANA PEREZ".
    static const QRegularExpression coletilla(QStringLiteral("\\s+-\\s+(NIF:?\\s*)?\\S+$"));
    cn.remove(coletilla);
    return cn.trimmed();
}

QString Entrada(X509_NAME* nombre, int nid) {
    // Passing -1 searches from the start, so only the first entry with that NID is read; an absent
    // entry gives empty text.
    const int i = X509_NAME_get_index_by_NID(nombre, nid, -1);
    if (i < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int largo =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nombre, i)));
    if (largo < 0)
        return {};
    // The UTF-8 buffer is allocated by ASN1_STRING_to_UTF8 and belongs to the caller, so it is
    // copied into the QString and then freed.
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(utf8), largo);
    OPENSSL_free(utf8);
    return texto;
}

} // namespace

FirmaLeida Sujeto::Firma() const {
    FirmaLeida f;
    if (!organizacion.isEmpty() && !idOrganizacion.isEmpty())
        f.firmante = organizacion;
    else if (!nombre.isEmpty() && !apellidos.isEmpty())
        f.firmante = nombre + QLatin1Char(' ') + apellidos;
    else
        f.firmante = NombreSinNif(cn);
    if (!idOrganizacion.isEmpty())
        f.nif = NifDeIdentificador(idOrganizacion);
    else if (!serie.isEmpty())
        f.nif = NifDeIdentificador(serie);
    else
        f.nif = NifEnTexto(cn);
    return f;
}

std::optional<Sujeto> SujetoDeCertificado(QByteArrayView base64) {
    const QByteArray der = QByteArray::fromBase64(base64.toByteArray());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    // On failure d2i_X509 gives null, and the input is then reported as not being a certificate.
    X509* x = d2i_X509(nullptr, &p, long(der.size()));
    if (!x)
        return std::nullopt;
    X509_NAME* n = X509_get_subject_name(x);
    Sujeto s;
    s.cn = Entrada(n, NID_commonName);
    s.serie = Entrada(n, NID_serialNumber);
    s.nombre = Entrada(n, NID_givenName);
    s.apellidos = Entrada(n, NID_surname);
    s.organizacion = Entrada(n, NID_organizationName);
    s.idOrganizacion = Entrada(n, NID_organizationIdentifier);
    // The subject name is owned by the certificate, so every entry is read before the certificate
    // is freed.
    X509_free(x);
    return s;
}

Sujeto SujetoDeTexto(const QString& dn) {
    Sujeto s;
    QStringList partes;
    QString actual;
    // A backslash keeps the next character literally, so "CN=PEREZ\, ANA,C=ES" splits into
    // "CN=PEREZ, ANA" and "C=ES". A lone backslash at the end is kept as it is.
    for (qsizetype i = 0; i < dn.size(); ++i) {
        if (dn[i] == u'\\' && i + 1 < dn.size()) {
            actual += dn[++i];
        } else if (dn[i] == u',' || dn[i] == u';') {
            partes << actual;
            actual.clear();
        } else {
            actual += dn[i];
        }
    }
    partes << actual;
    for (const QString& parte : partes) {
        // The split is at the first '=', so a value may itself contain '='; parts with no '=' are
        // skipped.
        const qsizetype igual = parte.indexOf(u'=');
        if (igual < 0)
            continue;
        const QString clave = parte.left(igual).trimmed().toUpper();
        const QString valor = parte.mid(igual + 1).trimmed();
        // Keys are compared in upper case and may be short names or dotted OIDs. A repeated key
        // keeps its last value, and keys not listed, such as C, are ignored.
        if (clave == u"CN")
            s.cn = valor;
        else if (clave == u"SERIALNUMBER" || clave == u"2.5.4.5" || clave == u"OID.2.5.4.5")
            s.serie = valor;
        else if (clave == u"GIVENNAME" || clave == u"GN" || clave == u"2.5.4.42")
            s.nombre = valor;
        else if (clave == u"SURNAME" || clave == u"SN" || clave == u"2.5.4.4")
            s.apellidos = valor;
        else if (clave == u"O")
            s.organizacion = valor;
        else if (clave == u"ORGANIZATIONIDENTIFIER" || clave == u"2.5.4.97" ||
                 clave == u"OID.2.5.4.97")
            s.idOrganizacion = valor;
    }
    return s;
}

} // namespace lectorfacturae
