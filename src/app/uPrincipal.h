#pragma once

#include "DialogosQt.h"
#include "Factura.h"

#include <QCoreApplication>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProcess;
class QRadioButton;
class QToolButton;
class RejillaLineas;
class PieRejilla;

// Lista del IRPF: avisa cuando se cierra su desplegable, haya cambiado o no.
class ListaIRPF;

// La ventana principal. Refleja en sus controles la factura del núcleo: copia
// los controles a Factura antes de cada acción (VolcarAFactura) y Factura a
// los controles después (MostrarFactura). Las reglas son del núcleo.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QString carpetaPrograma = QCoreApplication::applicationDirPath(),
                    QWidget* padre = nullptr);
    ~TForm2() override;

    Factura& factura() { return factura_; }
    EstadoPrincipal& estado() { return estado_; }
    const QString& CarpetaPrograma() const { return carpeta_; }

    // Espera modal a AutoFirma: la ventana sigue pintándose, con un indicador
    // de ocupado, y no atiende nada hasta que el proceso termina.
    void EsperarProceso(QProcess& proceso);

protected:
    void showEvent(QShowEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // Construcción.
    void CrearControles();
    QWidget* CrearBandaPartes();
    QWidget* CrearBandaDetalle();
    QWidget* CrearBandaPagoTotales();
    QWidget* CrearBarraBotones();
    void FijarOrdenTabulacion();

    // Reflejo de la factura.
    void VolcarAFactura();
    void MostrarFactura();
    void MostrarTotales();
    // Ejecuta una acción: vuelca, ejecuta y muestra; un ErrorVelandra la
    // termina y se enseña en el diálogo de error (salvo si es silencioso).
    bool Accion(const std::function<void()>& accion, bool silencioso = false);

    void DisposicionEmisor();
    void DisposicionCliente();

    // Manejadores.
    void FormShow();
    bool FormKeyPress(QKeyEvent* tecla);
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void Button2Click();
    void Button4Click();
    void VALIDARClick();
    void Button5Click();
    void AdvSmoothButton4Click();
    void AdvSmoothButton2Click();
    void CheckBox1Click();
    void CheckBox1MouseUp(Qt::MouseButton boton);
    void Edit17Enter();
    void ComboBox1CloseUp();
    void ComboBox1Exit();
    void SMDBGrid1ColExit();
    void SMDBGrid1DblClick();
    void SMDBGrid1KeyPress();
    void CambioExpediente(const std::function<void()>& fijar);

    QString carpeta_;
    Factura factura_;
    EstadoPrincipal estado_;
    DialogosQt dialogos_;
    bool mostrado_ = false;
    int profundidad_ = 0;
    bool mostrando_ = false;
    // Disposición del comprador: solo la cambia la importación.
    enum class Comprador { Inicial, Juridica, Fisica } comprador_ = Comprador::Inicial;

    // Mis Datos.
    QGroupBox* GroupBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label19 = nullptr, *Label20 = nullptr, *Label26 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr, *Edit18 = nullptr, *Edit19 = nullptr,
              *Edit20 = nullptr, *Edit26 = nullptr, *Edit28 = nullptr;
    QRadioButton *RadioButton3 = nullptr, *RadioButton4 = nullptr;
    // Cliente.
    QLabel *Label7 = nullptr, *Label27 = nullptr, *Label36 = nullptr, *Label21 = nullptr,
           *Label22 = nullptr;
    QLineEdit *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr,
              *Edit11 = nullptr, *Edit12 = nullptr, *Edit27 = nullptr, *Edit33 = nullptr,
              *Edit34 = nullptr, *Edit21 = nullptr, *Edit22 = nullptr, *Edit23 = nullptr,
              *Edit35 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QRadioButton *RadioButton5 = nullptr, *RadioButton6 = nullptr;
    // Detalle.
    RejillaLineas* SMDBGrid1 = nullptr;
    PieRejilla* pie_ = nullptr;
    QLineEdit* DBEdit1 = nullptr;
    QCheckBox* DBCheckBox1 = nullptr;
    QDateEdit* RzDBDateTimeEdit1 = nullptr;
    // Forma de pago.
    QLineEdit *Edit13 = nullptr, *Edit14 = nullptr, *Edit15 = nullptr, *Edit16 = nullptr,
              *Edit17 = nullptr, *Edit24 = nullptr, *Edit25 = nullptr;
    QDateEdit *FechaFactura = nullptr, *FechaVencimiento = nullptr;
    // Totales.
    QLineEdit *eBruto = nullptr, *eDto = nullptr, *eBase = nullptr, *eIva = nullptr,
              *eIRPF = nullptr, *eTotal = nullptr;
    ListaIRPF* ComboBox1 = nullptr;
    // Botones.
    QToolButton *AdvSmoothButton2 = nullptr, *AdvSmoothButton3 = nullptr,
                *AdvSmoothButton1 = nullptr, *AdvSmoothButton5 = nullptr,
                *AdvSmoothButton6 = nullptr, *AdvSmoothButton4 = nullptr;
};
