// Las reglas del pie de la factura: que tenga líneas, sus sumas contra los
// totales y el resumen de impuestos, el pago, el vencimiento y el IBAN.
#include "CodigosFacturae.h"
#include "Cuentas.h"
#include "EstadoComprobacion.h"
#include "FormatoUsuario.h"
#include "Rotulos.h"
#include "Textos.h"

using namespace comprobacion;

// Pie works from the state built up by the earlier Cabecera and Linea calls. With zero lines it
// reports only that and skips the sums, but the payment is always checked.
void ComprobacionFactura::Estado::Pie(const PieLeido& p) {
    firmada = p.conFirma;
    if (p.lineas == 0)
        Error(QStringLiteral("Lineas"), Rotulos::SinLineas());
    else
        SumasDeLineas();
    Pago(p);
}

void ComprobacionFactura::Estado::SumasDeLineas() {
    const CabeceraLeida& c = cabecera;
    // One Centimo per line, with a minimum of one: forty lines allow forty Centimo of rounding
    // drift.
    const double porLinea = Centimo * std::max(1, lineas);
    if (sumaBrutoValida)
        Cuadrar(QStringLiteral("Total:") + Rotulos::Base(), c.totalBruto, sumaBruto, porLinea,
                false, QStringLiteral("La BASE IMPONIBLE de la factura"),
                QStringLiteral("la suma de los TOTAL de las líneas"));

    double cuotas = 0;
    // The recargo counts toward the I.V.A. total, and each group is also checked against its own
    // lines.
    for (const auto& [clave, g] : repercutidos) {
        cuotas += g.cuota.value_or(0) + g.recargo.value_or(0);
        GrupoContraLineas(g, false);
    }
    for (const auto& [clave, g] : retenidos)
        GrupoContraLineas(g, true);
    Cuadrar(QStringLiteral("Total:") + Rotulos::Iva(), c.cuotaIva, cuotas, porLinea, false,
            QStringLiteral("El I.V.A. de la factura"),
            QStringLiteral("la suma del resumen de impuestos"));
}

// The tolerance is one Centimo per line that matched the group. The base is compared with
// baseLineas only when every line gave a valid TOTAL. The cuota must be base × rate / 100; for
// example, a base of 1000 at 21 % gives 210.
void ComprobacionFactura::Estado::GrupoContraLineas(const Grupo& g, bool retencion) {
    const QString campo = QStringLiteral("ResumenIva");
    const double porLinea = Centimo * std::max(1, g.lineas);
    const QString nombre = retencion ? QStringLiteral("La retención del %1 de la factura")
                                     : QStringLiteral("El I.V.A. del %1 del resumen");
    if (g.base && sumaBrutoValida && std::fabs(*g.base - g.baseLineas) > porLinea + Epsilon)
        Error(campo, QStringLiteral("%1 tiene una base de %2, y las líneas con ese tipo suman "
                                    "%3: revise las líneas en Detalle Factura.")
                         .arg(nombre.arg(PorcentajeUsuario(g.tasa)), EurosUsuario(*g.base),
                              EurosUsuario(g.baseLineas)));
    if (g.base && g.cuota) {
        const double debida = *g.base * g.tasa / 100;
        if (std::fabs(*g.cuota - debida) > porLinea + Epsilon)
            Error(campo,
                  QStringLiteral("%1 tiene una cuota de %2, y el %3 de %4 es %5.")
                      .arg(nombre.arg(PorcentajeUsuario(g.tasa)), EurosUsuario(*g.cuota),
                           PorcentajeUsuario(g.tasa), EurosUsuario(*g.base), EurosUsuario(debida)));
    }
}

// Without installments there is only a warning, and the due date and IBAN are not checked.
// Otherwise the installment amount must match the executable amount within one Centimo per
// installment.
void ComprobacionFactura::Estado::Pago(const PieLeido& p) {
    const CabeceraLeida& c = cabecera;
    if (p.plazos == 0) {
        Aviso(QStringLiteral("IBAN"), QStringLiteral("La factura no dice cómo se cobra: no "
                                                     "lleva forma de pago ni IBAN."));
        return;
    }
    if (Valido(c.ejecutable))
        Cuadrar(QStringLiteral("Total:") + Rotulos::Total(), p.importePago, *c.ejecutable,
                Centimo * p.plazos, true, QStringLiteral("El importe del vencimiento"),
                QStringLiteral("el TOTAL a pagar de la factura"));
    if (p.importePago && !Valido(p.importePago))
        Error(QStringLiteral("Total:") + Rotulos::Total(),
              QStringLiteral("El importe del vencimiento no es válido: revise las líneas en "
                             "Detalle Factura."));

    Vencimiento(p);
    Iban(p);
}

// An empty text ends the check, since the field is optional. An unreadable date is an error. A
// year outside range and a due date before the issue date are only warnings, and the latter needs
// a valid issue date.
void ComprobacionFactura::Estado::Vencimiento(const PieLeido& p) {
    const QString campo = QStringLiteral("FechaVencimiento");
    const QDate& v = p.vencimiento;
    if (p.textoVencimiento.isEmpty())
        return; // sin fecha de vencimiento, que es optativa
    if (!v.isValid()) {
        Error(campo, QStringLiteral("La fecha de vencimiento («%1») no es una fecha válida: "
                                    "elíjala en «%2».")
                         .arg(p.textoVencimiento, Rotulos::FechaVencimiento()));
    } else if (v.year() < 1900 || v.year() > 2099) {
        // 30/12/1899 es lo que deja un vencimiento vacío.
        Aviso(campo, QStringLiteral("La fecha de vencimiento (%1) no está entre 1900 y 2099, "
                                    "como cuando se deja vacía: elíjala en «%2».")
                         .arg(FechaUsuario(v), Rotulos::FechaVencimiento()));
    } else if (cabecera.fechaExpedicion.isValid() && v < cabecera.fechaExpedicion) {
        Aviso(campo, QStringLiteral("La fecha de vencimiento (%1) es anterior a la fecha de la "
                                    "factura (%2): revise «%3».")
                         .arg(FechaUsuario(v), FechaUsuario(cabecera.fechaExpedicion),
                              Rotulos::FechaVencimiento()));
    }
}

// With no IBAN, written account text gives a warning. Otherwise a transfer payment gives an error,
// and any other payment means gives nothing. A present IBAN has its spaces removed. A blank one is
// an error. It must then be 15 to 34 characters, start with two letters and two digits, and
// survive recomputation of its check digits.
void ComprobacionFactura::Estado::Iban(const PieLeido& p) {
    const QString campo = QStringLiteral("IBAN");
    if (!p.hayIban) {
        if (!p.cuenta.isEmpty())
            Aviso(campo, QStringLiteral("La cuenta de cobro no va como IBAN: revise %1.")
                             .arg(Rotulos::CuentaBancaria()));
        else if (p.medioPago == facturae::PagoTransferencia)
            Error(campo, Rotulos::FaltaIban());
        return;
    }
    QString iban = p.iban;
    iban.remove(u' ');
    if (iban.isEmpty()) {
        Error(campo, Rotulos::FaltaIban());
        return;
    }
    // CalcularIBAN rehace los dígitos de control: un IBAN bueno sale igual.
    const bool forma = iban.size() >= 15 && iban.size() <= 34 && EsLetra(iban[0]) &&
                       EsLetra(iban[1]) && EsDigito(iban[2]) && EsDigito(iban[3]);
    if (!forma || CalcularIBAN(QString(), iban) != iban.toUpper()) {
        Error(campo, QStringLiteral("El IBAN «%1» no es válido: sus dígitos de control no "
                                    "cuadran. Revise %2.")
                         .arg(p.iban, Rotulos::CuentaBancaria()));
        return;
    }
    // A Spanish IBAN must be exactly 24 characters with digits from position 4 on. That gives ES,
    // 2 check digits, 8 digits of bank and branch, a 2-digit DC and a 10-digit account.
    if (iban.startsWith(u"ES")) {
        bool cifras = iban.size() == 24;
        for (qsizetype i = 4; cifras && i < iban.size(); ++i)
            cifras = EsDigito(iban[i]);
        if (!cifras) {
            Error(campo, QStringLiteral("El IBAN «%1» no es de una cuenta española válida "
                                        "(ES y 22 cifras): revise %2.")
                             .arg(p.iban, Rotulos::CuentaBancaria()));
            return;
        }
        // The DC is recomputed from bank plus branch and from the account, then compared with the
        // two written digits. RellenarCeros pads the expected value in the message, for example 5
        // to "05".
        const int dc = CalcularDC(iban.mid(4, 8), iban.mid(14, 10));
        const int escrito = iban.mid(12, 2).toInt();
        if (dc != escrito)
            Error(campo,
                  QStringLiteral("La cuenta bancaria tiene mal los dígitos de control "
                                 "(DC): son %1 y deberían ser %2. Corríjalos en %3.")
                      .arg(iban.mid(12, 2), RellenarCeros(dc, 2), Rotulos::CuentaBancaria()));
    }
}
