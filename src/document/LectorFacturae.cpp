#include "LectorFacturae.h"

#include "Documento.h"
#include "Rotulos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <openssl/x509.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Lo más que se guarda del texto de un elemento. Ningún elemento de una
// factura se acerca (las descripciones llegan a 2 500 caracteres, un
// certificado a unos KB); más que esto es un fichero hecho para agotar la
// memoria, y el validador del esquema copiaría el texto otra vez.
constexpr qsizetype TextoMaximo = qsizetype(16) * 1024 * 1024;
// Elementos anidados como mucho: una factura anda por diez; el analizador
// por trozos de libxml2 no pone límite, y cada nivel ocupa memoria.
constexpr std::size_t ProfundidadMaxima = 256;
// Centros administrativos que se guardan (una factura lleva tres o cuatro).
constexpr std::size_t CentrosMaximos = 16;
// Errores del esquema que se cuentan uno a uno; después solo cuántos más.
constexpr int FallosEsquemaMaximos = 50;
// Trozo máximo que se da de una vez al analizador.
constexpr qsizetype TrozoAnalizador = qsizetype(1) << 20;
// Lectura de un fichero.
constexpr qint64 TrozoFichero = qint64(1) << 20;

// --- El esquema, compilado una vez por proceso ---------------------------

constexpr char RecursoFacturae[] = ":/esquemas/Facturaev3_2_1.xsd";
constexpr char RecursoFirma[] = ":/esquemas/xmldsig-core-schema.xsd";
// Como lo nombra el import del esquema de Facturae.
constexpr char UbicacionFirma[] = "xmldsig-core-schema.xsd";

QByteArray LeerRecurso(const char* nombre) {
    QFile f(QString::fromLatin1(nombre));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Mientras se compila el esquema, la única entidad externa que se carga es
// el esquema de la firma XML, desde los recursos del programa; todo lo demás
// (el DTD que nombra ese esquema, cualquier dirección) se rechaza: nada de
// red ni de disco.
const QByteArray* gFirmaCompilando = nullptr;

xmlParserInputPtr CargadorEsquemas(const char* url, const char*, xmlParserCtxtPtr ctxt) {
    if (url && gFirmaCompilando && std::strcmp(url, UbicacionFirma) == 0) {
        xmlParserInputBufferPtr buf = xmlParserInputBufferCreateMem(
            gFirmaCompilando->constData(), int(gFirmaCompilando->size()), XML_CHAR_ENCODING_NONE);
        if (!buf)
            return nullptr;
        xmlParserInputPtr entrada = xmlNewIOInputStream(ctxt, buf, XML_CHAR_ENCODING_NONE);
        if (!entrada)
            xmlFreeParserInputBuffer(buf);
        return entrada;
    }
    return nullptr;
}

void SinMensajes(void*, xmlErrorPtr) {}

// Algunos errores de libxml2 (los de codificación de la entrada) no van
// por el analizador sino por el manejador global del hilo, que los
// escribiría en la salida de error: mientras se analiza, se callan; el
// analizador da después su propio error.
class Silencio {
public:
    Silencio() : anterior_(xmlStructuredError), contexto_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, SinMensajes);
    }
    ~Silencio() { xmlSetStructuredErrorFunc(contexto_, anterior_); }
    Silencio(const Silencio&) = delete;
    Silencio& operator=(const Silencio&) = delete;

private:
    xmlStructuredErrorFunc anterior_;
    void* contexto_;
};

struct Esquema {
    xmlSchemaPtr esquema = nullptr;
    QString error;
};

const Esquema& EsquemaFacturae() {
    static const Esquema esquema = [] {
        Esquema e;
        xmlInitParser();
        const QByteArray facturae = LeerRecurso(RecursoFacturae);
        const QByteArray firma = LeerRecurso(RecursoFirma);
        if (facturae.isEmpty() || firma.isEmpty()) {
            e.error = QStringLiteral("Falta el esquema Facturae 3.2.1 incorporado al programa.");
            return e;
        }
        // El cargador es global en libxml2: se pone solo mientras se compila.
        static std::mutex cerrojo;
        const std::lock_guard<std::mutex> bloqueo(cerrojo);
        const xmlExternalEntityLoader anterior = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(CargadorEsquemas);
        gFirmaCompilando = &firma;
        xmlSchemaParserCtxtPtr pctxt =
            xmlSchemaNewMemParserCtxt(facturae.constData(), int(facturae.size()));
        if (pctxt) {
            xmlSchemaSetParserStructuredErrors(pctxt, SinMensajes, nullptr);
            e.esquema = xmlSchemaParse(pctxt);
            xmlSchemaFreeParserCtxt(pctxt);
        }
        gFirmaCompilando = nullptr;
        xmlSetExternalEntityLoader(anterior);
        if (!e.esquema)
            e.error = QStringLiteral("No se pudo preparar el esquema Facturae 3.2.1 incorporado.");
        return e;
    }();
    return esquema;
}

// --- Elementos que interesan ----------------------------------------------

enum class E : quint8 {
    Otro,
    Facturae,
    SchemaVersion,
    Modality,
    InvoiceIssuerType,
    Batch,
    BatchIdentifier,
    InvoicesCount,
    TotalInvoicesAmount,
    TotalOutstandingAmount,
    TotalExecutableAmount,
    TotalAmount,
    InvoiceCurrencyCode,
    SellerParty,
    BuyerParty,
    PersonTypeCode,
    ResidenceTypeCode,
    TaxIdentificationNumber,
    AdministrativeCentres,
    AdministrativeCentre,
    CentreCode,
    RoleTypeCode,
    Name,
    CentreDescription,
    CorporateName,
    TradeName,
    FirstSurname,
    SecondSurname,
    Address,
    PostCode,
    Town,
    Province,
    CountryCode,
    PostCodeAndTown,
    ElectronicMail,
    Invoices,
    Invoice,
    InvoiceNumber,
    InvoiceSeriesCode,
    InvoiceDocumentType,
    InvoiceClass,
    InvoiceIssueData,
    IssueDate,
    TaxesOutputs,
    TaxesWithheld,
    Tax,
    TaxTypeCode,
    TaxRate,
    TaxableBase,
    TaxAmount,
    EquivalenceSurchargeAmount,
    InvoiceTotals,
    TotalGrossAmount,
    TotalGeneralDiscounts,
    TotalGeneralSurcharges,
    TotalGrossAmountBeforeTaxes,
    TotalTaxOutputs,
    TotalTaxesWithheld,
    InvoiceTotal,
    SubsidyAmount,
    TotalPaymentsOnAccount,
    WithholdingAmount,
    TotalReimbursableExpenses,
    TotalFinancialExpenses,
    Items,
    InvoiceLine,
    FileReference,
    FileDate,
    ItemDescription,
    Quantity,
    UnitPriceWithoutTax,
    TotalCost,
    Discount,
    DiscountReason,
    DiscountRate,
    DiscountAmount,
    ChargeAmount,
    GrossAmount,
    SpecialTaxableEventCode,
    SpecialTaxableEventReason,
    PaymentDetails,
    Installment,
    InstallmentDueDate,
    InstallmentAmount,
    PaymentMeans,
    AccountToBeCredited,
    IBAN,
    AccountNumber,
    // De la firma (otros espacios de nombres).
    Signature,
    X509Certificate,
    X509SubjectName,
    SigningTime,
};

struct NombreElemento {
    const char* nombre;
    E elemento;
};

// Los elementos de Facturae, que no llevan espacio de nombres salvo la raíz.
constexpr NombreElemento kFacturae[] = {
    {"SchemaVersion", E::SchemaVersion},
    {"Modality", E::Modality},
    {"InvoiceIssuerType", E::InvoiceIssuerType},
    {"Batch", E::Batch},
    {"BatchIdentifier", E::BatchIdentifier},
    {"InvoicesCount", E::InvoicesCount},
    {"TotalInvoicesAmount", E::TotalInvoicesAmount},
    {"TotalOutstandingAmount", E::TotalOutstandingAmount},
    {"TotalExecutableAmount", E::TotalExecutableAmount},
    {"TotalAmount", E::TotalAmount},
    {"InvoiceCurrencyCode", E::InvoiceCurrencyCode},
    {"SellerParty", E::SellerParty},
    {"BuyerParty", E::BuyerParty},
    {"PersonTypeCode", E::PersonTypeCode},
    {"ResidenceTypeCode", E::ResidenceTypeCode},
    {"TaxIdentificationNumber", E::TaxIdentificationNumber},
    {"AdministrativeCentres", E::AdministrativeCentres},
    {"AdministrativeCentre", E::AdministrativeCentre},
    {"CentreCode", E::CentreCode},
    {"RoleTypeCode", E::RoleTypeCode},
    {"Name", E::Name},
    {"CentreDescription", E::CentreDescription},
    {"CorporateName", E::CorporateName},
    {"TradeName", E::TradeName},
    {"FirstSurname", E::FirstSurname},
    {"SecondSurname", E::SecondSurname},
    {"Address", E::Address},
    {"PostCode", E::PostCode},
    {"Town", E::Town},
    {"Province", E::Province},
    {"CountryCode", E::CountryCode},
    {"PostCodeAndTown", E::PostCodeAndTown},
    {"ElectronicMail", E::ElectronicMail},
    {"Invoices", E::Invoices},
    {"Invoice", E::Invoice},
    {"InvoiceNumber", E::InvoiceNumber},
    {"InvoiceSeriesCode", E::InvoiceSeriesCode},
    {"InvoiceDocumentType", E::InvoiceDocumentType},
    {"InvoiceClass", E::InvoiceClass},
    {"InvoiceIssueData", E::InvoiceIssueData},
    {"IssueDate", E::IssueDate},
    {"TaxesOutputs", E::TaxesOutputs},
    {"TaxesWithheld", E::TaxesWithheld},
    {"Tax", E::Tax},
    {"TaxTypeCode", E::TaxTypeCode},
    {"TaxRate", E::TaxRate},
    {"TaxableBase", E::TaxableBase},
    {"TaxAmount", E::TaxAmount},
    {"EquivalenceSurchargeAmount", E::EquivalenceSurchargeAmount},
    {"InvoiceTotals", E::InvoiceTotals},
    {"TotalGrossAmount", E::TotalGrossAmount},
    {"TotalGeneralDiscounts", E::TotalGeneralDiscounts},
    {"TotalGeneralSurcharges", E::TotalGeneralSurcharges},
    {"TotalGrossAmountBeforeTaxes", E::TotalGrossAmountBeforeTaxes},
    {"TotalTaxOutputs", E::TotalTaxOutputs},
    {"TotalTaxesWithheld", E::TotalTaxesWithheld},
    {"InvoiceTotal", E::InvoiceTotal},
    {"SubsidyAmount", E::SubsidyAmount},
    {"TotalPaymentsOnAccount", E::TotalPaymentsOnAccount},
    {"WithholdingAmount", E::WithholdingAmount},
    {"TotalReimbursableExpenses", E::TotalReimbursableExpenses},
    {"TotalFinancialExpenses", E::TotalFinancialExpenses},
    {"Items", E::Items},
    {"InvoiceLine", E::InvoiceLine},
    {"FileReference", E::FileReference},
    {"FileDate", E::FileDate},
    {"ItemDescription", E::ItemDescription},
    {"Quantity", E::Quantity},
    {"UnitPriceWithoutTax", E::UnitPriceWithoutTax},
    {"TotalCost", E::TotalCost},
    {"Discount", E::Discount},
    {"DiscountReason", E::DiscountReason},
    {"DiscountRate", E::DiscountRate},
    {"DiscountAmount", E::DiscountAmount},
    {"ChargeAmount", E::ChargeAmount},
    {"GrossAmount", E::GrossAmount},
    {"SpecialTaxableEventCode", E::SpecialTaxableEventCode},
    {"SpecialTaxableEventReason", E::SpecialTaxableEventReason},
    {"PaymentDetails", E::PaymentDetails},
    {"Installment", E::Installment},
    {"InstallmentDueDate", E::InstallmentDueDate},
    {"InstallmentAmount", E::InstallmentAmount},
    {"PaymentMeans", E::PaymentMeans},
    {"AccountToBeCredited", E::AccountToBeCredited},
    {"IBAN", E::IBAN},
    {"AccountNumber", E::AccountNumber},
};

bool Igual(const xmlChar* a, const char* b) {
    return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

E BuscarFacturae(const xmlChar* nombre) {
    for (const NombreElemento& n : kFacturae)
        if (Igual(nombre, n.nombre))
            return n.elemento;
    return E::Otro;
}

// --- Textos y números -----------------------------------------------------

QByteArrayView Recortar(QByteArrayView t) {
    auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!t.isEmpty() && blanco(t.front()))
        t = t.sliced(1);
    while (!t.isEmpty() && blanco(t.back()))
        t.chop(1);
    return t;
}

// Un importe de xs:double: no finito si el texto no es un número finito.
double Numero(QByteArrayView texto) {
    const QByteArrayView t = Recortar(texto);
    if (t.isEmpty())
        return std::nan("");
    const char* inicio = t.data();
    if (*inicio == '+')
        ++inicio;
    double v = 0;
    const auto [fin, error] = std::from_chars(inicio, t.data() + t.size(), v);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc() || fin != t.data() + t.size())
        return std::nan("");
    return v;
}

// Una fecha xs:date (se admite la zona horaria tras el día).
QDate Fecha(QByteArrayView texto) {
    const QByteArrayView t = Recortar(texto);
    if (t.size() < 10 || t[4] != '-' || t[7] != '-')
        return {};
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9')
            return {};
    const auto cifras = [&](int desde, int cuantas) {
        int v = 0;
        for (int i = desde; i < desde + cuantas; ++i)
            v = v * 10 + (t[i] - '0');
        return v;
    };
    if (t.size() > 10 && t[10] != 'Z' && t[10] != '+' && t[10] != '-')
        return {};
    return QDate(cifras(0, 4), cifras(5, 2), cifras(8, 2));
}

QString Corto(const QString& texto) {
    return texto.size() <= 40 ? texto : texto.left(40) + QStringLiteral("…");
}

// --- Quién firmó ------------------------------------------------------------

// El NIF de un número de serie "IDCES-12345678Z" o de un identificador de
// organización "VATES-B12345678".
QString NifDeIdentificador(QString id) {
    static const QRegularExpression prefijo(QStringLiteral("^[A-Z]{2,5}-"));
    id = id.trimmed();
    id.remove(prefijo);
    return id;
}

QString NifEnTexto(const QString& texto) {
    static const QRegularExpression nif(
        QStringLiteral("\\b([0-9]{8}[A-Z]|[XYZ][0-9]{7}[A-Z]|[A-HJNP-SUVW][0-9]{7}[0-9A-J])\\b"));
    const QRegularExpressionMatch m = nif.match(texto);
    return m.hasMatch() ? m.captured(1) : QString();
}

// El nombre común sin la coletilla " - NIF 12345678Z" o " - 12345678Z".
QString NombreSinNif(QString cn) {
    static const QRegularExpression coletilla(QStringLiteral("\\s+-\\s+(NIF:?\\s*)?\\S+$"));
    cn.remove(coletilla);
    return cn.trimmed();
}

struct Sujeto {
    QString cn, serie, nombre, apellidos, organizacion, idOrganizacion;

    FirmaLeida Firma() const {
        FirmaLeida f;
        if (!organizacion.isEmpty() && !idOrganizacion.isEmpty())
            f.firmante = organizacion;
        else if (!nombre.isEmpty() && !apellidos.isEmpty())
            f.firmante = nombre + QLatin1Char(' ') + apellidos;
        else
            f.firmante = NombreSinNif(cn);
        if (!idOrganizacion.isEmpty())
            f.nif = NifDeIdentificador(idOrganizacion);
        else if (!serie.isEmpty())
            f.nif = NifDeIdentificador(serie);
        else
            f.nif = NifEnTexto(cn);
        return f;
    }
};

QString Entrada(X509_NAME* nombre, int nid) {
    const int i = X509_NAME_get_index_by_NID(nombre, nid, -1);
    if (i < 0)
        return {};
    unsigned char* utf8 = nullptr;
    const int largo =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nombre, i)));
    if (largo < 0)
        return {};
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(utf8), largo);
    OPENSSL_free(utf8);
    return texto;
}

std::optional<Sujeto> SujetoDeCertificado(QByteArrayView base64) {
    const QByteArray der = QByteArray::fromBase64(base64.toByteArray());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* x = d2i_X509(nullptr, &p, long(der.size()));
    if (!x)
        return std::nullopt;
    X509_NAME* n = X509_get_subject_name(x);
    Sujeto s;
    s.cn = Entrada(n, NID_commonName);
    s.serie = Entrada(n, NID_serialNumber);
    s.nombre = Entrada(n, NID_givenName);
    s.apellidos = Entrada(n, NID_surname);
    s.organizacion = Entrada(n, NID_organizationName);
    s.idOrganizacion = Entrada(n, NID_organizationIdentifier);
    X509_free(x);
    return s;
}

// Un nombre distinguido escrito como "CN=...,SERIALNUMBER=...,C=ES".
Sujeto SujetoDeTexto(const QString& dn) {
    Sujeto s;
    QStringList partes;
    QString actual;
    for (qsizetype i = 0; i < dn.size(); ++i) {
        if (dn[i] == u'\\' && i + 1 < dn.size()) {
            actual += dn[++i];
        } else if (dn[i] == u',' || dn[i] == u';') {
            partes << actual;
            actual.clear();
        } else {
            actual += dn[i];
        }
    }
    partes << actual;
    for (const QString& parte : partes) {
        const qsizetype igual = parte.indexOf(u'=');
        if (igual < 0)
            continue;
        const QString clave = parte.left(igual).trimmed().toUpper();
        const QString valor = parte.mid(igual + 1).trimmed();
        if (clave == u"CN")
            s.cn = valor;
        else if (clave == u"SERIALNUMBER" || clave == u"2.5.4.5" || clave == u"OID.2.5.4.5")
            s.serie = valor;
        else if (clave == u"GIVENNAME" || clave == u"GN" || clave == u"2.5.4.42")
            s.nombre = valor;
        else if (clave == u"SURNAME" || clave == u"SN" || clave == u"2.5.4.4")
            s.apellidos = valor;
        else if (clave == u"O")
            s.organizacion = valor;
        else if (clave == u"ORGANIZATIONIDENTIFIER" || clave == u"2.5.4.97" ||
                 clave == u"OID.2.5.4.97")
            s.idOrganizacion = valor;
    }
    return s;
}

} // namespace

QString ParteLeida::NombreVisible() const {
    if (!razonSocial.isEmpty())
        return razonSocial;
    QStringList partes;
    for (const QString* p : {&nombre, &apellido1, &apellido2})
        if (!p->isEmpty())
            partes << *p;
    return partes.join(u' ');
}

// --- El lector ------------------------------------------------------------

struct LectorFacturae::Estado {
    Oyente oyente;
    Resultado resultado;

    xmlSAXHandler sax{};
    xmlParserCtxtPtr ctxt = nullptr;
    xmlSchemaValidCtxtPtr vctxt = nullptr;
    xmlSchemaSAXPlugPtr plug = nullptr;
    xmlSAXHandlerPtr saxEsquema = nullptr; // el del validador
    void* datosEsquema = nullptr;

    QByteArray inicio; // los primeros bytes, hasta tener cuatro para ver la codificación
    qint64 bytes = 0;
    bool parado = false;    // no se sigue leyendo: no es una factura que se pueda leer
    bool terminado = false; // Terminar ya se llamó
    int fallosEsquema = 0;

    // Pila de elementos abiertos; el texto del elemento en curso.
    std::vector<E> pila;
    QByteArray texto;
    std::unordered_map<const xmlChar*, E> cache;

    // Lo que se va leyendo.
    CabeceraLeida cabecera;
    LineaLeida linea;
    PieLeido pie;
    ParteLeida* parte = nullptr;
    CentroLeido* centro = nullptr;
    CentroLeido centroDescartado;
    std::vector<Fallo> fallosCentro; // del centro en curso: su rol llega después
    ImpuestoLeido impuesto;
    std::vector<ImpuestoLeido>* destinoImpuesto = nullptr;
    bool cabeceraEntregada = false;
    bool enLinea = false;
    int descuentosLinea = 0;
    int facturas = 0;
    bool enOtraFactura = false; // de la segunda en adelante: no se lee
    bool raizCerrada = false;
    int profundidadFirma = -1; // de la ds:Signature hija de la raíz
    bool certificadoVisto = false;
    std::optional<Sujeto> sujetoCertificado, sujetoTexto;

    explicit Estado(Oyente o) : oyente(std::move(o)) {}
    ~Estado() { Liberar(); }

    void Liberar() {
        if (ctxt) {
            xmlFreeParserCtxt(ctxt);
            ctxt = nullptr;
        }
        if (plug) {
            xmlSchemaSAXUnplug(plug);
            plug = nullptr;
        }
        if (vctxt) {
            xmlSchemaFreeValidCtxt(vctxt);
            vctxt = nullptr;
        }
    }

    int LineaFichero() const { return ctxt ? xmlSAX2GetLineNumber(ctxt) : 0; }

    void Anotar(const QString& mensaje, const QString& campo = {}, int lineaFichero = 0) {
        resultado.errores << mensaje;
        resultado.fallos.push_back({mensaje, campo, lineaFichero});
    }

    // Lo que impide seguir: se anota y no se lee más.
    void Parar(const QString& mensaje) {
        if (!parado)
            Anotar(mensaje);
        parado = true;
        if (ctxt)
            xmlStopParser(ctxt);
    }

    // --- Preparación ---

    bool Empezar(QByteArrayView primeros) {
        const Esquema& esquema = EsquemaFacturae();
        if (!esquema.esquema) {
            Parar(esquema.error);
            return false;
        }
        vctxt = xmlSchemaNewValidCtxt(esquema.esquema);
        if (!vctxt) {
            Parar(QStringLiteral("No hay memoria para comprobar la factura."));
            return false;
        }
        xmlSchemaSetValidStructuredErrors(vctxt, &Estado::ErrorEsquema, this);
        // El validador va por dentro: este lector ve cada suceso primero y
        // se lo pasa después, así sabe dónde está cuando el esquema se queja.
        plug = xmlSchemaSAXPlug(vctxt, &saxEsquema, &datosEsquema);
        if (!plug) {
            Parar(QStringLiteral("No se pudo preparar la comprobación del esquema."));
            return false;
        }

        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &Estado::Inicio;
        sax.endElementNs = &Estado::Fin;
        sax.characters = &Estado::Caracteres;
        sax.ignorableWhitespace = &Estado::Caracteres;
        sax.cdataBlock = &Estado::Caracteres;
        sax.internalSubset = &Estado::Doctype;
        sax.externalSubset = &Estado::Doctype;
        sax.entityDecl = &Estado::Entidad;
        sax.unparsedEntityDecl = &Estado::EntidadSinAnalizar;
        sax.resolveEntity = &Estado::NadaDeFuera;
        sax.serror = &Estado::ErrorXml;
        ctxt = xmlCreatePushParserCtxt(&sax, this, primeros.data(), int(primeros.size()), nullptr);
        if (!ctxt) {
            Parar(QStringLiteral("No hay memoria para leer la factura."));
            return false;
        }
        // Sin red, sin sustituir entidades, sin DTD, con los límites del
        // analizador (profundidad, largo de nombres y de textos).
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING);
        return true;
    }

    void Analizar(QByteArrayView trozo, bool ultimo) {
        while (!parado) {
            const qsizetype n = std::min(trozo.size(), TrozoAnalizador);
            const bool fin = ultimo && n == trozo.size();
            if (n == 0 && !fin)
                return;
            xmlParseChunk(ctxt, trozo.data(), int(n), fin ? 1 : 0);
            trozo = trozo.sliced(n);
            if (fin || trozo.isEmpty())
                return;
        }
    }

    // --- Sucesos del analizador ---

    static Estado* De(void* ctx) { return static_cast<Estado*>(ctx); }

    // Lo acumulado del texto se da al validador de una vez: dárselo a trozos
    // le haría concatenar cada vez el texto entero.
    void PasarTexto() {
        if (!texto.isEmpty() && saxEsquema->characters)
            saxEsquema->characters(datosEsquema,
                                   reinterpret_cast<const xmlChar*>(texto.constData()),
                                   int(texto.size()));
    }

    E Clasificar(const xmlChar* local, const xmlChar* uri) {
        if (!uri) {
            const auto i = cache.find(local);
            if (i != cache.end())
                return i->second;
            const E e = BuscarFacturae(local);
            cache.emplace(local, e);
            return e;
        }
        if (Igual(uri, EspacioFirmaXml)) {
            if (Igual(local, "Signature"))
                return E::Signature;
            if (Igual(local, "X509Certificate"))
                return E::X509Certificate;
            if (Igual(local, "X509SubjectName"))
                return E::X509SubjectName;
            return E::Otro;
        }
        if (Igual(local, "SigningTime"))
            return E::SigningTime;
        return E::Otro;
    }

    static void Inicio(void* ctx, const xmlChar* local, const xmlChar* prefijo, const xmlChar* uri,
                       int nNs, const xmlChar** ns, int nAtr, int nDef, const xmlChar** atr) {
        Estado& s = *De(ctx);
        if (s.parado)
            return;
        if (s.pila.empty() && !s.Raiz(local, uri))
            return;
        if (s.pila.size() >= ProfundidadMaxima) {
            s.Parar(QStringLiteral("El fichero no es una factura: anida demasiados elementos "
                                   "(línea %1).")
                        .arg(s.LineaFichero()));
            return;
        }
        s.PasarTexto();
        s.texto.resize(0); // sin soltar la memoria: se vuelve a usar en seguida
        const E e = s.pila.empty() ? E::Facturae : s.Clasificar(local, uri);
        s.pila.push_back(e);
        s.Abrir(e);
        if (s.saxEsquema->startElementNs)
            s.saxEsquema->startElementNs(s.datosEsquema, local, prefijo, uri, nNs, ns, nAtr, nDef,
                                         atr);
    }

    static void Fin(void* ctx, const xmlChar* local, const xmlChar* prefijo, const xmlChar* uri) {
        Estado& s = *De(ctx);
        if (s.parado || s.pila.empty())
            return;
        s.PasarTexto();
        if (s.saxEsquema->endElementNs)
            s.saxEsquema->endElementNs(s.datosEsquema, local, prefijo, uri);
        const E e = s.pila.back();
        const E padre = s.pila.size() > 1 ? s.pila[s.pila.size() - 2] : E::Otro;
        s.Cerrar(e, padre);
        s.pila.pop_back();
        s.texto.resize(0); // sin soltar la memoria: se vuelve a usar en seguida
    }

    static void Caracteres(void* ctx, const xmlChar* ch, int largo) {
        Estado& s = *De(ctx);
        if (s.parado || s.pila.empty())
            return;
        if (s.texto.size() + largo > TextoMaximo) {
            s.Parar(QStringLiteral("El fichero tiene un texto de más de %1 MB en su línea %2: no "
                                   "es una factura que se pueda leer.")
                        .arg(TextoMaximo >> 20)
                        .arg(s.LineaFichero()));
            return;
        }
        s.texto.append(reinterpret_cast<const char*>(ch), largo);
    }

    // Una factura no necesita DOCTYPE ni entidades; con ellos vienen las
    // bombas de entidades y las entidades externas. Se para antes de leer
    // ninguna declaración.
    static void Doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        De(ctx)->Parar(QStringLiteral(
            "El fichero declara un DOCTYPE: una factura Facturae no lo lleva y Velandra no lee "
            "declaraciones de entidades ni DTD."));
    }
    static void Entidad(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
        Doctype(ctx, nullptr, nullptr, nullptr);
    }
    static void EntidadSinAnalizar(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*,
                                   const xmlChar*) {
        Doctype(ctx, nullptr, nullptr, nullptr);
    }
    static xmlParserInputPtr NadaDeFuera(void* ctx, const xmlChar*, const xmlChar*) {
        Doctype(ctx, nullptr, nullptr, nullptr);
        return nullptr;
    }

    // Errores de forma del XML: el primero basta.
    static void ErrorXml(void* ctx, xmlErrorPtr error) {
        Estado& s = *De(ctx);
        if (!error || error->level == XML_ERR_WARNING || error->code == XML_ERR_USER_STOP ||
            s.parado)
            return;
        s.Parar(MensajeXml(*error));
    }

    static QString MensajeXml(const xmlError& error) {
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
            motivo =
                QStringLiteral("contiene caracteres que no son texto (¿es un fichero binario?)");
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

    // La raíz dice si es una factura Facturae 3.2.1.
    bool Raiz(const xmlChar* local, const xmlChar* uri) {
        const QString nombre = QString::fromUtf8(reinterpret_cast<const char*>(local));
        const QString espacio = QString::fromUtf8(reinterpret_cast<const char*>(uri));
        if (nombre != u"Facturae") {
            Parar(QStringLiteral("El fichero es XML pero no una factura Facturae: su elemento "
                                 "principal es «%1».")
                      .arg(Corto(nombre)));
            return false;
        }
        if (espacio != QLatin1String(EspacioFacturae)) {
            // Las versiones dicen la suya en el espacio de nombres:
            // ".../2009/v3.2/Facturae", ".../Facturaev3_2_2.xml".
            static const QRegularExpression version(QStringLiteral("v(\\d+(?:[._]\\d+)*)"));
            const QRegularExpressionMatch m = version.match(espacio);
            if (m.hasMatch())
                Parar(QStringLiteral("El fichero es una factura Facturae de la versión %1; "
                                     "Velandra lee y comprueba la versión 3.2.1.")
                          .arg(m.captured(1).replace(u'_', u'.')));
            else
                Parar(QStringLiteral("El fichero tiene un elemento Facturae con un espacio de "
                                     "nombres desconocido («%1»): no es una factura Facturae "
                                     "3.2.1.")
                          .arg(Corto(espacio)));
            return false;
        }
        return true;
    }

    // --- Lo leído ---

    QString Texto() const { return QString::fromUtf8(texto); }
    QString TextoRecortado() const { return QString::fromUtf8(Recortar(texto)); }
    ImporteLeido Importe() const { return Numero(texto); }

    void EntregarCabecera() {
        if (cabeceraEntregada)
            return;
        cabeceraEntregada = true;
        if (oyente.AlLeerCabecera)
            oyente.AlLeerCabecera(cabecera);
    }

    void Abrir(E e) {
        if (enOtraFactura)
            return;
        switch (e) {
        case E::SellerParty:
            parte = &cabecera.emisor;
            break;
        case E::BuyerParty:
            parte = &cabecera.comprador;
            break;
        case E::AdministrativeCentre:
            if (cabecera.centros.size() < CentrosMaximos) {
                cabecera.centros.emplace_back();
                centro = &cabecera.centros.back();
            } else {
                centroDescartado = {};
                centro = &centroDescartado;
            }
            break;
        case E::Invoice:
            if (++facturas > 1) {
                enOtraFactura = true;
                Anotar(QStringLiteral("El fichero lleva más de una factura: el punto de entrada "
                                      "solo admite una factura por fichero."),
                       QStringLiteral("Facturas"), LineaFichero());
            }
            break;
        case E::Items:
            EntregarCabecera();
            break;
        case E::InvoiceLine:
            EntregarCabecera();
            enLinea = true;
            linea = LineaLeida{};
            linea.numero = ++pie.lineas;
            descuentosLinea = 0;
            break;
        case E::TaxesOutputs:
            destinoImpuesto = enLinea ? &linea.impuestos : &cabecera.impuestos;
            break;
        case E::TaxesWithheld:
            destinoImpuesto = enLinea ? &linea.retenciones : &cabecera.retenciones;
            break;
        case E::Tax:
            impuesto = ImpuestoLeido{};
            break;
        case E::Discount:
            if (enLinea)
                ++descuentosLinea;
            break;
        case E::Installment:
            ++pie.plazos;
            break;
        case E::Signature:
            if (pila.size() == 2 && profundidadFirma < 0)
                profundidadFirma = 2;
            break;
        default:
            break;
        }
    }

    static void Sumar(ImporteLeido& suma, const ImporteLeido& valor) {
        suma = suma.value_or(0) + valor.value_or(0);
    }

    void Cerrar(E e, E padre) {
        if (e == E::Facturae) {
            raizCerrada = true;
            return;
        }
        if (enOtraFactura) {
            if (e == E::Invoice)
                enOtraFactura = false;
            return;
        }
        CabeceraLeida& c = cabecera;
        ParteLeida* p = parte;
        switch (e) {
        // Cabecera del fichero.
        case E::SchemaVersion:
            c.versionEsquema = TextoRecortado();
            break;
        case E::Modality:
            c.modalidad = TextoRecortado();
            break;
        case E::InvoiceIssuerType:
            c.tipoEmisor = TextoRecortado();
            break;
        case E::BatchIdentifier:
            c.lote = Texto();
            break;
        case E::InvoicesCount:
            c.facturasEnLote = TextoRecortado();
            break;
        case E::TotalAmount:
            switch (padre) {
            case E::TotalInvoicesAmount:
                c.loteTotal = Importe();
                break;
            case E::TotalOutstandingAmount:
                c.lotePendiente = Importe();
                break;
            case E::TotalExecutableAmount:
                c.loteEjecutable = Importe();
                break;
            case E::TaxableBase:
                impuesto.base = Importe();
                break;
            case E::TaxAmount:
                impuesto.cuota = Importe();
                break;
            case E::EquivalenceSurchargeAmount:
                impuesto.recargo = Importe();
                break;
            default:
                break;
            }
            break;
        case E::InvoiceCurrencyCode:
            if (padre == E::InvoiceIssueData)
                c.moneda = TextoRecortado();
            break;

        // Las partes.
        case E::SellerParty:
        case E::BuyerParty:
            parte = nullptr;
            break;
        case E::PersonTypeCode:
            if (p)
                p->tipoPersona = TextoRecortado();
            break;
        case E::ResidenceTypeCode:
            if (p)
                p->residencia = TextoRecortado();
            break;
        case E::TaxIdentificationNumber:
            if (p)
                p->nif = Texto();
            break;
        case E::CorporateName:
            if (p)
                p->razonSocial = Texto();
            break;
        case E::TradeName:
            if (p)
                p->nombreComercial = Texto();
            break;
        case E::Name:
            if (padre == E::AdministrativeCentre && centro)
                centro->nombre = Texto();
            else if (p && !centro)
                p->nombre = Texto();
            break;
        case E::FirstSurname:
            if (p)
                p->apellido1 = Texto();
            break;
        case E::SecondSurname:
            if (p)
                p->apellido2 = Texto();
            break;
        case E::Address:
            if (p && !centro)
                p->direccion = Texto();
            break;
        case E::PostCode:
            if (p && !centro)
                p->cp = Texto();
            break;
        case E::PostCodeAndTown:
            if (p && !centro)
                p->poblacion = Texto();
            break;
        case E::Town:
            if (p && !centro)
                p->poblacion = Texto();
            break;
        case E::Province:
            if (p && !centro)
                p->provincia = Texto();
            break;
        case E::CountryCode:
            if (p && !centro)
                p->pais = TextoRecortado();
            break;
        case E::ElectronicMail:
            if (p && !centro)
                p->correo = Texto();
            break;
        case E::CentreCode:
            if (centro)
                centro->codigo = Texto();
            break;
        case E::RoleTypeCode:
            if (centro)
                centro->rol = TextoRecortado();
            break;
        case E::CentreDescription:
            if (centro)
                centro->descripcion = Texto();
            break;
        case E::AdministrativeCentre:
            CerrarCentro();
            break;

        // La factura.
        case E::InvoiceNumber:
            c.numero = Texto();
            break;
        case E::InvoiceSeriesCode:
            c.serie = Texto();
            break;
        case E::InvoiceDocumentType:
            c.tipoDocumento = TextoRecortado();
            break;
        case E::InvoiceClass:
            c.clase = TextoRecortado();
            break;
        case E::IssueDate:
            c.textoFechaExpedicion = TextoRecortado();
            c.fechaExpedicion = Fecha(texto);
            break;
        case E::TaxTypeCode:
            impuesto.codigo = TextoRecortado();
            break;
        case E::TaxRate:
            impuesto.tasa = Importe();
            break;
        case E::Tax:
            if (destinoImpuesto && destinoImpuesto->size() < 1000)
                destinoImpuesto->push_back(impuesto);
            break;
        case E::TaxesOutputs:
        case E::TaxesWithheld:
            destinoImpuesto = nullptr;
            break;
        case E::TotalGrossAmount:
            c.totalBruto = Importe();
            break;
        case E::TotalGeneralDiscounts:
            c.descuentosGenerales = Importe();
            break;
        case E::TotalGeneralSurcharges:
            c.cargosGenerales = Importe();
            break;
        case E::TotalGrossAmountBeforeTaxes:
            c.baseImponible = Importe();
            break;
        case E::TotalTaxOutputs:
            c.cuotaIva = Importe();
            break;
        case E::TotalTaxesWithheld:
            c.retenido = Importe();
            break;
        case E::InvoiceTotal:
            c.total = Importe();
            break;
        case E::TotalOutstandingAmount:
            if (padre == E::InvoiceTotals)
                c.pendiente = Importe();
            break;
        case E::TotalExecutableAmount:
            if (padre == E::InvoiceTotals)
                c.ejecutable = Importe();
            break;
        case E::SubsidyAmount:
            Sumar(c.subvenciones, Importe());
            break;
        case E::TotalPaymentsOnAccount:
            c.anticipos = Importe();
            break;
        case E::WithholdingAmount:
            Sumar(c.retenidoGarantia, Importe());
            break;
        case E::TotalReimbursableExpenses:
            c.suplidos = Importe();
            break;
        case E::TotalFinancialExpenses:
            c.gastosFinancieros = Importe();
            break;

        // Las líneas.
        case E::FileReference:
            if (enLinea)
                linea.expediente = Texto();
            break;
        case E::FileDate:
            if (enLinea)
                linea.fechaExpediente = Fecha(texto);
            break;
        case E::ItemDescription:
            linea.descripcion = Texto();
            break;
        case E::Quantity:
            linea.cantidad = Importe();
            break;
        case E::UnitPriceWithoutTax:
            linea.precio = Importe();
            break;
        case E::TotalCost:
            linea.coste = Importe();
            break;
        case E::DiscountReason:
            if (enLinea && descuentosLinea == 1)
                linea.dtoMotivo = Texto();
            break;
        case E::DiscountRate:
            if (enLinea && descuentosLinea == 1)
                linea.dtoTasa = Importe();
            break;
        case E::DiscountAmount:
            if (enLinea)
                Sumar(linea.dtoImporte, Importe());
            break;
        case E::ChargeAmount:
            if (enLinea)
                Sumar(linea.cargos, Importe());
            break;
        case E::GrossAmount:
            linea.bruto = Importe();
            break;
        case E::SpecialTaxableEventCode:
            if (enLinea)
                linea.exenta = TextoRecortado() == u"02";
            break;
        case E::SpecialTaxableEventReason:
            if (enLinea)
                linea.motivoExencion = Texto();
            break;
        case E::InvoiceLine:
            enLinea = false;
            if (oyente.AlLeerLinea)
                oyente.AlLeerLinea(linea);
            break;
        case E::Invoice:
            EntregarCabecera();
            break;

        // El pago.
        case E::InstallmentDueDate:
            if (pie.plazos == 1) {
                pie.textoVencimiento = TextoRecortado();
                pie.vencimiento = Fecha(texto);
            }
            break;
        case E::InstallmentAmount:
            Sumar(pie.importePago, Importe());
            break;
        case E::PaymentMeans:
            if (pie.plazos == 1)
                pie.medioPago = TextoRecortado();
            break;
        case E::IBAN:
            if (pie.plazos == 1) {
                pie.iban = TextoRecortado();
                pie.hayIban = true;
            }
            break;
        case E::AccountNumber:
            if (pie.plazos == 1)
                pie.cuenta = TextoRecortado();
            break;

        // La firma: quién y cuándo, sin juzgarla.
        case E::X509Certificate:
            if (profundidadFirma > 0 && !certificadoVisto) {
                certificadoVisto = true;
                sujetoCertificado = SujetoDeCertificado(texto);
            }
            break;
        case E::X509SubjectName:
            if (profundidadFirma > 0 && !sujetoTexto)
                sujetoTexto = SujetoDeTexto(Texto());
            break;
        case E::SigningTime:
            if (profundidadFirma > 0 && !pie.firma) {
                pie.firma = FirmaLeida{};
                QDateTime momento = QDateTime::fromString(TextoRecortado(), Qt::ISODateWithMs);
                if (!momento.isValid())
                    momento = QDateTime::fromString(TextoRecortado(), Qt::ISODate);
                pie.firma->momento = momento;
            }
            break;
        case E::Signature:
            if (int(pila.size()) == profundidadFirma) {
                profundidadFirma = 0; // ya leída; otras firmas no cuentan
                const FirmaLeida leida = sujetoCertificado ? sujetoCertificado->Firma()
                                         : sujetoTexto     ? sujetoTexto->Firma()
                                                           : FirmaLeida{};
                if (!pie.firma)
                    pie.firma = FirmaLeida{};
                pie.firma->firmante = leida.firmante;
                pie.firma->nif = leida.nif;
            }
            break;
        default:
            break;
        }
    }

    // Los fallos del esquema en un centro se dicen con su nombre en la
    // ventana, que depende del rol, y el rol va después del código.
    void CerrarCentro() {
        const QString nombre = centro ? Rotulos::Centro(centro->rol) : Rotulos::Centro({});
        const QString rol = centro ? centro->rol : QString();
        for (Fallo& f : fallosCentro) {
            f.mensaje.replace(QStringLiteral("%CENTRO%"), nombre);
            f.campo = QStringLiteral("Centro:") + rol;
            resultado.errores << f.mensaje;
            resultado.fallos.push_back(f);
        }
        fallosCentro.clear();
        centro = nullptr;
    }

    // --- Errores del esquema, dichos para el usuario ---

    static void ErrorEsquema(void* ctx, xmlErrorPtr error) {
        Estado& s = *De(ctx);
        if (!error || error->level == XML_ERR_WARNING || s.parado || s.enOtraFactura)
            return;
        if (++s.fallosEsquema > FallosEsquemaMaximos)
            return;
        s.TraducirEsquema(*error);
    }

    struct Traduccion {
        QString mensaje, campo;
        bool delCentro = false;
    };

    // Nombre del elemento y el texto tras "Expected is ( X )" de libxml2.
    static QString Esperado(const char* mensaje) {
        static const QRegularExpression esperado(QStringLiteral("Expected is \\( ([^ ,)]+)"));
        const QRegularExpressionMatch m = esperado.match(QString::fromUtf8(mensaje));
        QString nombre = m.hasMatch() ? m.captured(1) : QString();
        const qsizetype llave = nombre.lastIndexOf(u'}');
        return llave >= 0 ? nombre.mid(llave + 1) : nombre;
    }

    static int LimiteLargo(const char* mensaje) {
        static const QRegularExpression limite(QStringLiteral("length of '(\\d+)'\\.?\\s*$"));
        const QRegularExpressionMatch m = limite.match(QString::fromUtf8(mensaje).trimmed());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    void TraducirEsquema(const xmlError& error) {
        const int lineaFichero = LineaFichero();
        const E e = pila.empty() ? E::Otro : pila.back();
        const E padre = pila.size() > 1 ? pila[pila.size() - 2] : E::Otro;
        const char* mensaje = error.message ? error.message : "";
        const bool faltaHijo = std::strstr(mensaje, "Missing child element") != nullptr;
        const bool sobra = std::strstr(mensaje, "not expected") != nullptr;
        const QString valor = Corto(TextoRecortado());
        Traduccion t;
        if (faltaHijo)
            t = FaltaHijo(e, Esperado(mensaje));
        else if (!sobra)
            t = ValorNoValido(e, padre, error.code, LimiteLargo(mensaje), valor);
        if (t.mensaje.isEmpty())
            t = {Generico(mensaje, lineaFichero, valor, faltaHijo, sobra), {}, false};
        if (t.delCentro && centro) {
            fallosCentro.push_back({t.mensaje, {}, lineaFichero});
            return;
        }
        Anotar(t.mensaje, t.campo, lineaFichero);
    }

    // Lo que dice libxml2, sin el nombre del esquema, con la línea.
    static QString Generico(const char* mensaje, int lineaFichero, const QString& valor,
                            bool faltaHijo, bool sobra) {
        static const QRegularExpression elemento(
            QStringLiteral("^Element '(?:\\{[^}]*\\})?([^']+)'"));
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

    Traduccion FaltaHijo(E e, const QString& hijo) {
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
    QString ColumnaLinea(E e, E padre) const {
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
            if (padre == E::TaxableBase)
                return Rotulos::TotalLinea();
            return retencion ? Rotulos::Irpf() : Rotulos::Iva();
        default:
            return {};
        }
    }

    // Casilla de "Totales Factura" de un importe de la factura.
    static QString CasillaTotal(E e) {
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
    static QString RotuloParte(E e) {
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
    static QString ProblemaTexto(const QString& rotulo, const QString& donde, int codigo,
                                 int limite, const QString& valor, const QString& arreglo) {
        if (codigo == XML_SCHEMAV_CVC_MINLENGTH_VALID || valor.isEmpty())
            return QStringLiteral("Falta «%1» %2: %3.").arg(rotulo, donde, arreglo);
        if (codigo == XML_SCHEMAV_CVC_MAXLENGTH_VALID && limite > 0)
            return QStringLiteral("«%1» %2 pasa de %3 caracteres: %4.")
                .arg(rotulo, donde)
                .arg(limite)
                .arg(arreglo);
        return QStringLiteral("«%1» %2 no es válido («%3»): %4.")
            .arg(rotulo, donde, valor, arreglo);
    }

    Traduccion ValorNoValido(E e, E padre, int codigo, int limite, const QString& valor) {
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
            t.mensaje =
                QStringLiteral("%1 de %CENTRO% del cliente tiene un valor no válido («%2»): "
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
            const bool emisor = parte == &cabecera.emisor;
            if (e == E::PostCode && !valor.isEmpty()) {
                t.mensaje = QStringLiteral("«C.P.» de %1 no es válido («%2»): debe tener cinco "
                                           "cifras.")
                                .arg(emisor ? Rotulos::MisDatos() : Rotulos::Cliente(), valor);
            } else {
                t.mensaje = ProblemaTexto(rotulo,
                                          QStringLiteral("en ") +
                                              (emisor ? Rotulos::MisDatos() : Rotulos::Cliente()),
                                          codigo, limite, valor,
                                          emisor ? QStringLiteral("corríjalo en Mis Datos")
                                                 : QStringLiteral("revise los datos del cliente"));
            }
            t.campo = (emisor ? QStringLiteral("Emisor:") : QStringLiteral("Cliente:")) + rotulo;
            return t;
        }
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
            t.mensaje = valor.size() < 5
                            ? Rotulos::FaltaIban()
                            : QStringLiteral("El IBAN «%1» es demasiado largo: revise la cuenta "
                                             "bancaria en Mis Datos.")
                                  .arg(valor);
            return t;
        case E::TotalAmount:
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
        const QString casilla = CasillaTotal(e);
        if (!casilla.isEmpty()) {
            t.campo = QStringLiteral("Total:") + casilla;
            t.mensaje = QStringLiteral("El importe «%1» de la factura no es válido («%2»): revise "
                                       "las líneas en Detalle Factura.")
                            .arg(casilla, valor);
        }
        return t;
    }

    // --- Final ---

    Resultado Terminar() {
        if (terminado)
            return resultado;
        terminado = true;
        if (!parado) {
            if (!ctxt && inicio.isEmpty() && bytes == 0) {
                Parar(QStringLiteral("El fichero está vacío: no es una factura."));
            } else {
                if (!ctxt && Empezar(inicio))
                    inicio.clear();
                if (ctxt && !parado)
                    Analizar({}, true);
            }
        }
        if (!parado && raizCerrada) {
            if (fallosEsquema > FallosEsquemaMaximos)
                Anotar(QStringLiteral("… y %1 errores más del esquema.")
                           .arg(fallosEsquema - FallosEsquemaMaximos));
            resultado.leido = true;
            EntregarCabecera();
            if (oyente.AlTerminar)
                oyente.AlTerminar(pie);
        } else if (!parado) {
            Parar(QStringLiteral("El fichero no es XML válido: termina antes de tiempo."));
        }
        Liberar();
        return resultado;
    }
};

LectorFacturae::LectorFacturae(Oyente oyente)
    : estado_(std::make_unique<Estado>(std::move(oyente))) {}

LectorFacturae::~LectorFacturae() = default;

void LectorFacturae::Dar(QByteArrayView trozo) {
    const Silencio silencio;
    Estado& s = *estado_;
    if (s.parado || s.terminado || trozo.isEmpty())
        return;
    s.bytes += trozo.size();
    if (!s.ctxt) {
        // La codificación se reconoce por los primeros cuatro bytes.
        const qsizetype faltan = 4 - s.inicio.size();
        s.inicio.append(trozo.first(std::min(faltan, trozo.size())));
        trozo = trozo.sliced(std::min(faltan, trozo.size()));
        if (s.inicio.size() < 4)
            return;
        if (!s.Empezar(s.inicio))
            return;
        s.inicio.clear();
    }
    s.Analizar(trozo, false);
}

LectorFacturae::Resultado LectorFacturae::Terminar() {
    const Silencio silencio;
    return estado_->Terminar();
}

LectorFacturae::Resultado
LectorFacturae::LeerFichero(const QString& ruta, const Oyente& oyente,
                            const std::function<void(QByteArrayView)>& alLeer) {
    const QString nombre = QDir::toNativeSeparators(ruta);
    auto fallo = [](const QString& mensaje) {
        Resultado r;
        r.errores << mensaje;
        r.fallos.push_back({mensaje, {}, 0});
        return r;
    };
    const QFileInfo info(ruta);
    if (!info.exists())
        return fallo(QStringLiteral("No existe el fichero %1.").arg(nombre));
    if (!info.isFile())
        return fallo(QStringLiteral("%1 no es un fichero normal: no se lee.").arg(nombre));
    const QString demasiado =
        QStringLiteral("El fichero %1 ocupa %2 MB: Velandra no lee facturas de más de %3 MB.");
    if (info.size() > TamanoMaximo)
        return fallo(demasiado.arg(nombre).arg(info.size() >> 20).arg(TamanoMaximo >> 20));
    QFile fichero(ruta);
    if (!fichero.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fallo(QStringLiteral("No se puede leer el fichero %1: %2.")
                         .arg(nombre, fichero.errorString()));
    if (fichero.isSequential())
        return fallo(QStringLiteral("%1 no es un fichero normal: no se lee.").arg(nombre));

    LectorFacturae lector(oyente);
    QByteArray trozo(TrozoFichero, Qt::Uninitialized);
    qint64 leidos = 0;
    for (;;) {
        const qint64 n = fichero.read(trozo.data(), trozo.size());
        if (n < 0)
            return fallo(QStringLiteral("No se puede leer el fichero %1: %2.")
                             .arg(nombre, fichero.errorString()));
        if (n == 0)
            break;
        leidos += n;
        // Si crece mientras se lee, tampoco pasa del límite.
        if (leidos > TamanoMaximo)
            return fallo(demasiado.arg(nombre).arg(leidos >> 20).arg(TamanoMaximo >> 20));
        if (alLeer)
            alLeer(QByteArrayView(trozo.constData(), n));
        lector.Dar(QByteArrayView(trozo.constData(), n));
        if (lector.estado_->parado)
            break;
    }
    return lector.Terminar();
}
