#pragma once

#include "Factura.h"

// Un emisor persona jurídica con todos sus campos marcados: cada valor lleva
// la marca, de modo que dos emisores con marcas distintas no comparten
// ninguno y uno mezclado se nota.
inline DatosEmisor EmisorDePrueba(const QString& marca) {
    DatosEmisor e;
    e.TipoPersona = u'J';
    const auto con = [&](const char* texto) { return QString::fromUtf8(texto) + marca; };
    e.Nombre = con("Construcciones Ártabras ");
    e.Direccion = con("Rúa Real ");
    e.CP = con("15001-");
    e.Poblacion = con("A Coruña ");
    e.Provincia = con("Coruña ");
    e.NIF = con("B15000000-");
    e.Contacto = con("Xoán ");
    e.Mail = con("a@b.es-");
    e.Entidad = con("2080-");
    e.Oficina = con("0001-");
    e.DC = con("12-");
    e.Cuenta = con("3456789012-");
    e.IBAN = con("ES00-");
    return e;
}

// Los catorce campos que guarda GuardarMisDatos para una persona jurídica.
inline QStringList CamposGuardados(const DatosEmisor& e) {
    return {e.Entidad,  e.Oficina,   e.DC, e.Cuenta,    e.IBAN,      QString(e.TipoPersona),
            e.Nombre,   e.Direccion, e.CP, e.Poblacion, e.Provincia, e.NIF,
            e.Contacto, e.Mail};
}
