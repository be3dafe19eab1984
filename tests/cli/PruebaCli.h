#pragma once

// Lo que comparten las pruebas de velandra-cli, un programa por orden (o por
// órdenes que van juntas) como src/cli: la carpeta del programa con su copia
// de velandra-cli y Registro.Ini, la carpeta de trabajo de cada prueba, y
// ejecutar la orden y mirar lo que dejó.
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

inline const QString kDatos = QStringLiteral(VELANDRA_DATOS_PRUEBA "/cli/");

// El emisor guardado en la carpeta del programa.
inline const QByteArray kRegistro = "[MISDATOS]\n"
                                    "PERSONA=Jurídica\n"
                                    "NOMBRE=Servizos Integrais do Mandeo S.L.\n"
                                    "DIRECCION=Rúa do Muíño, 8\n"
                                    "CP=15318\n"
                                    "POBLACION=Abegondo\n"
                                    "PROVINCIA=A Coruña\n"
                                    "NIF=B70123450\n"
                                    "CONTACTO=Brais Castro\n"
                                    "MAIL=info@mandeo.example\n"
                                    "ENTIDAD=9999\n"
                                    "OFICINA=9999\n"
                                    "DC=99\n"
                                    "CUENTA=9999999999\n"
                                    "IBAN=ES0099999999999999999999\n"
                                    "[AUTOFIRMA]\n"
                                    "RUTAPROGRAMA=/bin\n"
                                    "PROGRAMA=false\n";

struct Resultado {
    int codigo = -1;
    QString salida, error;
};

// La base de cada programa de prueba: su initTestCase llama a
// PrepararPrograma y su init a VaciarTrabajo.
class PruebaCli : public QObject {
protected:
    QTemporaryDir programa_; // carpeta del programa: velandra-cli y Registro.Ini
    QTemporaryDir trabajo_;  // donde están los ficheros de importación
    QString cli_;

    QTemporaryDir idiomas_;  // los idiomas hechos con localedef (LOCPATH)
    QStringList intocables_; // el fichero y la carpeta de PrepararIntocables

    void PrepararPrograma() {
        QVERIFY(programa_.isValid() && trabajo_.isValid() && idiomas_.isValid());
        cli_ = programa_.filePath(QStringLiteral("velandra-cli"));
        QVERIFY(QFile::copy(QStringLiteral(VELANDRA_CLI), cli_));
        QVERIFY(Escribir(programa_.filePath(QStringLiteral("Registro.Ini")), kRegistro));
    }

    // Cada prueba empieza con la carpeta de trabajo vacía.
    void VaciarTrabajo() {
        for (const QString& n : FicherosDeTrabajo())
            QFile::remove(Trabajo(n));
        // Cada prueba empieza con el libro de facturas vacío.
        for (const char* n : {"Facturas.db", "Facturas.db-wal", "Facturas.db-shm"})
            QFile::remove(programa_.filePath(QLatin1String(n)));
    }

    // El entorno con el idioma dado; los que no son C, de idiomas_.
    QProcessEnvironment Entorno(const QString& idioma) const {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("LC_ALL"), idioma);
        if (!idioma.startsWith(u'C'))
            entorno.insert(QStringLiteral("LOCPATH"), idiomas_.path());
        return entorno;
    }

    // idioma: LC_ALL del proceso; entrada: su entrada estándar (un fichero).
    // Lo que dice «generar» sin modo de registro elegido (lo comprueba
    // TestCliRegistrosGenerar); las demás pruebas miran lo suyo.
    static QString SinRegistro() {
        return QStringLiteral("Aviso: No se ha hecho registro de facturación: aún no se ha "
                              "elegido el modo (VERI*FACTU o no) en el registro.");
    }

    Resultado Ejecutar(const QStringList& argumentos,
                       const QString& idioma = QStringLiteral("C.UTF-8"),
                       const QString& entrada = QString()) {
        QProcess p;
        const QProcessEnvironment entorno = Entorno(idioma);
        p.setProcessEnvironment(entorno);
        p.setWorkingDirectory(trabajo_.path());
        if (!entrada.isEmpty())
            p.setStandardInputFile(entrada);
        p.start(cli_, argumentos);
        Resultado r;
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.codigo = p.exitCode();
        r.salida = QString::fromUtf8(p.readAllStandardOutput());
        r.error = QString::fromUtf8(p.readAllStandardError());
        r.error.remove(SinRegistro() + u'\n');
        return r;
    }

    QString Trabajo(const QString& nombre) const { return trabajo_.filePath(nombre); }

    // Lo que una orden que falla no debe tocar: la factura obras.XML,
    // otro.EXTENSION ("de otro"), enlace.EXTENSION, que lleva a él, y la
    // carpeta vacía `carpeta`.
    void PrepararIntocables(const QString& extension, const QString& carpeta) {
        QVERIFY(CopiarFixture(QStringLiteral("obras.XML")));
        const QString otro = Trabajo(QStringLiteral("otro.") + extension);
        QVERIFY(Escribir(otro, "de otro"));
        QVERIFY(QFile::link(otro, Trabajo(QStringLiteral("enlace.") + extension)));
        QVERIFY(QDir(trabajo_.path()).mkpath(carpeta));
        intocables_ = {otro, Trabajo(carpeta)};
    }
    // La orden falló con ese motivo y código 1 sin escribir nada: ni en la
    // salida normal, ni ficheros nuevos, ni cambios en los de
    // PrepararIntocables.
    void NadaEscrito(const Resultado& r, const QString& mensaje, const QStringList& antes) {
        QCOMPARE(r.codigo, 1);
        QCOMPARE(r.salida, QString());
        QVERIFY2(r.error.contains(mensaje), qPrintable(r.error));
        QCOMPARE(FicherosDeTrabajo(), antes);
        QCOMPARE(Bytes(Trabajo(QStringLiteral("obras.XML"))), Bytes(kDatos + "obras.XML"));
        QCOMPARE(Bytes(intocables_.value(0)), QByteArray("de otro"));
        QVERIFY(QDir(intocables_.value(1)).isEmpty());
    }

    QStringList FicherosDeTrabajo() const {
        return QDir(trabajo_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    bool CopiarFixture(const QString& nombre) {
        QFile::remove(Trabajo(nombre));
        return QFile::copy(kDatos + nombre, Trabajo(nombre));
    }
};
