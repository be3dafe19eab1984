// Lo que el programa llama para tener la factura en PDF o en la vista previa:
// las dos pasadas de la maqueta (medir, luego dibujar), las letras DejaVu y
// los destinos (un dispositivo paginado, un PDF, un fichero atómico). La
// maqueta y sus bloques están en MaquetaPdf.h.

#include "FacturaPdf.h"

#include <memory>
#include <optional>

#include "Documento.h"
#include "Error.h"
#include "EscrituraAtomica.h"
#include "MaquetaPdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <optional>

using namespace facturapdf;

namespace {

// Las letras van en el PDF tal cual salen de sus ficheros: el resultado no
// depende de qué letra elija el sistema para "sans-serif".
struct FamiliaLetras {
    QString familia;
    QString error;
};

const FamiliaLetras& LetrasDejaVu() {
    static const FamiliaLetras letras = [] {
        FamiliaLetras r;
        QStringList carpetas{QCoreApplication::applicationDirPath() + QStringLiteral("/letras")};
#ifdef VELANDRA_LETRAS
        carpetas << QStringLiteral(VELANDRA_LETRAS);
#endif
        for (const QString& carpeta : carpetas) {
            const QString normal = carpeta + QStringLiteral("/DejaVuSans.ttf");
            const QString negrita = carpeta + QStringLiteral("/DejaVuSans-Bold.ttf");
            if (!QFileInfo::exists(normal) || !QFileInfo::exists(negrita))
                continue;
            const int id = QFontDatabase::addApplicationFont(normal);
            const int idNegrita = QFontDatabase::addApplicationFont(negrita);
            const QStringList familias = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || idNegrita < 0 || familias.isEmpty())
                continue;
            r.familia = familias.first();
            return r;
        }
        r.error =
            QStringLiteral("No se encuentran las letras DejaVu Sans (DejaVuSans.ttf y "
                           "DejaVuSans-Bold.ttf) en %1. Instale el paquete fonts-dejavu-core.")
                .arg(QDir::toNativeSeparators(carpetas.last()));
        return r;
    }();
    return letras;
}

// Una pasada: da la fuente a la maqueta. Devuelve los errores de lectura.
QStringList Pasada(const FuenteFactura& fuente, Maqueta& maqueta, QPainter* pintor, Plan& plan) {
    std::optional<CabeceraLeida> cabecera;
    bool terminada = false;
    LectorFacturae::Oyente oyente;
    oyente.AlLeerCabecera = [&](const CabeceraLeida& c) {
        cabecera = c;
        maqueta.Empezar(pintor, *cabecera, plan);
    };
    oyente.AlLeerLinea = [&](const LineaLeida& l) {
        if (cabecera)
            maqueta.Linea(l);
    };
    oyente.AlTerminar = [&](const PieLeido& p) {
        if (!cabecera)
            return;
        if (!pintor) {
            plan.cabecera = *cabecera;
            plan.pie = p;
        }
        maqueta.Terminar(p);
        terminada = true;
    };
    const LectorFacturae::Resultado r = fuente(oyente);
    if (!r.Correcto())
        return r.errores;
    if (!terminada)
        return {QStringLiteral("No se ha podido leer la factura entera.")};
    return {};
}

// alEmpezar recibe lo leído en la primera pasada antes de pintar nada (el
// PDF pone así su título).
ResultadoPdf Dibujar(const FuenteFactura& fuente, QPagedPaintDevice& destino,
                     const std::function<void(const Plan&)>& alEmpezar) {
    ResultadoPdf resultado;
    if (!qGuiApp) {
        resultado.errores << QStringLiteral(
            "La vista de la factura necesita una aplicación gráfica.");
        return resultado;
    }
    const FamiliaLetras& letras = LetrasDejaVu();
    if (!letras.error.isEmpty()) {
        resultado.errores << letras.error;
        return resultado;
    }

    Maqueta maqueta(destino, letras.familia);
    Plan plan;
    resultado.errores = Pasada(fuente, maqueta, nullptr, plan);
    if (!resultado.Correcto())
        return resultado;
    // El QR va arriba de la primera página y su dirección al final del
    // fichero: si la lleva, se vuelve a medir sabiéndolo.
    if (!plan.pie.urlQr.isEmpty()) {
        plan.urlQr = plan.pie.urlQr;
        resultado.errores = Pasada(fuente, maqueta, nullptr, plan);
        if (!resultado.Correcto())
            return resultado;
    }
    plan.paginas = maqueta.Pagina();
    plan.lineas = maqueta.Lineas();
    plan.saltoAntesDeUltima = maqueta.SaltoAntesDeUltima();
    if (alEmpezar)
        alEmpezar(plan);

    QPainter pintor;
    if (!pintor.begin(&destino)) {
        resultado.errores << QStringLiteral("No se puede dibujar en el destino.");
        return resultado;
    }
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    resultado.errores = Pasada(fuente, maqueta, &pintor, plan);
    pintor.end();
    if (resultado.Correcto() &&
        (maqueta.Pagina() != plan.paginas || maqueta.Lineas() != plan.lineas))
        resultado.errores << QStringLiteral("La factura ha cambiado mientras se dibujaba.");
    resultado.paginas = plan.paginas;
    return resultado;
}

} // namespace

FuenteFactura FuenteFichero(const QString& ruta, ComprobadorFirma comprobar) {
    auto comprobada = std::make_shared<std::optional<FirmaLeida>>();
    return [ruta, comprobar, comprobada](const LectorFacturae::Oyente& oyente) {
        LectorFacturae::Oyente propio = oyente;
        propio.AlTerminar = [&](const PieLeido& leido) {
            PieLeido pie = leido;
            if (pie.firma) {
                if (!*comprobada) {
                    FirmaLeida f;
                    if (comprobar)
                        f = comprobar(ruta);
                    else
                        f.motivo = QStringLiteral("no se ha comprobado");
                    if (!f.valida)
                        f = FirmaLeida{{}, {}, {}, false, f.motivo};
                    *comprobada = f;
                }
                pie.firma = **comprobada;
            }
            if (oyente.AlTerminar)
                oyente.AlTerminar(pie);
        };
        return LectorFacturae::LeerFichero(ruta, propio);
    };
}

FuenteFactura FuenteDocumento(Factura& factura) {
    return [&factura](const LectorFacturae::Oyente& oyente) {
        LectorFacturae lector(oyente);
        try {
            EscribirDocumento(factura, [&lector](QByteArrayView trozo) { lector.Dar(trozo); });
        } catch (const ErrorVelandra& e) {
            LectorFacturae::Resultado r;
            r.errores << e.mensaje();
            return r;
        }
        return lector.Terminar();
    };
}

ResultadoPdf DibujarFactura(const FuenteFactura& fuente, QPagedPaintDevice& destino) {
    return Dibujar(fuente, destino, {});
}

ResultadoPdf EscribirPdf(const FuenteFactura& fuente, QIODevice& destino) {
    QPdfWriter pdf(&destino);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(QStringLiteral("Velandra " VELANDRA_VERSION));
    return Dibujar(fuente, pdf, [&pdf](const Plan& plan) {
        const CabeceraLeida& c = plan.cabecera;
        const QString numero = c.serie.isEmpty() ? c.numero : c.serie + QLatin1Char(' ') + c.numero;
        pdf.setTitle(QStringLiteral("Factura %1 de %2").arg(numero, c.emisor.NombreVisible()));
    });
}

namespace {

// El PDF va al fichero según se compone, sin tenerlo entero en memoria. Un
// fallo de escritura no atraviesa el código de Qt como excepción: se guarda,
// se deja de escribir y se dice al final.
class DispositivoAtomico : public QIODevice {
public:
    explicit DispositivoAtomico(EscrituraAtomica& destino) : destino_(destino) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    const QString& Error() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* datos, qint64 bytes) override {
        if (!error_.isEmpty())
            return -1;
        try {
            destino_.Escribir(QByteArrayView(datos, bytes));
        } catch (const ErrorVelandra& e) {
            error_ = e.mensaje();
            return -1;
        }
        return bytes;
    }

private:
    EscrituraAtomica& destino_;
    QString error_;
};

} // namespace

ResultadoPdf GuardarPdf(const FuenteFactura& fuente, const QString& ruta, const QString& entrada) {
    ResultadoPdf resultado;
    try {
        EscrituraAtomica fichero(ruta, entrada.isEmpty() ? QStringList() : QStringList{entrada});
        DispositivoAtomico dispositivo(fichero);
        resultado = EscribirPdf(fuente, dispositivo);
        if (!dispositivo.Error().isEmpty())
            resultado.errores << dispositivo.Error();
        if (resultado.Correcto())
            fichero.Terminar();
    } catch (const ErrorVelandra& e) {
        resultado.errores << e.mensaje();
    }
    return resultado;
}
