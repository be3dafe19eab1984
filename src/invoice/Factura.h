#pragma once

#include "Memoria.h"
#include "Rectificativa.h"

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// El emisor ("Mis Datos"), guardado en Registro.Ini.
struct DatosEmisor {
    QChar TipoPersona = QLatin1Char('J'); // 'J' jurídica, 'F' física
    QString Nombre, Apellido1, Apellido2, Direccion, CP, Poblacion, Provincia, NIF, Contacto, Mail;
    QString Entidad, Oficina, DC, Cuenta, IBAN;
};

// El comprador: el organismo al que se factura.
struct DatosCliente {
    QChar TipoPersona = QLatin1Char('J');
    QString Nombre, Direccion, CP, Poblacion, Provincia, NIF, Contacto;
};

// Una oficina DIR3 del comprador.
struct CentroAdministrativo {
    QString Codigo, Nombre, Rol;
};

// Los tres centros, en el orden de las casillas de la ventana.
enum IndiceCentro { OrganoGestor = 0, OficinaContable = 1, UnidadTramitadora = 2 };

// Sumas del último cálculo de totales, para seguir sumando cuando solo se ha
// añadido una línea al final (mismas sumas en el mismo orden).
struct SumasTotales {
    bool validas = false;
    quint64 version = 0;
    int lineas = 0;
    double S = 0, D = 0, B0 = 0, B4 = 0, B10 = 0, B21 = 0;
};

// La factura que se edita: una sola a la vez, la de la ventana principal.
// Guarda sus totales al día (cada publicación o borrado de una línea los
// recalcula) y avisa a sus observadores cuando cambian.
class Factura {
public:
    Factura();
    Factura(const Factura&) = delete;
    Factura& operator=(const Factura&) = delete;

    // Un observador se entera de que cambiaron los totales (y con ellos las
    // líneas guardadas). Fuera de un lote se le avisa al momento; dentro, una
    // sola vez, al cerrarse el lote más exterior. No debe lanzar.
    using Observador = std::function<void()>;
    int Observar(Observador observador); // devuelve con qué dejar de observar
    void DejarDeObservar(int id);
    void Avisar() {
        // En línea: cada línea publicada pasa por aquí, casi siempre sin nadie
        // a quien avisar o dentro de un lote.
        if (lotes_ > 0)
            avisoPendiente_ = true;
        else if (!observadores_.empty())
            AvisarAhora();
    }
    // Dentro de un lote, avisa ya de lo pendiente: antes de un diálogo, para
    // que lo que el usuario ve detrás esté al día.
    void AvisarYa();

    // Lote: lo que cambia mientras vive se avisa una vez al terminar. Se
    // anidan: una importación de miles de líneas dentro de una acción de la
    // ventana avisa una sola vez, al acabar la acción.
    class Lote {
    public:
        explicit Lote(Factura& factura);
        ~Lote();
        Lote(const Lote&) = delete;
        Lote& operator=(const Lote&) = delete;

    private:
        Factura& factura_;
    };

    QString Serie, Numero;
    QDate FechaFactura, FechaVencimiento;
    // Texto del elemento elegido en la lista del IRPF ("0", "15", "18", "19");
    // vacío cuando no hay elemento elegido (se escribió otra cosa).
    QString ItemIRPF = QStringLiteral("0");
    QString CuentaCompleta;
    double TotalBruto = 0, TotalDescuento = 0, BaseImponible = 0, CuotaIva = 0, CuotaIRPF = 0,
           TotalFactura = 0;

    DatosEmisor Emisor;
    DatosCliente Cliente;
    // Casillas visibles de los centros (Edit33/34, Edit21/22, Edit23/35). Con un
    // comprador persona física, Edit21, Edit22 y Edit23 guardan su nombre y
    // apellidos: Centros[OficinaContable].Nombre, .Codigo y
    // Centros[UnidadTramitadora].Nombre.
    std::array<CentroAdministrativo, 3> Centros;
    // Copias ocultas (eGestor/eGestorName, eOficina/..., eUnidad/...).
    std::array<CentroAdministrativo, 3> CentrosOcultos;
    bool AdmonEstado = true; // casilla "Admón. del estado."
    // Solo en una factura rectificativa: qué corrige, por qué y cómo.
    std::optional<DatosRectificativa> Rectificativa;
    // La dirección del QR tributario del registro de esta factura; vacía si
    // no tiene registro (entonces el documento no la lleva).
    QString UrlQr;

    Memoria Lineas;
    SumasTotales Sumas;

    static const QStringList& ItemsIRPF();

private:
    void AvisarAhora();

    struct Suscripcion {
        int id;
        Observador observador;
    };
    std::vector<Suscripcion> observadores_;
    int siguienteId_ = 0;
    int lotes_ = 0;
    bool avisoPendiente_ = false;
};

// Rol Facturae de cada centro.
QString RolCentro(IndiceCentro centro);

// Con un comprador persona física, las casillas visibles de la oficina
// contable y del nombre de la unidad tramitadora guardan su nombre y
// apellidos: no son centros.
bool CasillaDeCentro(const Factura& factura, IndiceCentro centro, bool codigo);

// Los centros que se toman (de un concello elegido o de una importación) van
// a las copias ocultas y a las casillas visibles: la factura lleva lo que se
// ve. Las casillas que guardan el nombre de un comprador persona física no
// se tocan.
void TomarCentros(Factura& factura, const std::array<CentroAdministrativo, 3>& centros);
void TomarCentro(Factura& factura, IndiceCentro centro, const CentroAdministrativo& dado);

// Antes de generar, las casillas visibles de los centros pasan a sus copias
// ocultas, salvo las que guardan el nombre de un comprador persona física.
void CopiarCentrosVisibles(Factura& factura);
