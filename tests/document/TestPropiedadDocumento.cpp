// Propiedades del documento sobre facturas al azar (semilla fija):
// - con cualquier texto (todos los planos de Unicode, controles, sustitutos
//   sueltos) y cualquier número (negativos, enormes, NaN, infinitos) el
//   documento es XML bien formado, conserva los textos salvo los caracteres
//   que XML 1.0 no admite y cada importe es un texto de importe;
// - con valores válidos (textos dentro de sus largos, importes sensatos, al
//   menos una línea) el documento es válido contra el esquema oficial;
// - la comprobación de la factura dice del esquema lo mismo que xmllint, y
//   no da ningún error con lo que el punto de entrada acepta (además, cuenta
//   con su IBAN, centros DIR3, tipos de IVA de la lista y fechas de este siglo).
#include "Comprobacion.h"
#include "Cuentas.h"
#include "Documento.h"
#include "Error.h"
#include "EsquemaFacturae.h"
#include "FacturasPrueba.h"
#include "Textos.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Generador de facturas al azar.
class Azar {
public:
    explicit Azar(quint32 semilla) : g_(semilla) {}

    int Entre(int desde, int hasta) { return static_cast<int>(g_.bounded(desde, hasta + 1)); }
    bool Moneda() { return g_.bounded(2) == 1; }

    // Un carácter cualquiera: de los que hay que escapar, controles, sustitutos
    // sueltos, no caracteres y de cualquier plano (0 a 16).
    QString CaracterCualquiera() {
        static constexpr char16_t kEspeciales[] = {
            u'&',   u'<',   u'>',   u'"',   u'\'',  u']',   u'\r',  u'\n',  u'\t',
            0x0000, 0x0001, 0x0008, 0x000B, 0x001F, 0x007F, 0x0085, 0x00A0, 0xD800,
            0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF, 0xFEFF, 0x2028, u'ñ',   u'€'};
        switch (Entre(0, 3)) {
        case 0:
            return QString(QChar(kEspeciales[Entre(0, std::size(kEspeciales) - 1)]));
        case 1:
            return QString(QChar(char16_t(Entre(0, 0xFFFF))));
        default:
            return Plano(Entre(0, 16), /*soloAdmitidos=*/false);
        }
    }

    // Un carácter del plano dado; con soloAdmitidos, uno que XML 1.0 admite.
    QString Plano(int plano, bool soloAdmitidos) {
        for (;;) {
            const char32_t c = char32_t(plano) << 16 | char32_t(Entre(0, 0xFFFF));
            const bool admitido =
                c >= 0x20 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
            if (!soloAdmitidos || admitido)
                return c < 0x10000 ? QString(QChar(char16_t(c))) : QString::fromUcs4(&c, 1);
        }
    }

    QString TextoCualquiera(int largoMaximo) {
        QString t;
        const int largo = Entre(0, largoMaximo);
        while (t.size() < largo)
            t += CaracterCualquiera();
        return t;
    }

    // Texto de caracteres (no unidades UTF-16) de todos los planos y con
    // controles, que no pasa de largoMaximo caracteres ni baja de largoMinimo
    // una vez quitados los que XML no admite.
    QString TextoValido(int largoMinimo, int largoMaximo) {
        QString t;
        const int largo = Entre(largoMinimo, largoMaximo);
        for (int i = 0; i < largo; ++i) {
            if (Entre(0, 9) == 0) {
                // Un control que el escritor deja fuera (no \t, \n ni \r).
                const char16_t c = char16_t(Entre(1, 0x1F));
                t += QChar(c == 0x9 || c == 0xA || c == 0xD ? char16_t(0x1) : c);
            }
            if (Entre(0, 3) == 0)
                t += QChar(char16_t(u"&<>\"' "[Entre(0, 5)]));
            else
                t += Plano(Entre(0, 3) == 0 ? Entre(1, 16) : 0, true);
        }
        return t;
    }

    double NumeroCualquiera() {
        static const double kExtremos[] = {0.0,
                                           -0.0,
                                           0.005,
                                           -0.005,
                                           0.125,
                                           2.675,
                                           1e15,
                                           -1e15,
                                           9.999999999999999e14,
                                           1e300,
                                           -1e300,
                                           std::numeric_limits<double>::max(),
                                           std::numeric_limits<double>::lowest(),
                                           std::numeric_limits<double>::denorm_min(),
                                           std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity()};
        switch (Entre(0, 3)) {
        case 0:
            return kExtremos[Entre(0, std::size(kExtremos) - 1)];
        case 1:
            return Entre(-100000, 100000) / 100.0;
        case 2:
            return std::ldexp(g_.generateDouble() - 0.5, Entre(-60, 1020));
        default: {
            double d;
            const quint64 bits = g_.generate64();
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        }
    }

    QDate FechaCualquiera() {
        return Moneda() ? QDate() : QDate::fromJulianDay(Entre(-5000000, 9000000));
    }

    QDate FechaValida() { return QDate(2000, 1, 1).addDays(Entre(0, 40000)); }

    QString Digitos(int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += QChar(char16_t(u'0' + Entre(0, 9)));
        return t;
    }

private:
    QRandomGenerator g_;
};

// Lo que un lector XML devuelve de un texto: sin los caracteres no admitidos
// y con los fines de línea normalizados.
QString ComoSeLee(const QString& t) {
    QString r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
            r += t[i];
            r += t[++i];
            continue;
        }
        const char16_t c = t[i].unicode();
        const bool admitido = c >= 0x20 ? !QChar::isSurrogate(c) && c != 0xFFFE && c != 0xFFFF
                                        : c == 0x9 || c == 0xA || c == 0xD;
        if (admitido)
            r += t[i];
    }
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.replace(u'\r', u'\n');
    return r;
}

// Elementos cuyo texto es siempre un texto de importe.
bool EsImporte(QStringView nombre) {
    static const QStringList kImportes = {QStringLiteral("TotalAmount"),
                                          QStringLiteral("TaxRate"),
                                          QStringLiteral("Quantity"),
                                          QStringLiteral("UnitPriceWithoutTax"),
                                          QStringLiteral("TotalCost"),
                                          QStringLiteral("GrossAmount"),
                                          QStringLiteral("DiscountRate"),
                                          QStringLiteral("DiscountAmount"),
                                          QStringLiteral("TotalGrossAmount"),
                                          QStringLiteral("TotalGrossAmountBeforeTaxes"),
                                          QStringLiteral("TotalTaxOutputs"),
                                          QStringLiteral("TotalTaxesWithheld"),
                                          QStringLiteral("InvoiceTotal"),
                                          QStringLiteral("TotalOutstandingAmount"),
                                          QStringLiteral("TotalExecutableAmount"),
                                          QStringLiteral("InstallmentAmount")};
    return kImportes.contains(nombre);
}

struct Leido {
    QString error;
    int lineas = 0;
    QStringList descripciones;
    QString numero, serie, iban;
    QStringList importesMalos;
};

Leido Leer(const QByteArray& xml, const QRegularExpression& formaImporte) {
    Leido r;
    QXmlStreamReader lector(xml);
    while (!lector.atEnd()) {
        lector.readNext();
        if (!lector.isStartElement())
            continue;
        const QString nombre = lector.name().toString();
        if (nombre == u"InvoiceLine") {
            ++r.lineas;
        } else if (nombre == u"ItemDescription") {
            r.descripciones << lector.readElementText();
        } else if (nombre == u"InvoiceNumber") {
            r.numero = lector.readElementText();
        } else if (nombre == u"InvoiceSeriesCode") {
            r.serie = lector.readElementText();
        } else if (nombre == u"IBAN") {
            r.iban = lector.readElementText();
        } else if (EsImporte(nombre) && nombre != u"TotalOutstandingAmount" &&
                   nombre != u"TotalExecutableAmount") {
            // (Los dos últimos también son contenedores en la cabecera.)
            const QString texto = lector.readElementText();
            if (!formaImporte.match(texto).hasMatch())
                r.importesMalos << nombre + QLatin1Char('=') + texto;
        }
    }
    if (lector.hasError())
        r.error = lector.errorString() + QStringLiteral(" en la línea ") +
                  QString::number(lector.lineNumber());
    return r;
}

void FacturaCualquiera(Azar& a, Factura& f) {
    f.Serie = a.TextoCualquiera(30);
    f.Numero = a.TextoCualquiera(30);
    f.FechaFactura = a.FechaCualquiera();
    f.FechaVencimiento = a.FechaCualquiera();
    f.ItemIRPF = Factura::ItemsIRPF().value(a.Entre(0, 3));
    const QChar personas[] = {u'J', u'F', u'j', u'X', QChar()};
    DatosEmisor& e = f.Emisor;
    e.TipoPersona = personas[a.Entre(0, 4)];
    for (QString* s : {&e.Nombre, &e.Apellido1, &e.Apellido2, &e.Direccion, &e.CP, &e.Poblacion,
                       &e.Provincia, &e.NIF, &e.Contacto, &e.Mail, &e.IBAN})
        *s = a.TextoCualquiera(60);
    DatosCliente& c = f.Cliente;
    c.TipoPersona = personas[a.Entre(0, 4)];
    for (QString* s :
         {&c.Nombre, &c.Direccion, &c.CP, &c.Poblacion, &c.Provincia, &c.NIF, &c.Contacto})
        *s = a.TextoCualquiera(60);
    for (auto* centros : {&f.Centros, &f.CentrosOcultos}) {
        for (CentroAdministrativo& centro : *centros) {
            centro.Codigo = a.TextoCualquiera(20);
            centro.Nombre = a.TextoCualquiera(60);
        }
    }
    f.AdmonEstado = a.Moneda();
    f.Lineas.Abrir();
    const int lineas = a.Entre(0, 8);
    for (int i = 0; i < lineas; ++i) {
        f.Lineas.Anadir();
        f.Lineas.FijarTexto(CampoLinea::Descripcion, a.Entre(0, 9) == 0
                                                         ? QString::fromUtf16(DescripcionCanon)
                                                         : a.TextoCualquiera(200));
        for (CampoLinea campo :
             {CampoLinea::Cantidad, CampoLinea::Precio, CampoLinea::Dto, CampoLinea::iva}) {
            if (a.Entre(0, 9) == 0)
                f.Lineas.FijarNumero(campo, std::nullopt);
            else
                f.Lineas.FijarNumero(campo, a.NumeroCualquiera());
        }
        if (a.Moneda()) {
            f.Lineas.FijarTexto(CampoLinea::Expediente, a.TextoCualquiera(30));
            f.Lineas.FijarFecha(CampoLinea::FECHA_EXPEDIENTE, a.FechaCualquiera());
        }
        // La última puede quedar a medio editar: el documento la asienta.
        if (i + 1 < lineas || a.Moneda())
            f.Lineas.Publicar();
    }
    // A veces, totales cualesquiera, como si la ventana los tuviera así.
    if (a.Entre(0, 3) == 0) {
        for (double* t : {&f.TotalBruto, &f.TotalDescuento, &f.BaseImponible, &f.CuotaIva,
                          &f.CuotaIRPF, &f.TotalFactura})
            *t = a.NumeroCualquiera();
    }
}

// Valores que el esquema admite: textos dentro de sus largos (contados en
// caracteres, con controles que el escritor deja fuera), importes sensatos y
// al menos una línea con base positiva.
// Un N.I.F. de persona con su letra, un C.I.F. de entidad pública con su
// carácter de control y un código postal de una provincia: los que la
// comprobación da por buenos.
QString NifPersona(const QString& ocho) {
    return ocho + QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE").at(int(ocho.toLongLong() % 23));
}

QString CifEntidadPublica(const QString& siete) {
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = siete.at(i).digitValue();
        suma += i % 2 ? d : (2 * d) / 10 + (2 * d) % 10;
    }
    return QLatin1Char('P') + siete + QStringLiteral("JABCDEFGHI").at((10 - suma % 10) % 10);
}

QString CodigoPostal(Azar& a) {
    return QStringLiteral("%1").arg(a.Entre(1, 52), 2, 10, QLatin1Char('0')) + a.Digitos(3);
}

void FacturaValida(Azar& a, Factura& f) {
    // Sin serie (o solo con blancos y controles) el libro no la anota: es un error.
    f.Serie = QLatin1Char('S') + a.TextoValido(0, 9);
    f.Numero = a.TextoValido(1, 20);
    f.FechaFactura = a.FechaValida();
    f.FechaVencimiento = a.Moneda() ? QDate() : a.FechaValida();
    f.ItemIRPF = Factura::ItemsIRPF().value(a.Entre(0, 3));
    DatosEmisor& e = f.Emisor;
    e.TipoPersona = a.Moneda() ? u'J' : u'F';
    e.Nombre = a.TextoValido(1, 40);
    e.Apellido1 = a.TextoValido(1, 40);
    e.Apellido2 = a.TextoValido(0, 40);
    e.Contacto = a.TextoValido(0, 40);
    e.Direccion = a.TextoValido(1, 80);
    e.CP = CodigoPostal(a);
    e.Poblacion = a.TextoValido(1, 50);
    e.Provincia = a.TextoValido(1, 20);
    e.NIF = NifPersona(a.Digitos(8));
    e.Mail = a.TextoValido(0, 60);
    e.IBAN = QStringLiteral("ES") + a.Digitos(22);
    DatosCliente& c = f.Cliente;
    c.TipoPersona = a.Moneda() ? u'J' : u'F';
    c.Nombre = a.TextoValido(1, 80);
    c.Contacto = a.TextoValido(0, 40);
    c.Direccion = a.TextoValido(1, 80);
    c.CP = CodigoPostal(a);
    c.Poblacion = a.TextoValido(1, 50);
    c.Provincia = a.TextoValido(1, 20);
    c.NIF = CifEntidadPublica(a.Digitos(7));
    for (auto* centros : {&f.Centros, &f.CentrosOcultos}) {
        for (CentroAdministrativo& centro : *centros) {
            centro.Codigo = a.TextoValido(1, 10);
            centro.Nombre = a.TextoValido(1, 40);
        }
    }
    f.AdmonEstado = a.Moneda();
    f.Lineas.Abrir();
    const int lineas = a.Entre(1, 6);
    for (int i = 0; i < lineas; ++i) {
        LineaPrueba l;
        l.descripcion = i == 0 && a.Entre(0, 4) == 0 ? QString::fromUtf16(DescripcionCanon)
                                                     : a.TextoValido(1, 150);
        // La primera con base positiva y un tipo de la lista: siempre hay un impuesto.
        l.cantidad = a.Entre(1, 100000) / 100.0;
        l.precio = a.Entre(1, 1000000) / 100.0;
        l.dto = a.Moneda() ? 0 : a.Entre(0, 5000) / 100.0;
        l.iva = i == 0 ? std::array{21, 10, 4}[a.Entre(0, 2)]
                       : std::array{21, 10, 4, 0, 7}[a.Entre(0, 4)];
        // Un abono, con un tipo que no resta de la base de la primera.
        if (i > 0 && a.Entre(0, 4) == 0) {
            l.cantidad = -l.cantidad;
            l.iva = a.Moneda() ? 0 : 7;
        }
        if (a.Moneda()) {
            l.expediente = a.TextoValido(1, 20);
            l.fecha = a.Moneda() ? QDate() : a.FechaValida();
        }
        AnadirLinea(f, l);
    }
}

// Lo que además pide el punto de entrada: cuenta con sus dígitos de control,
// los tres centros con códigos DIR3, tipos de IVA que llegan al resumen
// (los abonos, al tipo de la primera línea y sin dejar su base en negativo) y
// fechas dentro de 1900-2099.
void FacturaCorrecta(Azar& a, Factura& f, const QDate& hoy) {
    FacturaValida(a, f);
    DatosEmisor& e = f.Emisor;
    e.Entidad = a.Digitos(4);
    e.Oficina = a.Digitos(4);
    e.Cuenta = a.Digitos(10);
    e.DC = RellenarCeros(CalcularDC(e.Entidad + e.Oficina, e.Cuenta), 2);
    e.IBAN = CalcularIBAN(QString(), e.Entidad + e.Oficina + e.DC + e.Cuenta);
    for (auto* centros : {&f.Centros, &f.CentrosOcultos})
        for (CentroAdministrativo& centro : *centros)
            centro.Codigo = QChar(u"LEAGI"[a.Entre(0, 4)]) + a.Digitos(8);
    f.AdmonEstado = true;
    f.FechaFactura = hoy.addDays(a.Entre(-400, 400));
    f.FechaVencimiento = a.Entre(0, 3) == 0 ? QDate() : f.FechaFactura.addDays(a.Entre(-10, 90));

    f.Lineas.Abrir();
    const int lineas = a.Entre(1, 6);
    double primera = 0;
    int tipoPrimera = 21;
    for (int i = 0; i < lineas; ++i) {
        LineaPrueba l;
        l.descripcion =
            a.Entre(0, 6) == 0 ? QString::fromUtf16(DescripcionCanon) : a.TextoValido(1, 150);
        l.cantidad = a.Entre(1, 100000) / 100.0;
        l.precio = a.Entre(1, 1000000) / 100.0;
        l.dto = a.Moneda() ? 0 : a.Entre(0, 5000) / 100.0;
        l.iva = std::array{21, 10, 4, 0}[a.Entre(0, 3)];
        if (i == 0) {
            primera = l.cantidad * l.precio * (1 - l.dto / 100);
            tipoPrimera = int(l.iva);
        } else if (a.Entre(0, 4) == 0) {
            l.cantidad = -1;
            l.precio = std::max(0.01, std::floor(primera * 100 / (2 * lineas)) / 100);
            l.dto = 0;
            l.iva = tipoPrimera;
        }
        if (a.Moneda()) {
            l.expediente = a.TextoValido(1, 20);
            l.fecha = a.Moneda() ? QDate() : hoy.addDays(a.Entre(-400, 0));
        }
        AnadirLinea(f, l);
    }
}

QStringList Escribir(const QTemporaryDir& dir, const QList<QByteArray>& documentos) {
    QStringList rutas;
    for (qsizetype n = 0; n < documentos.size(); ++n) {
        const QString ruta = dir.filePath(QStringLiteral("factura%1.xml").arg(n));
        QFile fichero(ruta);
        if (!fichero.open(QIODevice::WriteOnly) ||
            fichero.write(documentos[n]) != documentos[n].size())
            return {};
        rutas << ruta;
    }
    return rutas;
}

// Las rutas que xmllint da por válidas contra el esquema oficial.
QStringList ValidasSegunXmllint(const QStringList& rutas, QString& salida) {
    QProcess p;
    p.start(QStringLiteral(VELANDRA_XMLLINT),
            QStringList{QStringLiteral("--nonet"), QStringLiteral("--noout"),
                        QStringLiteral("--schema"),
                        QStringLiteral(VELANDRA_ESQUEMAS "/Facturaev3_2_1.xsd")} +
                rutas);
    if (!p.waitForFinished(120000))
        return {};
    salida = QString::fromUtf8(p.readAllStandardError());
    QStringList validas;
    for (const QString& linea : salida.split(u'\n'))
        if (linea.endsWith(QStringLiteral(" validates")))
            validas << linea.chopped(10);
    return validas;
}

} // namespace

class TestPropiedadDocumento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Un importe no finito se escribe en la forma de xs:double, también en una
    // línea de canon, que no le añade sus cuatro ceros ("INF0000" no es número).
    void importeNoFinito_data() {
        QTest::addColumn<QString>("descripcion");
        QTest::addColumn<double>("precio");
        QTest::addColumn<QString>("coste");
        QTest::addColumn<QString>("bruto");
        const double inf = std::numeric_limits<double>::infinity();
        const QString canon = QString::fromUtf16(DescripcionCanon);
        // Precio infinito: Total = Importe - 0 × Importe / 100 es NaN.
        QTest::newRow("canon INF")
            << canon << inf << QStringLiteral("INF") << QStringLiteral("NaN");
        QTest::newRow("canon -INF")
            << canon << -inf << QStringLiteral("-INF") << QStringLiteral("NaN");
        QTest::newRow("canon NaN") << canon << std::numeric_limits<double>::quiet_NaN()
                                   << QStringLiteral("NaN") << QStringLiteral("NaN");
        QTest::newRow("otra INF") << QStringLiteral("Obra") << inf << QStringLiteral("INF")
                                  << QStringLiteral("NaN");
        QTest::newRow("canon finito")
            << canon << 2.5 << QStringLiteral("2.500000") << QStringLiteral("2.500000");
    }
    void importeNoFinito() {
        QFETCH(QString, descripcion);
        QFETCH(double, precio);
        QFETCH(QString, coste);
        QFETCH(QString, bruto);
        Factura f;
        f.Lineas.Abrir();
        AnadirLinea(f, {descripcion, 1, precio, 0, 21});
        const QStringList plano = Aplanar(ConstruirDocumento(f));
        const QStringList linea = Bajo(plano, QStringLiteral("Invoices/Invoice/Items/InvoiceLine"));
        QVERIFY2(linea.contains(QStringLiteral("TotalCost=") + coste),
                 qPrintable(linea.join(u' ')));
        QVERIFY2(linea.contains(QStringLiteral("GrossAmount=") + bruto),
                 qPrintable(linea.join(u' ')));
    }

    void bienFormadoConCualquierValor() {
        // Un importe no finito se escribe en la forma de xs:double (NaN, INF,
        // -INF): el documento sigue bien formado aunque el esquema lo rechace.
        const QRegularExpression forma(
            QStringLiteral("^(-?[0-9]+\\.[0-9]{2}(0000)?|NaN|INF|-INF)$"));
        Azar a(20240611);
        for (int n = 0; n < 400; ++n) {
            Factura f;
            FacturaCualquiera(a, f);
            const QString numero = f.Numero, serie = f.Serie, iban = f.Emisor.IBAN;
            QByteArray xml;
            try {
                xml = ConstruirDocumento(f);
            } catch (const ErrorVelandra& e) {
                QFAIL(qPrintable(QStringLiteral("factura %1: %2").arg(n).arg(e.mensaje())));
            }
            const Leido leido = Leer(xml, forma);
            const QString cual = QStringLiteral("factura %1").arg(n);
            QVERIFY2(leido.error.isEmpty(), qPrintable(cual + QStringLiteral(": ") + leido.error));
            QVERIFY2(leido.importesMalos.isEmpty(),
                     qPrintable(cual + QStringLiteral(": ") + leido.importesMalos.join(u' ')));
            QCOMPARE(leido.lineas, f.Lineas.Cuantas());
            QCOMPARE(leido.numero, ComoSeLee(numero));
            QCOMPARE(leido.serie, ComoSeLee(serie));
            QCOMPARE(leido.iban, ComoSeLee(iban));
            for (int i = 0; i < f.Lineas.Cuantas(); ++i)
                QCOMPARE(leido.descripciones.value(i), ComoSeLee(f.Lineas.LineaEn(i).Descripcion));
        }
    }

    void validoConValoresValidos() {
        const QRegularExpression forma(QStringLiteral("^-?[0-9]+\\.[0-9]{2}(0000)?$"));
        QList<QByteArray> documentos;
        Azar a(7031);
        for (int n = 0; n < 60; ++n) {
            Factura f;
            FacturaValida(a, f);
            documentos << ConstruirDocumento(f);
            const Leido leido = Leer(documentos.back(), forma);
            QVERIFY2(leido.error.isEmpty(), qPrintable(leido.error));
            QVERIFY2(leido.importesMalos.isEmpty(), qPrintable(leido.importesMalos.join(u' ')));
        }
        // Un solo xmllint para todas: dice cuál falla y por qué.
        QTemporaryDir dir;
        const QStringList rutas = Escribir(dir, documentos);
        QCOMPARE(rutas.size(), documentos.size());
        QString salida;
        QVERIFY2(ValidasSegunXmllint(rutas, salida).size() == rutas.size(),
                 qPrintable(salida.left(4000)));
    }

    // El esquema del lector es el de xmllint: sobre documentos cualesquiera
    // (válidos o no), los dos dan por válidos los mismos.
    void esquemaComoXmllint() {
        Azar a(5150);
        QList<QByteArray> documentos;
        for (int n = 0; n < 150; ++n) {
            Factura f;
            if (n % 2)
                FacturaCualquiera(a, f);
            else
                FacturaValida(a, f);
            documentos << ConstruirDocumento(f);
        }
        QTemporaryDir dir;
        const QStringList rutas = Escribir(dir, documentos);
        QCOMPARE(rutas.size(), documentos.size());
        QString salida;
        const QStringList validas = ValidasSegunXmllint(rutas, salida);
        int buenas = 0;
        for (qsizetype n = 0; n < documentos.size(); ++n) {
            LectorFacturae lector({});
            lector.Dar(documentos[n]);
            const LectorFacturae::Resultado r = lector.Terminar();
            QVERIFY2(r.leido, qPrintable(r.errores.join(u'\n')));
            const bool valida = validas.contains(rutas[n]);
            buenas += valida;
            QVERIFY2(r.Correcto() == valida,
                     qPrintable(QStringLiteral("factura %1: %2\nxmllint: %3")
                                    .arg(n)
                                    .arg(r.errores.join(u'\n'),
                                         valida ? QStringLiteral("válida") : salida.left(3000))));
        }
        // Hay de las dos.
        QVERIFY(buenas > 40 && buenas < 150);
    }

    // Lo que el punto de entrada acepta pasa la comprobación sin errores (y
    // el esquema de xmllint también lo da por bueno).
    void correctasSinErrores() {
        const QDate hoy(2031, 5, 20);
        Azar a(20250101);
        QList<QByteArray> documentos;
        for (int n = 0; n < 120; ++n) {
            Factura f;
            FacturaCorrecta(a, f, hoy);
            documentos << ConstruirDocumento(f);
            OpcionesComprobacion o;
            o.hoy = hoy;
            const ResultadoComprobacion r = ComprobarTexto(documentos.back(), o);
            QVERIFY(r.leida);
            QVERIFY2(!r.HayErrores(),
                     qPrintable(QStringLiteral("factura %1:\n").arg(n) + r.Errores().join(u'\n')));
        }
        QTemporaryDir dir;
        const QStringList rutas = Escribir(dir, documentos);
        QString salida;
        QCOMPARE(ValidasSegunXmllint(rutas, salida).size(), rutas.size());
    }
};

QTEST_GUILESS_MAIN(TestPropiedadDocumento)
#include "TestPropiedadDocumento.moc"
