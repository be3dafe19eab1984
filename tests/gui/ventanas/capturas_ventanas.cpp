// Dibuja cada ventana en PNG, en la carpeta que se le pasa, para mirarlas:
// cada una como se abre, y la de AutoFirma con y sin AutoFirma instalado; la
// del certificado, sin él y con uno abierto;
// "Facturas emitidas", con un libro de unas docenas de facturas y una
// rectificativa enlazada, con sus registros de facturación y con la cadena
// rota; el diálogo de la rectificativa.

#include "AlmacenRegistros.h"
#include "Certificado.h"
#include "ClaveSecreta.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "RegistrosDelLibro.h"
#include "ReglasRegistro.h"
#include "Textos.h"
#include "comun/Capturas.h"
#include "comun/DialogosPrueba.h"
#include "libro/LibroPrueba.h"
#include "uAcercaDe.h"
#include "uAdmon.h"
#include "uAutoFirma.h"
#include "uCertificado.h"
#include "uEstilos.h"
#include "uFacturas.h"
#include "uFacturasRegistros.h"
#include "uRectificativa.h"
#include "uRegistro.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QToolButton>
#include <cstdio>

namespace {

// Writes a minimal desktop entry with only the Type, Name and Exec keys into the given folder. If
// the file cannot be opened nothing is written and nothing is reported.
void EscribirEntrada(const QString& carpeta, const QString& fichero, const QString& nombre,
                     const QString& exec = QStringLiteral("/usr/bin/true")) {
    QFile f(QDir(carpeta).filePath(fichero));
    if (f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream s(&f);
        s << "[Desktop Entry]\nType=Application\nName=" << nombre << "\nExec=" << exec << "\n";
    }
}

// "Certificado de firma" sin certificado y con uno de prueba abierto (hecho
// con OpenSSL por el guion de las pruebas).
bool CapturarCertificado(const QString& salida, DialogosGrabados& dialogos) {
    // Uses its own folder, so the certificate files it creates are removed when this function
    // returns.
    QTemporaryDir carpeta;
    if (!carpeta.isValid())
        return false;
    bool bien = true;
    {
        // The window without a certificate is captured in an inner scope, so it is destroyed
        // before the certificates are made and the second window is built.
        TFormCertificado ventana(carpeta.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("certificado_sin"));
    }
    const QString clave = QStringLiteral("captura");
    // Makes the certificates in the folder using the given password. A non-zero exit status aborts
    // this capture and returns false.
    if (QProcess::execute(QStringLiteral(VELANDRA_CERTIFICADOS), {carpeta.path(), clave}) != 0) {
        std::fprintf(stderr, "No se pudieron hacer los certificados de prueba\n");
        return false;
    }
    // Records valido.p12, one of the files just made, as the signing certificate before the second
    // window is constructed.
    GuardarCertificadoFirma(carpeta.path(),
                            QDir(carpeta.path()).filePath(QStringLiteral("valido.p12")));
    TFormCertificado ventana(carpeta.path(), &dialogos);
    ventana.show();
    // The password is queued as the next answer DialogosGrabados gives, so the prompt raised by
    // clicking BotonVer is answered without any user.
    dialogos.respuestas.enqueue(clave);
    ventana.findChild<QToolButton*>(QStringLiteral("BotonVer"))->click();
    return bien && Guardar(ventana, salida, QStringLiteral("certificado_abierto"), false);
}

// El registro de facturación de las facturas del libro hasta la número
// `hasta`, firmado con un certificado de prueba; false si no se pudo.
bool RegistrarFacturas(const QString& carpeta, int hasta) {
    const QString clave = QStringLiteral("captura");
    if (QProcess::execute(QStringLiteral(VELANDRA_CERTIFICADOS), {carpeta, clave}) != 0)
        return false;
    // ClaveSecreta takes a writable pointer and a length, so the password goes into its own
    // QByteArray rather than using the const QString.
    QByteArray copia = clave.toUtf8();
    const CertificadoFirma certificado =
        CertificadoFirma::Abrir(QDir(carpeta).filePath(QStringLiteral("valido.p12")),
                                ClaveSecreta(copia.data(), std::size_t(copia.size())));
    SistemaInformatico sistema;
    sistema.nombreRazon = QStringLiteral("Productora de Pruebas S.L.");
    sistema.nif = QStringLiteral("B15123456");
    sistema.nombreSistema = QStringLiteral("Velandra");
    sistema.idSistema = QStringLiteral("VL");
    sistema.version = QStringLiteral("1.0.1.0");
    sistema.numeroInstalacion = QStringLiteral("CAPTURAS-1");
    // Reemplazadas is set so that replaced entries, such as the first issue of invoice 7, are
    // listed as well.
    FiltroLibro todas;
    todas.Reemplazadas = true;
    std::vector<AsientoFactura> filas = LibroFacturas(carpeta).Listar(todas);
    // Sorting by Id puts the records in the order the invoices were entered; stable_sort keeps the
    // listed order for equal Ids.
    std::stable_sort(filas.begin(), filas.end(),
                     [](const AsientoFactura& a, const AsientoFactura& b) { return a.Id < b.Id; });
    // The timestamps start an hour in the past and each record is one second later than the last:
    // the first at +1 s, the thirtieth at +30 s.
    const QDateTime inicio = QDateTime::currentDateTime().addSecs(-3600);
    int hechos = 0;
    ConBaseDeRegistros(LibroFacturas::RutaLibro(carpeta), UsoBase::Escribir, [&](QSqlDatabase& db) {
        for (const AsientoFactura& a : filas) {
            // The serial is the part after the slash, so "<year>/007" gives 7. Invoices above
            // hasta and all credit notes are skipped, while both entries numbered 7 pass.
            if (a.Numero.section(u'/', 1).toInt() > hasta || a.Rectifica)
                continue;
            DatosRegistroAlta d;
            d.idEmisor = QStringLiteral("B15123458");
            d.nombreEmisor = QStringLiteral("Pérez & Hijos S.L.");
            d.numSerie = NumSerieRegistro(a.Serie, a.Numero);
            d.fechaExpedicion = a.FechaFactura;
            d.descripcion = QStringLiteral("Mantemento");
            d.destinatarios.push_back({a.NombreComprador, a.NIFComprador, {}, {}, {}});
            for (const IvaAsiento& i : a.IvaPorTipo) {
                DetalleDesglose x;
                x.tipo = i.Tipo;
                x.base = i.BaseImponible;
                x.cuota = i.Cuota;
                d.desglose.push_back(x);
            }
            // Each record is written in its own transaction.
            db.transaction();
            AnotarRegistroAlta(db, d, sistema, certificado, inicio.addSecs(++hechos));
            db.commit();
        }
    });
    // Succeeds when at least one record was written.
    return hechos > 0;
}

// La ventana con la cadena de registros ya comprobada.
void EsperarCadena(TFormFacturas& ventana) {
    // Polls for up to 3000 × 10 ms, about 30 s, while the chain check runs, processing events so
    // it can progress. If the check is still running after that, the function returns anyway.
    for (int i = 0; i < 3000 && ventana.Registros->Comprobando(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // One last pass lets the window apply the result of the check before it is captured.
    QCoreApplication::processEvents();
}

// "Facturas emitidas" con unas cuantas docenas de facturas: el año entero
// con una elegida, y un trimestre de un comprador con las reemplazadas; las
// treinta primeras con su registro de facturación; y la cadena con un
// registro borrado.
bool CapturarFacturas(const QString& salida, DialogosGrabados& dialogos) {
    QTemporaryDir carpeta;
    if (!carpeta.isValid())
        return false;
    // Dates and numbers use the current year, so the book always covers the year that is open by
    // default.
    const int anio = QDate::currentDate().year();
    const QDir facturas(QDir(carpeta.path()).filePath(QStringLiteral("Facturas")));
    QDir().mkpath(facturas.path());
    try {
        LibroFacturas libro(carpeta.path());
        // Tres o cuatro facturas al mes; casi todas firmadas, la quinta con su
        // PDF al lado y la séptima emitida dos veces.
        for (int i = 1; i <= 40; ++i) {
            // The month goes from 1 + (i−1)·12/40: i=1 gives January and i=40 gives 1+468/40 = 12,
            // December. The day is 1 + (7i mod 27), which stays between 1 and 27 and so is valid
            // in every month; i=4 gives day 2.
            const auto anotar = [&](int variante) {
                AsientoFactura a =
                    AsientoPrueba(QStringLiteral("A"), i,
                                  QDate(anio, 1 + (i - 1) * 12 / 40, 1 + (i * 7) % 27), variante);
                a.Numero = QStringLiteral("%1/%2").arg(anio).arg(i, 3, 10, QLatin1Char('0'));
                a.Ruta = facturas.filePath(QStringLiteral("A-%1-%2.XML").arg(anio).arg(i));
                a = libro.Anotar(a);
                // Every fourth invoice (4, 8, …, 40) is left without a signature. The others get
                // an .XSIG signature 90 s after they were written.
                if (i % 4 != 0)
                    libro.AnotarFirma(a.Sha256, QuitarExtension(a.Ruta) + QStringLiteral(".XSIG"),
                                      a.Escrita.addSecs(90));
                return a;
            };
            const AsientoFactura a = anotar(0);
            // Only invoice 5 gets real, empty XML and PDF files on disk.
            if (i == 5) {
                QFile(a.Ruta).open(QIODevice::WriteOnly);
                QFile(QuitarExtension(a.Ruta) + QStringLiteral(".pdf")).open(QIODevice::WriteOnly);
            }
            if (i == 7)
                anotar(1);
        }
        // La duodécima, rectificada por diferencias: 50,00 menos.
        AsientoFactura r = AsientoPrueba(QStringLiteral("R"), 1, QDate(anio, 4, 20));
        r.Numero = QStringLiteral("%1/001").arg(anio);
        // Amounts are in hundredths: a base of -50,00 at 21,00 % gives a tax of -10,50 and a total
        // of -60,50, which matches -5000 - 1050 = -6050.
        r.IvaPorTipo = {{2100, -5000, -1050}};
        r.TotalBruto = r.BaseImponible = -5000;
        r.TotalDescuento = r.TipoIRPF = r.CuotaIRPF = 0;
        r.CuotaIva = -1050;
        r.TotalFactura = -6050;
        DatosRectificativa d;
        d.SerieRectificada = QStringLiteral("A");
        d.NumeroRectificada = QStringLiteral("%1/012").arg(anio);
        d.Motivo = QStringLiteral("02");
        d.Metodo = MetodoRectificacion::Diferencias;
        r.Rectifica = d;
        r.Ruta = facturas.filePath(QStringLiteral("R-%1-1.XML").arg(anio));
        libro.Anotar(r);
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return false;
    }

    bool bien = true;
    try {
        // Records invoices 1 to 30, so the later rows have no billing record in the captures.
        bien &= RegistrarFacturas(carpeta.path(), 30);
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        bien = false;
    }
    {
        TFormFacturas ventana(carpeta.path(), &dialogos);
        ventana.show();
        EsperarCadena(ventana);
        // Row 4 is selected and scrolled so the Registro column is in view.
        ventana.DBGrid1->selectRow(4);
        ventana.DBGrid1->scrollTo(ventana.DBGrid1->model()->index(4, ModeloFacturas::Registro));
        bien &= Guardar(ventana, salida, QStringLiteral("facturas_emitidas"), false);
    }
    {
        TFormFacturas ventana(carpeta.path(), &dialogos);
        ventana.show();
        ventana.ComboBox2->setCurrentIndex(1);
        // The buyer is chosen by the item data, a NIF, rather than by its position in the list.
        ventana.ComboBox3->setCurrentIndex(
            ventana.ComboBox3->findData(QStringLiteral("P1507800G")));
        ventana.CheckBox1->setChecked(true);
        EsperarCadena(ventana);
        bien &= Guardar(ventana, salida, QStringLiteral("facturas_emitidas_trimestre"), false);
    }
    {
        // La rectificativa y la que rectifica, con "Rectificar" a la vista.
        TFormFacturas ventana(carpeta.path(), &dialogos);
        // A callback is set so the capture shows the Rectificar action; clicking it would only
        // call this empty lambda.
        ventana.AlRectificar = [](const AsientoFactura&) {};
        ventana.show();
        EsperarCadena(ventana);
        ventana.ComboBox2->setCurrentIndex(2);
        ventana.DBGrid1->scrollTo(
            ventana.DBGrid1->model()->index(0, ModeloFacturas::Rectificacion));
        ventana.DBGrid1->selectRow(0);
        bien &= Guardar(ventana, salida, QStringLiteral("facturas_emitidas_rectificativa"), false);
    }
    {
        // Un registro borrado a mano (sin los disparadores que lo impiden).
        ConBaseDeRegistros(
            LibroFacturas::RutaLibro(carpeta.path()), UsoBase::Escribir, [](QSqlDatabase& db) {
                QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER registros_sin_borrado"));
                QSqlQuery(db).exec(QStringLiteral("DELETE FROM registros WHERE orden = 12"));
            });
        TFormFacturas ventana(carpeta.path(), &dialogos);
        ventana.show();
        EsperarCadena(ventana);
        // Scrolls near the gap left by the removed record so the broken chain is in view.
        ventana.DBGrid1->scrollTo(ventana.DBGrid1->model()->index(10, ModeloFacturas::Registro));
        bien &= Guardar(ventana, salida, QStringLiteral("facturas_emitidas_cadena_rota"), false);
    }
    {
        DatosRectificativa d;
        d.SerieRectificada = QStringLiteral("A");
        d.NumeroRectificada = QStringLiteral("%1/012").arg(anio);
        d.FechaRectificada = QDate(anio, 4, 11);
        d.Motivo = QStringLiteral("02");
        d.Metodo = MetodoRectificacion::Diferencias;
        // The period is the quarter containing the rectified invoice's date.
        std::tie(d.InicioPeriodo, d.FinPeriodo) = TrimestreDe(d.FechaRectificada);
        TFormRectificativa dialogo(d, QStringLiteral("AR"), &dialogos);
        bien &= Guardar(dialogo, salida, QStringLiteral("rectificativa"));
    }
    return bien;
}

} // namespace

// Exits with 2 when no output folder is given, with 1 when a folder cannot be set up or any
// capture fails, and with 0 otherwise.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    if (argc < 2) {
        std::fprintf(stderr, "Uso: %s <carpeta de salida>\n", argv[0]);
        return 2;
    }
    // The argument is decoded with the local 8-bit encoding, as the shell passes it.
    const QString salida = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(salida);
    // Ninguna ventana muestra un diálogo: si alguna lo intentara, no se vería.
    DialogosGrabados dialogos;

    // Carpeta del programa vacía: cada ventana como se abre la primera vez.
    QTemporaryDir programa, sinAutoFirma, conAutoFirma, sinPrograma, configurado;
    // programa and configurado act as program folders, configurado holding saved AutoFirma
    // settings. The other three act as folders of desktop entries.
    if (!programa.isValid() || !sinAutoFirma.isValid() || !conAutoFirma.isValid() ||
        !sinPrograma.isValid() || !configurado.isValid())
        return 1;
    // sinPrograma has an AutoFirma entry whose Exec points at /usr/bin/autofirma with %u, while
    // conAutoFirma's entry uses the default Exec.
    EscribirEntrada(sinPrograma.path(), QStringLiteral("autofirma.desktop"),
                    QStringLiteral("AutoFirma 1.8.3"), QStringLiteral("/usr/bin/autofirma %u"));
    EscribirEntrada(sinAutoFirma.path(), QStringLiteral("writer.desktop"),
                    QStringLiteral("LibreOffice Writer"));
    EscribirEntrada(conAutoFirma.path(), QStringLiteral("autofirma.desktop"),
                    QStringLiteral("AutoFirma 1.8.3"));
    AjustesAutoFirma ajustes{QStringLiteral("/opt/autofirma"), QStringLiteral("AutoFirma"),
                             QStringLiteral("Sign -certgui"), QStringLiteral("-format FACTURAE")};
    GuardarAutoFirma(configurado.path(), ajustes);

    bool bien = true;
    {
        // This window is never shown here; Guardar is called with its default last argument,
        // unlike the windows shown beforehand.
        TFormRegistro ventana(programa.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("registro"));
    }
    {
        // La disposición de persona física, con datos, para ver la fila del nombre.
        TFormRegistro ventana(programa.path(), &dialogos);
        ventana.show();
        // Checking the radio button directly switches to the physical-person layout without a
        // mouse click.
        ventana.findChild<QRadioButton*>(QStringLiteral("RadioButton4"))->setChecked(true);
        const char* datos[][2] = {{"Edit18", "María"},
                                  {"Edit19", "Castro"},
                                  {"Edit20", "Pena"},
                                  {"Edit2", "Rúa Nova, 12"},
                                  {"Edit3", "15001"},
                                  {"Edit4", "A Coruña"},
                                  {"Edit5", "A Coruña"},
                                  {"Edit6", "32456789H"},
                                  {"Edit28", "maria@example.com"},
                                  {"Edit13", "2080"},
                                  {"Edit14", "0001"},
                                  {"Edit15", "12"},
                                  {"Edit16", "1234567890"},
                                  {"Edit17", "ES1220800001121234567890"}};
        // setText fills each field directly, so the accented values need no special handling.
        for (const auto& [nombre, valor] : datos)
            ventana.findChild<QLineEdit*>(QLatin1String(nombre))->setText(QString::fromUtf8(valor));
        const QString ruta = QDir(salida).filePath(QStringLiteral("registro_fisica.png"));
        // Lets the layout change from the radio button take effect before the window is grabbed.
        QApplication::processEvents();
        // The result of save() counts toward the exit status, just as Guardar's does.
        bien &= ventana.grab().save(ruta);
    }
    {
        // El modo de los registros: VERI*FACTU elegido, con su explicación y
        // su entorno; y «NO VERI*FACTU».
        TFormRegistro ventana(programa.path(), &dialogos);
        ventana.show();
        ventana.findChild<QRadioButton*>(QStringLiteral("RadioVerifactu"))->click();
        ventana.findChild<QComboBox*>(QStringLiteral("ComboEntorno"))->setCurrentIndex(1);
        bien &= Guardar(ventana, salida, QStringLiteral("registro_modo_verifactu"), false);
        // The same window is reused: it is shown again, then switched to NO VERI*FACTU for the
        // second capture.
        ventana.show();
        ventana.findChild<QRadioButton*>(QStringLiteral("RadioNoVerifactu"))->click();
        bien &= Guardar(ventana, salida, QStringLiteral("registro_modo_no_verifactu"), false);
    }
    {
        TFormAdmon ventana(programa.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("admon"));
    }
    {
        // Un concello entero, guardado y elegido de la lista; y otro con un
        // N.I.F. y un código DIR3 que no valen, dichos en la ventana.
        QFile concellos(RutaConcellos(programa.path()));
        if (concellos.open(QIODevice::WriteOnly)) {
            // Lists two concellos in CUANTOS and [CONCELLOS], but only OLEIROS has its own
            // section. The text uses CRLF line endings and is written as UTF-8.
            concellos.write(
                QStringLiteral("[REGISTRO]\r\nCUANTOS=2\r\n[CONCELLOS]\r\n1=OLEIROS\r\n"
                               "2=CONCELLO DE BOIRO\r\n[OLEIROS]\r\nNOMBRE=CONCELLO DE OLEIROS\r\n"
                               "NIF=P1505800A\r\nDIRECCION=PRAZA DE GALICIA, 1\r\nCP=15173\r\n"
                               "POBLACION=OLEIROS\r\nPROVINCIA=A CORUÑA\r\n"
                               "NOMBRE_ORGANO=ALCALDÍA\r\nORGANO=L01150584\r\n"
                               "Nombre_Oficina=INTERVENCIÓN\r\nOficina=L01150585\r\n"
                               "Nombre_Unidad=TESOURERÍA\r\nUnidad=L01150586\r\n")
                    .toUtf8());
            concellos.close();
        }
        TFormAdmon ventana(programa.path(), &dialogos);
        ventana.show();
        auto* lista = ventana.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        lista->setCurrentIndex(0);
        bien &= Guardar(ventana, salida, QStringLiteral("admon_concello"), false);
        ventana.show();
        ventana.findChild<QLineEdit*>(QStringLiteral("eNIF"))->setText(QStringLiteral("P1505800H"));
        ventana.findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("L0115"));
        bien &= Guardar(ventana, salida, QStringLiteral("admon_avisos"), false);
        // Removes Concellos.Ini so the later windows that also use programa find the folder as it
        // was before this block.
        QFile::remove(RutaConcellos(programa.path()));
    }
    {
        TFormAutoFirma ventana(programa.path(), {sinAutoFirma.path()}, &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("autofirma_no_detectada"));
    }
    {
        TFormAutoFirma ventana(programa.path(), {conAutoFirma.path()}, &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("autofirma_detectada"));
    }
    {
        TFormAutoFirma ventana(programa.path(), {sinPrograma.path()}, &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("autofirma_sin_programa"));
    }
    {
        TFormAutoFirma ventana(configurado.path(), {sinAutoFirma.path()}, &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("autofirma_configurada"));
    }
    {
        TFormAcercaDe ventana(programa.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("acercade"));
    }
    {
        // La declaración responsable, con un número de instalación.
        QTemporaryDir instalada;
        // A separate folder whose Registro.Ini has only a [VERIFACTU] section with an installation
        // number.
        QFile ini(RutaRegistro(instalada.path()));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[VERIFACTU]\nINSTALACION=3F2A9C10-5B7E-4D21-9A0C-7E1D2B4C6A80\n");
        ini.close();
        TFormAcercaDe ventana(instalada.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("acercade_declaracion"));
    }
    {
        // The only window built without a program folder.
        TFormEstilos ventana;
        bien &= Guardar(ventana, salida, QStringLiteral("estilos"));
    }
    // These two captures build their own folders, so the files they create do not reach the
    // folders used above.
    bien &= CapturarFacturas(salida, dialogos);
    bien &= CapturarCertificado(salida, dialogos);
    return bien ? 0 : 1;
}
