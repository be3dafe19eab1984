#pragma once

class Dialogos;
class Factura;
class QWidget;
struct EstadoPrincipal;

// "Vista previa": la factura que se está haciendo, tal como se escribiría, en
// la vista previa de impresión de Qt (QPrintPreviewDialog), desde la que se
// imprime o, con "Guardar en PDF", se guarda. Lo que impediría escribirla
// (sin datos bancarios, un documento que no se puede leer como factura) se
// dice antes de abrirla, y entonces no se abre.
void MostrarVistaPrevia(Factura& factura, EstadoPrincipal& estado, Dialogos& dialogos,
                        QWidget* padre);
