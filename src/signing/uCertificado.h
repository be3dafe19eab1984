#pragma once

#include "VentanaModal.h"

#include <QHash>
#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;

// "Certificado de firma": el fichero del certificado (.p12/.pfx) con que se
// firma sin AutoFirma (sección CERTIFICADO de Registro.Ini). Abierto con su
// contraseña, enseña el titular, su NIF y cuándo caduca; la contraseña nunca
// se guarda. Sin certificado, se firma con AutoFirma.
class TFormCertificado : public VentanaModal {
    Q_OBJECT
public:
    // carpetaPrograma: la carpeta donde está Registro.Ini. Sin dialogos, la
    // ventana usa los suyos (DialogosQt).
    explicit TFormCertificado(QString carpetaPrograma, Dialogos* dialogos = nullptr,
                              QWidget* padre = nullptr);
    ~TFormCertificado() override;

    // Manejadores.
    void FormShow();
    void BotonElegirClick();
    void BotonVerClick();
    void BotonGuardarClick();
    void BotonQuitarClick();

    // Cerrar con un certificado elegido y sin guardar pregunta si se guarda.
    void reject() override;

protected:
    void AlMostrar() override;

private:
    void Limpiar();
    void Explicar(const QString& texto, bool problema = false);

    QString carpeta_;
    QString guardado_; // lo que hay en Registro.Ini
    // Por qué no sirve cada certificado abierto en esta ventana (vacío si sirve).
    QHash<QString, QString> rechazos_;
    QLineEdit *EditFichero, *EditTitular, *EditNif, *EditCaducidad;
    QLabel* EtiquetaEstado;
    QToolButton *BotonElegir, *BotonVer, *BotonGuardar, *BotonQuitar, *BotonCerrar;
};
