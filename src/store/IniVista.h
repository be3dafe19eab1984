#pragma once

#include "IniNombres.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

// Un fichero INI analizado de una vez, para responder muchas lecturas sin
// volver al texto: todo el texto y, por cada clave, sus posiciones en él; una
// lectura de cientos de miles de claves son unos pocos bloques de memoria, no
// uno por nombre y valor.
//
// Como Windows: solo cuenta la primera sección de cada nombre y, en ella, la
// primera clave de cada nombre; las claves antes de toda sección no son de
// ninguna.
class VistaIni {
public:
    void Analizar(QString texto);

    bool TieneSeccion(const QString& seccion) const;
    // El valor como se lee (sin blancos alrededor, sin las comillas que lo
    // encierran, cortado a 2047 caracteres), sin copiarlo: vale mientras viva
    // la vista.
    std::optional<QStringView> Valor(const QString& seccion, const QString& clave) const;
    // Los nombres de las claves de la sección, en el orden del fichero, cada
    // uno una vez.
    QStringList Claves(const QString& seccion) const;

private:
    struct Clave {
        qsizetype linea; // inicio de la línea; el nombre llega hasta el '='
        qsizetype valor; // tras el '='
        qsizetype fin;   // fin de la línea
        quint32 seccion : 31;
        quint32 primera : 1; // la primera de su nombre en la sección: la que vale
        quint32 suma;
    };

    qsizetype Seccion(const QString& seccion) const {
        if (ultimoIndice_ == -2 || seccion != ultimaSeccion_) {
            ultimaSeccion_ = seccion;
            ultimoIndice_ = secciones_.value(Plegar(seccion), -1);
        }
        return ultimoIndice_;
    }
    QStringView Nombre(const Clave& c) const {
        return Recortar(QStringView(texto_).sliced(c.linea, c.valor - 1 - c.linea));
    }
    QStringView ValorCrudo(const Clave& c) const {
        return QStringView(texto_).sliced(c.valor, c.fin - c.valor);
    }
    // Índice de la clave (la primera de ese nombre en la sección), o -1.
    qsizetype Buscar(qsizetype seccion, QStringView nombre) const;

    QString texto_;
    std::vector<Clave> claves_; // en el orden del fichero
    // Tabla abierta: la suma de la clave en los 32 bits altos y su índice + 1
    // en los bajos (0, libre), para descartar sin ir a la clave; solo la
    // primera clave de cada nombre en su sección.
    std::vector<quint64> tabla_;
    QHash<QString, qsizetype> secciones_;                 // nombre plegado -> índice
    std::vector<std::pair<qsizetype, qsizetype>> rangos_; // por sección, sus claves
    // La última sección pedida, tal como se pidió: una importación pide miles
    // de claves seguidas de la misma.
    mutable QString ultimaSeccion_;
    mutable qsizetype ultimoIndice_ = -2;
    // La clave que sigue a la última encontrada: quien lee las claves en el
    // orden del fichero la encuentra sin buscarla.
    mutable std::size_t siguiente_ = 0;
};
