#pragma once

// Lo común de las pruebas de los registros: el sistema informático y una
// factura de prueba, los certificados y la validación independiente con
// xmllint contra los esquemas oficiales, sin red.

#include "Certificado.h"
#include "ClaveSecreta.h"
#include "EsquemasRegistros.h"
#include "RegistroFacturacion.h"
#include "comun/Ficheros.h"
#include "comun/VerificadoresFirma.h"

#include <QDir>
#include <QTemporaryDir>

inline SistemaInformatico SistemaPrueba() {
    SistemaInformatico s;
    s.nombreRazon = QStringLiteral("Productora de Pruebas S.L.");
    s.nif = QStringLiteral("B15123456");
    s.nombreSistema = QStringLiteral("Velandra");
    s.idSistema = QStringLiteral("VL");
    s.version = QStringLiteral("1.0.1.0");
    s.numeroInstalacion = QStringLiteral("INST-0001");
    return s;
}

// Una factura de dos tipos de IVA, con una serie y número dados.
inline DatosRegistroAlta FacturaPrueba(const QString& numSerie = QStringLiteral("A2027/001"),
                                       qint64 base21 = 100000) {
    DatosRegistroAlta d;
    d.idEmisor = QStringLiteral("89890001K");
    d.nombreEmisor = QStringLiteral("Suministros Ñandú & Hijos, S.L.");
    d.numSerie = numSerie;
    d.fechaExpedicion = QDate(2027, 1, 15);
    d.descripcion = QStringLiteral("Mantenimiento de alumbrado público <enero>");
    d.destinatarios.push_back(
        {QStringLiteral("Concello de Lugo"), QStringLiteral("P2702800D"), {}, {}, {}});
    DetalleDesglose a;
    a.tipo = 2100;
    a.base = base21;
    a.cuota = base21 * 21 / 100;
    DetalleDesglose b;
    b.tipo = 1000;
    b.base = 5050;
    b.cuota = 505;
    d.desglose = {a, b};
    return d;
}

inline ClaveSecreta ClaveCertificado() {
    QByteArray copia(ClavePrueba);
    return ClaveSecreta(copia.data(), static_cast<std::size_t>(copia.size()));
}

// Un esquema envoltorio para xmllint en la carpeta dada: la firma XML local
// primero, luego los de la Agencia.
inline QString EnvoltorioXmllint(const QString& carpeta) {
    const QString e = QStringLiteral(VELANDRA_ESQUEMAS_VERIFACTU);
    const QString ruta = QDir(carpeta).filePath(QStringLiteral("envoltorio.xsd"));
    const QString texto =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\">\n"
                       "<import namespace=\"http://www.w3.org/2000/09/xmldsig#\" "
                       "schemaLocation=\"file://%1/xmldsig-core-schema.xsd\"/>\n"
                       "<import namespace=\"%2\" schemaLocation=\"file://%1/SuministroLR.xsd\"/>\n"
                       "<import namespace=\"%3\" schemaLocation=\"file://%1/EventosSIF.xsd\"/>\n"
                       "</schema>\n")
            .arg(e, QLatin1String(NsSuministroLR), QLatin1String(NsEventosSif));
    Escribir(ruta, texto.toUtf8());
    return ruta;
}

// Vacío si xmllint (sin red) da el fichero por válido.
inline QString ErroresXmllint(const QString& fichero, const QString& envoltorio) {
    return ErroresPrograma(QStringLiteral(VELANDRA_XMLLINT),
                           {QStringLiteral("--nonet"), QStringLiteral("--noout"),
                            QStringLiteral("--schema"), envoltorio, fichero});
}

// Valida con el programa y con xmllint (escribe `nombre` en `carpeta`);
// vacío si los dos lo dan por bueno.
inline QString ErroresProgramaYXmllint(const QByteArray& xml, const QString& carpeta,
                                       const QString& nombre, const QString& envoltorio) {
    const QString propio = ErroresEsquemaRegistros(xml);
    if (!propio.isEmpty())
        return QStringLiteral("programa: ") + propio;
    const QString ruta = QDir(carpeta).filePath(nombre);
    Escribir(ruta, xml);
    return ErroresXmllint(ruta, envoltorio);
}
