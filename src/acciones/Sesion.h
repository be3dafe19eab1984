#pragma once

// La sesión del programa con el certificado del proveedor: qué certificado
// pide el modo de registros de la carpeta, y ese certificado abierto con su
// contraseña, que se pide una vez y queda solo en memoria mientras corre el
// programa (o hasta Olvidar). Un solo dueño para todo lo que lo usa: la firma
// de la factura, la de sus registros y eventos, y la presentación a la
// Agencia. Nunca se escribe en ningún sitio.

#include "CredencialEnvio.h"
#include "Registro.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CertificadoFirma;

// Lo que el modo de una carpeta pide del certificado.
struct CertificadoDelModo {
    ModoRegistros modo = ModoRegistros::SinElegir;
    // El de «Certificado de firma», con su ruta completa; vacío si no hay.
    QString fichero;
    // NO VERI*FACTU: cada registro se firma con él, así que sin él no se
    // genera. VERI*FACTU: firma la factura y la presenta a la Agencia.
    bool firmaRegistros = false;
    bool presentaALaAgencia = false;

    bool HaceFalta() const { return firmaRegistros || presentaALaAgencia; }
};

class Sesion : public QObject {
    Q_OBJECT
public:
    // La de este proceso.
    static Sesion& DelPrograma();

    // Lo que pide el modo de la carpeta, leído ahora de Registro.Ini. Lanza
    // ErrorVelandra si el modo guardado no se entiende.
    static CertificadoDelModo QueNecesita(const QString& carpetaPrograma);
    // El de «Certificado de firma» (Registro.Ini, CERTIFICADO, FICHERO) con
    // su ruta completa, relativa a la carpeta si no lo era; vacío si no hay.
    // Lanza ErrorVelandra si Registro.Ini no se puede leer.
    static QString FicheroDelCertificado(const QString& carpetaPrograma);

    // El certificado ya abierto para esa carpeta; nulo si no hay.
    std::shared_ptr<const CertificadoFirma> Certificado(const QString& carpetaPrograma) const;
    // La credencial ante la Agencia del certificado abierto para esa
    // carpeta, si es el del fichero `fichero`. Lanza ErrorVelandra si Qt no
    // puede usar su clave.
    std::optional<CredencialEnvio> Credencial(const QString& carpetaPrograma,
                                              const QString& fichero) const;

    // Cómo se abre el certificado del fichero dado: la ventana pide la
    // contraseña en su diálogo, velandra-cli la lee de su entrada. nullopt si
    // se canceló (lo que fallase ya se ha dicho).
    using AbrirFichero = std::function<std::optional<CertificadoFirma>(const QString& fichero)>;
    // El abierto para la carpeta o, si no hay o es de otro fichero, el del
    // fichero abierto ahora con `abrir`, que queda guardado. Nulo si `abrir`
    // se cancela.
    std::shared_ptr<const CertificadoFirma>
    Abrir(const QString& carpetaPrograma, const QString& fichero, const AbrirFichero& abrir);
    // Guarda el ya abierto (de ese fichero) para la carpeta y lo dice
    // (CertificadoPuesto).
    void Poner(const QString& carpetaPrograma, const QString& fichero,
               std::shared_ptr<const CertificadoFirma> certificado);
    // Lo olvida: al salir, al elegir otro certificado o si lo pide el usuario.
    void Olvidar();

Q_SIGNALS:
    // Se acaba de abrir un certificado (el resumen de eventos que esperaba
    // por él ya puede firmarse).
    void CertificadoPuesto();

private:
    Sesion() = default;

    mutable QMutex cerrojo_;
    QString carpeta_, fichero_; // rutas completas
    std::shared_ptr<const CertificadoFirma> certificado_;
    mutable std::optional<CredencialEnvio> credencial_;
};
