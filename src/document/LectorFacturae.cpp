// El analizador del lector: libxml2 por trozos con el validador del esquema
// enchufado, sus sucesos, lo que se rechaza sin leer (DOCTYPE, entidades,
// otra raíz, otra versión) y la lectura de un fichero. Lo leído se monta en
// MontajeLectura.cpp y los errores se dicen en MensajesLectura.cpp.

#include "LectorFacturae.h"

#include "Documento.h"
#include "EsquemaIncorporado.h"
#include "EstadoLector.h"
#include "LecturaAcotada.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

using namespace lectorfacturae;

namespace {

// Lo más que se guarda del texto de un elemento. Ningún elemento de una
// factura se acerca (las descripciones llegan a 2 500 caracteres, un
// certificado a unos KB); más que esto es un fichero hecho para agotar la
// memoria, y el validador del esquema copiaría el texto otra vez.
constexpr qsizetype TextoMaximo = qsizetype(16) * 1024 * 1024;
// Elementos anidados como mucho: una factura anda por diez; el analizador
// por trozos de libxml2 no pone límite, y cada nivel ocupa memoria.
constexpr std::size_t ProfundidadMaxima = 256;
// Trozo máximo que se da de una vez al analizador.
constexpr qsizetype TrozoAnalizador = qsizetype(1) << 20;
// Lectura de un fichero.
constexpr qint64 TrozoFichero = qint64(1) << 20;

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

} // namespace

void LectorFacturae::Estado::Liberar() {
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

int LectorFacturae::Estado::LineaFichero() const {
    return ctxt ? xmlSAX2GetLineNumber(ctxt) : 0;
}

void LectorFacturae::Estado::Anotar(const QString& mensaje, const QString& campo,
                                    int lineaFichero) {
    resultado.errores << mensaje;
    resultado.fallos.push_back({mensaje, campo, lineaFichero});
}

void LectorFacturae::Estado::Parar(const QString& mensaje) {
    if (!parado)
        Anotar(mensaje);
    parado = true;
    if (ctxt)
        xmlStopParser(ctxt);
}

// --- Preparación ---

bool LectorFacturae::Estado::Empezar(QByteArrayView primeros) {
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

void LectorFacturae::Estado::Analizar(QByteArrayView trozo, bool ultimo) {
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

// Lo acumulado del texto se da al validador de una vez: dárselo a trozos
// le haría concatenar cada vez el texto entero.
void LectorFacturae::Estado::PasarTexto() {
    if (!texto.isEmpty() && saxEsquema->characters)
        saxEsquema->characters(datosEsquema, reinterpret_cast<const xmlChar*>(texto.constData()),
                               int(texto.size()));
}

E LectorFacturae::Estado::Clasificar(const xmlChar* local, const xmlChar* uri) {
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

// Solo las rutas de la firma que dicen quién y cuándo; lo demás de dentro
// (objetos añadidos, elementos de factura, otro SigningTime) no cuenta.
E LectorFacturae::Estado::ClasificarEnFirma(const xmlChar* local, const xmlChar* uri) {
    rutaEnFirma.push_back(QByteArray(uri ? reinterpret_cast<const char*>(uri) : "") + '|' +
                          reinterpret_cast<const char*>(local));
    const auto es = [this](std::initializer_list<const char*> ruta) {
        if (rutaEnFirma.size() != ruta.size())
            return false;
        std::size_t i = 0;
        for (const char* r : ruta)
            if (rutaEnFirma[i++] != r)
                return false;
        return true;
    };
#define DS "http://www.w3.org/2000/09/xmldsig#|"
    if (rutaEnFirma.size() == 1 && rutaEnFirma[0] == DS "Signature")
        return E::Signature;
    if (es({DS "Signature", DS "KeyInfo", DS "X509Data", DS "X509Certificate"}))
        return E::X509Certificate;
    if (es({DS "Signature", DS "KeyInfo", DS "X509Data", DS "X509SubjectName"}))
        return E::X509SubjectName;
    for (const char* xades :
         {"http://uri.etsi.org/01903/v1.3.2#|", "http://uri.etsi.org/01903/v1.2.2#|"}) {
        const QByteArray x(xades);
        if (rutaEnFirma.size() == 6 && rutaEnFirma[0] == DS "Signature" &&
            rutaEnFirma[1] == DS "Object" && rutaEnFirma[2] == x + "QualifyingProperties" &&
            rutaEnFirma[3] == x + "SignedProperties" &&
            rutaEnFirma[4] == x + "SignedSignatureProperties" &&
            rutaEnFirma[5] == x + "SigningTime")
            return E::SigningTime;
    }
#undef DS
    return E::Otro;
}

void LectorFacturae::Estado::Inicio(void* ctx, const xmlChar* local, const xmlChar* prefijo,
                                    const xmlChar* uri, int nNs, const xmlChar** ns, int nAtr,
                                    int nDef, const xmlChar** atr) {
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
    E e = s.pila.empty() ? E::Facturae : s.Clasificar(local, uri);
    if (s.inicioFirma < 0 && e == E::Signature) {
        s.inicioFirma = int(s.pila.size());
        s.pie.conFirma = true;
    }
    if (s.inicioFirma >= 0)
        e = s.ClasificarEnFirma(local, uri);
    s.pila.push_back(e);
    s.Abrir(e);
    if (s.saxEsquema->startElementNs)
        s.saxEsquema->startElementNs(s.datosEsquema, local, prefijo, uri, nNs, ns, nAtr, nDef, atr);
}

void LectorFacturae::Estado::Fin(void* ctx, const xmlChar* local, const xmlChar* prefijo,
                                 const xmlChar* uri) {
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
    if (s.inicioFirma >= 0) {
        s.rutaEnFirma.pop_back();
        if (int(s.pila.size()) == s.inicioFirma)
            s.inicioFirma = -1;
    }
    s.texto.resize(0); // sin soltar la memoria: se vuelve a usar en seguida
}

void LectorFacturae::Estado::Caracteres(void* ctx, const xmlChar* ch, int largo) {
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
void LectorFacturae::Estado::Doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    De(ctx)->Parar(QStringLiteral(
        "El fichero declara un DOCTYPE: una factura Facturae no lo lleva y Velandra no lee "
        "declaraciones de entidades ni DTD."));
}

void LectorFacturae::Estado::Entidad(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*,
                                     xmlChar*) {
    Doctype(ctx, nullptr, nullptr, nullptr);
}

void LectorFacturae::Estado::EntidadSinAnalizar(void* ctx, const xmlChar*, const xmlChar*,
                                                const xmlChar*, const xmlChar*) {
    Doctype(ctx, nullptr, nullptr, nullptr);
}

xmlParserInputPtr LectorFacturae::Estado::NadaDeFuera(void* ctx, const xmlChar*, const xmlChar*) {
    Doctype(ctx, nullptr, nullptr, nullptr);
    return nullptr;
}

// La raíz dice si es una factura Facturae 3.2.1.
bool LectorFacturae::Estado::Raiz(const xmlChar* local, const xmlChar* uri) {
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

// --- Final ---

LectorFacturae::Resultado LectorFacturae::Estado::Terminar() {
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
    // Por la lectura acotada: solo un fichero normal, abierto sin bloquear
    // (una tubería que aparezca con ese nombre no deja esperando) y mirado
    // sobre lo abierto, no sobre el nombre.
    FicheroLectura fichero;
    if (!fichero.Abrir(ruta)) {
        if (!QFileInfo::exists(ruta))
            return fallo(QStringLiteral("No existe el fichero %1.").arg(nombre));
        return fallo(QStringLiteral("No se puede leer el fichero %1: %2.")
                         .arg(nombre, fichero.MotivoError()));
    }
    const Sello sello = fichero.SelloActual();
    if (!sello.valido)
        return fallo(QStringLiteral("%1 no es un fichero normal: no se lee.").arg(nombre));
    const QString demasiado =
        QStringLiteral("El fichero %1 ocupa %2 MB: Velandra no lee facturas de más de %3 MB.");
    if (sello.tamano > TamanoMaximo)
        return fallo(demasiado.arg(nombre).arg(sello.tamano >> 20).arg(TamanoMaximo >> 20));

    LectorFacturae lector(oyente);
    QByteArray trozo(TrozoFichero, Qt::Uninitialized);
    qint64 leidos = 0;
    for (;;) {
        const qint64 n = fichero.Leer(trozo.data(), trozo.size());
        if (n < 0)
            return fallo(QStringLiteral("No se puede leer el fichero %1: %2.")
                             .arg(nombre, fichero.MotivoError()));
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
