/*
 * Implements change notification for the edited invoice and the handling of its three
 * administrative centres. Avisar either notifies observers at once or, while any Lote is alive,
 * only marks a pending notice. The outermost Lote's destructor or AvisarYa then delivers that
 * notice once. TomarCentro(s) and CopiarCentrosVisibles move centre data between the visible slots
 * and their hidden copies, skipping any slot that CasillaDeCentro gives to a natural-person
 * buyer's name.
 */
#include "Factura.h"

#include "CodigosFacturae.h"
#include "Totales.h"

#include <QStringList>

#include <algorithm>

Factura::Factura() {
    Centros[OrganoGestor].Rol = RolCentro(OrganoGestor);
    Centros[OficinaContable].Rol = RolCentro(OficinaContable);
    Centros[UnidadTramitadora].Rol = RolCentro(UnidadTramitadora);
    // Hidden copies take the same roles so that both arrays carry a role for each index from the
    // start.
    for (int i = 0; i < 3; ++i)
        CentrosOcultos[i].Rol = Centros[i].Rol;
    // Cada línea guardada o borrada deja los totales al día y se avisa.
    Lineas.DespuesDePublicar = [this] { MemoriaAfterPost(*this); };
}

int Factura::Observar(Observador observador) {
    // Ids start at 1 and only grow, so an id that was removed is never handed out again.
    observadores_.push_back({++siguienteId_, std::move(observador)});
    return siguienteId_;
}

void Factura::DejarDeObservar(int id) {
    // An unknown or already removed id leaves the list unchanged.
    std::erase_if(observadores_, [id](const Suscripcion& s) { return s.id == id; });
}

void Factura::AvisarAhora() {
    // Sobre una copia, por si un observador da de alta o de baja a otro al
    // recibir el aviso; al dado de baja ya no se le avisa.
    const std::vector<Suscripcion> avisados = observadores_;
    // An observer added during this loop is not in the copy, so it is only told on the next
    // notice.
    for (const Suscripcion& s : avisados) {
        const bool sigue = std::any_of(observadores_.begin(), observadores_.end(),
                                       [&s](const Suscripcion& o) { return o.id == s.id; });
        if (sigue)
            s.observador();
    }
}

void Factura::AvisarYa() {
    if (!avisoPendiente_)
        return;
    // The flag is cleared before notifying, and AvisarAhora ignores lotes_, so this notifies even
    // inside a lot and the closing lot has nothing left to send.
    avisoPendiente_ = false;
    AvisarAhora();
}

Factura::Lote::Lote(Factura& factura) : factura_(factura) {
    ++factura_.lotes_;
}

Factura::Lote::~Lote() {
    // Only the outermost lot delivers the notice. The flag is cleared first because Avisar with no
    // open lots never resets it, and a leftover true would make a later AvisarYa notify again.
    if (--factura_.lotes_ == 0 && factura_.avisoPendiente_) {
        factura_.avisoPendiente_ = false;
        factura_.Avisar();
    }
}

const QStringList& Factura::ItemsIRPF() {
    static const QStringList items{QStringLiteral("0"), QStringLiteral("15"), QStringLiteral("18"),
                                   QStringLiteral("19")};
    return items;
}

QString RolCentro(IndiceCentro centro) {
    switch (centro) {
    case OrganoGestor:
        return facturae::RolOrganoGestor;
    case OficinaContable:
        return facturae::RolOficinaContable;
    case UnidadTramitadora:
        return facturae::RolUnidadTramitadora;
    }
    // Reached only for a value outside the three enumerators; it returns an empty role.
    return {};
}

bool CasillaDeCentro(const Factura& factura, IndiceCentro centro, bool codigo) {
    // Any buyer type other than 'F' uses all six slots as centres. For 'F', only both slots of
    // OrganoGestor and the code of UnidadTramitadora are centres.
    if (factura.Cliente.TipoPersona != u'F')
        return true;
    // Edit21 y Edit22 (oficina contable) y Edit23 (nombre de la unidad).
    return centro == OrganoGestor || (centro == UnidadTramitadora && codigo);
}

void TomarCentro(Factura& factura, IndiceCentro centro, const CentroAdministrativo& dado) {
    // Hidden copies always take the given centre, even where the visible slot holds a buyer's
    // name.
    factura.CentrosOcultos[centro].Codigo = dado.Codigo;
    factura.CentrosOcultos[centro].Nombre = dado.Nombre;
    if (CasillaDeCentro(factura, centro, true))
        factura.Centros[centro].Codigo = dado.Codigo;
    if (CasillaDeCentro(factura, centro, false))
        factura.Centros[centro].Nombre = dado.Nombre;
}

void TomarCentros(Factura& factura, const std::array<CentroAdministrativo, 3>& centros) {
    // Indices 0 to 2 match the enum order, so centros[i] belongs to the centre with that value.
    for (int i = 0; i < 3; ++i)
        TomarCentro(factura, static_cast<IndiceCentro>(i), centros[i]);
}

void CopiarCentrosVisibles(Factura& factura) {
    for (int i = 0; i < 3; ++i) {
        const auto centro = static_cast<IndiceCentro>(i);
        if (CasillaDeCentro(factura, centro, true))
            factura.CentrosOcultos[i].Codigo = factura.Centros[i].Codigo;
        if (CasillaDeCentro(factura, centro, false))
            factura.CentrosOcultos[i].Nombre = factura.Centros[i].Nombre;
    }
}
