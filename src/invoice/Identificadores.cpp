/*
 * Checks the Spanish tax, DIR3 and postal codes typed for the invoice and returns an empty string
 * when the text passes, or a Spanish message saying what is wrong. ProblemaNIF trims and
 * upper-cases the input, finds which of four patterns it has, and works out the check character
 * that its digits require. DNI, NIE and K/L/M forms use the modulo-23 letter table. CIF forms use
 * the weighted digit sum and accept either a letter or a digit, depending on the company letter.
 */
#include "Identificadores.h"

#include <QRegularExpression>

namespace {

const QString kLetrasDNI = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");
const QString kLetrasCIF = QStringLiteral("JABCDEFGHI");

// The remainder of the number divided by 23 picks the letter, so the index is always between 0 and
// 22.
QChar LetraDNI(qint64 numero) {
    return kLetrasDNI.at(int(numero % 23));
}

// El carácter de control de un CIF: de las siete cifras, las de sitio par se
// suman y las de sitio impar se doblan sumando sus cifras.
int ControlCIF(const QString& cifras) {
    // Worked example: for B15999998 the digits are 1599999. Zero-based positions 0, 2, 4 and 6 are
    // doubled and their digits added: 1→2, 9→18→9, 9→9, 9→9. Positions 1, 3 and 5 are added as
    // they are: 5, 9 and 9. The sum is 52, so the result is (10−2)%10 = 8.
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = cifras.at(i).digitValue();
        if (i % 2 == 1) {
            suma += d;
        } else {
            const int doble = d * 2;
            suma += doble / 10 + doble % 10;
        }
    }
    // The outer %10 turns a sum that ends in 0 into control 0 rather than 10, so the result is
    // always 0–9 and can index the ten-letter table.
    return (10 - suma % 10) % 10;
}

QString ControlNoCuadra(const QString& nif, const QString& debido) {
    return QStringLiteral("El carácter de control de «%1» no cuadra con sus cifras (sería «%2»): "
                          "revise que esté bien copiado.")
        .arg(nif, debido);
}

} // namespace

QString ProblemaNIF(const QString& tecleado) {
    const QString nif = tecleado.trimmed().toUpper();
    if (nif.isEmpty())
        return {};
    // These static regexes are compiled once. They run on the upper-cased text, so lower-case
    // input matches the same patterns.
    static const QRegularExpression dni(QStringLiteral("^[0-9]{8}[A-Z]$"));
    static const QRegularExpression nie(QStringLiteral("^[XYZ][0-9]{7}[A-Z]$"));
    static const QRegularExpression especial(QStringLiteral("^[KLM][0-9]{7}[A-Z]$"));
    static const QRegularExpression cif(QStringLiteral("^[ABCDEFGHJNPQRSUVW][0-9]{7}[0-9A-J]$"));
    QString debido;
    if (dni.match(nif).hasMatch()) {
        debido = nif.left(8) + LetraDNI(nif.left(8).toLongLong());
    } else if (nie.match(nif).hasMatch()) {
        // The leading X, Y or Z is replaced by its position 0, 1 or 2 before the seven digits. For
        // example, Y1234567 is checked as the number 11234567.
        const QString numero =
            QString::number(QStringLiteral("XYZ").indexOf(nif.front())) + nif.mid(1, 7);
        debido = nif.left(8) + LetraDNI(numero.toLongLong());
    } else if (especial.match(nif).hasMatch()) {
        // For K, L and M only the seven digits count; the leading letter adds nothing to the
        // number.
        debido = nif.left(8) + LetraDNI(nif.mid(1, 7).toLongLong());
    } else if (cif.match(nif).hasMatch()) {
        const int control = ControlCIF(nif.mid(1, 7));
        const QChar letra = kLetrasCIF.at(control);
        const QChar cifra = QChar(u'0' + control);
        const QChar tipo = nif.front();
        const QChar dado = nif.back();
        // Unas sociedades llevan siempre letra; otras, siempre cifra; el
        // resto, cualquiera de las dos.
        const bool soloLetra = QStringLiteral("KPQRSNW").contains(tipo);
        const bool soloCifra = QStringLiteral("ABEH").contains(tipo);
        if ((dado == letra && !soloCifra) || (dado == cifra && !soloLetra))
            return {};
        // This is reached only when the given character is not accepted. It builds the expected
        // form for the message, suggesting a letter for the letter-only types and a digit for all
        // others.
        debido = nif.left(8) + (soloLetra ? letra : cifra);
    } else {
        return QStringLiteral("«%1» no tiene la forma de un NIF, CIF o NIE español (ocho cifras y "
                              "una letra, como 12345678Z; una letra, siete cifras y un carácter "
                              "de control, como B15999998; o X, Y o Z, siete cifras y una letra).")
            .arg(tecleado.trimmed());
    }
    if (debido == nif)
        return {};
    // The message shows the user's own trimmed text, with its original case, next to the
    // upper-case expected value.
    return ControlNoCuadra(tecleado.trimmed(), debido);
}

QString ProblemaDIR3(const QString& codigo) {
    // There is no upper-casing here, so a code typed in lower case is reported as having the wrong
    // form.
    static const QRegularExpression forma(QStringLiteral("^[A-Z][A-Z0-9]{8}$"));
    const QString texto = codigo.trimmed();
    if (texto.isEmpty() || forma.match(texto).hasMatch())
        return {};
    return QStringLiteral("«%1» no tiene forma de código DIR3 (nueve letras mayúsculas y "
                          "cifras, como L01150190).")
        .arg(texto);
}

QString ProblemaCP(const QString& cp) {
    // The first two digits must be 01–52. For example, 00123 and 53001 are rejected, while 15001
    // passes.
    static const QRegularExpression forma(QStringLiteral("^(0[1-9]|[1-4][0-9]|5[0-2])[0-9]{3}$"));
    const QString texto = cp.trimmed();
    if (texto.isEmpty() || forma.match(texto).hasMatch())
        return {};
    return QStringLiteral("«%1» no es un código postal español: son cinco cifras, y las dos "
                          "primeras, las de la provincia (01 a 52), como 15001.")
        .arg(texto);
}
