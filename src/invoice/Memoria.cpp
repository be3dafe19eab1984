/*
 * An in-memory table of invoice lines with a cursor and three states. Editing copies a line into
 * the pending buffer pendiente_; inserting starts one there with default values. The Fijar*
 * setters change only that buffer. Publicar stores it back into the vector, Cancelar drops it, and
 * Asentar chooses between them depending on whether anything was set. Each stored change raises a
 * version number and then calls DespuesDePublicar, so the totals can be updated incrementally. The
 * grid rules at the end drive the table from column moves and the Enter key.
 */
#include "Memoria.h"

#include "Calculo.h"
#include "Error.h"
#include "Textos.h"

#include <algorithm>
#include <array>

namespace {

struct NombreDeCampo {
    CampoLinea campo;
    const char* nombre;
};

// Gives the name of each of the twelve fields for CampoPorNombre. The lookup ignores case, so
// "DESCUENTO" and "descuento" both match.
constexpr std::array<NombreDeCampo, 12> kNombres{{
    {CampoLinea::Descripcion, "Descripcion"},
    {CampoLinea::Cantidad, "Cantidad"},
    {CampoLinea::Precio, "Precio"},
    {CampoLinea::Dto, "Dto"},
    {CampoLinea::Importe, "Importe"},
    {CampoLinea::IvaLinea, "IvaLinea"},
    {CampoLinea::iva, "iva"},
    {CampoLinea::Total, "Total"},
    {CampoLinea::Expediente, "Expediente"},
    {CampoLinea::Exento, "Exento"},
    {CampoLinea::FECHA_EXPEDIENTE, "FECHA_EXPEDIENTE"},
    {CampoLinea::DESCUENTO, "DESCUENTO"},
}};

// A pointer-to-member for each stored numeric field lets FijarNumero and NumeroOpcional share one
// switch. IvaLinea has no member because it is computed, so it returns null like the text, boolean
// and date fields.
CifraOpcional Linea::*MiembroNumerico(CampoLinea campo) {
    switch (campo) {
    case CampoLinea::Cantidad:
        return &Linea::Cantidad;
    case CampoLinea::Precio:
        return &Linea::Precio;
    case CampoLinea::Dto:
        return &Linea::Dto;
    case CampoLinea::Importe:
        return &Linea::Importe;
    case CampoLinea::iva:
        return &Linea::iva;
    case CampoLinea::Total:
        return &Linea::Total;
    case CampoLinea::DESCUENTO:
        return &Linea::DESCUENTO;
    default:
        return nullptr;
    }
}

[[noreturn]] void ErrorTabla(const char* texto) {
    throw ErrorVelandra(QStringLiteral("Memoria: ") + QLatin1String(texto));
}

} // namespace

std::optional<CampoLinea> CampoPorNombre(const QString& nombre) {
    for (const auto& n : kNombres) {
        if (nombre.compare(QLatin1String(n.nombre), Qt::CaseInsensitive) == 0)
            return n.campo;
    }
    return std::nullopt;
}

bool EsCampoNumerico(CampoLinea campo) {
    // IvaLinea is numeric even though it has no member, because it is read through IvaDeLinea.
    return campo == CampoLinea::IvaLinea || MiembroNumerico(campo) != nullptr;
}

double Linea::Numero(CampoLinea campo) const {
    return NumeroOpcional(campo).value_or(0);
}

std::optional<double> Linea::NumeroOpcional(CampoLinea campo) const {
    if (campo == CampoLinea::IvaLinea)
        return IvaLinea();
    auto miembro = MiembroNumerico(campo);
    // Text, boolean and date fields give nullopt, so Numero reads them as 0.
    return miembro ? std::optional<double>(this->*miembro) : std::nullopt;
}

double Linea::IvaLinea() const {
    return IvaDeLinea(*this);
}

QDate Linea::FechaExpediente() const {
    return FECHA_EXPEDIENTE.isValid() ? FECHA_EXPEDIENTE : QDate(1899, 12, 30);
}

QVariant Linea::Valor(CampoLinea campo) const {
    switch (campo) {
    case CampoLinea::Descripcion:
        // Empty text, an unset flag or an invalid date give a null QVariant rather than an empty
        // value.
        return Descripcion.isEmpty() ? QVariant() : QVariant(Descripcion);
    case CampoLinea::Expediente:
        return Expediente.isEmpty() ? QVariant() : QVariant(Expediente);
    case CampoLinea::Exento:
        return Exento ? QVariant(*Exento) : QVariant();
    case CampoLinea::FECHA_EXPEDIENTE:
        return FECHA_EXPEDIENTE.isValid() ? QVariant(FECHA_EXPEDIENTE) : QVariant();
    default: {
        const auto v = NumeroOpcional(campo);
        return v ? QVariant(*v) : QVariant();
    }
    }
}

void Memoria::ComprobarAbierta() const {
    if (!abierta_)
        ErrorTabla("Cannot perform this operation on a closed dataset");
}

void Memoria::ComprobarPendiente() const {
    ComprobarAbierta();
    if (estado_ == Estado::Navegando)
        ErrorTabla("Dataset not in edit or insert mode");
}

void Memoria::Abrir() {
    // Abrir and Cerrar reset the same state and differ only in abierta_. Both raise the version
    // with anadidaAlFinal=false, so a totals cache rebuilds from scratch.
    lineas_.clear();
    pendiente_ = Linea();
    abierta_ = true;
    estado_ = Estado::Navegando;
    modificada_ = false;
    actual_ = -1;
    fin_ = true;
    CambioGuardado(false);
}

void Memoria::Cerrar() {
    lineas_.clear();
    pendiente_ = Linea();
    abierta_ = false;
    estado_ = Estado::Navegando;
    modificada_ = false;
    actual_ = -1;
    fin_ = true;
    CambioGuardado(false);
}

const Linea& Memoria::LineaActual() const {
    if (estado_ != Estado::Navegando)
        return pendiente_;
    if (actual_ < 0) {
        static const Linea vacia;
        return vacia;
    }
    return lineas_[static_cast<std::size_t>(actual_)];
}

void Memoria::Empezar(bool alFinal) {
    ComprobarAbierta();
    // Any line already pending is published or discarded first, so only one line is ever pending.
    Asentar();
    pendiente_ = Linea();
    // Valores de una línea nueva; no cuentan como cambio.
    pendiente_.Dto = 0;
    pendiente_.iva = 21;
    pendiente_.Precio = 0;
    pendiente_.Importe = 0;
    pendiente_.Total = 0;
    pendiente_.Cantidad = 0;
    pendiente_.Exento = false;
    // An empty table always appends. actual_ then points one past the last line; for example, with
    // 3 lines it becomes 3, which is where the new line will go.
    nuevaAlFinal_ = alFinal || lineas_.empty();
    if (nuevaAlFinal_)
        actual_ = Cuantas();
    else if (actual_ < 0)
        actual_ = 0;
    estado_ = Estado::Insertando;
    modificada_ = false;
    fin_ = false;
}

void Memoria::Anadir() {
    Empezar(true);
}

void Memoria::Insertar() {
    Empezar(false);
}

void Memoria::Editar() {
    ComprobarAbierta();
    if (estado_ != Estado::Navegando)
        return;
    if (lineas_.empty()) {
        // Editar una tabla vacía empieza una línea nueva.
        Anadir();
        return;
    }
    // Assumes actual_ is valid whenever the table is non-empty and not pending, which the other
    // operations keep true after each change.
    pendiente_ = lineas_[static_cast<std::size_t>(actual_)];
    estado_ = Estado::Editando;
    modificada_ = false;
}

void Memoria::FijarTexto(CampoLinea campo, const QString& texto) {
    ComprobarPendiente();
    if (campo == CampoLinea::Descripcion) {
        // A description is cut to 150 characters and flagged so that the invoice check can warn
        // about it. An expediente is cut to 100 characters without any flag. Other fields are
        // ignored and do not mark the line as changed.
        pendiente_.Descripcion = CortarCaracteres(texto, Linea::LargoDescripcion);
        pendiente_.DescripcionCortada = pendiente_.Descripcion.size() < texto.size();
    } else if (campo == CampoLinea::Expediente)
        pendiente_.Expediente = CortarCaracteres(texto, Linea::LargoExpediente);
    else
        return;
    modificada_ = true;
}

void Memoria::FijarNumero(CampoLinea campo, std::optional<double> valor) {
    ComprobarPendiente();
    auto miembro = MiembroNumerico(campo);
    if (!miembro)
        return;
    pendiente_.*miembro = valor;
    modificada_ = true;
}

void Memoria::FijarLogico(CampoLinea campo, std::optional<bool> valor) {
    ComprobarPendiente();
    if (campo != CampoLinea::Exento)
        return;
    pendiente_.Exento = valor;
    modificada_ = true;
}

void Memoria::FijarFecha(CampoLinea campo, const QDate& fecha) {
    ComprobarPendiente();
    if (campo != CampoLinea::FECHA_EXPEDIENTE)
        return;
    pendiente_.FECHA_EXPEDIENTE = fecha;
    modificada_ = true;
}

void Memoria::Publicar() {
    ComprobarPendiente();
    Linea& l = pendiente_;
    // ReglaPublicacion runs on the pending buffer before it is stored.
    ReglaPublicacion(l);

    bool anadidaAlFinal = false;
    if (estado_ == Estado::Insertando) {
        const auto donde = static_cast<std::size_t>(nuevaAlFinal_ ? lineas_.size() : actual_);
        // This is true only when the line went after all the existing ones. That tells the totals
        // cache it can add this one line instead of recomputing everything.
        anadidaAlFinal = donde == lineas_.size();
        lineas_.insert(lineas_.begin() + static_cast<std::ptrdiff_t>(donde), std::move(l));
        actual_ = static_cast<int>(donde);
    } else {
        lineas_[static_cast<std::size_t>(actual_)] = std::move(l);
    }
    pendiente_ = Linea();
    estado_ = Estado::Navegando;
    modificada_ = false;
    fin_ = false;
    // The version is raised and the state is back to Navegando before the callback runs, so the
    // callback sees the stored line and the new version.
    CambioGuardado(anadidaAlFinal);
    if (DespuesDePublicar)
        DespuesDePublicar();
}

void Memoria::Cancelar() {
    ComprobarAbierta();
    if (estado_ == Estado::Navegando)
        return;
    // Cancelling an append moves the cursor back from the slot one past the end to the last line.
    // For example, 3 lines go from 3 to 2, and an empty table gives −1.
    if (estado_ == Estado::Insertando && actual_ >= Cuantas())
        actual_ = Cuantas() - 1;
    pendiente_ = Linea();
    estado_ = Estado::Navegando;
    modificada_ = false;
}

void Memoria::Borrar() {
    ComprobarAbierta();
    // While inserting, Borrar throws away the new line rather than deleting a stored one.
    if (estado_ == Estado::Insertando) {
        Cancelar();
        return;
    }
    if (lineas_.empty())
        ErrorTabla("Cannot perform this operation on an empty dataset");
    pendiente_ = Linea();
    estado_ = Estado::Navegando;
    modificada_ = false;
    // Any edit in progress is dropped and the stored line is removed. The cursor is then kept in
    // range: deleting index 2 of 3 leaves 1, and deleting the only line leaves −1.
    lineas_.erase(lineas_.begin() + actual_);
    if (actual_ >= Cuantas())
        actual_ = Cuantas() - 1;
    fin_ = lineas_.empty();
    CambioGuardado(false);
    if (DespuesDePublicar)
        DespuesDePublicar();
}

void Memoria::Vaciar() {
    ComprobarAbierta();
    lineas_.clear();
    pendiente_ = Linea();
    estado_ = Estado::Navegando;
    modificada_ = false;
    actual_ = -1;
    fin_ = true;
    CambioGuardado(false);
}

void Memoria::Asentar() {
    if (!abierta_ || estado_ == Estado::Navegando)
        return;
    // Only lines where a setter actually ran are stored; untouched new lines are discarded.
    if (modificada_)
        Publicar();
    else
        Cancelar();
}

void Memoria::Primero() {
    ComprobarAbierta();
    Asentar();
    actual_ = lineas_.empty() ? -1 : 0;
    fin_ = lineas_.empty();
}

void Memoria::Siguiente() {
    ComprobarAbierta();
    Asentar();
    // At the last line the cursor stays where it is and only the end flag is set.
    if (actual_ + 1 < Cuantas())
        ++actual_;
    else
        fin_ = true;
}

void Memoria::IrA(int indice) {
    ComprobarAbierta();
    // Going to the current line while editing returns early, so the edit stays pending instead of
    // being settled.
    if (indice == actual_ && estado_ != Estado::Insertando)
        return;
    // Asentar can add a line, so the clamp uses the count after settling. Example: IrA(10) with 4
    // lines goes to 3.
    Asentar();
    if (lineas_.empty()) {
        actual_ = -1;
        fin_ = true;
        return;
    }
    actual_ = std::clamp(indice, 0, Cuantas() - 1);
    fin_ = false;
}

QVariant Memoria::Leer(const QString& nombre) const {
    ComprobarAbierta();
    const auto campo = CampoPorNombre(nombre);
    if (!campo)
        throw ErrorVelandra(QStringLiteral("Memoria: Field '%1' not found").arg(nombre));
    return LineaActual().Valor(*campo);
}

void Memoria::CambioGuardado(bool anadidaAlFinal) {
    // The previous number is kept so a consumer can tell whether it is exactly one change behind.
    // Only in that case does anadidaAlFinal_ describe what changed.
    versionAnterior_ = version_;
    ++version_;
    anadidaAlFinal_ = anadidaAlFinal;
}

void ReglaSalidaColumna(Memoria& memoria) {
    if (!memoria.Pendiente())
        return;
    const Linea& l = memoria.LineaActual();
    const NetoYTotal nuevo = CalculoSalidaColumna(l);
    // Solo lo que cambia cuenta como cambio: una línea nueva en blanco sigue
    // sin cambios y se descarta al salir de ella.
    if (l.Importe != nuevo.importe)
        memoria.FijarNumero(CampoLinea::Importe, nuevo.importe);
    // The line is read again here because the first setter may have changed the buffer.
    if (memoria.LineaActual().Total != nuevo.total)
        memoria.FijarNumero(CampoLinea::Total, nuevo.total);
}

int ReglaIntro(Memoria& memoria, int columnaActual) {
    int siguiente = columnaActual + 1;
    // Column 6 or higher ends the line: 5 → 6, but 6 → publish and go back to 0. From column 7 the
    // next column is 8, so it also wraps.
    if (siguiente > 6) {
        if (memoria.Pendiente())
            memoria.Publicar();
        siguiente = 0;
    }
    return siguiente;
}

// Una importación de 100 000 líneas las tiene todas a la vez: que no vuelvan a
// crecer sin darse cuenta (con std::optional<double> serían 176 bytes).
static_assert(sizeof(void*) != 8 || sizeof(Linea) <= 120);
