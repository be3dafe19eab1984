#include "Factura.h"

#include "Totales.h"

#include <QStringList>

Factura::Factura() {
    Centros[OrganoGestor].Rol = RolCentro(OrganoGestor);
    Centros[OficinaContable].Rol = RolCentro(OficinaContable);
    Centros[UnidadTramitadora].Rol = RolCentro(UnidadTramitadora);
    for (int i = 0; i < 3; ++i)
        CentrosOcultos[i].Rol = Centros[i].Rol;
    Lineas.DespuesDePublicar = [this] { MemoriaAfterPost(*this); };
}

const QStringList& Factura::ItemsIRPF() {
    static const QStringList items{QStringLiteral("0"), QStringLiteral("15"), QStringLiteral("18"),
                                   QStringLiteral("19")};
    return items;
}

QString RolCentro(IndiceCentro centro) {
    switch (centro) {
    case OrganoGestor:
        return QStringLiteral("02");
    case OficinaContable:
        return QStringLiteral("01");
    case UnidadTramitadora:
        return QStringLiteral("03");
    }
    return {};
}
