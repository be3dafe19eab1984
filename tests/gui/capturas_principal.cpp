// Dibuja la ventana principal en PNG: el primer arranque (sin datos del
// emisor), con unas líneas escritas y su vista previa, con un emisor persona
// física, la línea de estado tras guardar y firmar, la espera a AutoFirma con
// "Cancelar" y el error de una firma que falla.
// Uso: capturas_principal <carpeta de salida>
#include "Arranque.h"
#include "DialogosQt.h"
#include "LibroFacturas.h"
#include "comun/DialogosPrueba.h"
#include "uPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace {

void Guardar(QWidget& ventana, const QString& carpeta, const QString& nombre) {
    QApplication::processEvents();
    const QString ruta = QDir(carpeta).filePath(nombre);
    if (!ventana.grab().save(ruta))
        qWarning("No se pudo guardar %s", qPrintable(ruta));
}

void EscribirRegistro(const QString& carpeta, const QByteArray& texto) {
    QFile f(QDir(carpeta).filePath(QStringLiteral("Registro.Ini")));
    if (f.open(QIODevice::WriteOnly))
        f.write(texto);
}

// Cada tecla al control con el foco, como al escribir de verdad.
void Teclear(const QString& texto) {
    for (const QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

void EscribirLinea(QTableView* rejilla, const QStringList& celdas) {
    for (const QString& celda : celdas) {
        Teclear(celda);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QTest::keyClick(rejilla, Qt::Key_Down);
}

// La ventana con la ventana modal que tiene encima, donde se vería: las dos
// en una imagen.
void GuardarConModal(QWidget& ventana, QWidget& modal, const QString& carpeta,
                     const QString& nombre) {
    QApplication::processEvents();
    QPixmap fondo = ventana.grab();
    QPainter pintor(&fondo);
    const QPixmap encima = modal.grab();
    const QPoint donde((fondo.width() - encima.width()) / 2,
                       (fondo.height() - encima.height()) / 2);
    pintor.fillRect(QRect(donde + QPoint(4, 4), encima.size()), QColor(0, 0, 0, 60));
    pintor.drawPixmap(donde, encima);
    pintor.setPen(QColor(90, 90, 90));
    pintor.drawRect(QRect(donde, encima.size()).adjusted(0, 0, -1, -1));
    pintor.end();
    const QString ruta = QDir(carpeta).filePath(nombre);
    if (!fondo.save(ruta))
        qWarning("No se pudo guardar %s", qPrintable(ruta));
}

// Diálogos de prueba que enseñan de verdad los mensajes y los errores (para
// poder fotografiarlos); lo demás sale de la cola.
class DialogosVisibles : public DialogosGrabados {
public:
    std::function<void()> AlMostrarse;
    void Error(const QString& texto) override {
        DialogosGrabados::Error(texto);
        Mostrar();
        reales_.Error(texto);
    }
    void Mensaje(const QString& titulo, const QString& texto, Icono icono) override {
        DialogosGrabados::Mensaje(titulo, texto, icono);
        Mostrar();
        reales_.Mensaje(titulo, texto, icono);
    }

private:
    void Mostrar() {
        if (AlMostrarse)
            QTimer::singleShot(300, AlMostrarse);
    }
    DialogosQt reales_;
};

const QByteArray kRegistro = "[MISDATOS]\r\nPERSONA=J\r\n"
                             "NOMBRE=INSTALACIONES ELECTRICAS DO MANDEO S.L.\r\n"
                             "DIRECCION=RUA DO MUIÑO, 14 BAIXO\r\nCP=15300\r\n"
                             "POBLACION=BETANZOS\r\nPROVINCIA=A CORUÑA\r\n"
                             "NIF=B15999998\r\nCONTACTO=MARIA LOPEZ\r\n"
                             "MAIL=administracion@mandeo.example\r\n"
                             "ENTIDAD=2080\r\nOFICINA=0123\r\nDC=\r\n"
                             "CUENTA=0123456789\r\n";

// AutoFirma configurada con el firmador de prueba.
QByteArray AjustesFirmador() {
    const QFileInfo firmador(QStringLiteral(FIRMADOR_FALSO));
    return "[AUTOFIRMA]\r\nRUTAPROGRAMA=" + firmador.absolutePath().toUtf8() +
           "\r\nPROGRAMA=" + firmador.fileName().toUtf8() +
           "\r\nCOMANDO=Sign -certgui\r\nFIRMA=-format FACTURAE\r\n";
}

void Activar(QWidget& ventana) {
    ventana.show();
    ventana.activateWindow();
    if (!QTest::qWaitForWindowActive(&ventana))
        qWarning("La ventana no se activó");
}

void EscribirFactura(TForm2& ventana) {
    auto* rejilla = ventana.findChild<QTableView*>(QStringLiteral("SMDBGrid1"));
    rejilla->setFocus();
    EscribirLinea(rejilla,
                  {QStringLiteral("Revisión del alumbrado público"), QStringLiteral("3"),
                   QStringLiteral("120,5"), QString(), QStringLiteral("10"), QString(), QString()});
    EscribirLinea(rejilla, {QStringLiteral("Sustitución de luminarias LED"), QStringLiteral("12"),
                            QStringLiteral("89,9"), QString(), QString(), QString(), QString()});
    EscribirLinea(rejilla, {QStringLiteral("Material eléctrico vario"), QStringLiteral("1"),
                            QStringLiteral("1234,56"), QString(), QStringLiteral("5"), QString(),
                            QString()});
    QTest::keyClick(rejilla, Qt::Key_Up);
    ventana.findChild<QLineEdit*>(QStringLiteral("Edit24"))->setText(QStringLiteral("A"));
    ventana.findChild<QLineEdit*>(QStringLiteral("Edit25"))->setText(QStringLiteral("2024/015"));
}

// Una ventana registrada y con AutoFirma (el firmador de prueba), activa; si
// se pide, con la factura de ejemplo escrita y A-2024-015.XML como respuesta
// al diálogo de guardar.
std::unique_ptr<TForm2> VentanaConFirmador(const QTemporaryDir& carpeta, DialogosGrabados& d,
                                           bool conFactura) {
    EscribirRegistro(carpeta.path(), kRegistro + AjustesFirmador());
    auto ventana = std::make_unique<TForm2>(carpeta.path(), &d);
    Activar(*ventana);
    if (conFactura)
        EscribirFactura(*ventana);
    d.respuestas.enqueue(QDir(carpeta.path()).filePath(QStringLiteral("A-2024-015.XML")));
    return ventana;
}

void Pulsar(TForm2& ventana, const char* boton) {
    QTest::mouseClick(ventana.findChild<QToolButton*>(QLatin1String(boton)), Qt::LeftButton);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velandra"));
    CargarTraduccionesQt(app);
    const QString salida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(salida);
    DialogosGrabados dialogos;

    {
        // Primer arranque: sin Registro.Ini, con el aviso que ofrece registrarse.
        QTemporaryDir carpeta;
        TForm2 ventana(carpeta.path(), &dialogos);
        ventana.show();
        Guardar(ventana, salida, QStringLiteral("principal_primer_arranque.png"));
    }
    {
        QTemporaryDir carpeta;
        EscribirRegistro(carpeta.path(), kRegistro);
        TForm2 ventana(carpeta.path(), &dialogos);
        Activar(ventana);
        EscribirFactura(ventana);
        ventana.findChild<QLineEdit*>(QStringLiteral("Edit17"))->setFocus();
        Guardar(ventana, salida, QStringLiteral("principal_con_lineas.png"));

        // La vista previa de esa factura, tal como se abre.
        QTimer::singleShot(0, &ventana, [&salida] {
            if (QWidget* vista = QApplication::activeModalWidget()) {
                vista->resize(900, 1000);
                Guardar(*vista, salida, QStringLiteral("vista_previa.png"));
                vista->close();
            }
        });
        QTest::mouseClick(ventana.findChild<QToolButton*>(QStringLiteral("AdvSmoothButton8")),
                          Qt::LeftButton);
    }
    {
        QTemporaryDir carpeta;
        EscribirRegistro(carpeta.path(), "[MISDATOS]\r\nPERSONA=F\r\nNOMBRE=XOAN\r\n"
                                         "APELLIDO1=PEREZ\r\nAPELLIDO2=VARELA\r\n"
                                         "DIRECCION=RUA NOVA, 3\r\nCP=15001\r\n"
                                         "POBLACION=A CORUÑA\r\nPROVINCIA=A CORUÑA\r\n"
                                         "NIF=32000000P\r\nMAIL=xoan@example.org\r\n");
        TForm2 ventana(carpeta.path(), &dialogos);
        ventana.show();
        Guardar(ventana, salida, QStringLiteral("principal_persona_fisica.png"));
    }
    {
        // Guardada y firmada: la línea de estado dice dónde están las dos.
        QTemporaryDir carpeta;
        DialogosGrabados propios;
        const auto ventana = VentanaConFirmador(carpeta, propios, true);
        Pulsar(*ventana, "AdvSmoothButton3");
        Guardar(*ventana, salida, QStringLiteral("principal_estado_guardada.png"));

        // Y su rectificativa por diferencias, con la franja que lo dice.
        const std::vector<AsientoFactura> libro = LibroFacturas(carpeta.path()).Listar({});
        if (!libro.empty()) {
            QTimer::singleShot(0, [] {
                if (QWidget* d = QApplication::activeModalWidget()) {
                    if (auto* r = d->findChild<QRadioButton*>(QStringLiteral("RadioDiferencias")))
                        r->click();
                    if (auto* b = d->findChild<QToolButton*>(QStringLiteral("BotonAceptar")))
                        b->click();
                }
            });
            ventana->Rectificar(libro.front());
            Guardar(*ventana, salida, QStringLiteral("principal_rectificativa.png"));
        }
    }
    {
        // La espera a una AutoFirma que no acaba, con "Cancelar"; se cancela.
        QTemporaryDir carpeta;
        DialogosGrabados propios;
        const auto ventana = VentanaConFirmador(carpeta, propios, true);
        qputenv("FIRMADOR_ESPERA_MS", "20000");
        QTimer::singleShot(500, [&] {
            QWidget* espera = QApplication::activeModalWidget();
            if (!espera)
                return;
            GuardarConModal(*ventana, *espera, salida, QStringLiteral("espera_autofirma.png"));
            propios.respuestas.enqueue(true);
            if (auto* cancelar = espera->findChild<QPushButton*>(QStringLiteral("BotonCancelar")))
                cancelar->click();
        });
        Pulsar(*ventana, "AdvSmoothButton3");
        qunsetenv("FIRMADOR_ESPERA_MS");
        Guardar(*ventana, salida, QStringLiteral("principal_firma_cancelada.png"));
    }
    {
        // "Firmar Factura" con una AutoFirma que acaba con error: el mensaje.
        QTemporaryDir carpeta;
        DialogosVisibles propios;
        const auto ventana = VentanaConFirmador(carpeta, propios, false);
        propios.AlMostrarse = [&] {
            if (QWidget* error = QApplication::activeModalWidget()) {
                GuardarConModal(*ventana, *error, salida, QStringLiteral("error_firma.png"));
                error->close();
            }
        };
        qputenv("FIRMADOR_SALIDA", "3");
        Pulsar(*ventana, "AdvSmoothButton1");
        qunsetenv("FIRMADOR_SALIDA");
    }
    return 0;
}
