#pragma once

// Lo que comparten las pruebas de la ventana principal: abrirla sobre una
// carpeta temporal, buscar controles por su nombre y teclear como un usuario.
#include "comun/DialogosPrueba.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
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
