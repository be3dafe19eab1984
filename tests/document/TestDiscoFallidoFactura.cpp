// Guardar la factura XML en un disco lleno, casi lleno o de solo lectura, por
// GuardarDocumento y por "Generar Factura" (con el nombre de una importación y
// con el diálogo): la factura anterior queda byte a byte como estaba, no queda
// ningún temporal, no se firma nada y el usuario recibe el error del sistema.
#include "Documento.h"
#include "Error.h"
#include "FacturasPrueba.h"
#include "Generacion.h"
#include "comun/DialogosPrueba.h"
#include "comun/DiscoPrueba.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

namespace {

enum class Camino { GuardarDocumento, GenerarImportada, GenerarConDialogo };

} // namespace

Q_DECLARE_METATYPE(Camino)

class TestDiscoFallidoFactura : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void guardarDejaLaAnterior_data() {
        FilasConFallos<Camino>({{"GuardarDocumento", Camino::GuardarDocumento},
                                {"Generar tras importar", Camino::GenerarImportada},
                                {"Generar con el diálogo", Camino::GenerarConDialogo}});
    }
    void guardarDejaLaAnterior() {
        QFETCH(Camino, caso);
        const Camino camino = caso;
        QFETCH(Fallo, fallo);
        DiscoPrueba disco;
        if (!disco.Montado())
            QSKIP(qPrintable(disco.Motivo()));

        // La factura anterior: otra factura, más pequeña que la nueva.
        const QString ruta = disco.Ruta(QStringLiteral("fac12.XML"));
        QByteArray antes;
        {
            Factura vieja;
            FacturaFisica(vieja);
            antes = ConstruirDocumento(vieja);
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(antes), antes.size());
        }
        const QStringList ficheros = disco.Ficheros();

        // La nueva: una que pasa la comprobación, con líneas de sobra.
        Factura factura;
        FacturaCorrecta(factura, QDate::currentDate());
        for (int i = 1; i <= 12; ++i)
            AnadirLinea(factura, {QStringLiteral("Revisión %1").arg(i), 1, 20, 0, 21});
        const QByteArray nueva = ConstruirDocumento(factura);
        QVERIFY(nueva.size() > antes.size() + 4096);

        QVERIFY(Provocar(disco, fallo));

        DestinoGeneracion destino;
        DialogosPrueba dialogos;
        int firmas = 0;
        const PasoDeFirma firmar = [&](const QString&) { ++firmas; };
        QString mensaje = QStringLiteral("(sin error)");
        try {
            switch (camino) {
            case Camino::GuardarDocumento:
                GuardarDocumento(ruta, nueva);
                break;
            case Camino::GenerarImportada:
                destino.importada = ruta;
                GenerarFactura(factura, destino, dialogos, firmar);
                break;
            case Camino::GenerarConDialogo:
                dialogos.respuestas.enqueue(ruta);
                dialogos.respuestas.enqueue(true); // reemplazar la que hay
                GenerarFactura(factura, destino, dialogos, firmar);
                break;
            }
        } catch (const ErrorVelandra& e) {
            mensaje = e.mensaje();
        }

        // El motivo es el del sistema; en un disco de solo lectura, el que da Qt
        // al ver que no puede reemplazar el fichero.
        const QString prefijo = QStringLiteral("No se pudo escribir el fichero %1: ")
                                    .arg(QDir::toNativeSeparators(ruta));
        if (fallo == Fallo::SoloLectura)
            QVERIFY2(mensaje.startsWith(prefijo) && mensaje.size() > prefijo.size(),
                     qPrintable(mensaje));
        else
            QCOMPARE(mensaje, prefijo + qt_error_string(ENOSPC));
        QCOMPARE(Bytes(ruta), antes);
        QCOMPARE(disco.Ficheros(), ficheros);
        QCOMPARE(firmas, 0);
    }
};

QTEST_GUILESS_MAIN(TestDiscoFallidoFactura)
#include "TestDiscoFallidoFactura.moc"
