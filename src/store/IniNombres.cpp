/*
 * Puts section and key names into one comparable form (trimmed, ASCII letters uppercased, other
 * characters case-folded) and recognises header and key=value lines the same way Windows does.
 */
#include "IniNombres.h"

QString Plegar(QStringView nombre) {
    const QStringView t = Recortar(nombre);
    QString r(t.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < t.size(); ++i)
        r[i] = QChar(Canonico(t[i].unicode()));
    return r;
}

QString Plegar(const QString& nombre) {
    // Returns the argument uncopied when it has no blank at either end and every character is
    // already canonical; otherwise the view overload trims and folds.
    if (!nombre.isEmpty() && (EsBlanco(nombre.front()) || EsBlanco(nombre.back())))
        return Plegar(QStringView(nombre));
    for (QChar c : nombre) {
        if (Canonico(c.unicode()) != c.unicode())
            return Plegar(QStringView(nombre));
    }
    return nombre;
}

bool MismoNombre(QStringView a, QStringView b) {
    return Plegar(a) == Plegar(b);
}

bool Cabecera(QStringView linea, QStringView* nombre) {
    const QStringView t = Recortar(linea);
    if (t.isEmpty() || t.front() != u'[')
        return false;
    // A '[' with no ']' gives -1 and is rejected; "[ Datos ] x" yields the name "Datos".
    const qsizetype cierre = t.lastIndexOf(u']');
    if (cierre < 1)
        return false;
    *nombre = Recortar(t.sliced(1, cierre - 1));
    return true;
}

bool ClaveValor(QStringView linea, QStringView* nombre, QStringView* valor) {
    const qsizetype igual = linea.indexOf(u'=');
    if (igual < 0)
        return false;
    QStringView n;
    // A header containing '=', such as "[a=b]", is not a key line.
    if (Cabecera(linea, &n))
        return false;
    *nombre = Recortar(linea.first(igual));
    *valor = linea.sliced(igual + 1);
    return true;
}
