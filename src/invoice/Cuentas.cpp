/*
 * Computes the check digits of a Spanish CCC account and an ISO 13616 IBAN, and keeps an issuer's
 * DC, full account and IBAN in step. CalcularDC weighs digits from the right; CalcularIBAN
 * normalises the text, drops any existing country prefix and computes mod 97. CompletarCuenta and
 * SeguirCuenta both compose Entidad+Oficina+DC+Cuenta and pass it to CalcularIBAN. The first
 * rethrows a failed DC as a conversion error with a user text; the second ignores the failure.
 */
#include "Cuentas.h"

#include "Error.h"
#include "ErrorConversion.h"
#include "Factura.h"

namespace {

// The weights are indexed from the rightmost digit of each part.
constexpr int kPesos[10] = {6, 3, 7, 9, 10, 5, 8, 4, 2, 1};

// A missing position throws with empty text; a non-digit throws quoting that character.
int Digito(const QString& texto, int posicion) {
    // posicion cuenta desde 1
    if (posicion < 1 || posicion > texto.size())
        LanzarEnteroNoValido(QString());
    const QChar c = texto.at(posicion - 1);
    if (!EsDigito(c))
        LanzarEnteroNoValido(QString(c));
    return c.unicode() - '0';
}

int DigitoDeControl(int suma) {
    // This gives 1 to 11. A result of 10 becomes 1 and 11 becomes 0: a sum of 22 gives 0, and a
    // sum of 12 gives 1.
    int d = 11 - (suma % 11);
    if (d > 9)
        d = 1 - (d % 10);
    return d;
}

bool EsBlancoOControl(QChar c) {
    return c.unicode() <= 0x20;
}

// Los dos dígitos de control como texto: 7 es "07".
QString TextoDC(int dc) {
    return QStringLiteral("%1").arg(dc, 2, 10, QLatin1Char('0'));
}

} // namespace

bool EsLetra(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool EsDigito(QChar c) {
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

int CalcularDC(const QString& entidadOficina, const QString& cuenta) {
    int s1 = 0;
    // Reads positions 8 down to 1, so extra characters are ignored and a shorter text throws.
    for (int i = 0; i <= 7; ++i)
        s1 += Digito(entidadOficina, 8 - i) * kPesos[i];
    const int d1 = DigitoDeControl(s1);
    int s2 = 0;
    // The account is read the same way over its first ten characters.
    for (int i = 0; i <= 9; ++i)
        s2 += Digito(cuenta, 10 - i) * kPesos[i];
    const int d2 = DigitoDeControl(s2);
    return d1 * 10 + d2;
}

QString CalcularIBAN(const QString& pais, const QString& cuenta) {
    qsizetype ini = 0, fin = cuenta.size();
    while (ini < fin && EsBlancoOControl(cuenta.at(ini)))
        ++ini;
    while (fin > ini && EsBlancoOControl(cuenta.at(fin - 1)))
        --fin;
    const QString recortada = cuenta.mid(ini, fin - ini);
    if (recortada.isEmpty() || recortada.size() > 34)
        return {};

    QString a;
    // Separators are dropped, and letters are kept in upper case.
    for (QChar c : recortada) {
        if (EsLetra(c))
            a += c.toUpper();
        else if (EsDigito(c))
            a += c;
    }
    if (a.isEmpty())
        return {};

    QString codigoPais, p;
    auto letraEn = [&](qsizetype i) { return i < a.size() && EsLetra(a.at(i)); };
    // A two-letter start is taken as an IBAN prefix. Its check-digit positions must not be
    // letters, and mid(4) drops the old country and check digits, so an IBAN is recomputed from
    // its own BBAN.
    if (letraEn(0) && letraEn(1)) {
        if (letraEn(2) || letraEn(3))
            return {};
        codigoPais = a.left(2);
        p = a.mid(4);
    } else {
        p = a;
        // With no prefix, the given country is used, or ES when it is blank.
        codigoPais = pais.trimmed().isEmpty() ? QStringLiteral("ES") : pais;
    }

    // Resto módulo 97 de P + país + "00" con las letras como 10..35.
    const QString n = p + codigoPais.toUpper() + QStringLiteral("00");
    // The remainder is built digit by digit, so the long number never has to fit in an int. A
    // letter adds two digits: E is 14, so sumar(1) and then sumar(4).
    int r = 0;
    auto sumar = [&r](int cifra) { r = (r * 10 + cifra) % 97; };
    for (QChar c : n) {
        if (EsDigito(c)) {
            sumar(c.unicode() - '0');
        } else if (EsLetra(c)) {
            const int v = c.toUpper().unicode() - 'A' + 10;
            sumar(v / 10);
            sumar(v % 10);
        }
    }
    // r is between 0 and 96, so the control value is 2 to 98, always written with two digits.
    const int control = 98 - r;
    return codigoPais + QStringLiteral("%1").arg(control, 2, 10, QLatin1Char('0')) + p;
}

void CompletarCuenta(DatosEmisor& emisor, QString& cuentaCompleta) {
    // Only an empty DC is filled in; a DC the user typed is kept as it is.
    if (emisor.DC.isEmpty()) {
        try {
            emisor.DC = TextoDC(CalcularDC(emisor.Entidad + emisor.Oficina, emisor.Cuenta));
        } catch (const ErrorVelandra& e) {
            // El texto de siempre, y para la ventana qué falta.
            throw ErrorConversion(e.mensaje(),
                                  QStringLiteral("No se pueden calcular los dígitos de control: "
                                                 "a la cuenta bancaria le faltan cifras (4 de "
                                                 "entidad, 4 de oficina y 10 de cuenta) o lleva "
                                                 "algo que no es una cifra."));
        }
    }
    cuentaCompleta = emisor.Entidad + emisor.Oficina + emisor.DC + emisor.Cuenta;
    emisor.IBAN = CalcularIBAN(QString(), cuentaCompleta);
}

void SeguirCuenta(DatosEmisor& emisor, QString& cuentaCompleta, bool rellenarDC) {
    // With all four parts empty, only the full account is cleared, and a hand-written IBAN is
    // kept.
    if (emisor.Entidad.isEmpty() && emisor.Oficina.isEmpty() && emisor.DC.isEmpty() &&
        emisor.Cuenta.isEmpty()) {
        cuentaCompleta.clear();
        return;
    }
    QString dc = emisor.DC;
    if (dc.isEmpty()) {
        // Una cuenta a medio escribir aún no tiene dígitos de control.
        try {
            // If the DC cannot be computed, dc stays empty and the account is composed without it.
            dc = TextoDC(CalcularDC(emisor.Entidad + emisor.Oficina, emisor.Cuenta));
        } catch (const ErrorVelandra&) {
        }
        // With rellenarDC false, the computed dc goes into the IBAN but is not written into DC.
        if (rellenarDC)
            emisor.DC = dc;
    }
    cuentaCompleta = emisor.Entidad + emisor.Oficina + dc + emisor.Cuenta;
    emisor.IBAN = CalcularIBAN(QString(), cuentaCompleta);
}
