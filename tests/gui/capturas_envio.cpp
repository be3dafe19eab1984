// Dibuja en PNG, en la carpeta que se le pasa, lo que se ve de VERI*FACTU:
// "Facturas emitidas" con el estado de envío y el CSV de cada factura y
// «Enviar ahora», la línea de estado de la ventana principal con lo que
// espera o falló, "Registro Aplicación" al pedir dejar VERI*FACTU y la vista
// previa de una factura en VERI*FACTU, con su QR y la leyenda. Los estados
// se ponen a mano en la cola del libro: aquí no se envía nada.

#include "AyudaVentana.h"
#include "ColaEnvio.h"
#include "LibroFacturas.h"
#include "Registro.h"
#include "comun/Capturas.h"
#include "comun/DialogosPrueba.h"
#include "envio/PruebaEnvio.h"
#include "libro/LibroPrueba.h"
#include "uFacturas.h"
#include "uPrincipal.h"
#include "uRegistro.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>

namespace {

// Seis facturas con su registro: enviadas, aceptada con errores, rechazada,
// una que espera su reintento y dos que esperan.
bool PrepararLibro(const QString& carpeta) {
    QFile ini(RutaRegistro(carpeta));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write("[VERIFACTU]\nMODO=VERIFACTU\nENTORNO=PRUEBAS\n");
    ini.close();
    {
        LibroFacturas libro(carpeta);
        for (int i = 1; i <= 6; ++i)
            libro.Anotar(AsientoPrueba(QStringLiteral("F-"), i, QDate(2025, 2, 3)));
    }
    const ConexionEnvio conexion(LibroFacturas::RutaLibro(carpeta));
    ColaEnvio cola(conexion.Base());
    std::vector<RegistroParaEnviar> v;
    for (int i = 1; i <= 6; ++i)
        v.push_back(RegistroPrueba(i));
    cola.Encolar(v);
    QSqlQuery q(conexion.Base());
    return q.exec(QStringLiteral(
               "UPDATE envio_registros SET estado = 'Correcto', csv = 'A-YRQTZ8L3DKJWX9', "
               "presentacion = '2025-02-03T10:15:02+01:00' WHERE id = 1")) &&
           q.exec(QStringLiteral(
               "UPDATE envio_registros SET estado = 'AceptadoConErrores', csv = "
               "'A-YRQTZ8L3DKJWX9', codigo_error = 2004, descripcion_error = 'El valor del "
               "campo FechaHoraHusoGenRegistro debe ser anterior a la fecha actual del "
               "sistema de la AEAT.' WHERE id = 2")) &&
           q.exec(QStringLiteral(
               "UPDATE envio_registros SET estado = 'Incorrecto', codigo_error = 1100, "
               "descripcion_error = 'Valor o tipo incorrecto del campo: ImporteTotal.' WHERE "
               "id = 3")) &&
           q.exec(QStringLiteral(
               "UPDATE envio_registros SET intentos = 1, ultimo_fallo = 'la Agencia respondió "
               "HTTP 503', proximo_intento = '2025-02-03T10:16:02Z' WHERE id = 4"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString salida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(salida);
    QTemporaryDir carpeta;
    if (!carpeta.isValid() || !PrepararLibro(carpeta.path())) {
        std::fprintf(stderr, "No se pudo preparar el libro de las capturas de VERI*FACTU\n");
        return 1;
    }
    DialogosGrabados dialogos;
    bool bien = true;
    {
        TFormFacturas ventana(carpeta.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("facturas_emitidas_envio"));
    }
    {
        TForm2 ventana(carpeta.path(), &dialogos);
        bien &= Guardar(ventana, salida, QStringLiteral("principal_envio"));
    }
    {
        // Pedir dejar VERI*FACTU en diciembre.
        FijarHoyRegistros(QDate(2026, 12, 13));
        TFormRegistro ventana(carpeta.path(), &dialogos);
        ventana.show();
        ventana.findChild<QRadioButton*>(QStringLiteral("RadioNoVerifactu"))->click();
        bien &= Guardar(ventana, salida, QStringLiteral("registro_dejar_verifactu"));
    }
    FijarHoyRegistros(QDate());
    {
        // La vista previa de una factura en VERI*FACTU.
        VentanaDePrueba v(RegistroDeTalleres(true) + "[VERIFACTU]\r\nMODO=VERIFACTU\r\n");
        EscribirUnaLinea(v, QStringLiteral("Reparación de farolas"), QStringLiteral("3"),
                         QStringLiteral("1250,5"));
        bool vista = false;
        QTimer::singleShot(0, v.ventana.get(), [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                w->resize(900, 1000);
                QApplication::processEvents();
                vista = w->grab().save(
                    QDir(salida).filePath(QStringLiteral("vista_previa_verifactu.png")));
                w->close();
            }
        });
        QTest::mouseClick(v.Control<QToolButton>(QStringLiteral("AdvSmoothButton8")),
                          Qt::LeftButton);
        bien &= vista;
    }
    return bien ? 0 : 1;
}
