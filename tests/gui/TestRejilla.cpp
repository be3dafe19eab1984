// La rejilla de líneas de la ventana principal: escribir, guardar, borrar y
// los totales que se ven en las seis casillas.
#include "AyudaVentana.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>

namespace {

QString Celda(QTableView* rejilla, int fila, int columna) {
    return rejilla->model()->index(fila, columna).data().toString();
}

QStringList Totales(const VentanaDePrueba& v) {
    QStringList t;
    for (const char* nombre : {"eBruto", "eDto", "eBase", "eIva", "eIRPF", "eTotal"})
        t << v.Texto(QLatin1String(nombre));
    return t;
}

} // namespace

class TestRejilla : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineaEscritaYTotales();
    void celdaQueNoEsNumero();
    void borrarConDobleClic();
    void lineasNuevasYBorradoConControl();
    void nuevaSinCambiosSeDescartaAlSalir();
    void grupoExpediente();
    void listaDelIRPF();
    void totalEscritoAMano();
};

void TestRejilla::lineaEscritaYTotales() {
    VentanaDePrueba v;
    QTableView* r = v.Rejilla();
    QCOMPARE(r->model()->rowCount(), 0);
    r->setFocus();
    // Escribir en la tabla vacía empieza la primera línea con sus valores nuevos.
    EscribirCeldas({QStringLiteral("Servicio"), QStringLiteral("3"), QStringLiteral("10"),
                    QString(), QStringLiteral("10")});
    QCOMPARE(r->model()->rowCount(), 1);
    QCOMPARE(r->currentIndex().column(), 5);
    // Pendiente y tras salir de la columna: importe neto por unidad y total.
    QCOMPARE(Celda(r, 0, 3), QStringLiteral("9,00"));
    QCOMPARE(Celda(r, 0, 6), QStringLiteral("27,00"));
    QCOMPARE(Celda(r, 0, 7), QStringLiteral("21,00"));
    QCOMPARE(Totales(v).at(5), QStringLiteral("0,00"));
    // Intro en DTO € y en TOTAL: la línea se guarda y se vuelve a DESCRIPCION.
    EscribirCeldas({QString(), QString()});
    QVERIFY(!v.ventana->factura().Lineas.Pendiente());
    QCOMPARE(r->currentIndex().column(), 0);
    QCOMPARE(Celda(r, 0, 3), QStringLiteral("30,00"));
    QCOMPARE(Celda(r, 0, 5), QStringLiteral("3"));
    QCOMPARE(Totales(v), (QStringList{"30,00", "3,00", "27,00", "5,67", "0,00", "32,67"}));

    // Elegir "15" en la lista recalcula al cerrarse.
    ElegirTasa(v.Control<QComboBox>(QStringLiteral("ComboBox1")), 1);
    QTRY_COMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,05"));
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("28,62"));
}

void TestRejilla::celdaQueNoEsNumero() {
    VentanaDePrueba v;
    QTableView* r = v.Rejilla();
    r->setFocus();
    EscribirCeldas({QStringLiteral("Tornillos"), QStringLiteral("1.5")});
    // Rechazada con el error de conversión; la línea conserva su valor.
    QTRY_COMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).at(0).texto,
             QStringLiteral("«1.5» no es un número: escriba solo cifras, con coma decimal (1,5)."));
    QCOMPARE(r->currentIndex().column(), 1);
    QCOMPARE(Celda(r, 0, 1), QStringLiteral("0,00"));
    QVERIFY(v.ventana->factura().Lineas.Pendiente());
    // Con la coma decimal sí vale, y se sigue a la columna siguiente.
    EscribirCeldas({QStringLiteral("1,5")});
    QCOMPARE(Celda(r, 0, 1), QStringLiteral("1,50"));
    QCOMPARE(r->currentIndex().column(), 2);
    QCOMPARE(v.ventana->factura().Lineas.LineaActual().Cantidad, std::optional<double>(1.5));
    // Vaciar una celda numérica la deja vacía, que se lee como 0.
    EscribirCeldas({QStringLiteral("4"), QString(), QString(), QString(), QString()});
    QCOMPARE(v.Texto(QStringLiteral("eBase")), QStringLiteral("6,00"));
    QCOMPARE(v.MostradosDe(QStringLiteral("error")).size(), 1);
}

void TestRejilla::borrarConDobleClic() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    QTableView* r = v.Rejilla();
    const QPoint punto = r->visualRect(r->model()->index(0, 2)).center();

    // Cancelar no cambia nada.
    v.dialogos.respuestas.enqueue(false);
    QTest::mouseDClick(r->viewport(), Qt::LeftButton, {}, punto);
    const auto preguntas = v.MostradosDe(QStringLiteral("pregunta"));
    QCOMPARE(preguntas.size(), 1);
    QCOMPARE(preguntas.at(0).titulo, QStringLiteral("Velandra"));
    QCOMPARE(preguntas.at(0).texto, QStringLiteral("¿Desea Eliminar linea?"));
    QCOMPARE(r->model()->rowCount(), 1);
    QCOMPARE(v.Texto(QStringLiteral("eTotal")), QStringLiteral("32,67"));

    // Aceptar borra la línea y los totales bajan a cero al momento.
    v.dialogos.respuestas.enqueue(true);
    QTest::mouseDClick(r->viewport(), Qt::LeftButton, {}, punto);
    QCOMPARE(r->model()->rowCount(), 0);
    QCOMPARE(Totales(v), (QStringList{"0,00", "0,00", "0,00", "0,00", "0,00", "0,00"}));

    // En la tabla vacía el borrado se rechaza con el error de la tabla.
    v.dialogos.respuestas.enqueue(true);
    QTest::mouseDClick(r->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    const auto errores = v.MostradosDe(QStringLiteral("error"));
    QCOMPARE(errores.size(), 1);
    QCOMPARE(errores.at(0).texto,
             QStringLiteral("Memoria: Cannot perform this operation on an empty dataset"));
}

void TestRejilla::lineasNuevasYBorradoConControl() {
    VentanaDePrueba v;
    QTableView* r = v.Rejilla();
    const Memoria& m = v.ventana->factura().Lineas;
    r->setFocus();
    Teclear(QStringLiteral("A"));
    // Bajar tras la última guarda la línea (con el texto del editor) y empieza otra.
    Tecla(Qt::Key_Down);
    QCOMPARE(m.Cuantas(), 1);
    QCOMPARE(m.LineaEn(0).Descripcion, QStringLiteral("A"));
    QCOMPARE(r->model()->rowCount(), 2);
    QCOMPARE(r->currentIndex().row(), 1);
    // Una nueva sin cambios no da otra al bajar, y al subir se descarta.
    Tecla(Qt::Key_Down);
    QCOMPARE(r->model()->rowCount(), 2);
    Tecla(Qt::Key_Up);
    QCOMPARE(r->model()->rowCount(), 1);
    QCOMPARE(m.estado(), Memoria::Estado::Navegando);

    // Insert pone una línea nueva antes de la actual.
    Tecla(Qt::Key_Insert);
    QCOMPARE(r->model()->rowCount(), 2);
    QCOMPARE(r->currentIndex().row(), 0);
    QCOMPARE(r->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("*"));
    Teclear(QStringLiteral("B"));
    Tecla(Qt::Key_Return);
    // Pasar a otra línea guarda la cambiada en su sitio.
    Tecla(Qt::Key_Down);
    QCOMPARE(m.Cuantas(), 2);
    QCOMPARE(m.LineaEn(0).Descripcion, QStringLiteral("B"));
    QCOMPARE(m.LineaEn(1).Descripcion, QStringLiteral("A"));
    QCOMPARE(r->currentIndex().row(), 1);

    // Ctrl+Supr pide su propia confirmación.
    v.dialogos.respuestas.enqueue(false);
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m.Cuantas(), 2);
    v.dialogos.respuestas.enqueue(true);
    Tecla(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m.Cuantas(), 1);
    QCOMPARE(m.LineaEn(0).Descripcion, QStringLiteral("B"));
    QCOMPARE(v.MostradosDe(QStringLiteral("pregunta")).size(), 2);
}

void TestRejilla::nuevaSinCambiosSeDescartaAlSalir() {
    VentanaDePrueba v;
    QTableView* r = v.Rejilla();
    r->setFocus();
    Tecla(Qt::Key_Down);
    QCOMPARE(r->model()->rowCount(), 1);
    v.Casilla(QStringLiteral("Edit24"))->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(r->model()->rowCount(), 0);
    QCOMPARE(v.ventana->factura().Lineas.estado(), Memoria::Estado::Navegando);

    // Con algo escrito no se descarta: queda pendiente hasta que se guarde.
    r->setFocus();
    Teclear(QStringLiteral("Z"));
    v.Casilla(QStringLiteral("Edit24"))->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    QCOMPARE(r->model()->rowCount(), 1);
    QCOMPARE(v.ventana->factura().Lineas.LineaActual().Descripcion, QStringLiteral("Z"));
}

void TestRejilla::grupoExpediente() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    const Memoria& m = v.ventana->factura().Lineas;
    auto* expediente = v.Casilla(QStringLiteral("DBEdit1"));
    auto* fecha = v.Control<QDateEdit>(QStringLiteral("RzDBDateTimeEdit1"));
    auto* exento = v.Control<QCheckBox>(QStringLiteral("DBCheckBox1"));
    QCOMPARE(expediente->maxLength(), 20);

    expediente->setFocus(Qt::TabFocusReason);
    Teclear(QStringLiteral("EXP-2024/7"));
    QCOMPARE(m.estado(), Memoria::Estado::Editando);
    QCOMPARE(m.LineaActual().Expediente, QStringLiteral("EXP-2024/7"));
    fecha->setDate(QDate(2024, 3, 5));
    QCOMPARE(m.LineaActual().FECHA_EXPEDIENTE, QDate(2024, 3, 5));
    QTest::mouseClick(exento, Qt::LeftButton);
    QCOMPARE(m.LineaActual().Exento, std::optional<bool>(true));

    // Pasar a otra línea guarda la editada y recalcula los totales.
    v.Rejilla()->setFocus();
    Tecla(Qt::Key_Down);
    QCOMPARE(m.Cuantas(), 1);
    QCOMPARE(m.LineaEn(0).Expediente, QStringLiteral("EXP-2024/7"));
    QCOMPARE(m.LineaEn(0).FECHA_EXPEDIENTE, QDate(2024, 3, 5));
    QVERIFY(m.LineaEn(0).EsExento());
    // Los controles muestran la línea actual: la nueva, vacía.
    QCOMPARE(expediente->text(), QString());
    QVERIFY(!exento->isChecked());
    QCOMPARE(fecha->text().trimmed(), QString());
    Tecla(Qt::Key_Up);
    QCOMPARE(expediente->text(), QStringLiteral("EXP-2024/7"));
    QCOMPARE(fecha->date(), QDate(2024, 3, 5));

    // Supr en la fecha la deja vacía: sin fecha en la línea.
    fecha->setFocus(Qt::TabFocusReason);
    Tecla(Qt::Key_Delete);
    QVERIFY(!m.LineaActual().FECHA_EXPEDIENTE.isValid());
    QCOMPARE(fecha->text().trimmed(), QString());
}

void TestRejilla::listaDelIRPF() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    auto* lista = v.Control<QComboBox>(QStringLiteral("ComboBox1"));
    QCOMPARE(lista->count(), 4);
    QCOMPARE(lista->currentText(), QStringLiteral("0"));

    ElegirTasa(lista, 2);
    QTRY_COMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,86"));
    // Un texto que no es ningún elemento vuelve al elegido al cerrar la lista:
    // lo que se ve es lo que se retiene.
    lista->setEditText(QStringLiteral("7"));
    lista->showPopup();
    lista->hidePopup();
    QTRY_COMPARE(lista->currentText(), QStringLiteral("18"));
    QCOMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,86"));

    // Salir de la lista vacía pone "0" y no recalcula.
    ElegirTasa(lista, 1);
    QTRY_COMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,05"));
    lista->setFocus(Qt::TabFocusReason);
    lista->setEditText(QString());
    v.Casilla(QStringLiteral("Edit24"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(lista->currentText(), QStringLiteral("0"));
    QCOMPARE(v.Texto(QStringLiteral("eIRPF")), QStringLiteral("4,05"));
}

void TestRejilla::totalEscritoAMano() {
    VentanaDePrueba v;
    EscribirLineaEjemplo(v);
    // Lo escrito en una casilla de total vale hasta el próximo cálculo.
    auto* base = v.Casilla(QStringLiteral("eBase"));
    base->setFocus(Qt::TabFocusReason);
    base->selectAll();
    Teclear(QStringLiteral("1234,5"));
    v.Casilla(QStringLiteral("Edit24"))->setFocus(Qt::TabFocusReason);
    QCOMPARE(base->text(), QStringLiteral("1.234,50"));
    QCOMPARE(v.ventana->factura().BaseImponible, 1234.5);
    // Las letras no entran.
    base->setFocus(Qt::TabFocusReason);
    Teclear(QStringLiteral("x"));
    QCOMPARE(base->text(), QStringLiteral("1.234,50"));

    ElegirTasa(v.Control<QComboBox>(QStringLiteral("ComboBox1")), 0);
    QTRY_COMPARE(base->text(), QStringLiteral("27,00"));
}

QTEST_MAIN(TestRejilla)
#include "TestRejilla.moc"
