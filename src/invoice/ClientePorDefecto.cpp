/*
 * Overwrites the invoice's customer with fixed data, clears the contact, and gives the three
 * administrative centres one shared code, each with its own name.
 */
#include "ClientePorDefecto.h"

#include "Factura.h"

void PonerClientePorDefecto(Factura& factura) {
    DatosCliente& c = factura.Cliente;
    c.TipoPersona = QLatin1Char('J');
    c.Nombre = QStringLiteral("CONCELLO DE ABEGONDO");
    c.Direccion = QStringLiteral("PRAZA DO CONCELLO, 1");
    c.CP = QStringLiteral("15318");
    c.Poblacion = QStringLiteral("ABEGONDO");
    c.Provincia = QStringLiteral("A CORUÑA");
    c.NIF = QStringLiteral("P1500100A");
    // The contact is cleared so that a previous customer's contact does not stay with the new
    // data.
    c.Contacto.clear();

    // Los tres centros del concello comparten su código DIR3 ("L01" y el
    // código INE del municipio).
    const QString codigo = QStringLiteral("L01150019");
    // Only Codigo and Nombre are set for each centre; every other field of the centres is left as
    // it was.
    factura.Centros[OrganoGestor].Codigo = codigo;
    factura.Centros[OrganoGestor].Nombre = QStringLiteral("ALCALDIA");
    factura.Centros[OficinaContable].Codigo = codigo;
    factura.Centros[OficinaContable].Nombre = QStringLiteral("SECRETARIA-INTERVENCION");
    factura.Centros[UnidadTramitadora].Codigo = codigo;
    factura.Centros[UnidadTramitadora].Nombre = QStringLiteral("SECRETARIA-INTERVENCION");
}
