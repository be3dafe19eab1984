// El modelo de la tabla de "Facturas emitidas": lo que se ve de cada
// asiento del libro en cada columna (con el estado de envío a la Agencia en
// VERI*FACTU) y su orden, en memoria, por la columna que se pulse.
#include "ModeloFacturas.h"

#include "BotonImagen.h"
#include "EnvioAhora.h"
#include "FormatoUsuario.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>

#include <algorithm>

// Replaces every row with a full model reset, then sorts again by the column and order saved by
// the last sort, so a reload keeps the user's ordering.
void ModeloFacturas::PonerFilas(std::vector<AsientoFactura> filas) {
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
    sort(columna_, orden_);
}

int ModeloFacturas::rowCount(const QModelIndex& padre) const {
    // The table is flat: only the invisible root has rows, and any valid parent has none.
    return padre.isValid() ? 0 : int(filas_.size());
}

int ModeloFacturas::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : Columnas;
}

QVariant ModeloFacturas::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole)
        return QAbstractTableModel::headerData(seccion, orientacion, rol);
    // Indexed by section in the order of the column constants. Vertical headers and other roles go
    // to the base class.
    static const char* const titulos[Columnas] = {
        "Fecha",    "Serie",    "Número", "Comprador",    "N.I.F.",  "Base imponible",
        "I.V.A.",   "I.R.P.F.", "Total",  "Vencimiento",  "Firmada", "Fichero",
        "Registro", "Envío",    "CSV",    "Rectificación"};
    return seccion >= 0 && seccion < Columnas ? QString::fromUtf8(titulos[seccion]) : QVariant();
}

QVariant ModeloFacturas::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= int(filas_.size()))
        return {};
    const AsientoFactura& a = filas_[std::size_t(indice.row())];
    const int c = indice.column();
    // The two sending columns ask DatoEnvio first. An invalid answer, given when there is no
    // sending record or the role is not handled there, falls through to the generic roles below,
    // so annulled and replaced styling still apply.
    if (c == Envio || c == Csv) {
        if (const QVariant v = DatoEnvio(a, c, rol); v.isValid())
            return v;
    }
    switch (rol) {
    case Qt::DisplayRole:
        switch (c) {
        case Fecha:
            return FechaUsuario(a.FechaFactura);
        case Serie:
            return a.Serie;
        case Numero:
            return a.Numero;
        case Comprador:
            return a.NombreComprador;
        case NIF:
            return a.NIFComprador;
        case Base:
            return CentimosUsuario(a.BaseImponible);
        case Iva:
            return CentimosUsuario(a.CuotaIva);
        case Irpf:
            return CentimosUsuario(a.CuotaIRPF);
        case Total:
            return CentimosUsuario(a.TotalFactura);
        case Vencimiento:
            return FechaUsuario(a.FechaVencimiento);
        case Firmada:
            // Stored as a timestamp and shown as its local-time date.
            return FechaUsuario(a.Firmada.toLocalTime().date());
        case Fichero:
            return QFileInfo(a.Ruta).fileName();
        case Registro:
            // TextoRegistro is optional; without it the cell is empty.
            return TextoRegistro ? TextoRegistro(a) : QString();
        case Rectificacion:
            return TextoEstadoRectificacion(a);
        }
        break;
    case Qt::TextAlignmentRole:
        if (c == Base || c == Iva || c == Irpf || c == Total)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::ToolTipRole:
        // Tooltips are checked in order: annulled, then replaced, then replacing. Only when none
        // applies do Firmada and Fichero show their full native path.
        if (a.EstaAnulada())
            return QStringLiteral("Registro anulado: la factura no cuenta en las sumas.");
        if (!a.EnVigor())
            return QStringLiteral("Reemplazada por otra factura con la misma serie y número.");
        if (a.Reemplaza)
            return QStringLiteral("Reemplaza a otra factura con la misma serie y número.");
        if (c == Firmada && !a.RutaFirmada.isEmpty())
            return QDir::toNativeSeparators(a.RutaFirmada);
        if (c == Fichero)
            return QDir::toNativeSeparators(a.Ruta);
        break;
    case Qt::ForegroundRole:
        // An annulled row gets this colour even if it is also no longer in force.
        if (a.EstaAnulada())
            return QColor(0xb0, 0x2a, 0x1e);
        if (!a.EnVigor())
            return QColor(Qt::gray);
        break;
    case Qt::FontRole:
        if (!a.EnVigor() || a.EstaAnulada()) {
            QFont letra = LetraVentanas();
            letra.setItalic(true);
            letra.setStrikeOut(true);
            return letra;
        }
        break;
    }
    return {};
}

// Saves the column and order first, so PonerFilas and ColumnaCambiada can repeat the sort. Dates
// and amounts compare by value. Series, number and buyer compare locale-aware. N.I.F., path and
// status texts use plain compare.
void ModeloFacturas::sort(int columna, Qt::SortOrder orden) {
    columna_ = columna;
    orden_ = orden;
    // Devuelve <0, 0 o >0 como un comparador de tres vías.
    const auto comparar = [this, columna](const AsientoFactura& x, const AsientoFactura& y) -> int {
        const auto tres = [](const auto& a, const auto& b) { return a < b ? -1 : (b < a ? 1 : 0); };
        switch (columna) {
        case Fecha:
            return tres(x.FechaFactura, y.FechaFactura);
        case Serie:
            return QString::localeAwareCompare(x.Serie, y.Serie);
        case Numero:
            return QString::localeAwareCompare(x.Numero, y.Numero);
        case Comprador:
            return QString::localeAwareCompare(x.NombreComprador, y.NombreComprador);
        case NIF:
            return QString::compare(x.NIFComprador, y.NIFComprador);
        case Base:
            return tres(x.BaseImponible, y.BaseImponible);
        case Iva:
            return tres(x.CuotaIva, y.CuotaIva);
        case Irpf:
            return tres(x.CuotaIRPF, y.CuotaIRPF);
        case Total:
            return tres(x.TotalFactura, y.TotalFactura);
        case Vencimiento:
            return tres(x.FechaVencimiento, y.FechaVencimiento);
        case Firmada:
            return tres(x.Firmada, y.Firmada);
        case Fichero:
            return QString::compare(x.Ruta, y.Ruta);
        case Registro:
            // With TextoRegistro unset every pair ties, leaving rows in tie-break order.
            return TextoRegistro ? QString::compare(TextoRegistro(x), TextoRegistro(y)) : 0;
        case Rectificacion:
            return QString::compare(TextoEstadoRectificacion(x), TextoEstadoRectificacion(y));
        case Envio:
        case Csv:
            // These compare by displayed text. A row without a sending record yields an empty
            // string, which sorts before any text when ascending.
            return QString::compare(DatoEnvio(x, columna, Qt::DisplayRole).toString(),
                                    DatoEnvio(y, columna, Qt::DisplayRole).toString());
        }
        return 0;
    };
    // Views are told of a vertical reorder without a model reset.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Lo que empata queda por fecha y, dentro de ella, en el orden del libro.
    std::stable_sort(
        filas_.begin(), filas_.end(), [&](const AsientoFactura& x, const AsientoFactura& y) {
            int r = comparar(x, y);
            if (r == 0)
                r = x.FechaFactura < y.FechaFactura ? -1 : y.FechaFactura < x.FechaFactura ? 1 : 0;
            if (r == 0)
                r = x.Id < y.Id ? -1 : (x.Id > y.Id ? 1 : 0);
            // Descending flips the whole key, tie-breaks included. For example, Ids 4 and 7 with
            // equal total and date come out 4, 7 ascending and 7, 4 descending.
            return orden == Qt::AscendingOrder ? r < 0 : r > 0;
        });
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Marks one column changed for every row and sorts again only if it is the current sort column. An
// empty table returns early, since the last row would be index -1.
void ModeloFacturas::ColumnaCambiada(int columna) {
    if (filas_.empty())
        return;
    Q_EMIT dataChanged(index(0, columna), index(int(filas_.size()) - 1, columna));
    if (columna_ == columna)
        sort(columna_, orden_);
}

// El estado de envío a la Agencia (VERI*FACTU) de cada factura: columnas
// Envio y Csv, con lo que dijo la Agencia y qué hacer en la pista.

void ModeloFacturas::PonerEnvios(QHash<qint64, EstadoRegistroEnvio> envios) {
    // Replaces the whole map of sending states, keyed by invoice Id, with a model reset.
    beginResetModel();
    envios_ = std::move(envios);
    endResetModel();
}

const EstadoRegistroEnvio* ModeloFacturas::EnvioDe(const AsientoFactura& a) const {
    // Looked up by the invoice's Id. Null means no sending record, which DatoEnvio turns into an
    // invalid value.
    const auto e = envios_.constFind(a.Id);
    return e == envios_.constEnd() ? nullptr : &*e;
}

QVariant ModeloFacturas::DatoEnvio(const AsientoFactura& a, int columna, int rol) const {
    const EstadoRegistroEnvio* e = EnvioDe(a);
    if (!e)
        return {};
    switch (rol) {
    case Qt::DisplayRole:
        // Envio shows the EstadoBreve summary and Csv shows the stored Csv text.
        return columna == Envio ? EstadoBreve(*e) : e->Csv;
    case Qt::ToolTipRole:
        return e->Explicacion();
    case Qt::ForegroundRole:
        // Lo que pide algo al usuario se ve.
        if (e->Estado == EstadoEnvio::Incorrecto || e->Detenido)
            return QColor(0xb0, 0x2a, 0x1e);
        if (e->Estado == EstadoEnvio::AceptadoConErrores || !e->UltimoFallo.isEmpty())
            return QColor(0x9a, 0x5b, 0x00);
        break;
    }
    return {};
}
