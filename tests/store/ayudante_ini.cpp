// Otro proceso de Velandra para las pruebas de ficheros: guarda, lee o importa
// como lo haría una ventana o velandra-cli, mientras la prueba hace lo suyo.
//
//   ayudante_ini guardar misdatos|autofirma CARPETA
//       por cada línea r que lee de su entrada, guarda su sección con valores
//       que llevan r y escribe r en su salida; acaba al cerrarse la entrada
//   ayudante_ini alternar CARPETA N
//       guarda N veces el emisor, alternando EmisorDePrueba("X") y ("Y")
//   ayudante_ini suma NOMBRE
//       la suma con la que el lector busca ese nombre
//   ayudante_ini importar FICHERO
//       importa el fichero y escribe "memoria_base_kb pico_kb mensaje"
#include "Error.h"
#include "Importacion.h"
#include "IniVista.h"
#include "Registro.h"
#include "comun/Emisores.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Memoria residente (VmRSS) o su pico (VmHWM) del proceso, en KB. No con
// getrusage: su máximo arrastra el del proceso que lo lanzó.
long MemoriaKB(const char* campo) {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linea : estado.readAll().split('\n')) {
        if (linea.startsWith(campo))
            return linea.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int Guardar(const QString& seccion, const QString& carpeta) {
    std::string linea;
    while (std::getline(std::cin, linea)) {
        const QString r = QString::fromStdString(linea);
        if (seccion == QLatin1String("misdatos")) {
            GuardarMisDatos(carpeta, EmisorDePrueba(r));
        } else {
            AjustesAutoFirma a;
            a.RUTAPROGRAMA = QStringLiteral("/opt/autofirma-") + r;
            a.PROGRAMA = QStringLiteral("autofirma-") + r;
            a.COMANDO = QStringLiteral("Sign -gui ") + r;
            a.FIRMA = QStringLiteral("-format XADES ") + r;
            GuardarAutoFirma(carpeta, a);
        }
        std::printf("%s\n", linea.c_str());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    try {
        if (a.size() == 4 && a[1] == QLatin1String("guardar"))
            return Guardar(a[2], a[3]);
        if (a.size() == 4 && a[1] == QLatin1String("alternar")) {
            for (int i = 0; i < a[3].toInt(); ++i)
                GuardarMisDatos(a[2],
                                EmisorDePrueba(i % 2 ? QStringLiteral("Y") : QStringLiteral("X")));
            return 0;
        }
        if (a.size() == 3 && a[1] == QLatin1String("suma")) {
            std::printf("%llu\n", static_cast<unsigned long long>(VistaIni::Suma(a[2])));
            return 0;
        }
        if (a.size() == 3 && a[1] == QLatin1String("importar")) {
            const long base = MemoriaKB("VmRSS:");
            QTemporaryDir programa;
            Factura f;
            f.Lineas.Abrir();
            PeticionImportacion peticion;
            peticion.carpetaPrograma = programa.path();
            peticion.fichero = a[2];
            peticion.idioma = QLocale(QLocale::Spanish, QLocale::Spain);
            QString mensaje;
            try {
                Importar(f, peticion);
            } catch (const ErrorVelandra& e) {
                mensaje = e.mensaje();
            }
            std::printf("%ld %ld %s\n", base, MemoriaKB("VmHWM:"), qPrintable(mensaje));
            return 0;
        }
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return 1;
    }
    std::fprintf(stderr, "uso: ayudante_ini guardar|alternar|suma|importar ...\n");
    return 2;
}
