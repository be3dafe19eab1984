#pragma once

#include "EstadoPrincipal.h"
#include "Factura.h"

#include <QCoreApplication>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Dialogos;
class EnvioAlGenerar;
class PanelCliente;
class PanelDetalle;
class PanelEmisor;
class PanelPagoTotales;
class PanelRectificativa;
struct AsientoFactura;
class QFrame;
class QLabel;
class QProcess;
class QPushButton;
class QToolButton;
struct RegistroFirma;

// La ventana principal: cuatro bandas de paneles (partes: emisor y cliente;
// detalle; pago y totales; botones), con el aviso del primer arranque encima
// y la línea de estado debajo. Refleja en sus controles la factura del
// núcleo: los paneles copian los controles a Factura antes de cada acción
// (VolcarAFactura) y Factura a los controles después (MostrarFactura). Las
// reglas son del núcleo; aquí quedan los manejadores, el envoltorio de las
// acciones y el filtro de teclas.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    // carpetaPrograma: donde están Registro.Ini y Concellos.Ini. Sin
    // dialogos, la ventana usa los suyos (DialogosQt); los que use los pasa a
    // las ventanas que abre.
    explicit TForm2(QString carpetaPrograma = QCoreApplication::applicationDirPath(),
                    Dialogos* dialogos = nullptr, QWidget* padre = nullptr);
    ~TForm2() override;

    Factura& factura() { return factura_; }
    EstadoPrincipal& estado() { return estado_; }

    // Espera modal a AutoFirma: la ventana sigue pintándose, con un indicador
    // de ocupado y un botón "Cancelar" (que pide confirmación y cierra la
    // herramienta), y no atiende nada más hasta que el proceso termina.
    void EsperarProceso(QProcess& proceso);

    // La línea de estado, al pie de la ventana: dónde quedó lo último que se
    // guardó o firmó, con la ruta entera. Se puede seleccionar y copiar.
    void MostrarEstado(const QString& texto);
    QString TextoEstado() const;
    // La parte de la línea de estado que dice cuántos registros esperan su
    // envío a la Agencia o fallaron (VERI*FACTU); vacía si no hay nada que
    // decir. Se lee de nuevo al mostrarse, tras generar y tras "Facturas
    // emitidas".
    QString TextoEnvio() const;
    void ActualizarEnvio();
    // En VERI*FACTU, lo que sale a la Agencia tras cada factura generada.
    EnvioAlGenerar& EnvioAutomatico() { return *envio_; }

    // "Rectificar" en "Facturas emitidas": pregunta los datos de la
    // rectificación y pone en la ventana una factura nueva, rectificativa de
    // esa, con su comprador, sus centros y sus líneas.
    void Rectificar(const AsientoFactura& rectificada);

protected:
    void showEvent(QShowEvent* evento) override;
    void moveEvent(QMoveEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    // Construcción.
    void CrearControles();
    QWidget* CrearAvisoRegistro();
    QWidget* CrearBarraBotones();
    QWidget* CrearBarraEstado();
    QLabel* CrearLineaEnvio(QWidget* barra);
    void ConectarPaneles();
    void FijarOrdenTabulacion();
    // El tamaño de siempre donde cabe; si no, lo que deje la pantalla, con la
    // barra de título dentro.
    void AjustarAPantalla();

    // Reflejo de la factura.
    void VolcarAFactura();
    void MostrarFactura();
    // Ejecuta una acción: vuelca, ejecuta y muestra; un ErrorVelandra la
    // termina y se enseña en el diálogo de error (salvo si es silencioso).
    bool Accion(const std::function<void()>& accion, bool silencioso = false);

    // Manejadores.
    void FormShow();
    bool EsAtajoDeLaBarra(const QKeyEvent& tecla) const;
    bool FormKeyPress(QKeyEvent* tecla);
    void PasarConIntro(QWidget* desde);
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
    void AdvSmoothButton7Click();
    void AdvSmoothButton8Click();
    void AdvSmoothButton9Click();
    void CheckBox1Click();
    void CheckBox1MouseUp(Qt::MouseButton boton);
    void Edit17Enter();
    void ComboBox1CloseUp();
    void ComboBox1Exit();
    void SMDBGrid1ColExit();
    void SMDBGrid1DblClick();
    void SMDBGrid1KeyPress();
    void CambioExpediente(const std::function<void()>& fijar);

    // Lo que se añade a lo descrito.
    void AbrirRegistro();           // el botón del aviso de primer arranque
    void AplicarMisDatos();         // tras guardar el registro: el emisor de Registro.Ini
    void ElegirConcello();          // "Elegir concello", lo mismo que CheckBox1Click
    void TomarConcello(bool tomar); // la ventana de concellos; tomar: el resultado
    void RestaurarElegidos();       // al arrancar: el concello y el I.R.P.F. de la última vez
    void RecordarIRPF();            // el tipo elegido, para la próxima vez
    bool HayLineasSinGenerar();
    void AnotarGenerada(); // lo que hay ahora ya está en un fichero
    void EstadoTrasFirma(const QString& guardado, const RegistroFirma& firma);
    // Lo último que dijo el envío a la Agencia, al final de la línea de
    // estado (sustituye a lo anterior que dijo).
    void NotaEnvio(const QString& nota);
    void CambiarRectificativa(); // "Cambiar..." de la franja de la rectificativa
    void QuitarRectificativa();  // "No es rectificativa": vuelve a ser ordinaria

    QString carpeta_;
    Factura factura_;
    EstadoPrincipal estado_;
    std::unique_ptr<Dialogos> propios_;
    Dialogos* dialogos_;
    bool mostrado_ = false;
    int profundidad_ = 0;
    bool salidaConfirmada_ = false;
    bool marcoVisto_ = false;
    quint64 versionGenerada_ = 0;
    QString irpfRecordado_;

    // Las bandas.
    PanelEmisor* emisor_ = nullptr;
    PanelCliente* cliente_ = nullptr;
    PanelDetalle* detalle_ = nullptr;
    PanelPagoTotales* pago_ = nullptr;
    QToolButton *AdvSmoothButton2 = nullptr, *AdvSmoothButton3 = nullptr,
                *AdvSmoothButton1 = nullptr, *AdvSmoothButton5 = nullptr,
                *AdvSmoothButton6 = nullptr, *AdvSmoothButton4 = nullptr,
                *AdvSmoothButton7 = nullptr, *AdvSmoothButton8 = nullptr,
                *AdvSmoothButton9 = nullptr;
    // Los botones de la barra en su orden, para el tabulador.
    QList<QWidget*> botones_;
    // Aviso del primer arranque, sin MISDATOS, y la línea de estado.
    QFrame* AvisoRegistro = nullptr;
    QPushButton* BotonRegistro = nullptr;
    QLabel* LineaEstado = nullptr;
    // Lo que pasó con el registro de facturación de la última factura.
    QLabel* LineaRegistros = nullptr;
    QLabel* LineaEnvio = nullptr;
    // La franja de la rectificativa, y la serie que la ventana tenía antes
    // de "Rectificar", que vuelve cuando la factura deja de serlo (nada si la
    // rectificativa vino de una importación, que trae su propia serie).
    PanelRectificativa* rectificativa_ = nullptr;
    std::optional<QString> serieOrdinaria_;
    EnvioAlGenerar* envio_ = nullptr;
    QString notaEnvio_;
    // Se cerró con un envío en curso: se cierra al llegar su respuesta.
    bool cerrarAlAcabar_ = false;
};
