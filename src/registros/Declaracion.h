#pragma once

// Quién hace el programa y la declaración responsable del sistema
// informático de facturación. Los datos del productor (nombre, NIF,
// dirección, lugar y fecha de la declaración) y el identificador de dos
// caracteres del sistema vienen de la compilación (variables de la caché de
// CMake: quien distribuye el programa las pone) o, los que ella deja vacíos,
// de Registro.Ini (sección PRODUCTOR: NOMBRE, NIF, DIRECCION, LUGAR, FECHA,
// SISTEMA); el número de instalación, de Registro.Ini (sección VERIFACTU,
// clave INSTALACION).

#include "RegistroFacturacion.h"

#include <QString>

struct Productor {
    QString nombre, nif, direccion;
    QString lugar, fecha; // de la declaración
    QString idSistema;    // dos caracteres
};

// Los de esta compilación, completados con los de Registro.Ini de esa
// carpeta.
Productor ProductorVelandra(const QString& carpetaPrograma);
QString NombreSistemaVelandra(); // "Velandra"

// El número de instalación de Registro.Ini; vacío si aún no tiene.
QString LeerNumeroInstalacion(const QString& carpetaPrograma);
// El que tiene, o uno nuevo (único: un identificador aleatorio) que se guarda
// en Registro.Ini. Lanza ErrorVelandra si no se puede guardar.
QString AsegurarNumeroInstalacion(const QString& carpetaPrograma);

// El bloque SistemaInformatico de esta instalación (no VERI*FACTU).
SistemaInformatico SistemaVelandra(const QString& carpetaPrograma,
                                   const QString& numeroInstalacion);

// El texto de la declaración responsable, con los apartados del modelo de la
// Agencia Tributaria, con el número de instalación de esa carpeta. Lo que no
// se configuró dice que falta.
QString DeclaracionResponsable(const QString& carpetaPrograma);
