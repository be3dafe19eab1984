#pragma once

#include <bit>
#include <cstdint>
#include <optional>

// Un número que puede estar vacío, en 8 bytes: std::optional<double> ocupa 16
// y una línea de factura lleva siete. Vacío es un NaN con una carga que
// ninguna cuenta produce (las cuentas dan NaN silenciosos); un NaN que llegue
// con esa misma carga se guarda como el NaN silencioso de siempre, así que
// vacío y valor nunca se confunden. Se guardan los bits, no el double: copiar
// no toca la carga.
class CifraOpcional {
public:
    constexpr CifraOpcional() noexcept = default;
    constexpr CifraOpcional(std::nullopt_t) noexcept {}
    constexpr CifraOpcional(double valor) noexcept : bits_(BitsDe(valor)) {}
    constexpr CifraOpcional(const std::optional<double>& valor) noexcept
        : bits_(valor ? BitsDe(*valor) : kVacia) {}

    constexpr bool has_value() const noexcept { return bits_ != kVacia; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Como en std::optional: leer una vacía con * no está definido; aquí da NaN.
    constexpr double operator*() const noexcept { return std::bit_cast<double>(bits_); }
    constexpr double value_or(double otro) const noexcept { return has_value() ? **this : otro; }
    double value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return **this;
    }
    constexpr void reset() noexcept { bits_ = kVacia; }

    constexpr operator std::optional<double>() const noexcept {
        return has_value() ? std::optional<double>(**this) : std::nullopt;
    }

    // Las comparaciones de std::optional: vacía solo es igual a vacía.
    friend constexpr bool operator==(const CifraOpcional& a, const CifraOpcional& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend constexpr bool operator==(const CifraOpcional& a,
                                     const std::optional<double>& b) noexcept {
        return a == CifraOpcional(b);
    }
    friend constexpr bool operator==(const CifraOpcional& a, double b) noexcept {
        return a.has_value() && *a == b;
    }
    friend constexpr bool operator==(const CifraOpcional& a, std::nullopt_t) noexcept {
        return !a.has_value();
    }

private:
    // NaN señalizador con carga 0x5645 ("VE"): ninguna operación lo devuelve.
    static constexpr std::uint64_t kVacia = 0x7FF0'0000'0000'5645ULL;
    static constexpr std::uint64_t kNaN = 0x7FF8'0000'0000'0000ULL;

    static constexpr std::uint64_t BitsDe(double valor) noexcept {
        const auto bits = std::bit_cast<std::uint64_t>(valor);
        return bits == kVacia ? kNaN : bits;
    }

    std::uint64_t bits_ = kVacia;
};

static_assert(sizeof(CifraOpcional) == sizeof(double));
