#pragma once

// Un PDF leído por poppler (pdftotext, pdfinfo, pdffonts), que no es nuestro:
// lo que dicen ellos es lo que verá quien abra el fichero.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// La salida de una orden de poppler, o vacío si falla.
inline QString Poppler(const char* programa, const QStringList& argumentos) {
    QProcess p;
    p.start(QString::fromUtf8(programa), argumentos);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// El texto de cada página, con la disposición de la página (-layout).
inline QStringList PaginasPdf(const QString& ruta) {
    QString texto =
        Poppler(VELANDRA_PDFTOTEXT, {QStringLiteral("-layout"), ruta, QStringLiteral("-")});
    QStringList paginas = texto.split(QLatin1Char('\f'));
    if (!paginas.isEmpty() && paginas.last().trimmed().isEmpty())
        paginas.removeLast();
    return paginas;
}

// Los renglones de texto de todas las páginas.
inline QStringList RenglonesPdf(const QStringList& paginas) {
    return paginas.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

// Las páginas según pdfinfo; -1 si no lo dice.
inline int PaginasSegunPdfinfo(const QString& ruta) {
    const QString info = Poppler(VELANDRA_PDFINFO, {ruta});
    const auto m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                      QRegularExpression::MultilineOption)
                       .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// pdffonts: nombre y si va incrustada, una por letra.
inline QStringList LetrasPdf(const QString& ruta) {
    const QStringList renglones = Poppler(VELANDRA_PDFFONTS, {ruta}).split(QLatin1Char('\n'));
    QStringList letras;
    // Tras la cabecera y la raya de guiones, una letra por renglón.
    for (qsizetype i = 2; i < renglones.size(); ++i)
        if (!renglones[i].trimmed().isEmpty())
            letras << renglones[i].simplified();
    return letras;
}

// ¿Hay un renglón con todos los textos, en este orden?
inline bool RenglonCon(const QStringList& renglones, const QStringList& textos) {
    for (const QString& r : renglones) {
        qsizetype desde = 0;
        bool todos = true;
        for (const QString& t : textos) {
            desde = r.indexOf(t, desde);
            if (desde < 0) {
                todos = false;
                break;
            }
            desde += t.size();
        }
        if (todos)
            return true;
    }
    return false;
}
