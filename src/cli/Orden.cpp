#include "Orden.h"

#include "CarpetaDatos.h"

#include <QCoreApplication>

void Escribir(std::FILE* destino, const QString& texto) {
    const QByteArray b = texto.toLocal8Bit();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), destino);
    std::fputc('\n', destino);
    std::fflush(destino);
}

QString CarpetaDelPrograma() {
    return CarpetaDatos(QCoreApplication::applicationDirPath());
}

QString TextoUso() {
    QString texto = QStringLiteral("Uso:\n");
    for (const OrdenCli& orden : Ordenes())
        texto += QStringLiteral("  velandra-cli ") + orden.uso + QLatin1Char('\n');
    texto += QStringLiteral("  velandra-cli --donde\n  velandra-cli --version\n");
    for (const OrdenCli& orden : Ordenes()) {
        texto += QLatin1Char('\n');
        const QStringList lineas = orden.ayuda.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lineas.size(); ++i)
            texto += (i == 0 ? orden.nombre.leftJustified(10) : QString(10, QLatin1Char(' '))) +
                     lineas[i] + QLatin1Char('\n');
    }
    texto += QStringLiteral("\n--donde   Muestra la carpeta de Registro.Ini y los demás ficheros.");
    return texto;
}

int ErrorUso(const QString& motivo) {
    Escribir(stderr, QStringLiteral("velandra-cli: ") + motivo + QLatin1Char('\n') + TextoUso());
    return SalidaUso;
}

Argumentos::Argumentos(const QStringList& argumentos, const QStringList& conValor,
                       const QStringList& sinValor) {
    for (qsizetype i = 0; i < argumentos.size() && error_.isEmpty(); ++i) {
        const QString& a = argumentos[i];
        if (!a.startsWith(QLatin1String("--"))) {
            if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
                error_ = QStringLiteral("opción desconocida \"%1\".").arg(a);
            else
                posicionales_ << a;
            continue;
        }
        const qsizetype igual = a.indexOf(QLatin1Char('='));
        const QString nombre = igual < 0 ? a : a.left(igual);
        if (sinValor.contains(nombre)) {
            if (igual >= 0)
                error_ = QStringLiteral("%1 no lleva valor.").arg(nombre);
            opciones_ << nombre;
            valores_ << QString();
        } else if (conValor.contains(nombre)) {
            QString valor;
            if (igual >= 0)
                valor = a.mid(igual + 1);
            else if (i + 1 < argumentos.size())
                valor = argumentos[++i];
            else
                error_ = QStringLiteral("falta el valor de %1.").arg(nombre);
            if (error_.isEmpty() && valor.isEmpty())
                error_ = QStringLiteral("el valor de %1 está vacío.").arg(nombre);
            opciones_ << nombre;
            valores_ << valor;
        } else {
            error_ = QStringLiteral("opción desconocida \"%1\".").arg(a);
        }
    }
}

QString Argumentos::Valor(const QString& opcion) const {
    const qsizetype i = opciones_.lastIndexOf(opcion);
    return i < 0 ? QString() : valores_[i];
}

bool Argumentos::Tiene(const QString& opcion) const {
    return opciones_.contains(opcion);
}
