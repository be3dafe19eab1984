// VERI*FACTU en la ventana, contra el servidor de prueba que habla como el de
// la Agencia (TLS con certificado de cliente en 127.0.0.1, cada petición
// validada con los esquemas oficiales): «Enviar ahora» en «Facturas
// emitidas» (lo que queda anotado, lo que se le dice al usuario, la espera
// de la Agencia, la contraseña una vez por sesión, cancelar entre
// peticiones sin que la ventana se congele), el envío que sigue a cada
// factura generada y lo que dice la línea de estado de la ventana principal.
#include "AyudaVentana.h"
#include "ColaEnvio.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "Sesion.h"
#include "comun/DialogosPrueba.h"
#include "comun/Ficheros.h"
#include "envio/AgenciaPrueba.h"
#include "envio/PruebaEnvio.h"
#include "libro/LibroPrueba.h"
#include "uEnvioAgencia.h"
#include "uFacturas.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

const QString kEsquemas = QStringLiteral(VELANDRA_VERIFACTU "/esquemas");

// Lo que dice la columna `columna` de la fila con ese número.
QVariant Celda(const TFormFacturas& w, const QString& numero, int columna,
               int rol = Qt::DisplayRole) {
    const ModeloFacturas& m = w.Modelo();
    for (int f = 0; f < m.rowCount(); ++f)
        if (m.Filas()[std::size_t(f)].Numero == numero)
            return m.data(m.index(f, columna), rol);
    return QStringLiteral("<no está la %1>").arg(numero);
}

// La Agencia rechaza el registro en esa posición de la petición (desde 0).
Escenario ConIncorrecto(int posicion) {
    Escenario e;
    e.Incorrectos[posicion] = {1100, QStringLiteral("Valor o tipo incorrecto del campo: "
                                                    "ImporteTotal.")};
    return e;
}

// La espera del envío, si se ve.
QWidget* EsperaVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("EsperaEnvio") && w->isVisible())
            return w;
    return nullptr;
}

// La Agencia contesta que todo es correcto y pide esperar esos segundos.
Escenario EsperaDe(int segundos) {
    Escenario e;
    e.Espera = segundos;
    return e;
}

} // namespace

class TestVentanaEnvio : public QObject {
    Q_OBJECT

    AgenciaPrueba agencia_;
    std::unique_ptr<ServidorAgencia> servidor_;
    std::unique_ptr<QTemporaryDir> dir_;

    QString Carpeta() const { return dir_->path(); }
    QString Base() const { return LibroFacturas::RutaLibro(Carpeta()); }

    // Registro.Ini en VERI*FACTU (o con la sección dada) hacia el servidor
    // de prueba, con el certificado del proveedor.
    void EscribirRegistro(const QByteArray& verifactu = "MODO=VERIFACTU\n") {
        QVERIFY(Escribir(
            RutaRegistro(Carpeta()),
            "[CERTIFICADO]\nFICHERO=" + agencia_.Ruta("valido.p12").toUtf8() + "\n[VERIFACTU]\n" +
                verifactu + "DIRECCION=" + servidor_->Direccion().toString().toUtf8() +
                "\nCA=" + agencia_.Ruta("ca.pem").toUtf8() + "\nESPERA_RESPUESTA=20\n"));
    }
    // Facturas F-desde … F-hasta en el libro, con su registro en la cola.
    void Facturas(int desde, int hasta, bool enLibro = true) {
        {
            LibroFacturas libro(Carpeta());
            for (int i = desde; enLibro && i <= hasta; ++i)
                libro.Anotar(AsientoPrueba(QStringLiteral("F-"), i, QDate(2025, 2, 3)));
        }
        const ConexionEnvio conexion(Base());
        ColaEnvio cola(conexion.Base());
        std::vector<RegistroParaEnviar> v;
        for (int i = desde; i <= hasta; ++i)
            v.push_back(RegistroPrueba(i));
        cola.Encolar(v);
    }
    std::optional<EstadoRegistroEnvio> Estado(qint64 id) {
        const ConexionEnvio conexion(Base());
        return ColaEnvio(conexion.Base()).Estado(id);
    }
    CuentasEnvio Cuentas() {
        const ConexionEnvio conexion(Base());
        return ColaEnvio(conexion.Base()).Cuentas();
    }
    // La ventana principal en VERI*FACTU hacia el servidor de prueba, con el
    // certificado del proveedor.
    std::unique_ptr<VentanaDePrueba> VentanaVerifactu() {
        return std::make_unique<VentanaDePrueba>(
            RegistroDeTalleres(true) +
            "[CERTIFICADO]\r\nFICHERO=" + agencia_.Ruta("valido.p12").toUtf8() +
            "\r\n[VERIFACTU]\r\nMODO=VERIFACTU\r\nDIRECCION=" +
            servidor_->Direccion().toString().toUtf8() +
            "\r\nCA=" + agencia_.Ruta("ca.pem").toUtf8() +
            "\r\nESPERA_RESPUESTA=20\r\n[PRODUCTOR]\r\nNOMBRE=Productora de Pruebas "
            "S.L.\r\nNIF=B15123456\r\nSISTEMA=VL\r\n");
    }
    // Genera la factura A-numero con una línea (la que quedó de la anterior,
    // si la hay); la contraseña, si se da, para cuando se pida.
    void Generar(VentanaDePrueba& v, const QString& numero, const QString& clave = {}) {
        if (v.ventana->factura().Lineas.Cuantas() == 0)
            EscribirUnaLinea(v, QStringLiteral("Reparación de farolas"), QStringLiteral("3"),
                             QStringLiteral("1250,5"));
        v.Casilla(QStringLiteral("Edit25"))->setText(numero);
        v.dialogos.respuestas.enqueue(
            QDir(v.carpeta.path()).filePath(QStringLiteral("A") + numero));
        if (!clave.isEmpty())
            v.dialogos.respuestas.enqueue(clave);
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")),
                          Qt::LeftButton);
        QVERIFY2(QFileInfo::exists(
                     QDir(v.carpeta.path()).filePath(QStringLiteral("A%1.XML").arg(numero))),
                 qPrintable(v.dialogos.Tipos().join(u' ') + u' ' +
                            (v.dialogos.mostrados.isEmpty() ? QString()
                                                            : v.dialogos.mostrados.last().texto)));
    }
    static std::optional<EstadoRegistroEnvio> EstadoEn(const QString& carpeta, qint64 id) {
        const ConexionEnvio conexion(LibroFacturas::RutaLibro(carpeta));
        return ColaEnvio(conexion.Base()).Estado(id);
    }
    void PeticionesValidas() {
        for (const PeticionRecibida& p : servidor_->Peticiones)
            QVERIFY2(p.Errores.isEmpty(), qPrintable(p.Errores.join(u'\n')));
    }

private Q_SLOTS:
    void initTestCase() {
        const QString e = agencia_.Preparar(kEsquemas);
        QVERIFY2(e.isEmpty(), qPrintable(e));
    }
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        servidor_ = std::make_unique<ServidorAgencia>(agencia_.Tls, *agencia_.Validador);
        // Cada prueba, una sesión nueva del programa.
        Sesion::DelPrograma().Olvidar();
        FijarHoyRegistros(QDate());
    }
    void cleanup() {
        servidor_.reset();
        dir_.reset();
        FijarHoyRegistros(QDate());
    }

    // «Enviar ahora»: pide la contraseña, envía sin congelar la ventana (la
    // espera se ve y el servidor, en este hilo, contesta), anota lo que
    // respondió la Agencia de cada registro, lo enseña en el libro y lo
    // dice, con qué hacer con el rechazado. Después respeta la espera de la
    // Agencia sin pedir nada, y pasada la espera envía sin volver a pedir la
    // contraseña.
    void enviarAhora() {
        EscribirRegistro();
        Facturas(1, 3);
        servidor_->Escenarios << ConIncorrecto(1);
        DialogosGrabados dialogos;
        TFormFacturas w(Carpeta(), &dialogos);
        w.show();
        auto* boton = w.findChild<QPushButton*>(QStringLiteral("BotonEnviarAhora"));
        QVERIFY(boton && boton->isVisible());
        QVERIFY(!w.DBGrid1->isColumnHidden(ModeloFacturas::Envio));
        QCOMPARE(w.Modelo().headerData(ModeloFacturas::Envio, Qt::Horizontal, Qt::DisplayRole),
                 QVariant(QStringLiteral("Envío")));
        for (const char* n : {"1", "2", "3"})
            QCOMPARE(Celda(w, QLatin1String(n), ModeloFacturas::Envio),
                     QVariant(QStringLiteral("Pendiente")));

        QString espera;
        servidor_->AlRecibir = [&espera](int) {
            if (QWidget* v = EsperaVisible())
                espera = v->findChild<QLabel*>(QStringLiteral("TextoEspera"))->text();
        };
        dialogos.respuestas << QString::fromUtf8(ClavePrueba);
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(),
                 (QStringList{QStringLiteral("clave"), QStringLiteral("mensaje")}));
        QVERIFY2(espera.startsWith(QStringLiteral("Enviando 3 registros a la Agencia Tributaria")),
                 qPrintable(espera));
        QVERIFY(!EsperaVisible());
        QCOMPARE(servidor_->Peticiones.size(), 1);
        PeticionesValidas();

        const auto uno = Estado(1), dos = Estado(2);
        QVERIFY(uno && dos);
        QCOMPARE(uno->Estado, EstadoEnvio::Correcto);
        QVERIFY(!uno->Csv.isEmpty());
        QCOMPARE(dos->Estado, EstadoEnvio::Incorrecto);
        QCOMPARE(dos->Codigo, 1100);
        const DialogosGrabados::Mostrado dicho = dialogos.mostrados.last();
        QCOMPARE(dicho.icono, Dialogos::Icono::Aviso);
        QVERIFY2(dicho.texto.contains(QStringLiteral("F-1 del 03-02-2025 (registro 1): Aceptado "
                                                     "por la Agencia Tributaria (CSV %1)")
                                          .arg(uno->Csv)),
                 qPrintable(dicho.texto));
        QVERIFY2(dicho.texto.contains(QStringLiteral("F-2 del 03-02-2025 (registro 2): Rechazado "
                                                     "por la Agencia Tributaria, código 1100: "
                                                     "Valor o tipo incorrecto del campo: "
                                                     "ImporteTotal.")),
                 qPrintable(dicho.texto));
        QVERIFY2(dicho.texto.contains(QStringLiteral("vuelva a emitir la factura con la misma "
                                                     "serie y número")),
                 qPrintable(dicho.texto));

        // El libro lo enseña: estado y CSV, y lo de la Agencia en la pista.
        QCOMPARE(Celda(w, QStringLiteral("1"), ModeloFacturas::Envio),
                 QVariant(QStringLiteral("Correcto")));
        QCOMPARE(Celda(w, QStringLiteral("1"), ModeloFacturas::Csv), QVariant(uno->Csv));
        QCOMPARE(Celda(w, QStringLiteral("2"), ModeloFacturas::Envio),
                 QVariant(QStringLiteral("Incorrecto (1100)")));
        QCOMPARE(Celda(w, QStringLiteral("2"), ModeloFacturas::Csv), QVariant(QString()));
        const QString pista =
            Celda(w, QStringLiteral("2"), ModeloFacturas::Envio, Qt::ToolTipRole).toString();
        QVERIFY2(pista.contains(QStringLiteral("ImporteTotal")) &&
                     pista.contains(QStringLiteral("vuelva a emitir")),
                 qPrintable(pista));

        // Otra factura: la Agencia pidió esperar, y se dice hasta cuándo sin
        // pedir nada ni enviar.
        Facturas(4, 4);
        dialogos.mostrados.clear();
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("mensaje")});
        QVERIFY2(dialogos.mostrados[0].texto.contains(
                     QStringLiteral("Esperando su envío: 1. La Agencia Tributaria pide esperar "
                                    "entre envíos: el próximo podrá salir el ")),
                 qPrintable(dialogos.mostrados[0].texto));
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QCOMPARE(Estado(4)->Estado, EstadoEnvio::Pendiente);

        // Pasada la espera (se adelanta en el libro), sale sin volver a pedir
        // la contraseña: una vez por sesión.
        {
            const ConexionEnvio conexion(Base());
            QSqlQuery q(conexion.Base());
            QVERIFY(q.exec(QStringLiteral("UPDATE envio_control SET ultimo_envio = NULL")));
        }
        dialogos.mostrados.clear();
        QTest::mouseClick(boton, Qt::LeftButton);
        QCOMPARE(dialogos.Tipos(), QStringList{QStringLiteral("mensaje")});
        QCOMPARE(dialogos.mostrados[0].icono, Dialogos::Icono::Informacion);
        QCOMPARE(servidor_->Peticiones.size(), 2);
        QCOMPARE(Estado(4)->Estado, EstadoEnvio::Correcto);
        QCOMPARE(Celda(w, QStringLiteral("4"), ModeloFacturas::Csv), QVariant(Estado(4)->Csv));
        PeticionesValidas();
    }

    // Cancelar mientras sale la primera de dos peticiones llenas: esa se
    // espera y se anota, la segunda no sale, y se dice.
    void cancelarEntrePeticiones() {
        EscribirRegistro();
        Facturas(1, 2001, false);
        DialogosGrabados dialogos;
        TFormFacturas w(Carpeta(), &dialogos);
        w.show();
        bool cancelado = false;
        servidor_->AlRecibir = [&cancelado](int) {
            if (QWidget* v = EsperaVisible()) {
                QTest::mouseClick(v->findChild<QPushButton*>(QStringLiteral("BotonCancelarEnvio")),
                                  Qt::LeftButton);
                cancelado = true;
            }
        };
        dialogos.respuestas << QString::fromUtf8(ClavePrueba);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("BotonEnviarAhora")),
                          Qt::LeftButton);
        QVERIFY(cancelado);
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QCOMPARE(servidor_->Peticiones[0].Registros.size(), 1000);
        const CuentasEnvio c = Cuentas();
        QCOMPARE(c.Enviados, 1000);
        QCOMPARE(c.Pendientes, 1001);
        const QString dicho = dialogos.mostrados.last().texto;
        QVERIFY2(dicho.startsWith(QStringLiteral("Envío cancelado: lo que no salió sigue "
                                                 "esperando.")),
                 qPrintable(dicho.left(300)));
    }

    // La línea de estado de la ventana principal: cuántos esperan o
    // fallaron; nada fuera de VERI*FACTU con la cola vacía. Lo que quedó en
    // la cola tras dejar VERI*FACTU se sigue diciendo.
    void lineaDeEstado_data() {
        QTest::addColumn<QByteArray>("verifactu");
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<int>("esperando");
        QTest::addColumn<QString>("dicho");
        QTest::newRow("sin modo") << QByteArray("") << QDate() << 0 << QString();
        QTest::newRow("NO VERI*FACTU")
            << QByteArray("MODO=NO VERIFACTU\n") << QDate() << 0 << QString();
        QTest::newRow("VERI*FACTU, nada esperando")
            << QByteArray("MODO=VERIFACTU\n") << QDate() << 0
            << QStringLiteral("VERI*FACTU: ningún registro espera su envío.");
        QTest::newRow("VERI*FACTU, tres esperando")
            << QByteArray("MODO=VERIFACTU\n") << QDate() << 3
            << QStringLiteral("VERI*FACTU: 3 registros esperando su envío.");
        QTest::newRow("dejado VERI*FACTU, uno quedó")
            << QByteArray("MODO=VERIFACTU\nFIN=31-12-2026\n") << QDate(2027, 1, 4) << 1
            << QStringLiteral("VERI*FACTU: 1 registro esperando su envío.");
        QTest::newRow("dejado VERI*FACTU, cola vacía")
            << QByteArray("MODO=VERIFACTU\nFIN=31-12-2026\n") << QDate(2027, 1, 4) << 0
            << QString();
    }
    void lineaDeEstado() {
        QFETCH(QByteArray, verifactu);
        QFETCH(QDate, hoy);
        QFETCH(int, esperando);
        QFETCH(QString, dicho);
        FijarHoyRegistros(hoy);
        EscribirRegistro(verifactu);
        if (esperando > 0)
            Facturas(1, esperando);
        DialogosGrabados dialogos;
        TForm2 w(Carpeta(), &dialogos);
        w.show();
        QCOMPARE(w.TextoEnvio(), dicho);
        auto* linea = w.findChild<QLabel*>(QStringLiteral("LineaEnvio"));
        QVERIFY(linea);
        QCOMPARE(linea->isVisible(), !dicho.isEmpty());
    }

    // Tras enviar desde «Facturas emitidas», la línea de estado dice lo
    // que quedó: el rechazado, con dónde verlo.
    void lineaTrasEnviar() {
        EscribirRegistro();
        Facturas(1, 3);
        servidor_->Escenarios << ConIncorrecto(2);
        DialogosGrabados dialogos;
        TForm2 w(Carpeta(), &dialogos);
        w.show();
        QCOMPARE(w.TextoEnvio(), QStringLiteral("VERI*FACTU: 3 registros esperando su envío."));
        dialogos.respuestas << QString::fromUtf8(ClavePrueba);
        bool enviado = false;
        QTimer::singleShot(0, this, [&enviado] {
            auto* libro = qobject_cast<TFormFacturas*>(QApplication::activeModalWidget());
            if (!libro)
                return;
            QTest::mouseClick(libro->findChild<QPushButton*>(QStringLiteral("BotonEnviarAhora")),
                              Qt::LeftButton);
            enviado = true;
            libro->close();
        });
        QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton7")),
                          Qt::LeftButton);
        QVERIFY(enviado);
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QCOMPARE(w.TextoEnvio(), QStringLiteral("VERI*FACTU: 1 rechazado o detenido: véalos en "
                                                "«Facturas emitidas»."));
    }

    // Generar en VERI*FACTU envía el registro en seguida, en otro hilo (el
    // servidor contesta desde este: la ventana no se congela) y lo anota con
    // su CSV. La contraseña se pide una vez en la sesión; la segunda factura,
    // dentro de la espera que pidió la Agencia, no sale antes de tiempo sino
    // cuando la espera acaba, sin preguntar nada.
    void generarEnvia() {
        servidor_->Escenarios << EsperaDe(5) << EsperaDe(5);
        const auto v = VentanaVerifactu();
        EnvioAlGenerar& envio = v->ventana->EnvioAutomatico();
        Generar(*v, QStringLiteral("7"), QString::fromUtf8(ClavePrueba));
        QTRY_VERIFY_WITH_TIMEOUT(servidor_->Peticiones.size() == 1 && !envio.Enviando(), 30000);
        const auto uno = EstadoEn(v->carpeta.path(), 1);
        QVERIFY(uno);
        QCOMPARE(uno->Estado, EstadoEnvio::Correcto);
        QVERIFY(!uno->Csv.isEmpty());
        QCOMPARE(uno->Factura.NumSerie, QStringLiteral("A7"));
        QCOMPARE(v->dialogos.De(QStringLiteral("clave")).size(), 1);
        QVERIFY2(v->Estado().contains(
                     QStringLiteral("Aceptado por la Agencia Tributaria (CSV %1)").arg(uno->Csv)),
                 qPrintable(v->Estado()));
        QCOMPARE(v->ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: ningún registro espera su envío."));
        QVERIFY(!envio.Programado().isValid());

        Generar(*v, QStringLiteral("8"));
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QVERIFY(envio.Programado().isValid());
        QVERIFY2(v->Estado().contains(QStringLiteral("La Agencia Tributaria pide esperar entre "
                                                     "envíos")),
                 qPrintable(v->Estado()));
        QCOMPARE(v->ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: 1 registro esperando su envío."));
        QTRY_VERIFY_WITH_TIMEOUT(servidor_->Peticiones.size() == 2 && !envio.Enviando(), 30000);
        QCOMPARE(servidor_->Peticiones[1].Registros.size(), 1);
        QCOMPARE(servidor_->Peticiones[1].Registros[0].NumSerie, QStringLiteral("A8"));
        QCOMPARE(EstadoEn(v->carpeta.path(), 2)->Estado, EstadoEnvio::Correcto);
        QCOMPARE(v->dialogos.De(QStringLiteral("clave")).size(), 1);
        QCOMPARE(v->ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: ningún registro espera su envío."));
        PeticionesValidas();
    }

    // Sin la contraseña no sale nada: el registro sigue en la cola y la línea
    // de estado lo dice. La factura siguiente la vuelve a pedir y se lleva
    // los dos, en orden.
    void generarSinClave() {
        const auto v = VentanaVerifactu();
        Generar(*v, QStringLiteral("7"));
        // La firma de la factura la vuelve a pedir, como siempre; el envío, no.
        QCOMPARE(v->dialogos.De(QStringLiteral("clave")).size(), 2);
        QVERIFY(!v->ventana->EnvioAutomatico().Enviando());
        QVERIFY2(v->Estado().contains(QStringLiteral("El registro sigue en la cola de envío")),
                 qPrintable(v->Estado()));
        QCOMPARE(v->ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: 1 registro esperando su envío."));
        QVERIFY(servidor_->Peticiones.isEmpty());

        Generar(*v, QStringLiteral("8"), QString::fromUtf8(ClavePrueba));
        QTRY_VERIFY_WITH_TIMEOUT(
            servidor_->Peticiones.size() == 1 && !v->ventana->EnvioAutomatico().Enviando(), 30000);
        const PeticionRecibida& p = servidor_->Peticiones[0];
        QCOMPARE(p.Registros.size(), 2);
        QCOMPARE(p.Registros[0].NumSerie, QStringLiteral("A7"));
        QCOMPARE(p.Registros[1].NumSerie, QStringLiteral("A8"));
        QCOMPARE(v->ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: ningún registro espera su envío."));
        PeticionesValidas();
    }

    // Cerrar la ventana con el envío en curso no lo corta: se espera su
    // respuesta (la ventana sigue atendiendo mientras) y queda anotada; luego
    // se cierra.
    void cerrarEnviando() {
        const auto v = VentanaVerifactu();
        bool cerrada = true;
        servidor_->AlRecibir = [&](int) {
            QVERIFY(v->ventana->EnvioAutomatico().Enviando());
            cerrada = v->ventana->close();
        };
        Generar(*v, QStringLiteral("7"), QString::fromUtf8(ClavePrueba));
        QTRY_VERIFY_WITH_TIMEOUT(!v->ventana->isVisible(), 30000);
        QVERIFY(!cerrada);
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QCOMPARE(EstadoEn(v->carpeta.path(), 1)->Estado, EstadoEnvio::Correcto);
    }

    // Tras generar una factura en VERI*FACTU, la línea de estado cuenta su
    // registro, que espera en la cola.
    void lineaTrasGenerar() {
        VentanaDePrueba v(RegistroDeTalleres(true) +
                          "[VERIFACTU]\r\nMODO=VERIFACTU\r\n[PRODUCTOR]\r\nNOMBRE=Productora "
                          "de Pruebas S.L.\r\nNIF=B15123456\r\nSISTEMA=VL\r\n");
        QCOMPARE(v.ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: ningún registro espera su envío."));
        EscribirUnaLinea(v, QStringLiteral("Reparación de farolas"), QStringLiteral("3"),
                         QStringLiteral("1250,5"));
        v.dialogos.respuestas.enqueue(QDir(v.carpeta.path()).filePath(QStringLiteral("A7")));
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton3")),
                          Qt::LeftButton);
        QVERIFY2(QFileInfo::exists(QDir(v.carpeta.path()).filePath(QStringLiteral("A7.XML"))),
                 qPrintable(v.dialogos.Tipos().join(u' ')));
        QCOMPARE(v.ventana->TextoEnvio(),
                 QStringLiteral("VERI*FACTU: 1 registro esperando su envío."));
    }
};

QTEST_MAIN(TestVentanaEnvio)
#include "TestVentanaEnvio.moc"
