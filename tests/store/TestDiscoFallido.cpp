// Guardar Registro.Ini (Mis Datos y AutoFirma) y Concellos.Ini en un disco
// lleno, casi lleno o de solo lectura: el fichero anterior queda byte a byte
// como estaba, no queda ningún temporal y el usuario recibe el error
// "Unable to write to <fichero>".
#include "Concellos.h"
#include "Error.h"
#include "Registro.h"
#include "comun/DialogosPrueba.h"
#include "comun/DiscoPrueba.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>

namespace {

enum class Guardado { MisDatos, AutoFirma, Concello };

// Un fichero anterior de más de un bloque, en Windows-1252 y con CRLF, como
// lo dejaba el programa de Windows: reescribirlo no cabe en un bloque libre.
QByteArray Anterior(Guardado g) {
    QByteArray t;
    if (g == Guardado::Concello) {
        t = "[REGISTRO]\r\nCUANTOS=1\r\n[CONCELLOS]\r\n1=ABEGONDO\r\n[ABEGONDO]\r\n"
            "NOMBRE_ORGANO=ALCALD\xCD"
            "A\r\nORGANO=L01150019\r\n";
    } else {
        t = "[MISDATOS]\r\nENTIDAD=2100\r\nPERSONA=J\r\nNOMBRE=Compa\xF1\xED"
            "a \xC1rtabra\r\n[AUTOFIRMA]\r\nRUTAPROGRAMA=/opt/autofirma\r\n";
    }
    t += "[NOTAS]\r\n";
    for (int i = 0; i < 60; ++i)
        t += "NOTA" + QByteArray::number(i) + '=' + QByteArray(100, 'x') + "\r\n";
    return t;
}

} // namespace

Q_DECLARE_METATYPE(Guardado)

class TestDiscoFallido : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guardarDejaElAnterior_data() {
        FilasConFallos<Guardado>({{"Registro.Ini, Mis Datos", Guardado::MisDatos},
                                  {"Registro.Ini, AutoFirma", Guardado::AutoFirma},
                                  {"Concellos.Ini, concello", Guardado::Concello}});
    }
    void guardarDejaElAnterior() {
        QFETCH(Guardado, caso);
        const Guardado guardado = caso;
        QFETCH(Fallo, fallo);
        DiscoPrueba disco;
        if (!disco.Montado())
            QSKIP(qPrintable(disco.Motivo()));
        const QString programa = disco.Ruta();
        const QString ruta =
            guardado == Guardado::Concello ? RutaConcellos(programa) : RutaRegistro(programa);
        const QByteArray antes = Anterior(guardado);
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(antes), antes.size());
        }
        const QStringList ficheros = disco.Ficheros();

        QVERIFY(Provocar(disco, fallo));

        DialogosPrueba dialogos;
        const QString mensaje = Mensaje([&] {
            switch (guardado) {
            case Guardado::MisDatos: {
                DatosEmisor e;
                e.TipoPersona = u'F';
                e.Nombre = QStringLiteral("Xosé");
                e.Apellido1 = QStringLiteral("Fernández");
                e.Entidad = QStringLiteral("2080");
                e.Mail = QString(300, u'm');
                GuardarMisDatos(programa, e);
                break;
            }
            case Guardado::AutoFirma:
                GuardarAutoFirma(programa,
                                 {QStringLiteral("/usr/lib/AutoFirma"), QStringLiteral("AutoFirma"),
                                  QStringLiteral("Sign -gui"), QStringLiteral("-format XADES")});
                break;
            case Guardado::Concello: {
                CentrosConcello centros;
                for (auto& c : centros) {
                    c.Nombre = QStringLiteral("SECRETARÍA");
                    c.Codigo = QStringLiteral("L01150020");
                }
                dialogos.respuestas.enqueue(QStringLiteral("ames"));
                GuardarConcello(programa, centros, dialogos);
                break;
            }
            }
        });

        QCOMPARE(mensaje, QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ruta));
        QCOMPARE(Bytes(ruta), antes);
        QCOMPARE(disco.Ficheros(), ficheros);
    }
};

QTEST_GUILESS_MAIN(TestDiscoFallido)
#include "TestDiscoFallido.moc"
