#include "LecturaRegistro.h"

#include <QList>
#include <QXmlStreamReader>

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
