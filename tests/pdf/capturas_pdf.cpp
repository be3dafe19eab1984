// make screenshots: escribe PDF de ejemplo en la carpeta dada (la primera
// página de cada uno pasa a PNG en scripts/capturas.sh, con pdftoppm).
#include "document/RectificativaPrueba.h"
#include "pdf/FacturaObra.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    // A QGuiApplication is created before any PDF is drawn, since Qt's painting and font handling
    // need one. The output folder is the only argument.
    QGuiApplication app(argc, argv);
    // A missing folder argument exits with 2. This keeps it apart from exit code 1, which is used
    // when a file cannot be written or a PDF fails.
    if (argc < 2) {
        std::fprintf(stderr, "Uso: capturas_pdf CARPETA\n");
        return 2;
    }
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    Factura rectificativa;
    FacturaRectificativa(rectificativa, QDate(2024, 3, 5), MetodoRectificacion::Diferencias);
    // Con la dirección del QR tributario de su registro: el QR arriba de la
    // primera página; y la de VERI*FACTU, con su leyenda.
    Factura conQr, conQrVerifactu;
    FacturaRectificativa(conQr, QDate(2024, 3, 5), MetodoRectificacion::Diferencias);
    // The QR samples start from the same corrective invoice but drop its rectificativa part. They
    // therefore print as ordinary invoices that carry only the QR address.
    conQr.Rectificativa.reset();
    conQr.UrlQr = QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
                                 "ValidarQRNoVerifactu?nif=") +
                  conQr.Emisor.NIF + QStringLiteral("&numserie=") + conQr.Serie + conQr.Numero +
                  QStringLiteral("&fecha=05-03-2024&importe=121.00");
    FacturaRectificativa(conQrVerifactu, QDate(2024, 3, 5), MetodoRectificacion::Diferencias);
    conQrVerifactu.Rectificativa.reset();
    // The VERI*FACTU address is the same query with the ValidarQRNoVerifactu path swapped for
    // ValidarQR. The two samples differ only in that path and the legend it brings.
    conQrVerifactu.UrlQr =
        QString(conQr.UrlQr)
            .replace(QStringLiteral("ValidarQRNoVerifactu"), QStringLiteral("ValidarQR"));
    const std::pair<const char*, FuenteFactura> ejemplos[] = {
        {"factura_velandra.pdf",
         FuenteFichero(QStringLiteral(VELANDRA_DATOS_PRUEBA "/cli/obras.XML"))},
        {"factura_otro_programa.pdf",
         FuenteFichero(QStringLiteral(VELANDRA_DATOS_PRUEBA "/pdf/arquitecta.xml"))},
        {"factura_firmada_a_mano.pdf", obra::FuenteObra(true)},
        {"factura_larga.pdf", obra::FuenteLarga(120)},
        {"factura_rectificativa.pdf", FuenteDocumento(rectificativa)},
        {"factura_qr.pdf", FuenteDocumento(conQr)},
        {"factura_qr_verifactu.pdf", FuenteDocumento(conQrVerifactu)},
    };
    for (const auto& [nombre, fuente] : ejemplos) {
        // Each sample is written into the folder under its fixed name, truncating any earlier file
        // with that name.
        QFile f(carpeta + QLatin1Char('/') + QString::fromLatin1(nombre));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "No se puede escribir %s\n", qPrintable(f.fileName()));
            return 1;
        }
        const ResultadoPdf r = EscribirPdf(fuente, f);
        // The first PDF that fails stops the run with exit code 1. Files already written stay in
        // the folder.
        if (!r.Correcto()) {
            std::fprintf(stderr, "%s\n", qPrintable(r.errores.join(QLatin1Char('\n'))));
            return 1;
        }
    }
    return 0;
}
