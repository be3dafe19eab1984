// Dónde guarda el programa sus ficheros: junto al ejecutable en una copia que
// se puede escribir, en ~/.config/velandra si está instalado o su carpeta no
// se puede escribir.
#include "CarpetaDatos.h"
#include "comun/DiscoPrueba.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCarpetaDatos : public QObject {
    Q_OBJECT

    QTemporaryDir configuracion_;

    QString CarpetaUsuario() const { return configuracion_.filePath(QStringLiteral("velandra")); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(configuracion_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuracion_.path()));
    }

    void init() { QDir(CarpetaUsuario()).removeRecursively(); }

    void CopiaQueSePuedeEscribirGuardaJuntoAlEjecutable() {
        QTemporaryDir programa;
        QCOMPARE(CarpetaDatos(programa.path()), programa.path());
        QVERIFY(!QFileInfo::exists(CarpetaUsuario()));
    }

    void InstaladoGuardaEnLaCarpetaDelUsuario() {
        // El árbol que deja el paquete: bin/ junto a share/applications.
        QTemporaryDir raiz;
        QVERIFY(QDir(raiz.path()).mkpath(QStringLiteral("usr/bin")));
        QVERIFY(QDir(raiz.path()).mkpath(QStringLiteral("usr/share/applications")));
        QFile entrada(
            raiz.filePath(QStringLiteral("usr/share/applications/es.velandra.Velandra.desktop")));
        QVERIFY(entrada.open(QIODevice::WriteOnly));
        entrada.close();
        const QString bin = raiz.filePath(QStringLiteral("usr/bin"));
        QVERIFY(ProgramaInstalado(bin));
        QCOMPARE(CarpetaDatos(bin), CarpetaUsuario());
        QVERIFY(QFileInfo(CarpetaUsuario()).isDir());
    }

    void CarpetaSinPermisoGuardaEnLaCarpetaDelUsuario() {
        DiscoPrueba disco;
        if (!disco.Montado())
            QSKIP(qPrintable(disco.Motivo()));
        QVERIFY(disco.SoloLectura());
        QVERIFY(!ProgramaInstalado(disco.Ruta()));
        QCOMPARE(CarpetaDatos(disco.Ruta()), CarpetaUsuario());
        QVERIFY(QFileInfo(CarpetaUsuario()).isDir());
    }
};

QTEST_GUILESS_MAIN(TestCarpetaDatos)
#include "TestCarpetaDatos.moc"
