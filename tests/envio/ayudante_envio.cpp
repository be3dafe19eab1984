// Otro proceso de Velandra que envía lo que espera en la cola, con la hora
// que se le da, para que la prueba lo mate entre peticiones.
//
//   ayudante_envio BASE DIRECCION CA P12 CLAVE MILISEGUNDOS_EPOCA
#include "PruebaEnvio.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 7)
        return 2;
    try {
        const QDateTime ahora = QDateTime::fromMSecsSinceEpoch(a[6].toLongLong(), Qt::UTC);
        const ConexionEnvio conexion(a[1]);
        ColaEnvio cola(conexion.Base(), [ahora] { return ahora; });
        AjustesEnvio ajustes;
        ajustes.ModoVerifactu = true;
        ajustes.Direccion = a[2];
        ajustes.Ca = a[3];
        ajustes.EsperaRespuestaMs = 20000;
        const CredencialEnvio credencial = CredencialPrueba(a[4], a[5].toUtf8());
        const ResultadoEnvio r = cola.EnviarPendientes(ajustes, credencial);
        std::printf("peticiones %d pendientes %d\n", r.Peticiones, r.Pendientes);
        return 0;
    } catch (const ErrorVelandra& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
