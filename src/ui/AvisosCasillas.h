#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;

// Guarda a la etiqueta de aviso el sitio de tantas líneas aunque esté oculta.
void ReservarSitio(QLabel* aviso, int lineas);

// Lo que no vale de lo tecleado, dicho donde se teclea: la casilla se enmarca
// en rojo con el problema como pista, y una etiqueta de aviso (roja, oculta
// sin problemas) los lista con el nombre del dato. Se mira al escribir y al
// poner el texto el programa.
class AvisosCasillas : public QObject {
    Q_OBJECT
public:
    using Regla = std::function<QString(const QString&)>;

    // breve: la etiqueta solo nombra los datos que no valen (donde no hay
    // sitio); el problema entero va en la pista de cada casilla.
    AvisosCasillas(QLabel* aviso, QObject* padre, bool breve = false);

    // dato: como lo llama la ventana ("N.I.F.", "C.P."...).
    void Vigilar(QLineEdit* casilla, const QString& dato, Regla problema);
    // "dato: problema" de cada casilla que no vale, en el orden vigilado.
    QStringList Problemas() const;

private:
    void Revisar();

    struct Vigilada {
        QLineEdit* casilla;
        QString dato;
        Regla problema;
    };
    QLabel* aviso_;
    bool breve_;
    QList<Vigilada> casillas_;
};
