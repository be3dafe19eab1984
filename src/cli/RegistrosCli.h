#pragma once

// Las partes de «velandra-cli registros»: Registros.cpp reparte entre ellas.

#include <QSqlDatabase>
#include <QString>
#include <functional>

class Argumentos;

// Facturas.db de la carpeta, con el libro creado o puesto al día, en una
// conexión propia que vive mientras dura `hacer` (RegistrosEnvio.cpp).
void ConBaseDelLibro(const QString& carpeta, const std::function<void(QSqlDatabase&)>& hacer);

// La ruta entera del certificado de «Certificado de firma», que se puede
// leer; si no hay ninguno elegido lanza ErrorVelandra con `sinCertificado`
// (Registros.cpp).
QString CertificadoElegido(const QString& carpeta, const QString& sinCertificado);

// RegistrosEnvio.cpp: el envío a la Agencia Tributaria en VERI*FACTU.
int RegistrosEnviar(const Argumentos& args);
int RegistrosEstado(const Argumentos& args);

// RegistrosAnular.cpp: el registro de anulación de una factura.
int RegistrosAnular(const Argumentos& args);
