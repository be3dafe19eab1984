// Dos procesos de Velandra con el mismo Registro.Ini: uno guarda el emisor
// (la ventana de registro) y otro los ajustes de firma, o uno guarda mientras
// otro lee. Cada guardado escribe su fichero una vez, entero y bloqueado para
// los demás: nadie pierde claves ni ve la mitad de un guardado.
#include "Registro.h"
#include "comun/Emisores.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kAyudante = QStringLiteral(VELANDRA_AYUDANTE_INI);

// Espera la línea con la que el ayudante dice que ha guardado la vuelta r.
bool Hecho(QProcess& p, int r) {
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(10000))
            return false;
    }
    return p.readLine().trimmed() == QByteArray::number(r);
}

QStringList Ajustes(const AjustesAutoFirma& a) {
    return {a.RUTAPROGRAMA, a.PROGRAMA, a.COMANDO, a.FIRMA};
}

} // namespace

class TestGuardadoConcurrente : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Cada vuelta empieza sin fichero y los dos procesos, que esperaban en su
    // entrada, guardan a la vez: al acabar están las catorce claves del
    // emisor y las cuatro de la firma, las de esa vuelta.
    void emisorYFirmaALaVez() {
        QTemporaryDir dir;
        QProcess emisor, firma;
        emisor.start(kAyudante,
                     {QStringLiteral("guardar"), QStringLiteral("misdatos"), dir.path()});
        firma.start(kAyudante,
                    {QStringLiteral("guardar"), QStringLiteral("autofirma"), dir.path()});
        QVERIFY(emisor.waitForStarted() && firma.waitForStarted());
        for (int r = 0; r < 200; ++r) {
            QFile::remove(RutaRegistro(dir.path()));
            const QByteArray vuelta = QByteArray::number(r) + '\n';
            emisor.write(vuelta);
            firma.write(vuelta);
            QVERIFY(emisor.waitForBytesWritten() && firma.waitForBytesWritten());
            QVERIFY2(Hecho(emisor, r) && Hecho(firma, r),
                     emisor.readAllStandardError() + firma.readAllStandardError());

            DatosEmisor leido;
            QCOMPARE(LeerMisDatos(dir.path(), leido), QChar(u'J'));
            QCOMPARE(CamposGuardados(leido), CamposGuardados(EmisorDePrueba(QString::number(r))));
            const AjustesAutoFirma a = LeerAutoFirma(dir.path());
            QCOMPARE(Ajustes(a), (QStringList{QStringLiteral("/opt/autofirma-%1").arg(r),
                                              QStringLiteral("autofirma-%1").arg(r),
                                              QStringLiteral("Sign -gui %1").arg(r),
                                              QStringLiteral("-format XADES %1").arg(r)}));
        }
        emisor.closeWriteChannel();
        firma.closeWriteChannel();
        QVERIFY(emisor.waitForFinished() && firma.waitForFinished());
        QCOMPARE(emisor.exitCode(), 0);
        QCOMPARE(firma.exitCode(), 0);
        // El bloqueo no queda tras guardar.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Registro.Ini")});
    }

    // Mientras otro proceso guarda una y otra vez dos emisores distintos, cada
    // lectura ve uno de los dos entero, nunca la mitad de cada uno.
    void lectorDuranteGuardados() {
        QTemporaryDir dir;
        const QStringList x = CamposGuardados(EmisorDePrueba(QStringLiteral("X")));
        const QStringList y = CamposGuardados(EmisorDePrueba(QStringLiteral("Y")));
        GuardarMisDatos(dir.path(), EmisorDePrueba(QStringLiteral("X")));
        QProcess otro;
        otro.start(kAyudante, {QStringLiteral("alternar"), dir.path(), QStringLiteral("200")});
        QVERIFY(otro.waitForStarted());
        int lecturas = 0;
        do {
            DatosEmisor leido;
            LeerMisDatos(dir.path(), leido);
            const QStringList campos = CamposGuardados(leido);
            QVERIFY2(campos == x || campos == y, qPrintable(campos.join(QLatin1Char('|'))));
            ++lecturas;
        } while (!otro.waitForFinished(0) && otro.state() != QProcess::NotRunning);
        QCOMPARE(otro.exitCode(), 0);
        qInfo("%d lecturas durante 200 guardados", lecturas);
    }
};

QTEST_GUILESS_MAIN(TestGuardadoConcurrente)
#include "TestGuardadoConcurrente.moc"
