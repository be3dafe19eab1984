// Dibuja la ventana principal en PNG: vacía, con unas líneas escritas y con un
// emisor persona física. Uso: capturas_principal <carpeta de salida>
#include "comun/DialogosPrueba.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

void Guardar(QWidget& ventana, const QString& carpeta, const QString& nombre) {
    QApplication::processEvents();
    const QString ruta = QDir(carpeta).filePath(nombre);
    if (!ventana.grab().save(ruta))
        qWarning("No se pudo guardar %s", qPrintable(ruta));
}

void EscribirRegistro(const QString& carpeta, const QByteArray& texto) {
    QFile f(QDir(carpeta).filePath(QStringLiteral("Registro.Ini")));
    if (f.open(QIODevice::WriteOnly))
        f.write(texto);
}

// Cada tecla al control con el foco, como al escribir de verdad.
void Teclear(const QString& texto) {
    for (const QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

void EscribirLinea(QTableView* rejilla, const QStringList& celdas) {
    for (const QString& celda : celdas) {
        Teclear(celda);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QTest::keyClick(rejilla, Qt::Key_Down);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    const QString salida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(salida);
    DialogosGrabados dialogos;

    {
        QTemporaryDir carpeta;
        TForm2 ventana(carpeta.path(), &dialogos);
        ventana.show();
        Guardar(ventana, salida, QStringLiteral("principal_vacia.png"));
    }
    {
        QTemporaryDir carpeta;
        EscribirRegistro(carpeta.path(), "[MISDATOS]\r\nPERSONA=J\r\n"
                                         "NOMBRE=INSTALACIONES ELECTRICAS DO MANDEO S.L.\r\n"
                                         "DIRECCION=RUA DO MUIÑO, 14 BAIXO\r\nCP=15300\r\n"
                                         "POBLACION=BETANZOS\r\nPROVINCIA=A CORUÑA\r\n"
                                         "NIF=B15999999\r\nCONTACTO=MARIA LOPEZ\r\n"
                                         "MAIL=administracion@mandeo.example\r\n"
                                         "ENTIDAD=2080\r\nOFICINA=0123\r\nDC=\r\n"
                                         "CUENTA=0123456789\r\n");
        TForm2 ventana(carpeta.path(), &dialogos);
        ventana.show();
        ventana.activateWindow();
        if (!QTest::qWaitForWindowActive(&ventana))
            qWarning("La ventana no se activó");
        auto* rejilla = ventana.findChild<QTableView*>(QStringLiteral("SMDBGrid1"));
        rejilla->setFocus();
        EscribirLinea(rejilla, {QStringLiteral("Revisión del alumbrado público"),
                                QStringLiteral("3"), QStringLiteral("120,5"), QString(),
                                QStringLiteral("10"), QString(), QString()});
        EscribirLinea(rejilla,
                      {QStringLiteral("Sustitución de luminarias LED"), QStringLiteral("12"),
                       QStringLiteral("89,9"), QString(), QString(), QString(), QString()});
        EscribirLinea(rejilla, {QStringLiteral("Material eléctrico vario"), QStringLiteral("1"),
                                QStringLiteral("1234,56"), QString(), QStringLiteral("5"),
                                QString(), QString()});
        QTest::keyClick(rejilla, Qt::Key_Up);
        auto* serie = ventana.findChild<QLineEdit*>(QStringLiteral("Edit24"));
        serie->setText(QStringLiteral("A"));
        ventana.findChild<QLineEdit*>(QStringLiteral("Edit25"))
            ->setText(QStringLiteral("2024/015"));
        ventana.findChild<QLineEdit*>(QStringLiteral("Edit17"))->setFocus();
        Guardar(ventana, salida, QStringLiteral("principal_con_lineas.png"));
    }
    {
        QTemporaryDir carpeta;
        EscribirRegistro(carpeta.path(), "[MISDATOS]\r\nPERSONA=F\r\nNOMBRE=XOAN\r\n"
                                         "APELLIDO1=PEREZ\r\nAPELLIDO2=VARELA\r\n"
                                         "DIRECCION=RUA NOVA, 3\r\nCP=15001\r\n"
                                         "POBLACION=A CORUÑA\r\nPROVINCIA=A CORUÑA\r\n"
                                         "NIF=32000000Z\r\nMAIL=xoan@example.org\r\n");
        TForm2 ventana(carpeta.path(), &dialogos);
        ventana.show();
        Guardar(ventana, salida, QStringLiteral("principal_persona_fisica.png"));
    }
    return 0;
}
