/*
 * Implements the line grid, its cell editor and its footer. DelegadoLineas makes a QLineEdit per
 * cell, remembers the open one and catches Enter and Ctrl+Tab inside it. RejillaLineas is a
 * QTableView over a ModeloLineas on the shared Memoria. It runs every change to the table through
 * the window's Ejecutar callback, and handles the keys that add, insert, delete and cancel lines.
 * It drops a new, unchanged line once focus leaves the grid. Sincronizar raises sincronizando_ so
 * that moving the current cell from the model does not send a row change back to it. PieRejilla is
 * a label kept under the grid's first column.
 */
#include "RejillaLineas.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

QWidget* DelegadoLineas::createEditor(QWidget* padre, const QStyleOptionViewItem& opcion,
                                      const QModelIndex& indice) const {
    // Frameless, with the view's font, so the editor sits flush in its cell; description cells get
    // the line's length limit, and numeric cells align right.
    auto* editor = new QLineEdit(padre);
    editor->setFrame(false);
    editor->setFont(opcion.font);
    const CampoLinea campo = ModeloLineas::CampoDeColumna(indice.column());
    if (campo == CampoLinea::Descripcion)
        editor->setMaxLength(Linea::LargoDescripcion);
    if (EsCampoNumerico(campo))
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Remembered so the grid can commit and close the open editor itself; mutable because
    // createEditor is const.
    abierto_ = editor;
    return editor;
}

void DelegadoLineas::destroyEditor(QWidget* editor, const QModelIndex& indice) const {
    // Cleared only for the same editor, so an editor opened later is not forgotten.
    if (abierto_ == editor)
        abierto_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, indice);
}

bool DelegadoLineas::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        const bool tab = tecla->key() == Qt::Key_Tab || tecla->key() == Qt::Key_Backtab;
        // Commit, then close with NoHint so the view does not move to another cell; returning true
        // keeps Qt's own Tab handling away.
        if (tab && (tecla->modifiers() & Qt::ControlModifier)) {
            // Con Ctrl no se pasa a otra celda (ni se da la vuelta a la tabla).
            auto* editor = qobject_cast<QWidget*>(objeto);
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            // Forward only for plain Ctrl+Tab; Backtab or any Shift goes backward.
            Q_EMIT salidaPedida(tecla->key() == Qt::Key_Tab &&
                                !(tecla->modifiers() & Qt::ShiftModifier));
            return true;
        }
        const bool intro = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
        // Ctrl+Enter and Alt+Enter fall through to the base; plain Enter commits and closes here
        // so the grid's own Enter rule runs next.
        if (intro && !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            auto* editor = qobject_cast<QWidget*>(objeto);
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            Q_EMIT introEnEditor();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(objeto, evento);
}

RejillaLineas::RejillaLineas(Memoria& memoria, QWidget* padre)
    : QTableView(padre), memoria_(memoria), modelo_(new ModeloLineas(memoria, this)),
      delegado_(new DelegadoLineas(this)) {
    setModel(modelo_);
    setItemDelegate(delegado_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Doble clic borra: no abre el editor. Se edita escribiendo o con F2.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(18);
    verticalHeader()->setHighlightSections(false);

    // The lambda reads the grid's Ejecutar at call time, so the window may set it after
    // construction; if it is unset, the change runs directly.
    modelo_->Ejecutar = [this](const std::function<void()>& f) {
        if (Ejecutar)
            Ejecutar(f);
        else
            f();
    };
    connect(delegado_, &DelegadoLineas::salidaPedida, this, &RejillaLineas::Salir);
    connect(delegado_, &DelegadoLineas::introEnEditor, this, [this] {
        // Una celda rechazada detiene la tecla: no se cambia de columna.
        if (!modelo_->UltimaCeldaRechazada())
            Q_EMIT intro();
    });
    // Application-wide focus changes, filtered in FocoCambiado for focus leaving this grid.
    connect(qApp, &QApplication::focusChanged, this, &RejillaLineas::FocoCambiado);
    // Lo escrito y rechazado sigue a la vista, en su celda, para corregirlo.
    connect(
        modelo_, &ModeloLineas::celdaRechazada, this, [this] { ReabrirRechazada(); },
        Qt::QueuedConnection);
    // Lets double clicks on both headers reach eventFilter.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
}

void RejillaLineas::Sincronizar() {
    // While set, currentChanged ignores the moves made here, so they are not sent back to the
    // model as row changes.
    sincronizando_ = true;
    modelo_->Refrescar();
    const int fila = modelo_->FilaActual();
    // The column is kept: for example, with cell (2,3) current and model row 5, the grid moves to
    // (5,3). With no model row (-1), nothing moves.
    if (currentIndex().isValid())
        columna_ = currentIndex().column();
    if (fila >= 0) {
        const QModelIndex destino = modelo_->index(fila, columna_);
        if (destino != currentIndex())
            setCurrentIndex(destino);
        else if (!selectionModel()->isSelected(destino))
            selectionModel()->select(destino, QItemSelectionModel::ClearAndSelect);
    }
    sincronizando_ = false;
}

void RejillaLineas::ReabrirRechazada() {
    const QModelIndex celda = modelo_->CeldaRechazada();
    // Reopens only when the rejected cell is still the current cell and no editor is open; the
    // rejected text is put back and selected so typing replaces it.
    if (!celda.isValid() || celda != currentIndex() || delegado_->EditorAbierto())
        return;
    edit(celda);
    if (auto* editor = qobject_cast<QLineEdit*>(delegado_->EditorAbierto().data())) {
        editor->setText(modelo_->TextoRechazado());
        editor->selectAll();
    }
}

void RejillaLineas::ElegirColumna(int columna) {
    // Stored even when there is no current row, so a later Sincronizar lands on this column.
    columna_ = columna;
    const int fila = modelo_->FilaActual();
    if (fila < 0)
        return;
    setCurrentIndex(modelo_->index(fila, columna));
    scrollTo(currentIndex());
}

void RejillaLineas::AsentarEditor() {
    // The model's remembered rejection is dropped before committing; callers read
    // UltimaCeldaRechazada right after this call.
    modelo_->OlvidarRechazo();
    if (QWidget* editor = delegado_->EditorAbierto()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void RejillaLineas::currentChanged(const QModelIndex& actual, const QModelIndex& anterior) {
    // La base pasa antes a la línea anterior el texto de un editor abierto.
    QTableView::currentChanged(actual, anterior);
    // After the base has run, moves made by Sincronizar and moves to no cell are ignored.
    if (sincronizando_ || !actual.isValid())
        return;
    columna_ = actual.column();
    if (anterior.isValid() && actual.column() != anterior.column())
        Q_EMIT columnaAbandonada();
    // A move to another row only asks the model to follow through Ejecutar; with no Ejecutar set,
    // the model's row stays.
    if (actual.row() != modelo_->FilaActual()) {
        const int fila = actual.row();
        if (Ejecutar)
            Ejecutar([this, fila] { modelo_->IrAFila(fila); });
    }
}

void RejillaLineas::Bajar() {
    // Bajar tras la última línea empieza otra, salvo que la última sea ya una
    // nueva sin cambios.
    if (memoria_.estado() == Memoria::Estado::Insertando && !memoria_.Modificada())
        return;
    memoria_.Anadir();
}

void RejillaLineas::keyPressEvent(QKeyEvent* evento) {
    const auto mods = evento->modifiers();
    // Shift alone still counts as "no control"; Ctrl, Alt or Meta do not.
    const bool sinControl = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int filas = modelo_->rowCount();
    switch (evento->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (sinControl) {
            // Enter is fully taken over: the base never sees it.
            Q_EMIT intro();
            return;
        }
        break;
    case Qt::Key_Down:
        // Only plain Down on the last row, or in an empty table, with the table open; other Down
        // presses move normally.
        if (mods == Qt::NoModifier && (filas == 0 || currentIndex().row() == filas - 1) &&
            memoria_.Abierta()) {
            // Lo escrito en el editor entra antes en la línea que se deja.
            AsentarEditor();
            // A rejected value keeps the user on the line to correct it.
            if (!modelo_->UltimaCeldaRechazada())
                Ejecutar([this] { Bajar(); });
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && memoria_.Abierta()) {
            AsentarEditor();
            if (!modelo_->UltimaCeldaRechazada()) {
                Ejecutar([this] { memoria_.Insertar(); });
                // La línea nueva se empieza por su descripción.
                ElegirColumna(0);
            }
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (mods & Qt::ControlModifier) {
            Salir(evento->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            return;
        }
        break;
    case Qt::Key_Delete:
        // Only Ctrl+Del; the key is consumed even when the table is empty or the user declines.
        if (mods == Qt::ControlModifier) {
            if (filas > 0 && (!ConfirmarBorrado || ConfirmarBorrado()))
                Ejecutar([this] { memoria_.Borrar(); });
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape cancels a pending change only while the table is open; otherwise the base handles
        // it, for example closing an editor.
        if (memoria_.Abierta() && memoria_.Pendiente()) {
            Ejecutar([this] { memoria_.Cancelar(); });
            return;
        }
        break;
    default: {
        // Escribir en la tabla vacía empieza la primera línea.
        const QString texto = evento->text();
        // A printable key in an empty, open table first creates a line, gets a current cell, then
        // falls through to the base so that key opens the editor.
        if (filas == 0 && sinControl && !texto.isEmpty() && texto.at(0).isPrint() &&
            memoria_.Abierta()) {
            Ejecutar([this] { memoria_.Anadir(); });
            if (!currentIndex().isValid() && modelo_->FilaActual() >= 0)
                setCurrentIndex(modelo_->index(modelo_->FilaActual(), columna_));
        }
        break;
    }
    }
    QTableView::keyPressEvent(evento);
}

bool RejillaLineas::focusNextPrevChild(bool siguiente) {
    // Tabulador en la última celda de la última línea: otra línea, como al bajar.
    const QModelIndex actual = currentIndex();
    // Forward Tab on the last cell of the last row, without Ctrl, starts another line at column 0
    // and keeps focus; Ctrl+Tab is handled by Salir instead.
    if (siguiente && tabKeyNavigation() && actual.isValid() &&
        actual.row() == modelo_->rowCount() - 1 && actual.column() == ModeloLineas::Columnas - 1 &&
        !(QApplication::keyboardModifiers() & Qt::ControlModifier)) {
        Ejecutar([this] { Bajar(); });
        ElegirColumna(0);
        return true;
    }
    return QTableView::focusNextPrevChild(siguiente);
}

void RejillaLineas::Salir(bool adelante) {
    AsentarEditor();
    // El primer control de la cadena del tabulador que no es de la rejilla y
    // que admite el foco.
    QWidget* w = this;
    for (;;) {
        // Walks the focus chain, and stops if it ends or comes back round to the grid.
        w = adelante ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        // Skips the grid's own children (such as its editor), widgets that hand focus to a proxy,
        // and widgets of other windows.
        if (isAncestorOf(w) || w->focusProxy() || w->window() != window())
            continue;
        if (w->isVisibleTo(window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(adelante ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void RejillaLineas::mouseDoubleClickEvent(QMouseEvent* evento) {
    // The event is not passed to the base, so a double click never opens an editor.
    evento->accept();
    Q_EMIT dobleClic();
}

bool RejillaLineas::eventFilter(QObject* objeto, QEvent* evento) {
    // Doble clic en cualquier sitio de la rejilla: también en la cabecera y
    // en el indicador de línea.
    if (evento->type() == QEvent::MouseButtonDblClick &&
        (objeto == horizontalHeader()->viewport() || objeto == verticalHeader()->viewport())) {
        evento->accept();
        Q_EMIT dobleClic();
        return true;
    }
    return QTableView::eventFilter(objeto, evento);
}

void RejillaLineas::FocoCambiado(QWidget* antes, QWidget* ahora) {
    const bool veniaDeAqui = antes && (antes == this || isAncestorOf(antes));
    const bool sigueAqui = ahora && (ahora == this || isAncestorOf(ahora));
    // Acts only when focus goes from the grid or a child to another widget of the same window;
    // losing focus to another window or to nothing keeps the new line.
    if (!veniaDeAqui || sigueAqui || !ahora || ahora->window() != window())
        return;
    // Después de que el editor haya pasado su texto a la línea.
    QTimer::singleShot(0, this, &RejillaLineas::DescartarNuevaSinCambios);
}

void RejillaLineas::DescartarNuevaSinCambios() {
    QWidget* foco = QApplication::focusWidget();
    // Focus may have come back to the grid before the timer ran.
    if (foco && (foco == this || isAncestorOf(foco)))
        return;
    // Only a new, untouched line in an open table is cancelled, and only through Ejecutar.
    if (memoria_.Abierta() && memoria_.estado() == Memoria::Estado::Insertando &&
        !memoria_.Modificada() && Ejecutar)
        Ejecutar([this] { memoria_.Cancelar(); });
}

PieRejilla::PieRejilla(QTableView* rejilla, QWidget* padre)
    : QWidget(padre), rejilla_(rejilla), celda_(new QLabel(this)) {
    celda_->setObjectName(QStringLiteral("PieSMDBGrid1"));
    celda_->setFrameShape(QFrame::Box);
    celda_->setFrameShadow(QFrame::Plain);
    celda_->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #b0b0b0; padding-left: 3px; "
                                         "background: #f2f2f2; }"));
    // A fixed height of the grid's font height plus 8 pixels.
    const int alto = rejilla->fontMetrics().height() + 8;
    setFixedHeight(alto);
    // Column resizes and header geometry changes both move the label.
    connect(rejilla->horizontalHeader(), &QHeaderView::sectionResized, this, &PieRejilla::Colocar);
    connect(rejilla->horizontalHeader(), &QHeaderView::geometriesChanged, this,
            &PieRejilla::Colocar);
}

void PieRejilla::FijarTexto(const QString& texto) {
    celda_->setText(texto);
}

QString PieRejilla::Texto() const {
    return celda_->text();
}

void PieRejilla::mouseDoubleClickEvent(QMouseEvent* evento) {
    // El pie es parte de la rejilla: su doble clic es el de ella.
    evento->accept();
    Q_EMIT dobleClic();
}

void PieRejilla::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    // The label's height follows the footer's height.
    Colocar();
}

void PieRejilla::Colocar() {
    // Column 0's viewport position goes negative under horizontal scrolling. For example, a frame
    // of 1, a visible 18-pixel row header and no scroll give x = 19.
    int x = rejilla_->frameWidth() + rejilla_->columnViewportPosition(0);
    if (rejilla_->verticalHeader()->isVisible())
        x += rejilla_->verticalHeader()->width();
    celda_->setGeometry(x, 0, rejilla_->columnWidth(0), height());
}
