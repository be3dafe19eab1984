// velandra-cli registros enviar / registros estado, de extremo a extremo:
// la cola del libro de la carpeta del programa, el certificado y la
// contraseña como en «firmar», y un servidor de prueba que habla como el de
// la Agencia y valida cada petición con los esquemas oficiales.
#include "LibroFacturas.h"
#include "PruebaCliCertificados.h"
#include "PruebaEnvio.h"
#include "ServidorAgencia.h"
#include "comun/VerificadoresFirma.h"

#include <memory>

Q_DECLARE_METATYPE(Escenario)

class TestCliRegistrosEnvio : public PruebaCliCertificados {
    Q_OBJECT

    std::unique_ptr<ValidadorAgencia> validador_;
    std::unique_ptr<ServidorAgencia> servidor_;

    QString Base() const { return programa_.filePath(QStringLiteral("Facturas.db")); }

    void EscribirRegistro(bool verifactu) {
        QByteArray ini = kRegistro + "[CERTIFICADO]\nFICHERO=" +
                         certificados_.filePath(QStringLiteral("valido.p12")).toUtf8() +
                         "\n[VERIFACTU]\nENTORNO=PRUEBAS\nDIRECCION=" +
                         servidor_->Direccion().toString().toUtf8() +
                         "\nCA=" + certificados_.filePath(QStringLiteral("ca.pem")).toUtf8() +
                         "\nESPERA_RESPUESTA=5\n";
        if (verifactu)
            ini += "MODO=VERIFACTU\n";
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")), ini));
    }

    void Encolar(qint64 desde, qint64 hasta) {
        const LibroFacturas libro(programa_.path()); // el libro primero, como el programa
        const ConexionEnvio conexion(Base());
        ColaEnvio cola(conexion.Base());
        for (qint64 i = desde; i <= hasta; ++i)
            cola.Encolar(RegistroPrueba(i));
    }

    // Como Ejecutar, pero sin bloquear: el servidor de prueba vive en este
    // proceso y tiene que atender mientras la orden corre.
    Resultado Correr(const QStringList& argumentos, bool conClave = false) {
        QProcess p;
        p.setProcessEnvironment(Entorno(QStringLiteral("C.UTF-8")));
        p.setWorkingDirectory(trabajo_.path());
        p.setStandardInputFile(conClave ? clave_ : QProcess::nullDevice());
        p.start(cli_, argumentos);
        Resultado r;
        if (!p.waitForStarted())
            return r;
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000) ||
            p.exitStatus() != QProcess::NormalExit)
            return r;
        r.codigo = p.exitCode();
        r.salida = QString::fromUtf8(p.readAllStandardOutput());
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    void initTestCase() {
        PrepararPrograma();
        PrepararCertificados();
        const QString s = CrearCertificadoServidor(QDir(certificados_.path()));
        QVERIFY2(s.isEmpty(), qPrintable(s));
        validador_ = std::make_unique<ValidadorAgencia>(
            QStringLiteral(VELANDRA_VERIFACTU "/esquemas"), certificados_.path());
        QVERIFY(validador_->ErrorCompilando().isEmpty());
    }

    void init() {
        VaciarTrabajo();
        servidor_ =
            std::make_unique<ServidorAgencia>(TlsServidor(QDir(certificados_.path())), *validador_);
        EscribirRegistro(true);
    }

    // Envía lo que espera y dice lo de cada registro, con el texto de la
    // Agencia; lo rechazado sale con código 1. Después no queda nada que
    // enviar, y «estado» lo cuenta.
    void enviaYDice() {
        Encolar(1, 3);
        Resultado r = Correr({QStringLiteral("registros"), QStringLiteral("estado")});
        QCOMPARE(r.codigo, 0);
        QVERIFY2(r.salida.contains(QStringLiteral("Esperando su envío: 3")), qPrintable(r.salida));

        Escenario e;
        e.Incorrectos[1] = {1100, QStringLiteral("Valor o tipo incorrecto del campo: TipoFactura")};
        servidor_->Escenarios << e;
        r = Correr({QStringLiteral("registros"), QStringLiteral("enviar"),
                    QStringLiteral("--clave-stdin")},
                   true);
        QCOMPARE(r.codigo, 1);
        QCOMPARE(servidor_->Peticiones.size(), 1);
        const PeticionRecibida& p = servidor_->Peticiones[0];
        QVERIFY2(p.Errores.isEmpty(), qPrintable(p.Errores.join(u'\n')));
        QCOMPARE(p.Registros.size(), 3);
        QVERIFY2(
            r.salida.contains(QStringLiteral("F-1 del 03-02-2025 (registro 1): Aceptado por "
                                             "la Agencia Tributaria (CSV A-CSV000000000001).")),
            qPrintable(r.salida));
        QVERIFY2(r.salida.contains(QStringLiteral("F-2 del 03-02-2025 (registro 2): Rechazado por "
                                                  "la Agencia Tributaria, código 1100")),
                 qPrintable(r.salida));

        r = Correr({QStringLiteral("registros"), QStringLiteral("enviar")});
        QCOMPARE(r.codigo, 0);
        QCOMPARE(r.salida.trimmed(), QStringLiteral("No hay registros esperando su envío."));
        QCOMPARE(servidor_->Peticiones.size(), 1);

        r = Correr({QStringLiteral("registros"), QStringLiteral("estado")});
        QCOMPARE(r.codigo, 0);
        QVERIFY(r.salida.contains(QStringLiteral("Esperando su envío: 0")));
        QVERIFY(r.salida.contains(QStringLiteral("Rechazados o detenidos: 1")));
        QVERIFY(r.salida.contains(QStringLiteral("Enviados: 2")));
        QVERIFY(r.salida.contains(QStringLiteral("TipoFactura")));
        r = Correr({QStringLiteral("registros"), QStringLiteral("estado"), QStringLiteral("3")});
        QCOMPARE(r.codigo, 0);
        QVERIFY2(r.salida.startsWith(QStringLiteral("F-3 del 03-02-2025 (registro 3): Aceptado")),
                 qPrintable(r.salida));

        // Uno nuevo espera los 60 s que pidió la Agencia: no sale, y se dice.
        Encolar(4, 4);
        r = Correr({QStringLiteral("registros"), QStringLiteral("enviar"),
                    QStringLiteral("--clave-stdin")},
                   true);
        QCOMPARE(r.codigo, 0);
        QVERIFY2(r.salida.contains(QStringLiteral("pide esperar")), qPrintable(r.salida));
        QCOMPARE(servidor_->Peticiones.size(), 1);
    }

    // Tras un envío, la orden dice de quién es la espera hasta el siguiente:
    // tras un 503, la propia de Velandra; una espera de años que pida la
    // Agencia se queda en una hora, y se dice.
    void esperaDicha_data() {
        QTest::addColumn<Escenario>("respuesta");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("avisado");
        QTest::addColumn<QString>("espera");
        Escenario caida;
        caida.Clase = Escenario::Tipo::Http503;
        QTest::newRow("HTTP 503") << caida << 1 << QStringLiteral("HTTP 503")
                                  << QStringLiteral("Velandra espera por su cuenta");
        Escenario anos;
        anos.Espera = 2147483647;
        QTest::newRow("espera de años")
            << anos << 0
            << QStringLiteral("pidió esperar 2147483647 segundos entre envíos, más de una hora: "
                              "Velandra espera como mucho una hora")
            << QStringLiteral("La Agencia Tributaria pide esperar entre envíos");
    }
    void esperaDicha() {
        QFETCH(Escenario, respuesta);
        QFETCH(int, codigo);
        QFETCH(QString, avisado);
        QFETCH(QString, espera);
        Encolar(1, 1);
        servidor_->Escenarios << respuesta;
        const QStringList enviar{QStringLiteral("registros"), QStringLiteral("enviar"),
                                 QStringLiteral("--clave-stdin")};
        Resultado r = Correr(enviar, true);
        QCOMPARE(r.codigo, codigo);
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QVERIFY2(r.error.contains(avisado), qPrintable(r.error));

        Encolar(2, 2);
        r = Correr(enviar, true);
        QCOMPARE(r.codigo, 0);
        QCOMPARE(servidor_->Peticiones.size(), 1);
        QVERIFY2(r.salida.contains(espera), qPrintable(r.salida));
        if (codigo != 0)
            QVERIFY2(!r.salida.contains(QStringLiteral("pide esperar")), qPrintable(r.salida));
    }

    // Fuera del modo VERI*FACTU, ni contraseña ni red.
    void sinModoNoEnvia() {
        EscribirRegistro(false);
        Encolar(1, 1);
        const Resultado r = Correr({QStringLiteral("registros"), QStringLiteral("enviar"),
                                    QStringLiteral("--clave-stdin")},
                                   true);
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.error.contains(QStringLiteral("El modo VERI*FACTU no está elegido")),
                 qPrintable(r.error));
        QCOMPARE(servidor_->Peticiones.size(), 0);
    }

    // Lo mal escrito se dice como error de uso.
    void malEscrito_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::newRow("sin qué") << QStringList{QStringLiteral("registros")};
        QTest::newRow("desconocida")
            << QStringList{QStringLiteral("registros"), QStringLiteral("mandar")};
        QTest::newRow("sobra") << QStringList{QStringLiteral("registros"), QStringLiteral("enviar"),
                                              QStringLiteral("x")};
        QTest::newRow("sin terminal")
            << QStringList{QStringLiteral("registros"), QStringLiteral("enviar")};
    }
    void malEscrito() {
        QFETCH(QStringList, argumentos);
        Encolar(1, 1);
        const Resultado r = Correr(argumentos);
        QCOMPARE(r.codigo, 2);
        QCOMPARE(servidor_->Peticiones.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCliRegistrosEnvio)
#include "TestCliRegistrosEnvio.moc"
