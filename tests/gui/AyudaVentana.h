#pragma once

// Lo que comparten las pruebas de la ventana principal: abrirla sobre una
// carpeta temporal, buscar controles por su nombre y teclear como un usuario.
#include "comun/DialogosPrueba.h"
#include "uPrincipal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

struct VentanaDePrueba {
    QTemporaryDir carpeta;
    // Los diálogos de la ventana y de las que abre: no se muestra nada.
    DialogosGrabados dialogos;
    std::unique_ptr<TForm2> ventana;

    // registro: contenido de Registro.Ini; vacío = sin fichero.
    explicit VentanaDePrueba(const QByteArray& registro = {}) {
        if (!registro.isEmpty())
            Escribir(QStringLiteral("Registro.Ini"), registro);
        ventana = std::make_unique<TForm2>(carpeta.path(), &dialogos);
        ventana->show();
        ventana->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(ventana.get()));
    }

    void Escribir(const QString& nombre, const QByteArray& texto) {
        QFile f(QDir(carpeta.path()).filePath(nombre));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }

    template <typename T = QWidget> T* Control(const QString& nombre) const {
        T* control = ventana->findChild<T*>(nombre);
        if (!control)
            qFatal("No existe el control %s", qPrintable(nombre));
        return control;
    }
    QLineEdit* Casilla(const QString& nombre) const { return Control<QLineEdit>(nombre); }
    QString Texto(const QString& nombre) const { return Casilla(nombre)->text(); }
    QTableView* Rejilla() const { return Control<QTableView>(QStringLiteral("SMDBGrid1")); }
    // La línea de estado, al pie de la ventana.
    QString Estado() const { return Control<QLabel>(QStringLiteral("LineaEstado"))->text(); }

    // Lo que se mostró de un tipo ("error", "mensaje", "pregunta"...), en orden.
    QList<DialogosGrabados::Mostrado> MostradosDe(const QString& tipo) const {
        return dialogos.De(tipo);
    }
};

// Cada carácter va al control con el foco, como al escribir de verdad.
inline void Teclear(const QString& texto) {
    for (const QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

inline void Tecla(Qt::Key tecla, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), tecla, mods);
}

// Escribe en una casilla como el usuario: entra, lo selecciona todo y teclea.
inline void Reescribir(VentanaDePrueba& v, const char* casilla, const QString& texto) {
    QLineEdit* c = v.Casilla(QLatin1String(casilla));
    c->setFocus(Qt::TabFocusReason);
    c->selectAll();
    if (texto.isEmpty())
        Tecla(Qt::Key_Delete);
    else
        Teclear(texto);
}

// Escribe una celda tras otra con Intro, desde la columna actual.
inline void EscribirCeldas(const QStringList& celdas) {
    for (const QString& celda : celdas) {
        Teclear(celda);
        Tecla(Qt::Key_Return);
    }
}

// La línea de los ejemplos: cantidad 3, precio 10, descuento 10 %, IVA 21 %;
// Intro en TOTAL la guarda.
inline void EscribirLineaEjemplo(VentanaDePrueba& v) {
    v.Rejilla()->setFocus();
    EscribirCeldas({QStringLiteral("Servicio"), QStringLiteral("3"), QStringLiteral("10"),
                    QString(), QStringLiteral("10"), QString(), QString()});
    QCOMPARE(v.ventana->factura().Lineas.Cuantas(), 1);
}

// Elige un elemento de la lista del IRPF y la cierra, como el usuario.
inline void ElegirTasa(QComboBox* lista, int elemento) {
    lista->showPopup();
    QAbstractItemView* vista = lista->view();
    vista->setCurrentIndex(lista->model()->index(elemento, 0));
    QTest::keyClick(vista, Qt::Key_Return);
    // Cerrada la lista, la ventana vuelve a ser la activa.
    QTRY_VERIFY(!vista->isVisible());
    lista->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(lista->window()));
}

// Cuando se abra la ventana modal, hace con ella lo que se pida; si la deja
// abierta, la cierra para que la prueba no se quede esperando. vista dice si
// la que se abrió era la del nombre dado.
inline void AlAbrirse(const QString& nombre, std::function<void(QDialog*)> hacer, bool* vista) {
    QTimer::singleShot(0, [nombre, hacer, vista] {
        QDialog* dialogo = nullptr;
        QTRY_VERIFY((dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget())));
        *vista = dialogo->objectName() == nombre;
        if (*vista)
            hacer(dialogo);
        if (dialogo->isVisible())
            dialogo->done(0);
    });
}

// Registro.Ini de un emisor persona jurídica, con su cuenta o sin ella.
inline QByteArray RegistroDeTalleres(bool conBanco) {
    QByteArray texto = "[MISDATOS]\r\nPERSONA=J\r\nNOMBRE=TALLERES DO NORTE SL\r\n"
                       "DIRECCION=RUA REAL, 1\r\nCP=15001\r\nPOBLACION=A CORUÑA\r\n"
                       "PROVINCIA=A CORUÑA\r\nNIF=B15000003\r\n";
    if (conBanco)
        texto += "ENTIDAD=1234\r\nOFICINA=5678\r\nDC=06\r\nCUENTA=1234567890\r\n"
                 "IBAN=ES6812345678061234567890\r\n";
    return texto;
}

// Una línea (descripción, cantidad y precio) escrita en la rejilla, que queda
// sin asentar, y la serie "A" y el número "7".
inline void EscribirUnaLinea(VentanaDePrueba& v, const QString& descripcion,
                             const QString& cantidad, const QString& precio) {
    v.Rejilla()->setFocus();
    for (const QString& celda : {descripcion, cantidad, precio}) {
        Teclear(celda);
        Tecla(Qt::Key_Return);
    }
    v.Casilla(QStringLiteral("Edit24"))->setText(QStringLiteral("A"));
    v.Casilla(QStringLiteral("Edit25"))->setText(QStringLiteral("7"));
}
