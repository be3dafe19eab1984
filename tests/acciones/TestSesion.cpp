// La sesión del programa: qué certificado pide el modo de la carpeta, y el
// certificado abierto con su contraseña, guardado para su carpeta y su
// fichero (se abre una vez) hasta que se olvida.
#include "PruebaAcciones.h"

#include <QSignalSpy>

class TestSesion : public PruebaAcciones {
    Q_OBJECT

    QString OtraCarpeta() const { return temporal_->filePath(QStringLiteral("Otra")); }

private Q_SLOTS:
    void initTestCase() { PrepararCertificados(); }
    void init() { CarpetaNueva(); }
    void cleanup() { Recoger(); }

    // NO VERIFACTU pide el certificado para firmar cada registro; VERIFACTU,
    // para presentarse a la Agencia; sin modo, ninguno, y ni se mira cuál
    // hay elegido. El fichero, con su ruta completa aunque Registro.Ini la
    // dé relativa a la carpeta del programa.
    void queNecesitaSegunElModo_data() {
        QTest::addColumn<QByteArray>("modo");
        QTest::addColumn<QByteArray>("fichero"); // vacío: el certificado de prueba
        QTest::addColumn<int>("esperado");       // ModoRegistros
        QTest::addColumn<QString>("ruta");       // vacía: la del certificado de prueba
        QTest::addColumn<bool>("firma");
        QTest::addColumn<bool>("presenta");
        QTest::newRow("sin modo") << QByteArray() << QByteArray() << int(ModoRegistros::SinElegir)
                                  << QString() << false << false;
        QTest::newRow("NO VERIFACTU")
            << QByteArray("NO VERIFACTU") << QByteArray() << int(ModoRegistros::NoVerifactu)
            << QString() << true << false;
        QTest::newRow("VERIFACTU") << QByteArray("VERIFACTU") << QByteArray()
                                   << int(ModoRegistros::Verifactu) << QString() << false << true;
        QTest::newRow("ruta relativa")
            << QByteArray("NO VERIFACTU") << QByteArray("Certificados/../firma.p12")
            << int(ModoRegistros::NoVerifactu) << QStringLiteral("firma.p12") << true << false;
    }
    void queNecesitaSegunElModo() {
        QFETCH(QByteArray, modo);
        QFETCH(QByteArray, fichero);
        QFETCH(int, esperado);
        QFETCH(QString, ruta);
        QFETCH(bool, firma);
        QFETCH(bool, presenta);
        EscribirRegistro(ConModo(modo));
        if (!fichero.isEmpty())
            QVERIFY(
                Cambiar(RutaRegistro(Carpeta()), "FICHERO=" + p12_.toUtf8(), "FICHERO=" + fichero));
        const CertificadoDelModo pide = Sesion::QueNecesita(Carpeta());
        QCOMPARE(int(pide.modo), esperado);
        QCOMPARE(pide.firmaRegistros, firma);
        QCOMPARE(pide.presentaALaAgencia, presenta);
        QCOMPARE(pide.HaceFalta(), firma || presenta);
        if (pide.modo == ModoRegistros::SinElegir)
            QCOMPARE(pide.fichero, QString());
        else
            QCOMPARE(pide.fichero, ruta.isEmpty() ? p12_ : Carpeta() + QStringLiteral("/") + ruta);
    }

    // Un modo que no se entiende no se toma por ninguno: se dice.
    void modoDesconocidoLoDice() {
        EscribirRegistro(ConModo("A VECES"));
        const QString dicho = Mensaje([&] { Sesion::QueNecesita(Carpeta()); });
        QVERIFY2(dicho.contains(QStringLiteral("«A VECES»")), qPrintable(dicho));
    }

    // Un Registro.Ini que no se puede leer (más grande que su límite) no
    // tiene modo: no se pide certificado y la factura se escribe, sin
    // registro.
    void registroQueNoSeLeeNoImpideGenerar() {
        EscribirRegistro({});
        QFile ini(RutaRegistro(Carpeta()));
        QVERIFY(ini.open(QIODevice::Append));
        QVERIFY(ini.write("; " + QByteArray(LimiteRegistro, 'x') + "\n") > LimiteRegistro);
        ini.close();
        // En efecto, no se lee.
        QVERIFY(!Mensaje([&] { LeerCertificadoFirma(Carpeta()); }).isEmpty());
        CertificadoDelModo pide;
        const QString dicho = Mensaje([&] { pide = Sesion::QueNecesita(Carpeta()); });
        QCOMPARE(dicho, QString());
        QCOMPARE(pide.modo, ModoRegistros::SinElegir);
        QVERIFY(!pide.HaceFalta());
        QVERIFY(pide.fichero.isEmpty());

        const AsientoFactura a = Generada(QStringLiteral("A"), QStringLiteral("1"));
        QVERIFY(QFileInfo::exists(a.Ruta));
        QCOMPARE(Libro().size(), std::size_t(1));
        QVERIFY(Registros().empty());
    }

    // El certificado puesto es el de su carpeta (se diga como se diga su
    // ruta), no el de otra; se avisa al ponerlo; olvidado, no queda.
    void certificadoDeSuCarpeta() {
        QSignalSpy puesto(&Sesion::DelPrograma(), &Sesion::CertificadoPuesto);
        AbrirSesion();
        QCOMPARE(puesto.count(), 1);
        QCOMPARE(Sesion::DelPrograma().Certificado(Carpeta()), certificado_);
        QCOMPARE(Sesion::DelPrograma().Certificado(Carpeta() + QStringLiteral("/sub/..")),
                 certificado_);
        QVERIFY(!Sesion::DelPrograma().Certificado(OtraCarpeta()));
        Sesion::DelPrograma().Olvidar();
        QVERIFY(!Sesion::DelPrograma().Certificado(Carpeta()));
    }

    // La credencial ante la Agencia es la del certificado abierto, solo
    // para su carpeta y su fichero.
    void credencialDelAbierto() {
        QVERIFY(!Sesion::DelPrograma().Credencial(Carpeta(), p12_));
        AbrirSesion();
        const std::optional<CredencialEnvio> c = Sesion::DelPrograma().Credencial(Carpeta(), p12_);
        QVERIFY(c && !c->Vacia());
        QCOMPARE(c->Certificado, CredencialEnvio::DesdeCertificado(*certificado_).Certificado);
        QVERIFY(!Sesion::DelPrograma().Credencial(OtraCarpeta(), p12_));
        QVERIFY(!Sesion::DelPrograma().Credencial(
            Carpeta(), certificados_.filePath(QStringLiteral("caducado.p12"))));
        Sesion::DelPrograma().Olvidar();
        QVERIFY(!Sesion::DelPrograma().Credencial(Carpeta(), p12_));
    }

    // Abrir pide la contraseña una sola vez por fichero: el mismo vuelve
    // sin preguntar; otro fichero se abre y lo reemplaza; cancelar no
    // guarda nada y deja el que había.
    void abrirUnaVezPorFichero() {
        const QString otro = QDir(Carpeta()).filePath(QStringLiteral("otro.p12"));
        QVERIFY(QFile::copy(p12_, otro));
        QStringList pedidos;
        const auto abrir = [&](const QString& fichero) -> std::optional<CertificadoFirma> {
            pedidos << fichero;
            return Abrir(fichero);
        };
        Sesion& sesion = Sesion::DelPrograma();
        const auto primero = sesion.Abrir(Carpeta(), p12_, abrir);
        QVERIFY(primero);
        QCOMPARE(sesion.Abrir(Carpeta(), p12_, abrir), primero);
        QCOMPARE(pedidos, QStringList{p12_});

        const auto segundo = sesion.Abrir(Carpeta(), otro, abrir);
        QVERIFY(segundo && segundo != primero);
        QCOMPARE(pedidos, (QStringList{p12_, otro}));
        QCOMPARE(sesion.Certificado(Carpeta()), segundo);

        const auto cancelado =
            sesion.Abrir(Carpeta(), p12_, [](const QString&) -> std::optional<CertificadoFirma> {
                return std::nullopt;
            });
        QVERIFY(!cancelado);
        QCOMPARE(sesion.Certificado(Carpeta()), segundo);
    }
};

QTEST_GUILESS_MAIN(TestSesion)
#include "TestSesion.moc"
