// Las ventanas que leen Registro.Ini o Concellos.Ini al abrirse, con un
// fichero que pasa de su límite: dicen cuál y cuánto, quedan vacías y siguen
// abiertas (el error no sale de la ventana).
#include "Registro.h"
#include "comun/DialogosPrueba.h"
#include "uAdmon.h"
#include "uAutoFirma.h"
#include "uRegistro.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Disperso: no ocupa disco ni se lee.
bool Grande(const QString& ruta, qint64 tamano) {
    QFile f(ruta);
    return f.open(QIODevice::WriteOnly) && f.resize(tamano);
}

// La ventana, abierta, ha dicho una vez que el fichero pasa del límite.
void AvisoUnaVez(QWidget& w, const DialogosGrabados& dialogos, const QString& ruta,
                 const char* limite) {
    QVERIFY(w.isVisible());
    QCOMPARE(dialogos.Tipos(), QStringList{"error"});
    QCOMPARE(dialogos.mostrados[0].texto,
             QStringLiteral("El fichero %1 ocupa más de %2, el máximo que se admite; no se ha "
                            "leído.")
                 .arg(QDir::toNativeSeparators(ruta), QLatin1String(limite)));
}

} // namespace

class TestVentanasFicheroGrande : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registro() {
        QTemporaryDir dir;
        QVERIFY(Grande(RutaRegistro(dir.path()), 2 * 1024 * 1024));
        DialogosGrabados dialogos;
        TFormRegistro w(dir.path(), &dialogos);
        w.show();
        AvisoUnaVez(w, dialogos, RutaRegistro(dir.path()), "1 MB");
        QVERIFY(w.findChild<QLineEdit*>(QStringLiteral("Edit13"))->text().isEmpty());
    }

    void autoFirma() {
        QTemporaryDir dir, aplicaciones;
        QVERIFY(Grande(RutaRegistro(dir.path()), 2 * 1024 * 1024));
        DialogosGrabados dialogos;
        TFormAutoFirma w(dir.path(), {aplicaciones.path()}, &dialogos);
        w.show();
        AvisoUnaVez(w, dialogos, RutaRegistro(dir.path()), "1 MB");
        QVERIFY(w.findChild<QLineEdit*>(QStringLiteral("Edit29"))->text().isEmpty());
    }

    // La lista al abrirse y un concello al elegirlo.
    void admon() {
        QTemporaryDir dir;
        QVERIFY(Grande(RutaConcellos(dir.path()), 9 * 1024 * 1024));
        DialogosGrabados dialogos;
        TFormAdmon w(dir.path(), &dialogos);
        w.show();
        AvisoUnaVez(w, dialogos, RutaConcellos(dir.path()), "8 MB");
        QCOMPARE(w.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->count(), 0);
        w.ComboBox1CloseUp();
        QCOMPARE(dialogos.Tipos(), (QStringList{"error", "error"}));
    }
};

QTEST_MAIN(TestVentanasFicheroGrande)
#include "TestVentanasFicheroGrande.moc"
