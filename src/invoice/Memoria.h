#pragma once

#include "CifraOpcional.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// Campos de una línea, en su orden definido.
enum class CampoLinea {
    Descripcion,
    Cantidad,
    Precio,
    Dto,
    Importe,
    IvaLinea,
    iva,
    Total,
    Expediente,
    Exento,
    FECHA_EXPEDIENTE,
    DESCUENTO,
};

// Busca un campo por su nombre sin distinguir mayúsculas ("Iva", "Descuento"...).
std::optional<CampoLinea> CampoPorNombre(const QString& nombre);
bool EsCampoNumerico(CampoLinea campo);

// Una línea de factura. Cualquier campo puede estar vacío: un número vacío lee
// 0, una fecha vacía la fecha cero y Exento vacío lee falso.
struct Linea {
    QString Descripcion;
    // 8 bytes cada uno (CifraOpcional.h): la línea ocupa 120 bytes, no 176.
    CifraOpcional Cantidad, Precio, Dto, Importe, iva, Total, DESCUENTO;
    QString Expediente;
    std::optional<bool> Exento;
    // La descripción dada pasaba de LargoDescripcion y se cortó: la
    // comprobación de la factura lo avisa (nada se corta sin decirlo).
    // Junto a Exento: una importación de 100 000 líneas ocupa 0,8 MB menos.
    bool DescripcionCortada = false;
    QDate FECHA_EXPEDIENTE;

    static constexpr int LargoDescripcion = 150;
    static constexpr int LargoExpediente = 100;

    double Numero(CampoLinea campo) const;
    std::optional<double> NumeroOpcional(CampoLinea campo) const;
    bool EsExento() const { return Exento.value_or(false); }
    QDate FechaExpediente() const;          // la fecha cero si está vacía
    double IvaLinea() const;                // IvaDeLinea (Calculo.h)
    QVariant Valor(CampoLinea campo) const; // QVariant nulo si el campo está vacío
};

// La tabla de líneas: lista ordenada con línea actual y tres estados.
// Aplica las reglas de las líneas (valores nuevos, regla de publicación, IVA
// calculado; sus cuentas en Calculo.h); tras cada publicación o borrado avisa
// a DespuesDePublicar, con el que la factura recalcula sus totales.
class Memoria {
public:
    enum class Estado { Navegando, Editando, Insertando };

    Memoria() = default;
    Memoria(const Memoria&) = delete;
    Memoria& operator=(const Memoria&) = delete;

    std::function<void()> DespuesDePublicar;

    // Apertura: cerrar y abrir descarta todas las líneas, pendiente incluida.
    void Abrir();
    void Cerrar();
    bool Abierta() const { return abierta_; }
    // Sitio para tantas líneas de una vez (una importación sabe cuántas vienen).
    void Reservar(int cuantas) { lineas_.reserve(static_cast<std::size_t>(cuantas)); }

    Estado estado() const { return estado_; }
    bool Pendiente() const { return estado_ != Estado::Navegando; }
    bool Modificada() const { return modificada_; }

    // Líneas guardadas (sin contar una nueva pendiente).
    int Cuantas() const { return static_cast<int>(lineas_.size()); }
    bool Vacia() const { return lineas_.empty(); }
    // Índice de la línea actual; -1 sin líneas. Insertando: donde irá la nueva.
    int Actual() const { return actual_; }
    const Linea& LineaEn(int indice) const { return lineas_.at(static_cast<std::size_t>(indice)); }
    // La línea actual tal como se ve: la pendiente si la hay.
    const Linea& LineaActual() const;

    void Anadir();
    void Insertar();
    void Editar();
    void FijarTexto(CampoLinea campo, const QString& texto);
    void FijarNumero(CampoLinea campo, std::optional<double> valor);
    void FijarLogico(CampoLinea campo, std::optional<bool> valor);
    void FijarFecha(CampoLinea campo, const QDate& fecha);
    void Publicar();
    void Cancelar();
    void Borrar();
    void Vaciar();

    // Recorrido: ir a la primera asienta la línea pendiente.
    void Primero();
    void Siguiente();
    bool Fin() const { return fin_; }
    void IrA(int indice);

    // Lee un campo de la línea actual por su nombre, sin distinguir mayúsculas.
    QVariant Leer(const QString& nombre) const;

    // Regla de asentar: una línea pendiente cambiada se publica; si solo tiene
    // sus valores nuevos (o nada cambió) se descarta.
    void Asentar();

    // Para el cálculo incremental de los totales: cada cambio guardado sube la
    // versión; UltimoCambioAnadioAlFinal dice si el último solo añadió una
    // línea al final de las que había en VersionAnterior.
    quint64 Version() const { return version_; }
    quint64 VersionAnterior() const { return versionAnterior_; }
    bool UltimoCambioAnadioAlFinal() const { return anadidaAlFinal_; }

private:
    void ComprobarAbierta() const;
    void ComprobarPendiente() const;
    void Empezar(bool alFinal);
    void CambioGuardado(bool anadidaAlFinal);

    std::vector<Linea> lineas_;
    Linea pendiente_;
    bool abierta_ = false;
    Estado estado_ = Estado::Navegando;
    bool modificada_ = false;
    bool nuevaAlFinal_ = false;
    int actual_ = -1;
    bool fin_ = true;
    quint64 version_ = 0;
    quint64 versionAnterior_ = 0;
    bool anadidaAlFinal_ = false;
};

// Reglas de la rejilla, como funciones sobre la tabla; sus cuentas, en Calculo.h.
// Al salir de una columna con una línea pendiente: Importe es el precio neto
// y Total = Cantidad × Importe.
void ReglaSalidaColumna(Memoria& memoria);

// Intro en la rejilla: devuelve la columna que se elige después; desde TOTAL
// (6) o I.V.A. % (7) publica la línea pendiente y vuelve a la columna 0.
int ReglaIntro(Memoria& memoria, int columnaActual);
