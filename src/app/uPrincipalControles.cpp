// Los manejadores de los controles de los paneles de la ventana principal
// (TForm2): el tipo de persona del emisor y del comprador, el concello
// ("Admón. del estado." y "Elegir concello") y lo elegido la última vez, el
// I.R.P.F., la cuenta y la rejilla de líneas con el expediente. Lo demás de
// la ventana, en uPrincipal.cpp.
#include "uPrincipal.h"

#include "Concellos.h"
#include "Cuentas.h"
#include "Dialogos.h"
#include "Error.h"
#include "EstadoPrincipal.h"
#include "ListaDesplegable.h"
#include "PanelCliente.h"
#include "PanelDetalle.h"
#include "PanelPagoTotales.h"
#include "Registro.h"
#include "RejillaLineas.h"
#include "Totales.h"
#include "uAdmon.h"

#include <QCheckBox>

namespace {

const QString kTitulo = QStringLiteral("Velandra");

} // namespace

void TForm2::RadioButton3Click() {
    Accion([this] { factura_.Emisor.Contacto.clear(); });
}

void TForm2::RadioButton4Click() {
    // La disposición de persona física vacía y oculta el contacto.
    Accion([] {});
}

// Disposiciones del comprador. Solo la importación cambia su tipo, y lo que
// lee queda después: el contacto leído se conserva salvo en persona física,
// cuya disposición lo vacía.
void TForm2::RadioButton5Click() {
    cliente_->ElegirComprador(PanelCliente::Comprador::Juridica);
}

void TForm2::RadioButton6Click() {
    cliente_->ElegirComprador(PanelCliente::Comprador::Fisica);
}

void TForm2::CheckBox1Click() {
    if (!cliente_->CheckBox1->isChecked() || estado_.Importando)
        return;
    TomarConcello(true);
}

void TForm2::ElegirConcello() {
    // El botón visible hace lo mismo que marcar "Admón. del estado.".
    if (estado_.Importando)
        return;
    TomarConcello(true);
}

void TForm2::TomarConcello(bool tomar) {
    // El nombre del concello aceptado (vacío si lo que se aceptó no está
    // guardado); nada si no se aceptó.
    std::optional<QString> aceptado;
    Accion([this, tomar, &aceptado] {
        TFormAdmon admon(carpeta_, dialogos_, this);
        admon.PonerCentros(factura_.CentrosOcultos);
        admon.PonerComprador(factura_.Cliente);
        admon.exec();
        if (!tomar || admon.Tag != 25)
            return;
        // Lo que se ve en la ventana al aceptar es el comprador de la factura.
        TomarCentros(factura_, admon.Centros());
        TomarComprador(factura_.Cliente, admon.Comprador());
        aceptado = admon.ConcelloSeleccionado;
    });
    if (!aceptado)
        return;
    // El concello aceptado vuelve la próxima vez; uno sin guardar, no.
    if (aceptado->isEmpty()) {
        MostrarEstado(QStringLiteral("Este comprador no está guardado en Concellos.Ini: guárdelo "
                                     "en «Elegir concello» para tenerlo la próxima vez."));
        return;
    }
    try {
        GuardarConcelloElegido(carpeta_, *aceptado);
    } catch (const ErrorVelandra& e) {
        MostrarEstado(
            QStringLiteral("No se pudo recordar el concello elegido: %1").arg(e.mensaje()));
    }
}

void TForm2::RestaurarElegidos() {
    // El concello y el I.R.P.F. de la última vez. Un concello que ya no está
    // se dice: la factura no va a otro sin que el usuario lo sepa.
    const QString concello = LeerConcelloElegido(carpeta_);
    if (!concello.isEmpty()) {
        std::optional<DatosConcello> datos;
        try {
            datos = LeerConcello(carpeta_, concello);
        } catch (const ErrorVelandra&) {
        }
        if (datos) {
            TomarComprador(factura_.Cliente, datos->Comprador);
            TomarCentros(factura_, datos->Centros);
        } else {
            const QString texto =
                QStringLiteral("El concello «%1», elegido la última vez, no está en "
                               "Concellos.Ini. La factura va a %2 hasta que elija otro en "
                               "«Elegir concello» (Ctrl+Mayús+E).")
                    .arg(concello, factura_.Cliente.Nombre);
            dialogos_->Mensaje(kTitulo, texto, Dialogos::Icono::Aviso);
            MostrarEstado(texto);
        }
    }
    const QString irpf = LeerTipoIRPF(carpeta_);
    if (!irpf.isEmpty() && Factura::ItemsIRPF().contains(irpf) && irpf != factura_.ItemIRPF) {
        factura_.ItemIRPF = irpf;
        CalcularTotales(factura_);
    }
    irpfRecordado_ = factura_.ItemIRPF;
}

void TForm2::RecordarIRPF() {
    if (factura_.ItemIRPF.isEmpty() || factura_.ItemIRPF == irpfRecordado_)
        return;
    try {
        GuardarTipoIRPF(carpeta_, factura_.ItemIRPF);
        irpfRecordado_ = factura_.ItemIRPF;
    } catch (const ErrorVelandra&) {
        // Solo es lo que se propone la próxima vez.
    }
}

void TForm2::CheckBox1MouseUp(Qt::MouseButton boton) {
    // Botón derecho: solo para ver; no se toma nada de vuelta.
    if (boton != Qt::RightButton)
        return;
    TomarConcello(false);
}

void TForm2::Edit17Enter() {
    Accion([this] { CompletarCuenta(factura_.Emisor, factura_.CuentaCompleta); });
}

void TForm2::ComboBox1CloseUp() {
    // Los fallos del cálculo al cerrar la lista no se dicen.
    Accion([this] { CalcularTotales(factura_); }, true);
    RecordarIRPF();
}

void TForm2::ComboBox1Exit() {
    // Vacía, pone "0"; y lo que se ve es lo que se retiene: queda elegido.
    ListaDesplegable* lista = pago_->ComboBox1;
    if (lista->currentText().isEmpty()) {
        lista->setCurrentIndex(static_cast<int>(Factura::ItemsIRPF().indexOf(QStringLiteral("0"))));
        lista->setEditText(QStringLiteral("0"));
    }
    // Un tipo tecleado también se recuerda.
    Accion([] {});
    RecordarIRPF();
}

void TForm2::SMDBGrid1ColExit() {
    Accion([this] { ReglaSalidaColumna(factura_.Lineas); });
}

void TForm2::SMDBGrid1DblClick() {
    if (!dialogos_->Preguntar(kTitulo, QStringLiteral("¿Desea Eliminar linea?")))
        return;
    Accion([this] { factura_.Lineas.Borrar(); });
}

void TForm2::SMDBGrid1KeyPress() {
    int siguiente = -1;
    RejillaLineas* rejilla = detalle_->SMDBGrid1;
    const int columna = rejilla->currentIndex().isValid() ? rejilla->currentIndex().column() : 0;
    Accion([&] { siguiente = ReglaIntro(factura_.Lineas, columna); });
    if (siguiente >= 0)
        rejilla->ElegirColumna(siguiente);
}

void TForm2::CambioExpediente(const std::function<void()>& fijar) {
    Accion([this, &fijar] {
        if (!factura_.Lineas.Pendiente())
            factura_.Lineas.Editar();
        fijar();
    });
}
