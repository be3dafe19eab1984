// Lo que se dice al usuario cuando el fichero no sirve: los errores de forma
// del XML y los del esquema, traducidos al campo como se ve en la ventana y a
// dónde corregirlo. Aparte porque son muchos textos y casos, que taparían la
// lectura.

#include "EstadoLector.h"
#include "Rotulos.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

using namespace lectorfacturae;

namespace {

// Turns a libxml2 well-formedness error into a Spanish sentence for the user. Several error codes
// share one reason. An out-of-memory error returns a complete sentence of its own, and a line
// number is appended only when libxml2 reports one.
QString MensajeXml(const xmlError& error) {
    QString motivo;
    switch (error.code) {
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_DOCUMENT_START:
        motivo = QStringLiteral("no empieza por una etiqueta XML");
        break;
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_INVALID_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
        motivo = QStringLiteral("contiene caracteres que no son texto (¿es un fichero binario?)");
        break;
    case XML_ERR_INVALID_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
        motivo = QStringLiteral("no está escrito en una codificación de texto válida");
        break;
    case XML_ERR_TAG_NAME_MISMATCH:
        motivo = QStringLiteral("una etiqueta se cierra con otro nombre");
        break;
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_LTSLASH_REQUIRED:
        motivo = QStringLiteral("termina antes de cerrar sus etiquetas (¿está cortado?)");
        break;
    case XML_ERR_DOCUMENT_END:
        // Lo mismo si está cortado que si sigue tras el final.
        motivo = QStringLiteral("no termina donde debe (¿está cortado?)");
        break;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
        motivo = QStringLiteral("usa una entidad que no está declarada");
        break;
    case XML_ERR_NO_MEMORY:
        return QStringLiteral("No hay memoria para leer el fichero.");
    default:
        // Unlisted codes are sorted by the namespace error domain, then by the word "depth" in
        // libxml2's message, before falling back to the generic reason.
        if (error.domain == XML_FROM_NAMESPACE)
            motivo = QStringLiteral("usa un prefijo de espacio de nombres sin declarar");
        else if (error.message && std::strstr(error.message, "depth"))
            motivo = QStringLiteral("anida demasiados elementos");
        else
            motivo = QStringLiteral("no está bien formado");
    }
    if (error.line > 0)
        return QStringLiteral("El fichero no es XML válido: %1 (línea %2).")
            .arg(motivo)
            .arg(error.line);
    return QStringLiteral("El fichero no es XML válido: %1.").arg(motivo);
}

} // namespace

// Errores de forma del XML: el primero basta.
void LectorFacturae::Estado::ErrorXml(void* ctx, xmlErrorPtr error) {
    Estado& s = *De(ctx);
    // Warnings, the user-stop error and anything after the reader has stopped are ignored, so only
    // the first real XML error reaches the user through Parar.
    if (!error || error->level == XML_ERR_WARNING || error->code == XML_ERR_USER_STOP || s.parado)
        return;
    s.Parar(MensajeXml(*error));
}

// --- Errores del esquema, dichos para el usuario ---

void LectorFacturae::Estado::ErrorEsquema(void* ctx, xmlErrorPtr error) {
    Estado& s = *De(ctx);
    // Schema errors are also ignored after a stop and while enOtraFactura is set. The counter
    // keeps rising past FallosEsquemaMaximos, but only the first FallosEsquemaMaximos errors are
    // translated.
    if (!error || error->level == XML_ERR_WARNING || s.parado || s.enOtraFactura)
        return;
    if (++s.fallosEsquema > FallosEsquemaMaximos)
        return;
    s.TraducirEsquema(*error);
}

namespace {

// Nombre del elemento y el texto tras "Expected is ( X )" de libxml2.
QString Esperado(const char* mensaje) {
    // Captures the first expected element name, up to a space, comma or parenthesis, and drops any
    // "{namespace}" prefix. For example, "Expected is ( {ns}IBAN )." gives "IBAN". The result is
    // empty if the message has no such text.
    static const QRegularExpression esperado(QStringLiteral("Expected is \\( ([^ ,)]+)"));
    const QRegularExpressionMatch m = esperado.match(QString::fromUtf8(mensaje));
    QString nombre = m.hasMatch() ? m.captured(1) : QString();
    const qsizetype llave = nombre.lastIndexOf(u'}');
    return llave >= 0 ? nombre.mid(llave + 1) : nombre;
}

int LimiteLargo(const char* mensaje) {
    // Reads the trailing limit from a length error. For example, "…length of '20'." gives 20. It
    // returns 0 when there is no limit, and callers then use their own default.
    static const QRegularExpression limite(QStringLiteral("length of '(\\d+)'\\.?\\s*$"));
    const QRegularExpressionMatch m = limite.match(QString::fromUtf8(mensaje).trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Lo que dice libxml2, sin el nombre del esquema, con la línea.
QString Generico(const char* mensaje, int lineaFichero, const QString& valor, bool faltaHijo,
                 bool sobra) {
    // Takes the element's local name from a message starting "Element '…'", or "?" if the message
    // has another form.
    static const QRegularExpression elemento(QStringLiteral("^Element '(?:\\{[^}]*\\})?([^']+)'"));
    const QRegularExpressionMatch m = elemento.match(QString::fromUtf8(mensaje));
    const QString nombre = m.hasMatch() ? m.captured(1) : QStringLiteral("?");
    QString que;
    if (faltaHijo)
        que = QStringLiteral("a «%1» le falta «%2»").arg(nombre, Esperado(mensaje));
    else if (sobra)
        que = QStringLiteral("«%1» está donde no corresponde").arg(nombre);
    else if (valor.isEmpty())
        que = QStringLiteral("«%1» está vacío o no es válido").arg(nombre);
    else
        que = QStringLiteral("«%1» tiene un valor no válido («%2»)").arg(nombre, valor);
    return QStringLiteral("El fichero no cumple el esquema Facturae 3.2.1 en su línea %1: %2.")
        .arg(lineaFichero)
        .arg(que);
}

} // namespace

void LectorFacturae::Estado::TraducirEsquema(const xmlError& error) {
    // The element being validated is the top of the pila stack, and its parent is the entry below.
    // Both are E::Otro when the stack is too short.
    const int lineaFichero = LineaFichero();
    const E e = pila.empty() ? E::Otro : pila.back();
    const E padre = pila.size() > 1 ? pila[pila.size() - 2] : E::Otro;
    const char* mensaje = error.message ? error.message : "";
    const bool faltaHijo = std::strstr(mensaje, "Missing child element") != nullptr;
    const bool sobra = std::strstr(mensaje, "not expected") != nullptr;
    const QString valor = Corto(TextoRecortado());
    Traduccion t;
    // "Missing child" errors get a specific translation. "Not expected" errors skip specific
    // translation and always get the generic text. Every other error goes to ValorNoValido.
    if (faltaHijo)
        t = FaltaHijo(e, Esperado(mensaje));
    else if (!sobra)
        t = ValorNoValido(e, padre, error.code, LimiteLargo(mensaje), valor);
    // When no specific message applies, the generic text is used with no field key.
    if (t.mensaje.isEmpty())
        t = {Generico(mensaje, lineaFichero, valor, faltaHijo, sobra), {}, false};
    // A centre's errors are held in fallosCentro only while a centre is open. Otherwise they are
    // recorded directly through Anotar.
    if (t.delCentro && centro) {
        fallosCentro.push_back({t.mensaje, {}, lineaFichero});
        return;
    }
    Anotar(t.mensaje, t.campo, lineaFichero);
}

// Only three missing children have their own message: no invoice line under Items, no tax under
// the invoice's TaxesOutputs (outside a line), and no IBAN under AccountToBeCredited. Anything
// else returns an empty message, and the caller then uses the generic text.
LectorFacturae::Estado::Traduccion LectorFacturae::Estado::FaltaHijo(E e, const QString& hijo) {
    Traduccion t;
    if (e == E::Items && hijo == u"InvoiceLine") {
        t.mensaje = Rotulos::SinLineas();
        t.campo = QStringLiteral("Lineas");
    } else if (e == E::TaxesOutputs && !enLinea) {
        t.mensaje = QStringLiteral(
            "La factura no lleva ningún impuesto: ninguna línea tiene una base positiva con "
            "un I.V.A. del 21, 10, 4 o 0 %. Revise CANT., PRECIO e I.V.A. % en Detalle "
            "Factura.");
        t.campo = QStringLiteral("ResumenIva");
    } else if (e == E::AccountToBeCredited && hijo == u"IBAN") {
        t.mensaje = Rotulos::FaltaIban();
        t.campo = QStringLiteral("IBAN");
    }
    return t;
}

// Columna de la rejilla de un importe de una línea.
QString LectorFacturae::Estado::ColumnaLinea(E e, E padre) const {
    // A tax amount belongs to a withholding when destinoImpuesto points at the current line's
    // retenciones list, so the same TaxRate or TotalAmount maps to the IRPF column instead of the
    // VAT one.
    const bool retencion = destinoImpuesto == &linea.retenciones;
    switch (e) {
    case E::Quantity:
        return Rotulos::Cantidad();
    case E::UnitPriceWithoutTax:
        return Rotulos::Precio();
    case E::TotalCost:
        return Rotulos::Importe();
    case E::DiscountRate:
        return Rotulos::DtoTasa();
    case E::DiscountAmount:
        return Rotulos::DtoImporte();
    case E::GrossAmount:
        return Rotulos::TotalLinea();
    case E::TaxRate:
        return retencion ? Rotulos::Irpf() : Rotulos::TipoIva();
    case E::TotalAmount:
        // A TotalAmount under TaxableBase is the taxable base, so it is reported under the
        // line-total column instead of a tax column.
        if (padre == E::TaxableBase)
            return Rotulos::TotalLinea();
        return retencion ? Rotulos::Irpf() : Rotulos::Iva();
    default:
        return {};
    }
}

namespace {

// Casilla de "Totales Factura" de un importe de la factura.
QString CasillaTotal(E e) {
    // Several elements share one box. For example, the invoice total, the outstanding, executable
    // and instalment amounts all point to the Total box.
    switch (e) {
    case E::TotalGeneralDiscounts:
        return Rotulos::Descuento();
    case E::TotalGrossAmount:
    case E::TotalGrossAmountBeforeTaxes:
        return Rotulos::Base();
    case E::TotalTaxOutputs:
        return Rotulos::Iva();
    case E::TotalTaxesWithheld:
        return Rotulos::Irpf();
    case E::InvoiceTotal:
    case E::TotalOutstandingAmount:
    case E::TotalExecutableAmount:
    case E::InstallmentAmount:
        return Rotulos::Total();
    default:
        return {};
    }
}

// Nombre en la ventana de un dato de una parte.
QString RotuloParte(E e) {
    switch (e) {
    case E::TaxIdentificationNumber:
        return QStringLiteral("N.I.F./C.I.F.");
    case E::CorporateName:
        return QStringLiteral("R.Social");
    case E::TradeName:
        return QStringLiteral("Contacto");
    case E::Name:
        return QStringLiteral("Nombre");
    case E::FirstSurname:
        return QStringLiteral("Ap. 1");
    case E::SecondSurname:
        return QStringLiteral("Ap. 2");
    case E::Address:
        return QStringLiteral("Dirección");
    case E::PostCode:
        return QStringLiteral("C.P.");
    case E::Town:
    case E::PostCodeAndTown:
        return QStringLiteral("Población");
    case E::Province:
        return QStringLiteral("Provincia");
    case E::CountryCode:
        return QStringLiteral("País");
    case E::ElectronicMail:
        return QStringLiteral("E-Mail");
    case E::PersonTypeCode:
        return QStringLiteral("Pers.Jurídica / Pers. Física");
    default:
        return {};
    }
}

// Un dato de texto que falta, es largo o no tiene la forma debida.
QString ProblemaTexto(const QString& rotulo, const QString& donde, int codigo, int limite,
                      const QString& valor, const QString& arreglo) {
    // Checks are made in this order: a min-length failure or an empty value means missing; a
    // max-length failure with a known limit means too long; anything else means an invalid value,
    // quoted. A max-length failure whose limit could not be read therefore gets the "invalid"
    // wording.
    if (codigo == XML_SCHEMAV_CVC_MINLENGTH_VALID || valor.isEmpty())
        return QStringLiteral("Falta «%1» %2: %3.").arg(rotulo, donde, arreglo);
    if (codigo == XML_SCHEMAV_CVC_MAXLENGTH_VALID && limite > 0)
        return QStringLiteral("«%1» %2 pasa de %3 caracteres: %4.")
            .arg(rotulo, donde)
            .arg(limite)
            .arg(arreglo);
    return QStringLiteral("«%1» %2 no es válido («%3»): %4.").arg(rotulo, donde, valor, arreglo);
}

} // namespace

// The context is chosen in a fixed order: inside a line, inside a centre, inside a party, under
// Corrective, then the invoice's own elements. The first matching context decides, even when its
// answer is an empty message that leads to the generic text.
LectorFacturae::Estado::Traduccion
LectorFacturae::Estado::ValorNoValido(E e, E padre, int codigo, int limite, const QString& valor) {
    Traduccion t;
    // Importes de una línea.
    if (enLinea) {
        const QString columna = ColumnaLinea(e, padre);
        const QString campo = QStringLiteral("Linea:%1").arg(linea.numero);
        if (!columna.isEmpty()) {
            t.mensaje = Rotulos::ImporteLineaNoValido(linea.numero, columna);
            t.campo = campo;
        } else if (e == E::ItemDescription) {
            t.mensaje = QStringLiteral("La descripción de la línea %1 pasa de %2 caracteres: "
                                       "acórtela en Detalle Factura.")
                            .arg(linea.numero)
                            .arg(limite > 0 ? limite : 2500);
            t.campo = campo;
        } else if (e == E::FileReference) {
            t.mensaje = QStringLiteral("El expediente de la línea %1 pasa de %2 caracteres: "
                                       "acórtelo en «Expediente».")
                            .arg(linea.numero)
                            .arg(limite > 0 ? limite : 20);
            t.campo = campo;
        } else if (e == E::FileDate) {
            t.mensaje = QStringLiteral("La fecha del expediente de la línea %1 no es una fecha "
                                       "válida («%2»).")
                            .arg(linea.numero)
                            .arg(valor);
            t.campo = campo;
        }
        return t;
    }
    // Datos de un centro: se dicen con su nombre al cerrarlo.
    if (centro) {
        QString dato;
        if (e == E::CentreCode)
            dato = QStringLiteral("El código DIR3");
        else if (e == E::Name)
            dato = QStringLiteral("El nombre");
        else if (e == E::CentreDescription)
            dato = QStringLiteral("La descripción");
        else if (!RotuloParte(e).isEmpty())
            dato = QStringLiteral("«%1»").arg(RotuloParte(e));
        else
            return t;
        // "%CENTRO%" is not a numbered placeholder, so arg leaves it in the message text
        // unchanged.
        t.mensaje = QStringLiteral("%1 de %CENTRO% del cliente tiene un valor no válido («%2»): "
                                   "revise los centros del cliente.")
                        .arg(dato, valor);
        t.delCentro = true;
        return t;
    }
    // Datos de una parte.
    if (parte) {
        const QString rotulo = RotuloParte(e);
        if (rotulo.isEmpty())
            return t;
        // The issuer is recognised by pointer identity with cabecera.emisor, and any other party
        // is treated as the buyer.
        const bool emisor = parte == &cabecera.emisor;
        // A postal code that is present but invalid gets the five-digit hint. An empty one falls
        // to ProblemaTexto and is reported as missing.
        if (e == E::PostCode && !valor.isEmpty()) {
            t.mensaje = QStringLiteral("«C.P.» de %1 no es válido («%2»): debe tener cinco "
                                       "cifras.")
                            .arg(emisor ? Rotulos::MisDatos() : Rotulos::Cliente(), valor);
        } else {
            t.mensaje = ProblemaTexto(
                rotulo, QStringLiteral("en ") + (emisor ? Rotulos::MisDatos() : Rotulos::Cliente()),
                codigo, limite, valor,
                emisor ? QStringLiteral("corríjalo en Mis Datos")
                       : QStringLiteral("revise los datos del cliente"));
        }
        // The field key combines side and label, for example "Cliente:C.P.", matching the keys
        // used by the checking rules.
        t.campo = (emisor ? QStringLiteral("Emisor:") : QStringLiteral("Cliente:")) + rotulo;
        return t;
    }
    // Los datos de la factura que se rectifica tienen sus propios mensajes.
    if (std::find(pila.begin(), pila.end(), E::Corrective) != pila.end())
        return ValorRectificativa(e, limite, valor);
    switch (e) {
    case E::InvoiceNumber:
        t.campo = QStringLiteral("Numero");
        t.mensaje = valor.isEmpty()
                        ? QStringLiteral("Falta el número de la factura: escríbalo en «%1».")
                              .arg(Rotulos::NumeroFactura())
                        : QStringLiteral("El número de la factura pasa de %1 caracteres: "
                                         "acórtelo en «%2».")
                              .arg(limite > 0 ? limite : 20)
                              .arg(Rotulos::NumeroFactura());
        return t;
    case E::InvoiceSeriesCode:
        t.campo = QStringLiteral("Serie");
        t.mensaje = QStringLiteral("La serie de la factura pasa de %1 caracteres: acórtela en "
                                   "«%2».")
                        .arg(limite > 0 ? limite : 20)
                        .arg(Rotulos::NumeroFactura());
        return t;
    case E::IssueDate:
        t.campo = QStringLiteral("FechaFactura");
        t.mensaje = QStringLiteral("La fecha de la factura («%1») no es una fecha válida: "
                                   "elíjala en «%2».")
                        .arg(valor, Rotulos::Fecha());
        return t;
    case E::InstallmentDueDate:
        t.campo = QStringLiteral("FechaVencimiento");
        t.mensaje = QStringLiteral("La fecha de vencimiento («%1») no es una fecha válida: "
                                   "elíjala en «%2».")
                        .arg(valor, Rotulos::FechaVencimiento());
        return t;
    case E::IBAN:
        t.campo = QStringLiteral("IBAN");
        // A value shorter than five characters is treated as a missing IBAN, and any longer
        // invalid value is reported as too long.
        t.mensaje = valor.size() < 5 ? Rotulos::FaltaIban()
                                     : QStringLiteral("El IBAN «%1» es demasiado largo: revise %2.")
                                           .arg(valor, Rotulos::CuentaBancaria());
        return t;
    case E::TotalAmount:
        // A TotalAmount under any other parent leaves the message empty, so the caller falls back
        // to the generic text.
        if (padre == E::TaxableBase || padre == E::TaxAmount) {
            t.campo = QStringLiteral("ResumenIva");
            t.mensaje = QStringLiteral("El resumen de impuestos de la factura tiene un importe "
                                       "no válido («%1»): revise las líneas en Detalle "
                                       "Factura.")
                            .arg(valor);
        } else if (padre == E::TotalInvoicesAmount || padre == E::TotalOutstandingAmount ||
                   padre == E::TotalExecutableAmount) {
            t.campo = QStringLiteral("Total:") + Rotulos::Total();
            t.mensaje = QStringLiteral("El importe «%1» de la factura no es válido («%2»): "
                                       "revise las líneas en Detalle Factura.")
                            .arg(Rotulos::Total(), valor);
        }
        return t;
    case E::TaxRate:
        t.campo = QStringLiteral("ResumenIva");
        t.mensaje = QStringLiteral("El resumen de impuestos de la factura tiene un tipo no "
                                   "válido («%1»): revise I.V.A. % en Detalle Factura.")
                        .arg(valor);
        return t;
    default:
        break;
    }
    // The elements not handled by the switch fall through to here, and only those that map to a
    // totals box get a message.
    const QString casilla = CasillaTotal(e);
    if (!casilla.isEmpty()) {
        t.campo = QStringLiteral("Total:") + casilla;
        t.mensaje = QStringLiteral("El importe «%1» de la factura no es válido («%2»): revise "
                                   "las líneas en Detalle Factura.")
                        .arg(casilla, valor);
    }
    return t;
}

LectorFacturae::Estado::Traduccion
LectorFacturae::Estado::ValorRectificativa(E e, int limite, const QString& valor) {
    Traduccion t;
    t.campo = QStringLiteral("Rectificativa");
    // Unlisted elements leave the message empty, so the caller replaces the result with the
    // generic text and no field.
    switch (e) {
    case E::InvoiceNumber:
        t.mensaje = valor.isEmpty()
                        ? QStringLiteral("Falta el número de la factura rectificada.")
                        : QStringLiteral("El número de la factura rectificada pasa de %1 "
                                         "caracteres.")
                              .arg(limite > 0 ? limite : 20);
        break;
    case E::InvoiceSeriesCode:
        t.mensaje = QStringLiteral("La serie de la factura rectificada pasa de %1 caracteres.")
                        .arg(limite > 0 ? limite : 20);
        break;
    case E::ReasonCode:
        t.mensaje = QStringLiteral("El motivo de la rectificación («%1») no es uno de los códigos "
                                   "de Facturae (01 a 16, 80 a 85).")
                        .arg(valor);
        break;
    case E::ReasonDescription:
        t.mensaje = QStringLiteral("La descripción del motivo de la rectificación («%1») no es "
                                   "una de las oficiales.")
                        .arg(valor);
        break;
    case E::StartDate:
    case E::EndDate:
        t.mensaje = QStringLiteral("El periodo de la rectificación tiene una fecha no válida "
                                   "(«%1»).")
                        .arg(valor);
        break;
    case E::CorrectionMethod:
        t.mensaje = QStringLiteral("El método de la rectificación («%1») no es uno de los de "
                                   "Facturae (01 a 04).")
                        .arg(valor);
        break;
    case E::CorrectionMethodDescription:
        t.mensaje = QStringLiteral("La descripción del método de la rectificación («%1») no es "
                                   "una de las oficiales.")
                        .arg(valor);
        break;
    case E::AdditionalReasonDescription:
        t.mensaje = QStringLiteral("La aclaración de la rectificación pasa de %1 caracteres.")
                        .arg(limite > 0 ? limite : 2500);
        break;
    default:
        t.campo.clear();
        break;
    }
    return t;
}
