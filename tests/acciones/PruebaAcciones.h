#pragma once

// Lo que comparten las pruebas que llaman a las acciones directamente, sin
// ventanas ni procesos: los certificados de prueba (caros de hacer, una vez
// por programa), una carpeta del programa nueva por prueba con su
// Registro.Ini, una factura de prueba generada con la acción de generar y lo
// que quedó en las tablas del libro, leído con una conexión propia.
#include "AccionGenerar.h"
#include "AlmacenRegistros.h"
#include "AnotarFactura.h"
#include "Certificado.h"
#include "LibroAbierto.h"
#include "LibroFacturas.h"
#include "ReglasRegistro.h"
#include "Sesion.h"
#include "cli/BaseLibroCli.h"
#include "comun/Ficheros.h"
#include "document/EsquemaFacturae.h"
#include "document/FacturasPrueba.h"
#include "registros/AyudaRegistros.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// El emisor de FacturaCorrecta: el que la Agencia ve en cada registro.
inline const QString kNifEmisor = QStringLiteral("B15123458");

class PruebaAcciones : public QObject {
protected:
    QTemporaryDir certificados_;
    QString p12_; // el certificado del proveedor
    std::shared_ptr<const CertificadoFirma> certificado_;
    std::unique_ptr<QTemporaryDir> temporal_;
    QString envoltorio_; // los esquemas de la Agencia, para xmllint

    // En initTestCase.
    void PrepararCertificados() {
        QVERIFY(certificados_.isValid());
        const QString e = CrearCertificadosPrueba(certificados_.path());
        QVERIFY2(e.isEmpty(), qPrintable(e));
        p12_ = certificados_.filePath(QStringLiteral("valido.p12"));
        certificado_ = std::make_shared<const CertificadoFirma>(Abrir());
        envoltorio_ = EnvoltorioXmllint(certificados_.path());
    }
    // En init: una carpeta del programa vacía y una sesión sin certificado,
    // como al arrancar el programa.
    void CarpetaNueva() {
        CerrarLibros();
        Sesion::DelPrograma().Olvidar();
        temporal_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temporal_->isValid());
        QVERIFY(QDir().mkpath(Carpeta()));
    }
    // En cleanup: el libro guardado por LibroAbierto no pasa a otra prueba.
    void Recoger() {
        CerrarLibros();
        Sesion::DelPrograma().Olvidar();
        temporal_.reset();
    }

    // Con un blanco, como las carpetas de verdad.
    QString Carpeta() const { return temporal_->filePath(QStringLiteral("Mis facturas")); }
    QString Base() const { return LibroFacturas::RutaLibro(Carpeta()); }

    static CertificadoFirma Abrir(const QString& p12) {
        return CertificadoFirma::Abrir(p12, ClaveCertificado());
    }
    CertificadoFirma Abrir() const { return Abrir(p12_); }

    // "MODO=…" de la sección VERIFACTU; vacío sin modo.
    static QByteArray ConModo(const QByteArray& modo) {
        return modo.isEmpty() ? QByteArray() : "MODO=" + modo + "\n";
    }
    // Registro.Ini con el certificado del proveedor, los datos del productor
    // (como los pone un distribuidor que no compila) y `verifactu` como
    // sección VERIFACTU (sin ella si está vacío).
    void EscribirRegistro(const QByteArray& verifactu, bool conCertificado = true,
                          bool conProductor = true) {
        QByteArray ini;
        if (conCertificado)
            ini += "[CERTIFICADO]\nFICHERO=" + p12_.toUtf8() + "\n";
        if (conProductor)
            ini += "[PRODUCTOR]\nNOMBRE=Programas do Eume SL\nNIF=B15022735\n";
        if (!verifactu.isEmpty())
            ini += "[VERIFACTU]\n" + verifactu;
        QVERIFY(Escribir(RutaRegistro(Carpeta()), ini));
    }

    // El certificado abierto con su contraseña queda en la sesión, como tras
    // pedirla la ventana.
    void AbrirSesion() { Sesion::DelPrograma().Poner(Carpeta(), p12_, certificado_); }
    // Lo más corriente: NO VERIFACTU con el certificado ya en la sesión.
    void NoVerifactuConSesion() {
        EscribirRegistro(ConModo("NO VERIFACTU"));
        AbrirSesion();
    }
    const CertificadoFirma* DeLaSesion() const {
        return Sesion::DelPrograma().Certificado(Carpeta()).get();
    }

    QString Destino(const QString& serie, const QString& numero) const {
        return QDir(Carpeta()).filePath(serie + u'-' + numero + QStringLiteral(".XML"));
    }
    // Una factura que el punto de entrada acepta, de hoy, con esa serie y
    // número.
    static void FacturaDePrueba(Factura& f, const QString& serie, const QString& numero) {
        FacturaCorrecta(f, QDate::currentDate());
        f.Serie = serie;
        f.Numero = numero;
    }
    // "Generar" de la factura a su destino, con el certificado de la sesión.
    ResultadoGeneracion Generar(Factura& f, const Preguntar& seguir = {}) {
        return GenerarFacturaEnLibro(Carpeta(), f, {Destino(f.Serie, f.Numero), {}}, seguir,
                                     DeLaSesion());
    }
    // Generar una factura de prueba que tiene que quedar escrita y anotada.
    AsientoFactura Generada(const QString& serie, const QString& numero) {
        Factura f;
        FacturaDePrueba(f, serie, numero);
        const ResultadoGeneracion r = Generar(f);
        [&] {
            QVERIFY2(r.errores.isEmpty() && r.asiento && r.avisoLibro.isEmpty(),
                     qPrintable(r.errores.join(u'\n') + r.avisoLibro));
        }();
        return r.asiento.value_or(AsientoFactura{});
    }

    // Todas las facturas del libro, también las reemplazadas.
    std::vector<AsientoFactura> Libro() const {
        FiltroLibro todas;
        todas.Reemplazadas = true;
        return LibroAbierto(Carpeta())->Listar(todas);
    }

    // Lo que devuelve `leer` con una conexión propia a Facturas.db.
    template <typename F> auto ConBase(F&& leer) const {
        const ConexionLibro conexion(Base());
        QSqlDatabase db = conexion.Base();
        return leer(db);
    }
    // Los registros de facturación, con su XML, en orden de la cadena.
    std::vector<FilaRegistro> Registros() const {
        return ConBase([](QSqlDatabase& db) {
            std::vector<FilaRegistro> filas;
            RecorrerRegistros(db, {}, true, [&](const FilaRegistro& f) { filas.push_back(f); });
            return filas;
        });
    }
    ComprobacionRegistros Comprobacion() const {
        return ConBase([](QSqlDatabase& db) { return ComprobarRegistros(db); });
    }
    // Una línea por fila de la consulta, con sus columnas separadas por
    // blancos; "sin tabla" si no se puede leer.
    QStringList Filas(const QString& consulta) const {
        return ConBase([&](QSqlDatabase& db) {
            QSqlQuery q(db);
            if (!q.exec(consulta))
                return QStringList{QStringLiteral("sin tabla")};
            QStringList filas;
            while (q.next()) {
                QStringList columnas;
                for (int i = 0; i < q.record().count(); ++i)
                    columnas << q.value(i).toString();
                filas << columnas.join(u' ');
            }
            return filas;
        });
    }
    // Los tipos de los registros de evento, en orden.
    QStringList Eventos() const {
        return Filas(QStringLiteral("SELECT tipo FROM eventos ORDER BY orden"));
    }
    // La cola de envío: serie y número, operación y estado de cada registro.
    QStringList Envio() const {
        return Filas(
            QStringLiteral("SELECT num_serie, operacion, estado FROM envio_registros ORDER BY id"));
    }

    // El fichero escrito vale: el esquema oficial (xmllint) y la
    // comprobación del programa lo aceptan, y el libro anotó sus bytes.
    void FicheroValido(const QString& ruta, const AsientoFactura& anotado) {
        QCOMPARE(ErroresEsquema(ruta), QString());
        const ComprobacionConAsiento leida = ComprobarYAsentar(ruta);
        QVERIFY2(!leida.comprobacion.HayErrores(),
                 qPrintable(leida.comprobacion.Errores().join(u'\n')));
        QCOMPARE(anotado.Sha256,
                 QCryptographicHash::hash(Bytes(ruta), QCryptographicHash::Sha256).toHex());
        QCOMPARE(anotado.Ruta, QFileInfo(ruta).absoluteFilePath());
    }
    // Cada registro cumple el esquema oficial, según xmllint, y la
    // comprobación de toda la cadena (huellas, encadenamiento, firmas) no
    // halla nada.
    void CadenaValida(const std::vector<FilaRegistro>& filas) {
        for (const FilaRegistro& f : filas) {
            const QString e = ErroresProgramaYXmllint(f.xml, temporal_->path(),
                                                      QStringLiteral("registro.xml"), envoltorio_);
            QVERIFY2(e.isEmpty(), qPrintable(e));
        }
        const ComprobacionRegistros c = Comprobacion();
        QVERIFY2(c.Correcta(), qPrintable(c.Mensajes().join(u'\n')));
        QCOMPARE(c.registros, qint64(filas.size()));
    }

    // Los ficheros de la carpeta del programa que no son del programa
    // (Registro.Ini) ni del libro: las facturas escritas y lo que quedase
    // a medias.
    QStringList FicherosEscritos() const {
        QStringList r;
        const QDir carpeta(Carpeta());
        for (const QString& n :
             carpeta.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            if (n != QLatin1String("Registro.Ini") && !n.startsWith(QLatin1String("Facturas.db")))
                r << n;
        return r;
    }
};
