#pragma once

#include <QDateEdit>

// Casilla de fecha que se escribe como una casilla de texto: lo tecleado
// (cifras y separadores) sustituye a la fecha entera y vale al salir con Tab
// o Intro; no se teclea parte a parte como en QDateEdit, donde escribir una
// fecha entera da otra. Lo que no es una fecha se dice (fechaNoValida) y la
// casilla vuelve a la de antes. Tab sale de la casilla a la primera; dentro
// de ella, las flechas y la rueda cambian la fecha como siempre.
class CasillaFecha : public QDateEdit {
    Q_OBJECT
public:
    explicit CasillaFecha(QWidget* padre = nullptr);

    // Lo tecleado y aún sin asentar; vacío si no se está escribiendo.
    QString Tecleado() const { return escribiendo_ ? tecleado_ : QString(); }
    // Asienta lo tecleado: la fecha, o el aviso y la fecha de antes.
    void Asentar();

Q_SIGNALS:
    void fechaNoValida(const QString& mensaje);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    bool focusNextPrevChild(bool siguiente) override;
    QValidator::State validate(QString& texto, int& posicion) const override;

    // La fecha de partida de lo tecleado; inválida en una casilla vacía.
    virtual QDate Referencia() const { return date(); }
    // Qué hacer con lo tecleado vacío (Retroceso hasta el principio): la
    // casilla normal vuelve a su fecha; la opcional se vacía.
    virtual void TecleadoVacio() {}

    // Deja lo tecleado sin asentarlo; la casilla enseña su fecha.
    void Terminar();

private:
    void Mostrar(const QString& texto);

    bool escribiendo_ = false;
    QString tecleado_;
};
