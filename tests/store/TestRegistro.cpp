/*
 * Tests the Registro.Ini store: its paths, and the reading and writing of the MISDATOS issuer
 * section, the AUTOFIRMA settings and the VERIFACTU mode section. Each slot works in its own
 * QTemporaryDir, seeds the file with Escribir, calls the store functions, and checks the results
 * through the returned values, the raw bytes from Bytes, or a TIniFile. Several checks depend on
 * how saving behaves: other sections stay untouched, the existing key spelling, quoting, line ends
 * and encoding are kept, and files over 1 MB are refused with an error. The mode tests depend on a
 * "today" set through FijarHoyRegistros, and dejarVerifactu clears it with an invalid QDate when
 * it finishes.
 */
#include "Error.h"
#include "Registro.h"
#include "TIniFile.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a legal-person ('J') issuer with every field non-empty, so tests can see which fields a
// read overwrites and which fields a save leaves out. The accented values also exercise the file
// encoding.
DatosEmisor EmisorLleno() {
    DatosEmisor e;
    e.TipoPersona = u'J';
    e.Nombre = QStringLiteral("Construcciones Ártabras S.L.");
    e.Apellido1 = QStringLiteral("Ap1");
    e.Apellido2 = QStringLiteral("Ap2");
    e.Direccion = QStringLiteral("Rúa Real, 1");
    e.CP = QStringLiteral("15001");
    e.Poblacion = QStringLiteral("A Coruña");
    e.Provincia = QStringLiteral("A Coruña");
    e.NIF = QStringLiteral("B15000000");
    e.Contacto = QStringLiteral("Xoán");
    e.Mail = QStringLiteral("a@b.es");
    e.Entidad = QStringLiteral("2080");
    e.Oficina = QStringLiteral("0001");
    e.DC = QStringLiteral("12");
    e.Cuenta = QStringLiteral("3456789012");
    e.IBAN = QStringLiteral("ES00 2080");
    return e;
}

// Nombres de las claves de MISDATOS en el orden del fichero.
QByteArrayList Claves(const QByteArray& fichero) {
    QByteArrayList claves;
    for (const QByteArray& l : fichero.split('\n')) {
        // Keeps the text before the first '=' only when that '=' is past position 0. Section
        // headers and blank lines have no '=', so only key names come back, in file order:
        // "CP=15001" yields "CP".
        const qsizetype igual = l.indexOf('=');
        if (igual > 0)
            claves << l.left(igual);
    }
    return claves;
}

} // namespace

// QTest runs each private slot as a test. Each *_data slot feeds the rows of the slot with the
// same name minus the suffix.
class TestRegistro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rutas() {
        // Each path is the directory joined with a fixed file name, and imports go under an
        // Importa subfolder. The expected values use '/' and not native separators.
        QCOMPARE(RutaRegistro(QStringLiteral("/p")), QStringLiteral("/p/Registro.Ini"));
        QCOMPARE(RutaConcellos(QStringLiteral("/p")), QStringLiteral("/p/Concellos.Ini"));
        QCOMPARE(RutaImportacion(QStringLiteral("/p")), QStringLiteral("/p/Importa/Factura.Ini"));
    }

    void autoFirma() {
        QTemporaryDir dir;
        // With no Registro.Ini in the directory, reading gives four empty strings instead of
        // failing.
        const AjustesAutoFirma vacios = LeerAutoFirma(dir.path());
        QVERIFY(vacios.RUTAPROGRAMA.isEmpty() && vacios.PROGRAMA.isEmpty() &&
                vacios.COMANDO.isEmpty() && vacios.FIRMA.isEmpty());

        // Otra sección ya presente no se toca.
        QVERIFY(Escribir(RutaRegistro(dir.path()), "[MISDATOS]\nNOMBRE=X\n"));
        AjustesAutoFirma a;
        a.RUTAPROGRAMA = QStringLiteral("/opt/Autofirma dir");
        a.PROGRAMA = QStringLiteral("AutoFirma");
        a.COMANDO = QStringLiteral("Sign -certgui");
        a.FIRMA = QStringLiteral("-format FACTURAE");
        // The saved section goes after the existing MISDATOS section. Its keys are written in a
        // fixed order, and values with spaces are not quoted.
        GuardarAutoFirma(dir.path(), a);
        QCOMPARE(Bytes(RutaRegistro(dir.path())),
                 QByteArray("[MISDATOS]\nNOMBRE=X\n[AUTOFIRMA]\nRUTAPROGRAMA=/opt/Autofirma dir\n"
                            "PROGRAMA=AutoFirma\nCOMANDO=Sign -certgui\nFIRMA=-format FACTURAE\n"));
        const AjustesAutoFirma leidos = LeerAutoFirma(dir.path());
        QCOMPARE(leidos.RUTAPROGRAMA, a.RUTAPROGRAMA);
        QCOMPARE(leidos.PROGRAMA, a.PROGRAMA);
        QCOMPARE(leidos.COMANDO, a.COMANDO);
        QCOMPARE(leidos.FIRMA, a.FIRMA);
    }

    // Rows show that PERSONA gives 'J' or 'F' only when the value starts with that uppercase
    // letter, and leading blanks are ignored: "JURIDICA" gives 'J' and " F" gives 'F'. Lowercase,
    // other letters and an empty value give a null QChar.
    void lecturaPorTipo_data() {
        QTest::addColumn<QByteArray>("persona");
        QTest::addColumn<QChar>("tipo");
        QTest::newRow("J") << QByteArray("J") << QChar(u'J');
        QTest::newRow("varias letras con J") << QByteArray("JURIDICA") << QChar(u'J');
        QTest::newRow("F") << QByteArray("F") << QChar(u'F');
        QTest::newRow("j minúscula") << QByteArray("j") << QChar();
        QTest::newRow("f minúscula") << QByteArray("f") << QChar();
        QTest::newRow("otra letra") << QByteArray("X") << QChar();
        QTest::newRow("vacío") << QByteArray("") << QChar();
        QTest::newRow("blanco delante") << QByteArray(" F") << QChar(u'F');
    }
    void lecturaPorTipo() {
        QFETCH(QByteArray, persona);
        QFETCH(QChar, tipo);
        QTemporaryDir dir;
        // The section and key names are lowercase and OFICINA is single-quoted, so the read must
        // match names without regard to case and must strip the quotes.
        Escribir(RutaRegistro(dir.path()),
                 "[misdatos]\nentidad=2080\noficina='0001'\ndc=12\ncuenta=3456789012\n"
                 "iban=ES12\npersona=" +
                     persona +
                     "\nnombre=Nom\napellido1=A1\napellido2=A2\ndireccion=Dir\ncp=15001\n"
                     "poblacion=Pob\nprovincia=Prov\nnif=N1\ncontacto=Con\nmail=m@x\n");
        // The "previo" values show which fields a read leaves untouched.
        DatosEmisor e;
        e.TipoPersona = u'J';
        e.Nombre = QStringLiteral("previo");
        e.Contacto = QStringLiteral("previo");
        e.Apellido1 = QStringLiteral("previo");
        QCOMPARE(LeerMisDatos(dir.path(), e), tipo);

        // Las cinco del banco siempre (comillas fuera).
        QCOMPARE(e.Entidad, QStringLiteral("2080"));
        QCOMPARE(e.Oficina, QStringLiteral("0001"));
        QCOMPARE(e.DC, QStringLiteral("12"));
        QCOMPARE(e.Cuenta, QStringLiteral("3456789012"));
        QCOMPARE(e.IBAN, QStringLiteral("ES12"));
        // An unrecognised type still loads the five bank fields, but TipoPersona, Nombre and
        // Contacto keep their earlier values. Direccion and Mail stay empty because this
        // DatosEmisor started empty.
        if (tipo.isNull()) {
            QCOMPARE(e.TipoPersona, QChar(u'J'));
            QCOMPARE(e.Nombre, QStringLiteral("previo"));
            QCOMPARE(e.Contacto, QStringLiteral("previo"));
            QVERIFY(e.Direccion.isEmpty() && e.Mail.isEmpty());
            return;
        }
        QCOMPARE(e.TipoPersona, tipo);
        QCOMPARE(e.Nombre, QStringLiteral("Nom"));
        QCOMPARE(e.Direccion, QStringLiteral("Dir"));
        QCOMPARE(e.CP, QStringLiteral("15001"));
        QCOMPARE(e.Poblacion, QStringLiteral("Pob"));
        QCOMPARE(e.Provincia, QStringLiteral("Prov"));
        QCOMPARE(e.NIF, QStringLiteral("N1"));
        QCOMPARE(e.Mail, QStringLiteral("m@x"));
        // For 'J' the read takes the contact and ignores the surname keys, so Apellido1 stays
        // "previo". For 'F' it reads both surnames and clears Contacto, even though the file has
        // one.
        if (tipo == u'J') {
            QCOMPARE(e.Contacto, QStringLiteral("Con"));
            QCOMPARE(e.Apellido1, QStringLiteral("previo"));
        } else {
            QVERIFY(e.Contacto.isEmpty());
            QCOMPARE(e.Apellido1, QStringLiteral("A1"));
            QCOMPARE(e.Apellido2, QStringLiteral("A2"));
        }
    }

    void lecturaSinFicheroNoToca() {
        QTemporaryDir dir;
        DatosEmisor e = EmisorLleno();
        // With no file at all the read returns a null type, and every prefilled field survives.
        QVERIFY(LeerMisDatos(dir.path(), e).isNull());
        QCOMPARE(e.Entidad, QStringLiteral("2080"));
        QCOMPARE(e.Nombre, EmisorLleno().Nombre);
    }

    void lecturaClaveQueFaltaVacia() {
        QTemporaryDir dir;
        QVERIFY(Escribir(RutaRegistro(dir.path()), "[MISDATOS]\nPERSONA=J\nNOMBRE=N\n"));
        DatosEmisor e = EmisorLleno();
        // When the file exists, each key missing from it is read as empty and overwrites the
        // prefilled value. This is unlike the missing-file case above.
        QCOMPARE(LeerMisDatos(dir.path(), e), QChar(u'J'));
        QVERIFY(e.Entidad.isEmpty() && e.IBAN.isEmpty() && e.Direccion.isEmpty() &&
                e.Contacto.isEmpty());
    }

    // Legal persons get 14 keys and physical persons get 16. APELLIDO1 and APELLIDO2 sit between
    // NOMBRE and DIRECCION, and the bank keys come before PERSONA.
    void guardarOrdenDeClaves_data() {
        QTest::addColumn<QChar>("tipo");
        QTest::addColumn<QByteArrayList>("claves");
        QTest::newRow("jurídica") << QChar(u'J')
                                  << QByteArrayList{
                                         "ENTIDAD",   "OFICINA", "DC",        "CUENTA", "IBAN",
                                         "PERSONA",   "NOMBRE",  "DIRECCION", "CP",     "POBLACION",
                                         "PROVINCIA", "NIF",     "CONTACTO",  "MAIL"};
        QTest::newRow("física") << QChar(u'F')
                                << QByteArrayList{"ENTIDAD",   "OFICINA",   "DC",       "CUENTA",
                                                  "IBAN",      "PERSONA",   "NOMBRE",   "APELLIDO1",
                                                  "APELLIDO2", "DIRECCION", "CP",       "POBLACION",
                                                  "PROVINCIA", "NIF",       "CONTACTO", "MAIL"};
    }
    void guardarOrdenDeClaves() {
        QFETCH(QChar, tipo);
        QFETCH(QByteArrayList, claves);
        QTemporaryDir dir;
        DatosEmisor e = EmisorLleno();
        e.TipoPersona = tipo;
        GuardarMisDatos(dir.path(), e);
        const QByteArray fichero = Bytes(RutaRegistro(dir.path()));
        // A file created by saving starts directly with the uppercase section header.
        QVERIFY(fichero.startsWith("[MISDATOS]\n"));
        QCOMPARE(Claves(fichero), claves);
        const TIniFile ini(RutaRegistro(dir.path()));
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("PERSONA"), {}),
                 QString(tipo));
        // Una persona física no guarda contacto.
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("CONTACTO"), "-"),
                 tipo == u'J' ? e.Contacto : QString());

        // A fresh DatosEmisor reads back the saved values, including the non-ASCII "A Coruña", so
        // the save and the read agree on encoding.
        DatosEmisor leido;
        QCOMPARE(LeerMisDatos(dir.path(), leido), tipo);
        QCOMPARE(leido.Nombre, e.Nombre);
        QCOMPARE(leido.Poblacion, QStringLiteral("A Coruña"));
        QCOMPARE(leido.IBAN, e.IBAN);
    }

    // The second save, as a legal person, does not write the surname keys. The file therefore
    // keeps "Ap1" from the first save, even though e.Apellido1 was changed.
    void deFisicaAJuridicaConservaApellidos() {
        QTemporaryDir dir;
        DatosEmisor e = EmisorLleno();
        e.TipoPersona = u'F';
        e.Nombre = QStringLiteral("Xoán");
        GuardarMisDatos(dir.path(), e);
        e.TipoPersona = u'J';
        e.Nombre = QStringLiteral("Razón Social S.A.");
        e.Apellido1 = QStringLiteral("cambiado");
        GuardarMisDatos(dir.path(), e);
        const TIniFile ini(RutaRegistro(dir.path()));
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("NOMBRE"), {}),
                 QStringLiteral("Razón Social S.A."));
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("APELLIDO1"), {}),
                 QStringLiteral("Ap1"));
        QCOMPARE(ini.ReadString(QStringLiteral("MISDATOS"), QStringLiteral("PERSONA"), {}),
                 QStringLiteral("J"));
    }

    // Un fichero escrito a mano (minúsculas, comillas, Windows-1252) se lee, y
    // al guardar se reescriben sus claves sin comillas y en su codificación.
    void ficheroAManoSeGuardaSinComillas() {
        QTemporaryDir dir;
        // The file is written with CRLF line ends and lowercase keys, and the name is in double
        // quotes.
        Escribir(RutaRegistro(dir.path()), "[misdatos]\r\npersona=J\r\nnombre=\"Peña S.L.\"\r\n"
                                           "apellido1=Otero\r\n");
        // Peña en Windows-1252: la ñ es un byte.
        Escribir(RutaRegistro(dir.path()), Bytes(RutaRegistro(dir.path()))
                                               .replace("Pe\xC3\xB1"
                                                        "a",
                                                        "Pe\xF1"
                                                        "a"));
        DatosEmisor e;
        // The read decodes the single byte back to 'ñ' and drops the double quotes.
        QCOMPARE(LeerMisDatos(dir.path(), e), QChar(u'J'));
        QCOMPARE(e.Nombre, QStringLiteral("Peña S.L."));
        // Saving keeps the lowercase key names, the CRLF line ends and the single-byte encoding.
        // It also does not add an uppercase section header.
        GuardarMisDatos(dir.path(), e);
        const QByteArray despues = Bytes(RutaRegistro(dir.path()));
        QVERIFY(despues.contains("nombre=Pe\xF1"
                                 "a S.L.\r\n"));
        QVERIFY(despues.contains("apellido1=Otero\r\n"));
        QVERIFY(!despues.contains("[MISDATOS]"));
    }

    // Un Registro.Ini de más de 1 MB no se lee ni se guarda en él: el mensaje
    // dice el fichero y el límite, y el fichero queda como estaba (disperso:
    // no se lee nada).
    void demasiadoGrande_data() {
        QTest::addColumn<QString>("accion");
        QTest::newRow("leer el emisor") << "LeerMisDatos";
        QTest::newRow("leer los ajustes de firma") << "LeerAutoFirma";
        QTest::newRow("guardar el emisor") << "GuardarMisDatos";
        QTest::newRow("guardar los ajustes de firma") << "GuardarAutoFirma";
    }
    void demasiadoGrande() {
        QFETCH(QString, accion);
        QTemporaryDir dir;
        const QString ruta = RutaRegistro(dir.path());
        // Twice the 1 MB limit named in the expected message.
        const qint64 tamano = 2 * 1024 * 1024;
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(tamano));
        }
        // Each of the four actions runs inside Mensaje, which gives the text of the error raised.
        // The path appears with native separators.
        const QString mensaje = Mensaje([&] {
            DatosEmisor e;
            if (accion == u"LeerMisDatos")
                LeerMisDatos(dir.path(), e);
            else if (accion == u"LeerAutoFirma")
                LeerAutoFirma(dir.path());
            else if (accion == u"GuardarMisDatos")
                GuardarMisDatos(dir.path(), EmisorLleno());
            else
                GuardarAutoFirma(dir.path(), {});
        });
        QCOMPARE(mensaje, QStringLiteral("El fichero %1 ocupa más de 1 MB, el máximo que se "
                                         "admite; no se ha leído.")
                              .arg(QDir::toNativeSeparators(ruta)));
        // The size is unchanged, so neither a read nor a save truncates or rewrites the oversized
        // file.
        QCOMPARE(QFileInfo(ruta).size(), tamano);
    }

    void guardarFallidoAvisa() {
        QTemporaryDir dir;
        // A regular file is passed as the program directory. Registro.Ini would then have to be
        // created inside a file, so the save cannot succeed.
        const QString fichero = dir.filePath(QStringLiteral("programa"));
        QVERIFY(Escribir(fichero, "x"));
        try {
            GuardarMisDatos(fichero, EmisorLleno());
            QFAIL("tenía que fallar");
        } catch (const ErrorVelandra& e) {
            // The error text is "Unable to write to " followed by the registry path with native
            // separators.
            QCOMPARE(e.mensaje(), QStringLiteral("Unable to write to ") +
                                      QDir::toNativeSeparators(RutaRegistro(fichero)));
        }
    }

    // El modo de los registros: lo que se lee de cada valor guardado, y que
    // nada distinto de los dos valores cuenta como elegido.
    void leerModo_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("entorno");
        // The enums are carried as int because the test columns are declared as int.
        const int sin = int(ModoRegistros::SinElegir), no = int(ModoRegistros::NoVerifactu),
                  si = int(ModoRegistros::Verifactu), prod = int(EntornoRegistros::Produccion),
                  pru = int(EntornoRegistros::Pruebas);
        // A missing section or a missing MODO key gives SinElegir with Produccion as the
        // environment. The value is trimmed and matched without regard to case, so " verifactu "
        // counts. "NOVERIFACTU", which lacks the space, is not accepted.
        QTest::newRow("sin sección") << QByteArray("[MISDATOS]\nNOMBRE=X\n") << sin << prod;
        QTest::newRow("solo instalación")
            << QByteArray("[VERIFACTU]\nINSTALACION=abc\n") << sin << prod;
        QTest::newRow("no verifactu")
            << QByteArray("[VERIFACTU]\nMODO=NO VERIFACTU\n") << no << prod;
        QTest::newRow("verifactu pruebas, a mano en minúsculas")
            << QByteArray("[VERIFACTU]\nMODO= verifactu \nENTORNO=pruebas\n") << si << pru;
        QTest::newRow("verifactu producción")
            << QByteArray("[VERIFACTU]\nMODO=VERIFACTU\nENTORNO=PRODUCCION\n") << si << prod;
        QTest::newRow("otro valor: sin elegir")
            << QByteArray("[VERIFACTU]\nMODO=NOVERIFACTU\n") << sin << prod;
    }
    void leerModo() {
        QFETCH(QByteArray, ini);
        QFETCH(int, modo);
        QFETCH(int, entorno);
        QTemporaryDir dir;
        // Before the file exists, the mode reads as SinElegir.
        QCOMPARE(int(LeerModoRegistros(dir.path()).Modo), int(ModoRegistros::SinElegir));
        QVERIFY(Escribir(RutaRegistro(dir.path()), ini));
        const AjustesModo leido = LeerModoRegistros(dir.path());
        QCOMPARE(int(leido.Modo), modo);
        QCOMPARE(int(leido.Entorno), entorno);
    }

    // «NO VERI*FACTU» firma cada registro: sin certificado elegido, o con uno
    // que ya no está, se rechaza con el motivo y no se escribe nada; con él,
    // se guarda MODO sin tocar el resto del fichero.
    void guardarModo() {
        QTemporaryDir dir;
        const QString ruta = RutaRegistro(dir.path());
        QVERIFY(Escribir(ruta, "[MISDATOS]\nNOMBRE=X\n[VERIFACTU]\nINSTALACION=abc\n"));
        const QByteArray antes = Bytes(ruta);
        const AjustesModo noVerifactu{ModoRegistros::NoVerifactu, EntornoRegistros::Produccion};
        // MotivoModoNoAdmitido returns an empty string when the mode is allowed and a reason
        // otherwise. First the reason names the unset certificate setting. Once a path to an
        // absent file is saved, it says the file is gone. Once the file exists, it returns empty.
        QVERIFY(MotivoModoNoAdmitido(dir.path(), noVerifactu.Modo)
                    .contains(QStringLiteral("«Certificado de firma»")));
        // GuardarModoRegistros throws in the same cases, and the bytes compare equal afterwards,
        // so a rejected save writes nothing.
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, GuardarModoRegistros(dir.path(), noVerifactu));
        QCOMPARE(Bytes(ruta), antes);

        const QString p12 = dir.filePath(QStringLiteral("firma.p12"));
        GuardarCertificadoFirma(dir.path(), p12);
        QVERIFY(MotivoModoNoAdmitido(dir.path(), noVerifactu.Modo)
                    .contains(QStringLiteral("ya no está")));
        QVERIFY(Escribir(p12, "x"));
        QCOMPARE(MotivoModoNoAdmitido(dir.path(), noVerifactu.Modo), QString());
        // MODO is added after INSTALACION inside the existing VERIFACTU section, and either line
        // ending is accepted. No ENTORNO key is written for NO VERIFACTU.
        GuardarModoRegistros(dir.path(), noVerifactu);
        QCOMPARE(int(LeerModoRegistros(dir.path()).Modo), int(ModoRegistros::NoVerifactu));
        const QString texto = QString::fromUtf8(Bytes(ruta));
        QVERIFY2(
            texto.contains(QLatin1String("[VERIFACTU]\nINSTALACION=abc\nMODO=NO VERIFACTU\n")) ||
                texto.contains(
                    QLatin1String("[VERIFACTU]\r\nINSTALACION=abc\r\nMODO=NO VERIFACTU\r\n")),
            qPrintable(texto));
        QVERIFY(!texto.contains(QLatin1String("ENTORNO")));

        // VERI*FACTU no pide certificado aquí (lo pide el envío) y guarda su entorno.
        QTemporaryDir otra;
        // In a fresh directory, VERIFACTU is saved together with its environment, which reads back
        // as Pruebas.
        GuardarModoRegistros(otra.path(), {ModoRegistros::Verifactu, EntornoRegistros::Pruebas});
        const AjustesModo leido = LeerModoRegistros(otra.path());
        QCOMPARE(int(leido.Modo), int(ModoRegistros::Verifactu));
        QCOMPARE(int(leido.Entorno), int(EntornoRegistros::Pruebas));
        // Sin elegir no escribe nada.
        QTemporaryDir vacia;
        GuardarModoRegistros(vacia.path(), {});
        // With nothing chosen, the file is not even created.
        QVERIFY(!QFile::exists(RutaRegistro(vacia.path())));
    }

    // VERI*FACTU solo se deja al acabar el año: pedirlo anota FIN=31-12 del
    // año de hoy sin tocar MODO; hasta ese día sigue en vigor VERI*FACTU y
    // desde el 1 de enero, NO VERI*FACTU. Volver a VERI*FACTU quita el fin.
    // "Hoy" es una fecha fijada, no la del reloj.
    void dejarVerifactu() {
        QTemporaryDir dir;
        const QString ruta = RutaRegistro(dir.path());
        // The end-of-year date written below comes from this fixed day, not from the clock.
        FijarHoyRegistros(QDate(2026, 6, 15));
        GuardarModoRegistros(dir.path(), {ModoRegistros::Verifactu, EntornoRegistros::Pruebas});

        // Sin certificado no se puede pedir: NO VERI*FACTU firma cada registro.
        const QByteArray antes = Bytes(ruta);
        const AjustesModo dejar{ModoRegistros::NoVerifactu, EntornoRegistros::Produccion};
        QVERIFY_THROWS_EXCEPTION(ErrorVelandra, GuardarModoRegistros(dir.path(), dejar));
        QCOMPARE(Bytes(ruta), antes);

        const QString p12 = dir.filePath(QStringLiteral("firma.p12"));
        QVERIFY(Escribir(p12, "x"));
        GuardarCertificadoFirma(dir.path(), p12);
        // Asking to leave while in VERIFACTU keeps MODO=VERIFACTU and adds FIN as day-month-year
        // of the last day of the fixed year.
        GuardarModoRegistros(dir.path(), dejar);
        const QString texto = QString::fromUtf8(Bytes(ruta));
        QVERIFY2(texto.contains(QLatin1String("MODO=VERIFACTU")), qPrintable(texto));
        QVERIFY2(texto.contains(QLatin1String("FIN=31-12-2026")), qPrintable(texto));

        // For each day, the mode in force is compared. FIN is the last day of VERIFACTU: 31 Dec
        // 2026 is still VERIFACTU, and 1 Jan 2027 onwards is NO VERIFACTU. FinVerifactu and the
        // requested mode (Elegido) are the same on every day, and Entorno keeps Pruebas from the
        // first save.
        const struct {
            QDate hoy;
            ModoRegistros enVigor;
        } dias[] = {{QDate(2026, 6, 15), ModoRegistros::Verifactu},
                    {QDate(2026, 12, 31), ModoRegistros::Verifactu},
                    {QDate(2027, 1, 1), ModoRegistros::NoVerifactu},
                    {QDate(2028, 3, 1), ModoRegistros::NoVerifactu}};
        for (const auto& d : dias) {
            // Passing a date overrides the fixed day for this read only.
            const AjustesModo leido = LeerModoRegistros(dir.path(), d.hoy);
            QCOMPARE(int(leido.Modo), int(d.enVigor));
            QCOMPARE(leido.FinVerifactu, QDate(2026, 12, 31));
            QCOMPARE(int(leido.Elegido()), int(ModoRegistros::NoVerifactu));
            QCOMPARE(int(leido.Entorno), int(EntornoRegistros::Pruebas));
        }
        // Sin fecha dada, la fijada.
        FijarHoyRegistros(QDate(2027, 1, 1));
        QCOMPARE(int(LeerModoRegistros(dir.path()).Modo), int(ModoRegistros::NoVerifactu));

        // Antes del fin, volver a VERI*FACTU lo anula.
        FijarHoyRegistros(QDate(2026, 11, 2));
        // Choosing VERIFACTU again before the end removes the FIN key entirely instead of blanking
        // it.
        GuardarModoRegistros(dir.path(), {ModoRegistros::Verifactu, EntornoRegistros::Pruebas});
        AjustesModo leido = LeerModoRegistros(dir.path());
        QCOMPARE(int(leido.Elegido()), int(ModoRegistros::Verifactu));
        QVERIFY(!leido.FinVerifactu.isValid());
        QVERIFY(!Bytes(ruta).contains("FIN="));

        // Pedido otra vez en diciembre, pasado el año, y vuelta a VERI*FACTU
        // en el siguiente: empieza de nuevo, sin fin.
        FijarHoyRegistros(QDate(2026, 12, 30));
        // A request on 30 Dec 2026 sets FIN to 31-12-2026, so by 1 Feb 2027 NO VERIFACTU is in
        // force. Choosing VERIFACTU after that starts again without a FIN.
        GuardarModoRegistros(dir.path(), dejar);
        FijarHoyRegistros(QDate(2027, 2, 1));
        QCOMPARE(int(LeerModoRegistros(dir.path()).Modo), int(ModoRegistros::NoVerifactu));
        GuardarModoRegistros(dir.path(), {ModoRegistros::Verifactu, EntornoRegistros::Produccion});
        leido = LeerModoRegistros(dir.path());
        QCOMPARE(int(leido.Modo), int(ModoRegistros::Verifactu));
        QVERIFY(!leido.FinVerifactu.isValid());

        // Un FIN que no es un fin de año no deja VERI*FACTU.
        QVERIFY(Escribir(ruta, "[VERIFACTU]\nMODO=VERIFACTU\nFIN=30-06-2026\n"));
        // 30-06-2026 is not 31 December, so the read ignores it. FinVerifactu is invalid and the
        // mode stays VERIFACTU even on 1 Jan 2027.
        leido = LeerModoRegistros(dir.path(), QDate(2027, 1, 1));
        QCOMPARE(int(leido.Modo), int(ModoRegistros::Verifactu));
        QVERIFY(!leido.FinVerifactu.isValid());
        // An invalid QDate clears the day fixed in this slot.
        FijarHoyRegistros(QDate());
    }
};

// Builds main without creating an application object; no slot here needs one.
QTEST_APPLESS_MAIN(TestRegistro)
#include "TestRegistro.moc"
