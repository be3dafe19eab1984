#include "LecturaRegistro.h"

#include <QStringList>
#include <QXmlStreamReader>

std::optional<TextosRegistro> LeerTextosRegistro(const QByteArray& xml, const char* espacio) {
    QXmlStreamReader lector(xml);
    TextosRegistro r;
    QStringList ruta; // sin la raíz
    QString texto;
    bool hoja = false;
    int enFirma = 0;
    bool raizVista = false;
    while (!lector.atEnd()) {
        switch (lector.readNext()) {
        case QXmlStreamReader::StartElement:
            if (enFirma > 0 || lector.name() == u"Signature") {
                ++enFirma;
                break;
            }
            if (!raizVista) {
                raizVista = true;
                if (lector.namespaceUri() != QLatin1String(espacio))
                    return std::nullopt;
                r.raiz = lector.name().toString();
                break;
            }
            ruta << lector.name().toString();
            texto.clear();
            hoja = true;
            break;
        case QXmlStreamReader::Characters:
            if (enFirma == 0)
                texto += lector.text();
            break;
        case QXmlStreamReader::EndElement:
            if (enFirma > 0) {
                --enFirma;
                break;
            }
            if (hoja)
                r.textos.insert(ruta.join(QLatin1Char('/')), texto.trimmed());
            hoja = false;
            if (!ruta.isEmpty())
                ruta.removeLast();
            break;
        default:
            break;
        }
    }
    if (lector.hasError() || !raizVista)
        return std::nullopt;
    return r;
}
