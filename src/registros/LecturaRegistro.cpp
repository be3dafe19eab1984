#include "LecturaRegistro.h"

#include <QList>
#include <QXmlStreamReader>

#include <libxml/tree.h>

#include <cstring>

std::optional<TextosRegistro> LeerTextosRegistro(const QByteArray& xml, const char* espacio) {
    QXmlStreamReader lector(xml);
    TextosRegistro r;
    QString ruta;            // sin la raíz, "A/B/C"
    QList<qsizetype> largos; // largo de la ruta antes de cada elemento abierto
    QString texto;
    bool hoja = false;
    bool raizVista = false;
    while (!lector.atEnd()) {
        switch (lector.readNext()) {
        case QXmlStreamReader::StartElement:
            // La firma va detrás de todo lo que se lee (es lo último del
            // registro o del evento): ni ella ni nada detrás se recorre. Que el
            // registro entero esté bien formado lo dice quien comprueba la firma.
            if (raizVista && lector.name() == u"Signature")
                return r;
            if (!raizVista) {
                raizVista = true;
                if (lector.namespaceUri() != QLatin1String(espacio))
                    return std::nullopt;
                r.raiz = lector.name().toString();
                break;
            }
            largos << ruta.size();
            if (!ruta.isEmpty())
                ruta += QLatin1Char('/');
            ruta += lector.name();
            texto.clear();
            hoja = true;
            break;
        case QXmlStreamReader::Characters:
            texto += lector.text();
            break;
        case QXmlStreamReader::EndElement:
            if (hoja)
                r.textos.insert(ruta, texto.trimmed());
            hoja = false;
            if (!largos.isEmpty())
                ruta.truncate(largos.takeLast());
            break;
        default:
            break;
        }
    }
    if (lector.hasError() || !raizVista)
        return std::nullopt;
    return r;
}

namespace {

// El texto de un elemento hoja: su texto y sus secciones CDATA, como los da
// el lector de arriba (sin comentarios ni instrucciones).
QString TextoHoja(const xmlNode* n) {
    QByteArray texto;
    for (const xmlNode* h = n->children; h != nullptr; h = h->next)
        if ((h->type == XML_TEXT_NODE || h->type == XML_CDATA_SECTION_NODE) && h->content)
            texto += reinterpret_cast<const char*>(h->content);
    return QString::fromUtf8(texto);
}

bool TieneHijosElemento(const xmlNode* n) {
    for (const xmlNode* h = n->children; h != nullptr; h = h->next)
        if (h->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// false al llegar a la firma: ni ella ni lo que la siga se recorre.
bool Recorrer(const xmlNode* n, QString& ruta, TextosRegistro& r) {
    for (; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (std::strcmp(reinterpret_cast<const char*>(n->name), "Signature") == 0)
            return false;
        const qsizetype largo = ruta.size();
        if (!ruta.isEmpty())
            ruta += QLatin1Char('/');
        ruta += QString::fromUtf8(reinterpret_cast<const char*>(n->name));
        bool seguir = true;
        if (TieneHijosElemento(n))
            seguir = Recorrer(n->children, ruta, r);
        else
            r.textos.insert(ruta, TextoHoja(n).trimmed());
        ruta.truncate(largo);
        if (!seguir)
            return false;
    }
    return true;
}

} // namespace

std::optional<TextosRegistro> LeerTextosRegistro(const _xmlNode* raiz, const char* espacio) {
    if (raiz == nullptr || raiz->type != XML_ELEMENT_NODE || raiz->ns == nullptr ||
        raiz->ns->href == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(raiz->ns->href), espacio) != 0)
        return std::nullopt;
    TextosRegistro r;
    r.raiz = QString::fromUtf8(reinterpret_cast<const char*>(raiz->name));
    QString ruta;
    Recorrer(raiz->children, ruta, r);
    return r;
}
