/*
 * Converts an opened signing certificate into the Qt TLS client credential: the OpenSSL
 * certificate and private key are each written as PEM into a memory BIO, copied out, and the BIO
 * bytes wiped, then parsed by QSslCertificate and QSslKey. Failure to write either PEM, or a key
 * Qt cannot load, throws ErrorVelandra.
 */
#include "CredencialEnvio.h"

#include "Certificado.h"
#include "Error.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Lets unique_ptr free each BIO on every path, including the throw.
struct LiberarBio {
    void operator()(BIO* b) const { BIO_free(b); }
};

// El contenido de un BIO de memoria; los bytes del BIO se ponen a cero.
QByteArray Sacar(BIO* bio) {
    char* datos = nullptr;
    // BIO_get_mem_data only points datos at the BIO's own buffer, so the QByteArray below makes
    // the copy before that buffer is wiped.
    const long largo = BIO_get_mem_data(bio, &datos);
    QByteArray copia(datos, int(largo));
    if (largo > 0)
        OPENSSL_cleanse(datos, std::size_t(largo));
    return copia;
}

} // namespace

CredencialEnvio CredencialEnvio::DesdeCertificado(const CertificadoFirma& certificado) {
    CredencialEnvio c;
    std::unique_ptr<BIO, LiberarBio> bioCert(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, LiberarBio> bioClave(BIO_new(BIO_s_mem()));
    if (!bioCert || !bioClave ||
        PEM_write_bio_X509(bioCert.get(), certificado.Certificado()) != 1 ||
        PEM_write_bio_PrivateKey(bioClave.get(), certificado.Clave(), nullptr, nullptr, 0, nullptr,
                                 nullptr) != 1)
        throw ErrorVelandra(QStringLiteral("No se pudo preparar el certificado para la conexión "
                                           "con la Agencia Tributaria."));
    c.Certificado = QSslCertificate(Sacar(bioCert.get()), QSsl::Pem);
    QByteArray pem = Sacar(bioClave.get());
    const int tipo = EVP_PKEY_base_id(certificado.Clave());
    // Any key type other than EC or DSA is handed to Qt as RSA.
    const QSsl::KeyAlgorithm algoritmo = tipo == EVP_PKEY_EC    ? QSsl::Ec
                                         : tipo == EVP_PKEY_DSA ? QSsl::Dsa
                                                                : QSsl::Rsa;
    c.Clave = QSslKey(pem, algoritmo, QSsl::Pem, QSsl::PrivateKey);
    // Wipes the PEM copy of the private key once QSslKey has parsed it.
    OPENSSL_cleanse(pem.data(), std::size_t(pem.size()));
    // A key Qt rejects leaves Clave null, which Vacia reports.
    if (c.Vacia())
        throw ErrorVelandra(QStringLiteral("El certificado %1 no sirve para conectar con la "
                                           "Agencia Tributaria: su clave no se puede usar en "
                                           "una conexión segura.")
                                .arg(certificado.Datos().titular));
    return c;
}
