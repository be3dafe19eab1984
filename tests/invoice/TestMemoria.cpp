/*
 * Exercises Memoria through the Tabla helper, which opens a table and counts each call of its
 * DespuesDePublicar callback. The tests assume one edit cycle: Anadir or Insertar starts a pending
 * line, FijarNumero and FijarTexto fill it, and Publicar or a move such as Primero or IrA settles
 * it. A settled line gets its derived amounts recalculated and fires the callback once, while an
 * untouched pending line is dropped. The column rules ReglaSalidaColumna and ReglaIntro are
 * checked against that cycle. The errors on a closed or empty table are read back as text through
 * Mensaje.
 */
#include "Error.h"
#include "Memoria.h"
#include "comun/Ficheros.h"

#include <QTest>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Una tabla abierta que cuenta cuántas veces se recalcularían los totales.
struct Tabla {
    // Memoria starts closed, and the constructor opens it, because operations on a Memoria that
    // was never opened fail (see tablaCerrada).
    Memoria m;
    // Counts DespuesDePublicar calls. Tests compare this count with Cuantas to show which
    // operations publish and which only discard or clear.
    int recalculos = 0;
    Tabla() {
        // The callback is installed before Abrir so that every publication from the start is
        // counted.
        m.DespuesDePublicar = [this] { ++recalculos; };
        m.Abrir();
    }
    // Appends one complete line and publishes it, so each call adds one row and one recalculation.
    // The defaults dto 0 and iva 21 match the defaults of a freshly added line.
    void Linea(double cantidad, double precio, double dto = 0, double iva = 21) {
        m.Anadir();
        m.FijarNumero(CampoLinea::Cantidad, cantidad);
        m.FijarNumero(CampoLinea::Precio, precio);
        m.FijarNumero(CampoLinea::Dto, dto);
        m.FijarNumero(CampoLinea::iva, iva);
        m.Publicar();
    }
};

} // namespace

class TestMemoria : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A freshly added line has all amounts at 0, iva 21, is not exempt, has empty texts and no
    // date, and has DESCUENTO empty rather than 0. Adding a line alone does not count as a
    // modification.
    void lineaNuevaConSusValores() {
        Tabla t;
        t.m.Anadir();
        const ::Linea& l = t.m.LineaActual();
        QCOMPARE(t.m.estado(), Memoria::Estado::Insertando);
        QCOMPARE(l.Cantidad, std::optional<double>(0));
        QCOMPARE(l.Precio, std::optional<double>(0));
        QCOMPARE(l.Dto, std::optional<double>(0));
        QCOMPARE(l.Importe, std::optional<double>(0));
        QCOMPARE(l.Total, std::optional<double>(0));
        QCOMPARE(l.iva, std::optional<double>(21));
        QCOMPARE(l.Exento, std::optional<bool>(false));
        QVERIFY(l.Descripcion.isEmpty() && l.Expediente.isEmpty());
        QVERIFY(!l.FECHA_EXPEDIENTE.isValid());
        QVERIFY(!l.DESCUENTO.has_value());
        QCOMPARE(l.IvaLinea(), 0.0);
        QVERIFY(!t.m.Modificada());
    }

    // Worked example with 3 units at 10 and a 10 % discount. While the line is pending, leaving a
    // column shows Importe as the discounted unit price 9 and Total as 3 × 9 = 27, and DESCUENTO
    // stays empty. After Publicar, Importe becomes the gross 3 × 10 = 30, DESCUENTO is 30 × 10 % =
    // 3, Total is 27 and IvaLinea is 27 × 21 % = 5.67, all from exactly one recalculation.
    void salidaDeColumnaYPublicacion() {
        Tabla t;
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Cantidad, 3);
        t.m.FijarNumero(CampoLinea::Precio, 10);
        t.m.FijarNumero(CampoLinea::Dto, 10);
        ReglaSalidaColumna(t.m);
        QCOMPARE(t.m.LineaActual().Numero(CampoLinea::Importe), 9.0);
        QCOMPARE(t.m.LineaActual().Numero(CampoLinea::Total), 27.0);
        QVERIFY(!t.m.LineaActual().DESCUENTO.has_value());
        t.m.Publicar();
        const ::Linea& l = t.m.LineaEn(0);
        QCOMPARE(l.Numero(CampoLinea::Importe), 30.0);
        QCOMPARE(l.Numero(CampoLinea::DESCUENTO), 3.0);
        QCOMPARE(l.Numero(CampoLinea::Total), 27.0);
        QCOMPARE(l.IvaLinea(), 5.67);
        QCOMPARE(t.recalculos, 1);
        QCOMPARE(t.m.estado(), Memoria::Estado::Navegando);
    }

    // With no pending line, the rule leaves the published row untouched: Importe stays at 2 × 5 =
    // 10 and the state stays Navegando.
    void salidaDeColumnaSinLineaPendienteNoHaceNada() {
        Tabla t;
        t.Linea(2, 5);
        ReglaSalidaColumna(t.m);
        QCOMPARE(t.m.LineaActual().Numero(CampoLinea::Importe), 10.0);
        QCOMPARE(t.m.estado(), Memoria::Estado::Navegando);
    }

    // Publicar recomputes Importe and Total from Cantidad and Precio, so the typed 100 and 77 are
    // both replaced by 2 × 5 = 10.
    void publicarPisaLoEscritoEnTotal() {
        Tabla t;
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Cantidad, 2);
        t.m.FijarNumero(CampoLinea::Precio, 5);
        t.m.FijarNumero(CampoLinea::Total, 100);
        t.m.FijarNumero(CampoLinea::Importe, 77);
        t.m.Publicar();
        QCOMPARE(t.m.LineaEn(0).Numero(CampoLinea::Total), 10.0);
        QCOMPARE(t.m.LineaEn(0).Numero(CampoLinea::Importe), 10.0);
    }

    // An iva of 0 marks a line as exempt, and the mark persists: editing iva back to 21 does not
    // remove it. A cleared iva counts as 0, so the second line is exempt too.
    void exentoConIvaCero() {
        Tabla t;
        t.Linea(1, 10, 0, 0);
        QVERIFY(t.m.LineaEn(0).EsExento());
        // Volver a 21 no quita la exención.
        t.m.Editar();
        t.m.FijarNumero(CampoLinea::iva, 21);
        t.m.Publicar();
        QVERIFY(t.m.LineaEn(0).EsExento());
        // Un IVA vaciado lee 0.
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::iva, std::nullopt);
        t.m.FijarNumero(CampoLinea::Cantidad, 1);
        t.m.Publicar();
        QVERIFY(t.m.LineaEn(1).EsExento());
    }

    // A negative quantity carries its sign into every derived amount: -2 × 10 = -20, 10 % of that
    // is -2, and the total is -20 - (-2) = -18.
    void cantidadNegativa() {
        Tabla t;
        t.Linea(-2, 10, 10);
        QCOMPARE(t.m.LineaEn(0).Numero(CampoLinea::Importe), -20.0);
        QCOMPARE(t.m.LineaEn(0).Numero(CampoLinea::DESCUENTO), -2.0);
        QCOMPARE(t.m.LineaEn(0).Numero(CampoLinea::Total), -18.0);
    }

    // Los límites cuentan lo que el usuario ve como un carácter: el corte
    // nunca parte un emoji (dos unidades UTF-16), una bandera (dos símbolos)
    // ni una letra con su acento combinado.
    void textosRecortados_data() {
        QTest::addColumn<CampoLinea>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("guardado");
        // 149 plain letters put the next symbol exactly at position 150, the Descripcion limit.
        // Each row therefore tests what happens to a multi-unit symbol that straddles the cut.
        const QString a149(149, QLatin1Char('a'));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
        const QString bandera = QString::fromUtf8("\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8");
        const QString acento = QStringLiteral("e\u0301");
        // The euro sign is one UTF-16 unit, so this row checks the plain cut at 150 characters.
        QTest::newRow("200 euros") << CampoLinea::Descripcion << QString(200, QChar(0x20AC))
                                   << QString(150, QChar(0x20AC));
        // 149 letters plus one emoji make 150 visible characters but 151 UTF-16 units. The emoji
        // must be kept whole.
        QTest::newRow("150 exactos") << CampoLinea::Descripcion << a149 + emoji << a149 + emoji;
        QTest::newRow("emoji en el límite")
            << CampoLinea::Descripcion << a149 + emoji + QLatin1Char('b') << a149 + emoji;
        // Here the letters alone fill the 150 characters, so the emoji is dropped entirely rather
        // than half kept.
        QTest::newRow("emoji tras el límite")
            << CampoLinea::Descripcion << a149 + QLatin1Char('a') + emoji
            << a149 + QLatin1Char('a');
        QTest::newRow("acento combinado en el límite")
            << CampoLinea::Descripcion << a149 + acento + QLatin1Char('z') << a149 + acento;
        QTest::newRow("bandera en el límite")
            << CampoLinea::Descripcion << a149 + bandera + QLatin1Char('x') << a149 + bandera;
        // 151 emojis take 302 UTF-16 units; the cut keeps 150 of them, which is 300 units.
        QTest::newRow("151 emojis")
            << CampoLinea::Descripcion << emoji.repeated(151) << emoji.repeated(150);
        // Expediente has a limit of 100, with the same cut that never splits a visible character.
        QTest::newRow("expediente de 120")
            << CampoLinea::Expediente << QString(120, QLatin1Char('x'))
            << QString(100, QLatin1Char('x'));
        QTest::newRow("emoji en el límite del expediente")
            << CampoLinea::Expediente << QString(99, QLatin1Char('x')) + emoji + QLatin1Char('y')
            << QString(99, QLatin1Char('x')) + emoji;
    }
    // Each row goes through a new line and is read back from the stored field after Publicar, so
    // the cut is checked as saved, not as typed.
    void textosRecortados() {
        QFETCH(CampoLinea, campo);
        QFETCH(QString, texto);
        QFETCH(QString, guardado);
        Tabla t;
        t.m.Anadir();
        t.m.FijarTexto(campo, texto);
        t.m.Publicar();
        const Linea& l = t.m.LineaEn(0);
        QCOMPARE(campo == CampoLinea::Descripcion ? l.Descripcion : l.Expediente, guardado);
    }

    // First, a pending line with nothing set is dropped by Primero: there is no row, no
    // recalculation, and the table is at its end. Then a line with Cantidad set is published by
    // Primero instead.
    void asentarAlRecorrer() {
        // Una línea nueva sin cambios se descarta; una cambiada se publica.
        Tabla t;
        t.m.Anadir();
        t.m.Primero();
        QCOMPARE(t.m.Cuantas(), 0);
        QCOMPARE(t.recalculos, 0);
        QVERIFY(t.m.Fin());

        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Cantidad, 1);
        t.m.Primero();
        QCOMPARE(t.m.Cuantas(), 1);
        QCOMPARE(t.recalculos, 1);
        QVERIFY(!t.m.Fin());

        // Añadir con otra pendiente cambiada la publica primero.
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Precio, 4);
        // The second Anadir first settles the changed line, bringing the count to 2, and then
        // starts a new pending line.
        t.m.Anadir();
        QCOMPARE(t.m.Cuantas(), 2);
        QCOMPARE(t.m.estado(), Memoria::Estado::Insertando);

        // Moverse a otra línea descarta la nueva sin cambios.
        t.m.IrA(0);
        QCOMPARE(t.m.Cuantas(), 2);
        QCOMPARE(t.m.estado(), Memoria::Estado::Navegando);
    }

    // Fin becomes true without leaving the last row. After the walk, Actual is still index 2 and
    // Leer still reads that row's cantidad of 3.
    void recorridoTerminaEnLaUltima() {
        Tabla t;
        t.Linea(1, 1);
        t.Linea(2, 2);
        t.Linea(3, 3);
        int vistas = 0;
        for (t.m.Primero(); !t.m.Fin(); t.m.Siguiente())
            ++vistas;
        QCOMPARE(vistas, 3);
        QCOMPARE(t.m.Actual(), 2);
        QCOMPARE(t.m.Leer(QStringLiteral("cantidad")).toDouble(), 3.0);
    }

    // Insertar places the new line at the current index. Inserted at 1, it becomes row 1 holding
    // 9, the old row 1 moves to index 2, and the cursor stays on the inserted row.
    void insertarAntesDeLaActual() {
        Tabla t;
        t.Linea(1, 1);
        t.Linea(2, 2);
        t.m.IrA(1);
        t.m.Insertar();
        t.m.FijarNumero(CampoLinea::Cantidad, 9);
        t.m.Publicar();
        QCOMPARE(t.m.Cuantas(), 3);
        QCOMPARE(t.m.LineaEn(1).Numero(CampoLinea::Cantidad), 9.0);
        QCOMPARE(t.m.LineaEn(2).Numero(CampoLinea::Cantidad), 2.0);
        QCOMPARE(t.m.Actual(), 1);
    }

    // Names are matched without regard to case. For 1 × 10 with 10 % off, Descuento is 1, TOTAL is
    // 9 and ivalinea is 9 × 21 % = 1.89.
    void leerPorNombreSinMayusculas_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<double>("valor");
        QTest::newRow("Iva") << "Iva" << 21.0;
        QTest::newRow("IVA") << "IVA" << 21.0;
        QTest::newRow("Descuento") << "Descuento" << 1.0;
        QTest::newRow("ivalinea") << "ivalinea" << 1.89;
        QTest::newRow("TOTAL") << "TOTAL" << 9.0;
    }
    void leerPorNombreSinMayusculas() {
        QFETCH(QString, nombre);
        QFETCH(double, valor);
        Tabla t;
        t.Linea(1, 10, 10);
        QCOMPARE(t.m.Leer(nombre).toDouble(), valor);
    }

    // An empty date reads as a null value through Leer, but as 1899-12-30 through FechaExpediente.
    // An empty Precio reads as 0.
    void camposVaciosLeenCeroYFechaCero() {
        Tabla t;
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Precio, std::nullopt);
        t.m.Publicar();
        QVERIFY(t.m.Leer(QStringLiteral("Fecha_Expediente")).isNull());
        QCOMPARE(t.m.LineaEn(0).FechaExpediente(), QDate(1899, 12, 30));
        QCOMPARE(t.m.LineaEn(0).Numero(CampoLinea::Precio), 0.0);
    }

    // Los números de la línea van en 8 bytes, con vacío como un NaN marcado:
    // ningún valor, ni un NaN con esa misma marca, debe leerse como vacío, y
    // lo guardado vuelve bit a bit (el -0 y los NaN incluidos).
    void numeroGuardadoVuelveIgualYVacioSeDistingue_data() {
        QTest::addColumn<quint64>("bits");
        QTest::newRow("cero") << std::bit_cast<quint64>(0.0);
        QTest::newRow("menos cero") << std::bit_cast<quint64>(-0.0);
        QTest::newRow("céntimo") << std::bit_cast<quint64>(0.01);
        QTest::newRow("enorme") << std::bit_cast<quint64>(1e308);
        QTest::newRow("infinito") << std::bit_cast<quint64>(
            std::numeric_limits<double>::infinity());
        QTest::newRow("NaN") << std::bit_cast<quint64>(std::numeric_limits<double>::quiet_NaN());
        // Besides ordinary values and a plain NaN, three hand-written NaN bit patterns check that
        // no stored NaN is mistaken for the empty marker.
        for (quint64 marca :
             {0x7FF0'0000'0000'5645ULL, 0x7FF8'0000'0000'5645ULL, 0xFFF0'0000'0000'5645ULL})
            QTest::newRow(qPrintable(QString::number(marca, 16))) << marca;
    }
    // Stores the value in Precio and clears Dto on the same line. Precio must come back present
    // and bit-identical, and Dto must stay empty through every reader.
    void numeroGuardadoVuelveIgualYVacioSeDistingue() {
        QFETCH(quint64, bits);
        const double valor = std::bit_cast<double>(bits);
        Tabla t;
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Precio, valor);
        t.m.FijarNumero(CampoLinea::Dto, std::nullopt);
        t.m.Publicar();
        const ::Linea& l = t.m.LineaEn(0);
        QVERIFY(l.Precio.has_value());
        QVERIFY(!t.m.Leer(QStringLiteral("Precio")).isNull());
        const std::optional<double> leido = l.NumeroOpcional(CampoLinea::Precio);
        QVERIFY(leido.has_value());
        // NaN payloads are not compared bit for bit, only as NaN.
        if (std::isnan(valor))
            QVERIFY(std::isnan(*leido));
        else
            QCOMPARE(std::bit_cast<quint64>(*leido), bits);
        QVERIFY(!l.Dto.has_value());
        QVERIFY(t.m.Leer(QStringLiteral("Dto")).isNull());
        // For an empty optional, != 0.0 is true and value_or returns the fallback. Together they
        // show that Dto is really empty and not a stored 0.
        QVERIFY(l.Dto != 0.0);
        QCOMPARE(l.Dto.value_or(7), 7.0);
    }

    // On an empty table, Borrar fails. With a changed pending line, it only discards that line,
    // without recalculating. On a published row, it removes the row, recalculates once and leaves
    // the cursor on the row that followed, whose Cantidad is 2.
    void borrar() {
        Tabla t;
        QCOMPARE(Mensaje([&] { t.m.Borrar(); }),
                 QStringLiteral("Memoria: Cannot perform this operation on an empty dataset"));
        t.Linea(1, 1);
        t.Linea(2, 2);
        const int antes = t.recalculos;
        // Con una línea nueva pendiente, borrar la descarta y no recalcula.
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Cantidad, 5);
        t.m.Borrar();
        QCOMPARE(t.m.Cuantas(), 2);
        QCOMPARE(t.recalculos, antes);
        // Una guardada se quita y se recalcula.
        t.m.IrA(0);
        t.m.Borrar();
        QCOMPARE(t.m.Cuantas(), 1);
        QCOMPARE(t.recalculos, antes + 1);
        QCOMPARE(t.m.LineaActual().Numero(CampoLinea::Cantidad), 2.0);
    }

    // Vaciar clears all rows, the pending line included, and Cerrar followed by Abrir leaves an
    // empty table. Neither recalculates, so the only increase comes from the Linea call between
    // them.
    void vaciarYCerrarNoRecalculan() {
        Tabla t;
        t.Linea(1, 1);
        const int antes = t.recalculos;
        t.m.Anadir();
        t.m.FijarNumero(CampoLinea::Cantidad, 3);
        t.m.Vaciar();
        QCOMPARE(t.m.Cuantas(), 0);
        t.Linea(1, 1);
        t.m.Cerrar();
        t.m.Abrir();
        QCOMPARE(t.m.Cuantas(), 0);
        QCOMPARE(t.recalculos, antes + 1);
    }

    // A Memoria that was never opened rejects both navigation and adding with the closed-dataset
    // error.
    void tablaCerrada() {
        Memoria m;
        QCOMPARE(Mensaje([&] { m.Primero(); }),
                 QStringLiteral("Memoria: Cannot perform this operation on a closed dataset"));
        QCOMPARE(Mensaje([&] { m.Anadir(); }),
                 QStringLiteral("Memoria: Cannot perform this operation on a closed dataset"));
    }

    // Each row gives the column where Intro is pressed, whether a changed line is pending, the
    // column Intro should move to, and the resulting row count. Columns 0 and 5 just advance.
    // Columns 6 and 7 publish and return to column 0. With nothing pending, column 6 still returns
    // to 0 but publishes nothing.
    void reglaIntro_data() {
        QTest::addColumn<int>("columna");
        QTest::addColumn<bool>("pendiente");
        QTest::addColumn<int>("siguiente");
        QTest::addColumn<int>("lineas");
        QTest::newRow("DESCRIPCION") << 0 << true << 1 << 0;
        QTest::newRow("DTO € a TOTAL") << 5 << true << 6 << 0;
        QTest::newRow("TOTAL publica") << 6 << true << 0 << 1;
        QTest::newRow("I.V.A. % publica") << 7 << true << 0 << 1;
        QTest::newRow("TOTAL sin cambios") << 6 << false << 0 << 0;
    }
    void reglaIntro() {
        QFETCH(int, columna);
        QFETCH(bool, pendiente);
        QFETCH(int, siguiente);
        QFETCH(int, lineas);
        Tabla t;
        if (pendiente) {
            t.m.Anadir();
            t.m.FijarNumero(CampoLinea::Cantidad, 2);
        }
        // One expected number serves for both rows and recalculations, because each publication
        // here triggers exactly one recalculation.
        QCOMPARE(ReglaIntro(t.m, columna), siguiente);
        QCOMPARE(t.m.Cuantas(), lineas);
        QCOMPARE(t.recalculos, lineas);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating a Qt application object.
QTEST_APPLESS_MAIN(TestMemoria)
#include "TestMemoria.moc"
