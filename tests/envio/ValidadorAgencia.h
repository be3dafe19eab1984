#pragma once

// Los esquemas oficiales de la Agencia (SuministroLR, RespuestaSuministro y el
// sobre SOAP 1.1), compilados una vez con libxml2 a través de un esquema
// envoltorio que importa la copia local de xmldsig primero: nunca la red.

#include <QByteArray>
#include <QString>
#include <QStringList>

class ValidadorAgencia {
public:
    // carpetaEsquemas: la de los .xsd de la Agencia; el envoltorio se escribe
    // en carpetaTemporal.
    ValidadorAgencia(const QString& carpetaEsquemas, const QString& carpetaTemporal);
    ~ValidadorAgencia();
    ValidadorAgencia(const ValidadorAgencia&) = delete;
    ValidadorAgencia& operator=(const ValidadorAgencia&) = delete;

    // Vacío si el esquema no se pudo compilar; si no, el motivo.
    const QString& ErrorCompilando() const { return error_; }

    // Los errores del documento (un sobre SOAP) contra los esquemas, y además
    // el que su Body no lleve, como primer elemento, `elementoCuerpo` (nombre
    // local): el Body del sobre admite cualquier cosa. Vacía si vale.
    QStringList Validar(const QByteArray& xml, const QStringList& elementosCuerpo) const;

private:
    void* esquema_ = nullptr;
    QString error_;
};
