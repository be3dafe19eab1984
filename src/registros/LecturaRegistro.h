#pragma once

// Lo que se lee de vuelta de un registro escrito (de facturación o de
// evento): los textos de sus elementos hoja por su ruta de nombres locales
// desde la raíz ("IDFactura/NumSerieFactura"), recortados, hasta la firma
// (que es lo último: ni ella ni lo que la siga se lee). Los elementos
// repetidos dejan el texto del último.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

struct TextosRegistro {
    QString raiz; // nombre local de la raíz
    QHash<QString, QString> textos;

    QString Texto(const char* ruta) const { return textos.value(QLatin1String(ruta)); }
    bool Tiene(const char* ruta) const { return textos.contains(QLatin1String(ruta)); }
};

// Nullopt si no es XML bien formado o su raíz no es del espacio de nombres dado.
std::optional<TextosRegistro> LeerTextosRegistro(const QByteArray& xml, const char* espacio);

// Lo mismo del elemento raíz de un documento que ya analizó libxml2 (quien
// además comprueba la firma no lo analiza dos veces). Nullopt si no hay raíz
// o no es del espacio de nombres dado.
struct _xmlNode;
std::optional<TextosRegistro> LeerTextosRegistro(const _xmlNode* raiz, const char* espacio);
