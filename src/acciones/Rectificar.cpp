/*
 * Prepares rectifying invoices. ProponerRectificativa suggests the reference data and the series
 * from the invoice being corrected. PrepararRectificativa reads that invoice's Facturae file and
 * refills the Factura with its customer, centres, retention and lines under the new series, number
 * and date. SiguienteNumero picks the next free number from the existing ones. The file is read
 * before the Factura is touched, so a failed read leaves it as it was.
 */
#include "Rectificar.h"

#include "CodigosFacturae.h"
#include "Error.h"
#include "LectorFacturae.h"
#include "Totales.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

PropuestaRectificativa ProponerRectificativa(const AsientoFactura& rectificada,
                                             const QString& ultimaSerieRectificativa) {
    PropuestaRectificativa p;
    p.datos.SerieRectificada = rectificada.Serie;
    p.datos.NumeroRectificada = rectificada.Numero;
    p.datos.FechaRectificada = rectificada.FechaFactura;
    p.datos.Motivo = QStringLiteral("01");
    p.datos.Metodo = MetodoRectificacion::Integra;
    // The period comes from TrimestreDe of the corrected invoice's date; with an invalid date, the
    // period fields keep their defaults.
    if (rectificada.FechaFactura.isValid())
        std::tie(p.datos.InicioPeriodo, p.datos.FinPeriodo) = TrimestreDe(rectificada.FechaFactura);
    // Without a previous rectifying series, the corrected series gets an R appended, so "A" gives
    // "AR".
    p.serie = ultimaSerieRectificativa.isEmpty() ? rectificada.Serie + QLatin1Char('R')
                                                 : ultimaSerieRectificativa;
    return p;
}

namespace {

// Un importe leído como lo guarda la línea: sin él, vacío.
std::optional<double> Numero(const ImporteLeido& importe) {
    // A missing or non-finite value (NaN or infinity) is treated as absent.
    if (!importe || !std::isfinite(*importe))
        return std::nullopt;
    return *importe;
}

QString TextoTipo(double tasa) {
    // Ten significant digits in 'g' form drop trailing zeros, so 15.0 gives "15" and 7.5 gives
    // "7.5", which is the form compared against ItemsIRPF.
    return QString::number(tasa, 'g', 10);
}

} // namespace

void PrepararRectificativa(Factura& factura, const AsientoFactura& rectificada,
                           const DatosRectificativa& datos, const QString& serie, const QDate& hoy,
                           const QString& numero) {
    QString ruta = rectificada.Ruta;
    // Falls back to the signed copy only when the unsigned file is gone and the signed one exists.
    if (!QFileInfo(ruta).isFile() && QFileInfo(rectificada.RutaFirmada).isFile())
        ruta = rectificada.RutaFirmada;

    // Primero se lee todo; la factura solo cambia si la lectura fue bien.
    CabeceraLeida cabecera;
    std::vector<LineaLeida> lineas;
    LectorFacturae::Oyente oyente;
    oyente.AlLeerCabecera = [&](const CabeceraLeida& c) { cabecera = c; };
    oyente.AlLeerLinea = [&](const LineaLeida& l) { lineas.push_back(l); };
    const LectorFacturae::Resultado r = LectorFacturae::LeerFichero(ruta, oyente);
    if (!r.leido)
        throw ErrorVelandra(QStringLiteral("No se pudo leer la factura %1 para rectificarla: %2")
                                .arg(SerieNumero(rectificada.Serie, rectificada.Numero),
                                     r.errores.isEmpty()
                                         ? QStringLiteral("%1 no es una factura Facturae 3.2.1")
                                               .arg(QDir::toNativeSeparators(ruta))
                                         : r.errores.first()));

    Factura::Lote lote(factura);
    const ParteLeida& c = cabecera.comprador;
    factura.Cliente = DatosCliente();
    // Any tipoPersona other than "F" becomes J.
    factura.Cliente.TipoPersona = c.tipoPersona == QLatin1String("F") ? QChar(u'F') : QChar(u'J');
    factura.Cliente.Nombre = c.NombreVisible();
    factura.Cliente.NIF = c.nif;
    factura.Cliente.Direccion = c.direccion;
    factura.Cliente.CP = c.cp;
    factura.Cliente.Poblacion = c.poblacion;
    factura.Cliente.Provincia = c.provincia;
    factura.Cliente.Contacto = c.correo;
    for (int i = 0; i < 3; ++i) {
        const auto indice = static_cast<IndiceCentro>(i);
        CentroAdministrativo centro;
        centro.Rol = RolCentro(indice);
        // Each of the three roles takes the first read centre with that role; a role absent from
        // the file keeps an empty code and name, and the same centre goes to both Centros and
        // CentrosOcultos.
        for (const CentroLeido& l : cabecera.centros)
            if (l.rol == centro.Rol) {
                centro.Codigo = l.codigo;
                centro.Nombre = l.nombre;
                break;
            }
        factura.Centros[std::size_t(i)] = centro;
        factura.CentrosOcultos[std::size_t(i)] = centro;
    }
    factura.AdmonEstado = true;
    // El I.R.P.F. de la rectificada, si es uno de la lista.
    factura.ItemIRPF = QStringLiteral("0");
    // Stays "0" unless a retention rate matches a list entry; with several matches, the last one
    // wins.
    for (const ImpuestoLeido& ret : cabecera.retenciones)
        if (const auto tasa = Numero(ret.tasa);
            tasa && Factura::ItemsIRPF().contains(TextoTipo(*tasa)))
            factura.ItemIRPF = TextoTipo(*tasa);

    factura.Serie = serie;
    factura.Numero = numero;
    factura.FechaFactura = hoy;
    factura.Rectificativa = datos;

    Memoria& m = factura.Lineas;
    m.Cerrar();
    m.Abrir();
    m.Reservar(int(lineas.size()));
    for (const LineaLeida& l : lineas) {
        m.Anadir();
        m.FijarTexto(CampoLinea::Descripcion, l.descripcion);
        m.FijarNumero(CampoLinea::Cantidad, Numero(l.cantidad));
        m.FijarNumero(CampoLinea::Precio, Numero(l.precio));
        if (const auto dto = Numero(l.dtoTasa))
            m.FijarNumero(CampoLinea::Dto, dto);
        std::optional<double> iva;
        // The last tax with the VAT code gives the rate; a line without one gets 0.
        for (const ImpuestoLeido& i : l.impuestos)
            if (i.codigo == facturae::ImpuestoIva)
                iva = Numero(i.tasa);
        m.FijarNumero(CampoLinea::iva, iva.value_or(0));
        if (l.exenta)
            m.FijarLogico(CampoLinea::Exento, true);
        if (!l.expediente.isEmpty())
            m.FijarTexto(CampoLinea::Expediente, l.expediente);
        if (l.fechaExpediente.isValid())
            m.FijarFecha(CampoLinea::FECHA_EXPEDIENTE, l.fechaExpediente);
        m.Publicar();
    }
    if (m.Vacia())
        CalcularTotales(factura);
}

QString SiguienteNumero(const std::vector<QString>& numeros) {
    QString prefijo;
    qulonglong mayor = 0;
    int cifras = 1;
    bool hay = false;
    for (const QString& n : numeros) {
        qsizetype i = n.size();
        // Only ASCII digits at the end form the number, so "F-0010" splits into "F-" and "0010".
        while (i > 0 && n.at(i - 1).isDigit() && n.at(i - 1).unicode() < 128)
            --i;
        const QString parte = n.mid(i);
        bool bien = false;
        const qulonglong valor = parte.toULongLong(&bien);
        // Names without trailing digits, or with more than 18 of them, are skipped.
        if (!bien || parte.size() > 18)
            continue;
        // On equal values, the first name seen keeps its prefix and width.
        if (!hay || valor > mayor) {
            hay = true;
            mayor = valor;
            prefijo = n.left(i);
            cifras = int(parte.size());
        }
    }
    // An empty list, or one in which no name ends in digits, starts at "1".
    if (!hay)
        return QStringLiteral("1");
    const auto libre = [&](qulonglong valor) {
        return prefijo + QString::number(valor).rightJustified(cifras, u'0');
    };
    // For example, {"F-0009","F-0010"} gives "F-0011". The width does not cap the value, so "A999"
    // gives "A1000", and any candidate already in the list is skipped.
    qulonglong siguiente = mayor + 1;
    while (std::find(numeros.begin(), numeros.end(), libre(siguiente)) != numeros.end())
        ++siguiente;
    return libre(siguiente);
}
