#pragma once

#include "ClientePorDefecto.h"
#include "Factura.h"

#include <QDate>
#include <QString>
#include <QXmlStreamReader>

// Facturas de prueba construidas en código, como las deja la ventana.

struct LineaPrueba {
    QString descripcion;
    double cantidad = 0, precio = 0, dto = 0, iva = 21;
    QString expediente = {};
    QDate fecha = {};
};

inline void AnadirLinea(Factura& f, const LineaPrueba& l) {
    f.Lineas.Anadir();
    f.Lineas.FijarTexto(CampoLinea::Descripcion, l.descripcion);
    f.Lineas.FijarNumero(CampoLinea::Cantidad, l.cantidad);
    f.Lineas.FijarNumero(CampoLinea::Precio, l.precio);
    f.Lineas.FijarNumero(CampoLinea::Dto, l.dto);
    f.Lineas.FijarNumero(CampoLinea::iva, l.iva);
    if (!l.expediente.isEmpty())
        f.Lineas.FijarTexto(CampoLinea::Expediente, l.expediente);
    if (l.fecha.isValid())
        f.Lineas.FijarFecha(CampoLinea::FECHA_EXPEDIENTE, l.fecha);
    f.Lineas.Publicar();
}

// Emisor persona jurídica con todos sus datos y cuenta.
inline void EmisorJuridico(DatosEmisor& e) {
    e.TipoPersona = QLatin1Char('J');
    e.Nombre = QStringLiteral("Pérez & Hijos <Instalaciones> S.L.");
    e.Contacto = QStringLiteral("María Pérez Souto");
    e.Direccion = QStringLiteral("Rúa do Porto, 12 - 3º");
    e.CP = QStringLiteral("15001");
    e.Poblacion = QStringLiteral("A Coruña");
    e.Provincia = QStringLiteral("A Coruña");
    e.NIF = QStringLiteral("B15123456");
    e.Mail = QStringLiteral("facturas@perezhijos.example");
    e.Entidad = QStringLiteral("2100");
    e.Oficina = QStringLiteral("0418");
    e.DC = QStringLiteral("45");
    e.Cuenta = QStringLiteral("0200051332");
    e.IBAN = QStringLiteral("ES9121000418450200051332");
}

// Persona jurídica a persona jurídica (el concello de siempre), IRPF 0, con
// todos los casos de línea: tipos de IVA de la lista y fuera de ella,
// descuentos, canon y casi canon, expedientes, exenta y cantidad negativa.
inline void FacturaJuridica(Factura& f) {
    PonerClientePorDefecto(f);
    EmisorJuridico(f.Emisor);
    f.Cliente.Contacto = QStringLiteral("Xoán Rivas");
    f.Serie = QStringLiteral("A");
    f.Numero = QStringLiteral("2024/0017");
    f.FechaFactura = QDate(2024, 3, 5);
    f.FechaVencimiento = QDate(2024, 4, 4);
    f.ItemIRPF = QStringLiteral("0");
    f.Lineas.Abrir();
    AnadirLinea(f, {QStringLiteral("Mantemento de alumeado público"), 3, 10, 0, 21});
    AnadirLinea(f, {QStringLiteral("Material eléctrico & accesorios <lote 2>"), 2, 50, 10, 21});
    AnadirLinea(f, {QStringLiteral("Revisión anual"), 1, 100, 0, 10, QStringLiteral("EXP-2024/031"),
                    QDate(2024, 2, 15)});
    AnadirLinea(f, {QStringLiteral("Libros"), 5, 12.5, 0, 4, QStringLiteral("EXP-7")});
    AnadirLinea(f, {QStringLiteral("Formación"), 1, 80, 0, 0});
    AnadirLinea(f, {QStringLiteral("Servizo ao 7 %"), 1, 40, 0, 7});
    AnadirLinea(f, {QStringLiteral("CANON:CUOTA FIJA."), 1, 25, 0, 21});
    AnadirLinea(f, {QStringLiteral("canon:cuota fija."), 1, 25, 0, 21});
    AnadirLinea(f, {QStringLiteral("CANON:CUOTA FIJA"), 2, 12.5, 0, 21});
    AnadirLinea(
        f, {QStringLiteral("Abono por devolución"), -1, 15, 0, 21, QString(), QDate(2024, 3, 1)});
}

// Una factura que el punto de entrada acepta, fechada el día dado: el emisor
// de siempre, el concello por defecto con sus centros (también en las copias
// ocultas, como las deja "Generar Factura") y líneas a tipos de la lista.
inline void FacturaCorrecta(Factura& f, const QDate& fecha) {
    PonerClientePorDefecto(f);
    for (std::size_t i = 0; i < f.Centros.size(); ++i) {
        f.CentrosOcultos[i].Codigo = f.Centros[i].Codigo;
        f.CentrosOcultos[i].Nombre = f.Centros[i].Nombre;
    }
    EmisorJuridico(f.Emisor);
    // El de EmisorJuridico, con su carácter de control bueno.
    f.Emisor.NIF = QStringLiteral("B15123458");
    f.Serie = QStringLiteral("A");
    f.Numero = QStringLiteral("2024/0031");
    f.FechaFactura = fecha;
    f.FechaVencimiento = fecha.addDays(30);
    f.ItemIRPF = QStringLiteral("0");
    f.Lineas.Abrir();
    AnadirLinea(f, {QStringLiteral("Mantemento de alumeado público"), 3, 10, 0, 21});
    AnadirLinea(f, {QStringLiteral("Material eléctrico"), 2, 50, 10, 10});
}

// Persona física a persona física, IRPF 15, sin serie ni vencimiento.
inline void FacturaFisica(Factura& f) {
    PonerClientePorDefecto(f);
    DatosEmisor& e = f.Emisor;
    e.TipoPersona = QLatin1Char('F');
    e.Nombre = QStringLiteral("Xosé");
    e.Apellido1 = QStringLiteral("Fernández");
    e.Apellido2 = QStringLiteral("Vázquez");
    e.Direccion = QStringLiteral("Lugar de Vilar, 4");
    e.CP = QStringLiteral("15318");
    e.Poblacion = QStringLiteral("Abegondo");
    e.Provincia = QStringLiteral("A Coruña");
    e.NIF = QStringLiteral("32654321K");
    e.Mail = QStringLiteral("xose@correo.example");
    e.Entidad = QStringLiteral("2077");
    e.Oficina = QStringLiteral("0024");
    e.DC = QStringLiteral("00");
    e.Cuenta = QStringLiteral("3102575766");
    e.IBAN = QStringLiteral("ES7620770024003102575766");

    // Comprador persona física: nombre y apellidos en las casillas de la
    // oficina contable y de la unidad tramitadora.
    DatosCliente& c = f.Cliente;
    c.TipoPersona = QLatin1Char('F');
    c.Direccion = QStringLiteral("Rúa Nova, 3");
    c.CP = QStringLiteral("15680");
    c.Poblacion = QStringLiteral("Ordes");
    c.NIF = QStringLiteral("12345678Z");
    c.Contacto.clear();
    f.Centros[OficinaContable].Nombre = QStringLiteral("Ana");
    f.Centros[OficinaContable].Codigo = QStringLiteral("López");
    f.Centros[UnidadTramitadora].Nombre = QStringLiteral("García");

    f.Serie.clear();
    f.Numero = QStringLiteral("7");
    f.FechaFactura = QDate(2021, 12, 31);
    f.FechaVencimiento = QDate();
    f.ItemIRPF = QStringLiteral("15");
    f.Lineas.Abrir();
    AnadirLinea(f, {QStringLiteral("Asesoría fiscal"), 1, 100, 0, 21});
    AnadirLinea(f, {QStringLiteral("Honorarios"), 4, 37.5, 5, 21});
    AnadirLinea(f, {QStringLiteral("Desprazamentos"), 3, 0.125, 0, 21});
}

// El documento como lista de "ruta=texto" de sus elementos con texto, en orden
// (la ruta sin la raíz), para comprobar partes sin depender de la disposición.
inline QStringList Aplanar(const QByteArray& xml) {
    QStringList salida, ruta;
    QXmlStreamReader r(xml);
    QString texto;
    bool hijos = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ruta << r.name().toString();
            texto.clear();
            hijos = false;
        } else if (r.isCharacters() && !r.isWhitespace()) {
            texto += r.text();
        } else if (r.isEndElement()) {
            if (!hijos && ruta.size() > 1)
                salida << ruta.mid(1).join(QLatin1Char('/')) + QLatin1Char('=') + texto;
            ruta.removeLast();
            texto.clear();
            hijos = true;
        }
    }
    if (r.hasError())
        salida << QStringLiteral("ERROR=") + r.errorString();
    return salida;
}

// Las entradas que empiezan por un prefijo de ruta, sin el prefijo.
inline QStringList Bajo(const QStringList& plano, const QString& prefijo) {
    QStringList r;
    for (const QString& s : plano) {
        if (s.startsWith(prefijo + QLatin1Char('/')))
            r << s.mid(prefijo.size() + 1);
    }
    return r;
}
