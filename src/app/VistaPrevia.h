#pragma once

#include <QString>
#include <functional>

class Dialogos;
class Factura;
class QWidget;
struct EstadoPrincipal;

// "Vista previa": la factura que se está haciendo, tal como se escribiría, en
// la vista previa de impresión de Qt (QPrintPreviewDialog), desde la que se
// imprime o, con "Guardar en PDF", se guarda. Lo que impediría escribirla
// (sin datos bancarios, un documento que no se puede leer como factura) se
// dice antes de abrirla, y entonces no se abre. El QR tributario es el que
// llevaría al generarla ahora (urlQr, con la factura ya preparada); sin
// urlQr, ninguno: nunca el de una factura generada antes.
void MostrarVistaPrevia(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                        QWidget* padre, const std::function<QString(Factura&)>& urlQr = {},
                        const std::function<QString(const QString&)>& propios = {});
