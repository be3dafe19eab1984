/*
 * Exposes the line table held in Memoria as an eight-column Qt grid model. Reads go through
 * LineaDeFila, which maps a grid row to a stored line or to the pending one. Edits go through
 * setData and FijarCelda, optionally wrapped by Ejecutar. A conversion error is kept as the
 * rejected cell and its text and is signalled rather than thrown. The model does not watch
 * Memoria, so Refrescar has to be called after any change to keep the cached row count and the
 * headers in step.
 */
#include "ModeloLineas.h"

#include "Error.h"
#include "ErrorConversion.h"
#include "Textos.h"

#include <array>

namespace {

struct Columna {
    CampoLinea campo;
    const char* titulo;
};

// El orden de las columnas de la rejilla.
const std::array<Columna, ModeloLineas::Columnas> kColumnas{{
    {CampoLinea::Descripcion, "DESCRIPCION"},
    {CampoLinea::Cantidad, "CANT."},
    {CampoLinea::Precio, "PRECIO"},
    {CampoLinea::Importe, "IMPORTE"},
    {CampoLinea::Dto, "DTO %"},
    {CampoLinea::DESCUENTO, "DTO €"},
    {CampoLinea::Total, "TOTAL"},
    {CampoLinea::iva, "I.V.A. %"},
}};

} // namespace

QString NumeroSimple(double valor) {
    QString t = QString::number(valor, 'g', 15);
    const qsizetype e = t.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1e+20 -> 1E20, 1e-05 -> 1E-5: la forma que también se lee al editar.
        QString exponente = t.mid(e + 1);
        QString signo;
        if (exponente.startsWith(QLatin1Char('-')))
            signo = QStringLiteral("-");
        exponente.remove(QLatin1Char('+')).remove(QLatin1Char('-'));
        // Leading zeros are dropped, but at least one digit always stays.
        while (exponente.size() > 1 && exponente.startsWith(QLatin1Char('0')))
            exponente.remove(0, 1);
        t = t.left(e) + QLatin1Char('E') + signo + exponente;
    }
    // The 'g' format never adds thousands separators, so 1234.5 becomes "1234,5" once the point is
    // swapped for a comma.
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

ModeloLineas::ModeloLineas(Memoria& memoria, QObject* padre)
    : QAbstractTableModel(padre), memoria_(memoria) {}

CampoLinea ModeloLineas::CampoDeColumna(int columna) {
    // at() throws std::out_of_range for any column outside 0 to 7.
    return kColumnas.at(static_cast<std::size_t>(columna)).campo;
}

QString ModeloLineas::TituloDeColumna(int columna) {
    return QString::fromUtf8(kColumnas.at(static_cast<std::size_t>(columna)).titulo);
}

int ModeloLineas::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : filas_;
}

int ModeloLineas::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : Columnas;
}

const Linea* ModeloLineas::LineaDeFila(int fila) const {
    if (!memoria_.Abierta() || fila < 0)
        return nullptr;
    const int actual = memoria_.Actual();
    if (memoria_.Pendiente() && fila == actual)
        return &memoria_.LineaActual();
    int indice = fila;
    if (memoria_.estado() == Memoria::Estado::Insertando && fila > actual)
        indice = fila - 1;
    if (indice < 0 || indice >= memoria_.Cuantas())
        return nullptr;
    return &memoria_.LineaEn(indice);
}

QVariant ModeloLineas::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid())
        return {};
    const CampoLinea campo = CampoDeColumna(indice.column());
    const bool numerico = EsCampoNumerico(campo);
    if (rol == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (numerico ? Qt::AlignRight : Qt::AlignLeft));
    if (rol != Qt::DisplayRole && rol != Qt::EditRole)
        return {};
    const Linea* linea = LineaDeFila(indice.row());
    if (!linea)
        return QString();
    // Any text field other than Descripcion is shown empty.
    if (!numerico)
        return campo == CampoLinea::Descripcion ? linea->Descripcion : QString();
    const auto valor = linea->NumeroOpcional(campo);
    if (!valor)
        return QString();
    // DTO € se ve como número simple; las demás con "##,##0.00".
    if (rol == Qt::EditRole || campo == CampoLinea::DESCUENTO)
        return NumeroSimple(*valor);
    return FormatoVentana(*valor);
}

QVariant ModeloLineas::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (rol != Qt::DisplayRole)
        return {};
    if (orientacion == Qt::Horizontal)
        return seccion >= 0 && seccion < Columnas ? TituloDeColumna(seccion) : QVariant();
    // Indicador de la línea actual: en edición o nueva.
    if (seccion != FilaActual())
        return QString();
    // Only the current row gets a label: "*" while inserting, "I" while editing and "►" while
    // navigating.
    switch (memoria_.estado()) {
    case Memoria::Estado::Insertando:
        return QStringLiteral("*");
    case Memoria::Estado::Editando:
        return QStringLiteral("I");
    case Memoria::Estado::Navegando:
        break;
    }
    return QStringLiteral("►");
}

Qt::ItemFlags ModeloLineas::flags(const QModelIndex& indice) const {
    if (!indice.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// A pending line counts even when no line is stored yet. A closed or empty table gives -1.
int ModeloLineas::FilaActual() const {
    if (!memoria_.Abierta())
        return -1;
    if (memoria_.Pendiente())
        return memoria_.Actual();
    return memoria_.Vacia() ? -1 : memoria_.Actual();
}

// Example: an untouched new line sits at row 2 among five stored lines. Clicking row 4 goes to
// index 3, because the new line is discarded and the lines below it move up.
void ModeloLineas::IrAFila(int fila) {
    if (!memoria_.Abierta() || fila == FilaActual())
        return;
    int indice = fila;
    // Una línea nueva sin cambios se descarta al salir de ella y las de debajo
    // suben una fila; con cambios se guarda en su sitio y todo sigue igual.
    if (memoria_.estado() == Memoria::Estado::Insertando && !memoria_.Modificada() &&
        fila > memoria_.Actual())
        indice = fila - 1;
    memoria_.IrA(indice);
}

// While inserting, the grid has one more row than there are stored lines. A changed count resets
// the whole model. An unchanged count repaints every cell and the vertical header, so the
// current-row marker moves.
void ModeloLineas::Refrescar() {
    const int nuevas = memoria_.Abierta()
                           ? memoria_.Cuantas() + (memoria_.estado() == Memoria::Estado::Insertando)
                           : 0;
    if (nuevas != filas_) {
        beginResetModel();
        filas_ = nuevas;
        endResetModel();
        return;
    }
    if (filas_ > 0) {
        Q_EMIT dataChanged(index(0, 0), index(filas_ - 1, Columnas - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, 0, filas_ - 1);
    }
}

bool ModeloLineas::setData(const QModelIndex& indice, const QVariant& valor, int rol) {
    if (!indice.isValid() || rol != Qt::EditRole)
        return false;
    // Cleared on every edit, so UltimaCeldaRechazada refers only to this call.
    rechazada_ = false;
    const QString texto = valor.toString();
    // El editor se cerró sin cambiar nada: la línea no cuenta como cambiada.
    if (texto == data(indice, Qt::EditRole).toString())
        return true;
    const int fila = indice.row();
    const int columna = indice.column();
    auto fijar = [&] {
        try {
            FijarCelda(fila, columna, texto);
        } catch (const ErrorVelandra& e) {
            rechazada_ = true;
            filaRechazo_ = fila;
            columnaRechazo_ = columna;
            textoRechazado_ = texto;
            Q_EMIT celdaRechazada(ParaUsuario(e));
        }
    };
    if (Ejecutar)
        Ejecutar(fijar);
    else
        fijar();
    return !rechazada_;
}

void ModeloLineas::FijarCelda(int fila, int columna, const QString& texto) {
    const CampoLinea campo = CampoDeColumna(columna);
    std::optional<double> numero;
    // An empty numeric cell stores nullopt and leaves the field blank. The number is converted
    // before IrAFila changes the current line.
    if (EsCampoNumerico(campo) && !texto.isEmpty()) {
        numero = TextoADecimal(texto);
        if (!numero)
            LanzarDecimalNoValido(texto);
    }
    IrAFila(fila);
    // Edit mode is started only when there is no pending line yet.
    if (!memoria_.Pendiente())
        memoria_.Editar();
    if (EsCampoNumerico(campo))
        memoria_.FijarNumero(campo, numero);
    else
        memoria_.FijarTexto(campo, texto);
}
