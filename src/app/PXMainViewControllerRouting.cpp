// Key and mouse routing of the project window: one monitor sees every key
// press, modifier change and left press of the application before the
// widgets do, ignores other windows' events, and turns this window's keys
// into canvas and node commands. Commands answer false when they ran (the
// event is consumed) and true when they did nothing (it goes on).
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "common/widgets/PXPopover.h"
#include "mapview/node/PXMapNodeView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/KeyInput.h"
#include "projects/PXMainControllerEvent.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

using namespace MainWindowUi;

namespace {
constexpr quint32 kCommand = KeyInput::CommandKeyMask;
constexpr quint32 kShift = KeyInput::ShiftKeyMask;
const QString kShortcutCategory = QStringLiteral("顶部菜单栏或使用快捷键");

// The first of the selected nodes that is not an annotation, or null: the
// node that the structure keys act on.
PXMapNode *firstSelectedTopic(const QList<PXMapNode *> &selected)
{
    for (PXMapNode *n : selected)
        if (n->type != PXMapNode::Annotation)
            return n;
    return nullptr;
}

quint32 modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: return KeyInput::ShiftKeyMask;
    case Qt::Key_Control: return KeyInput::CommandKeyMask;
    case Qt::Key_Meta: return KeyInput::ControlKeyMask;
    case Qt::Key_Alt: return KeyInput::OptionKeyMask;
    default: return 0;
    }
}

// A field or text view, which keeps the keys typed into it.
bool isTextField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w);
}

bool insideWidget(const QWidget *w, const QWidget *top, const QPointF &windowPoint)
{
    if (!w || !top)
        return false;
    return w->rect().contains(w->mapFrom(top, windowPoint.toPoint()));
}
} // namespace

void PXMainViewController::configMonitor()
{
    if (m_monitorInstalled)
        return;
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *old, QWidget *now) { keepFocusFromUnchosenField(old, now); });
    m_monitorInstalled = true;
}

// A widget with the focus that is hidden (a right-panel tab switched, a list
// closed) hands it on to the next widget of the window's chain: a text field
// there would take the keys the student meant for the canvas, and a letter
// would go into the field instead of the selected node. The canvas takes it
// instead.
void PXMainViewController::keepFocusFromUnchosenField(QWidget *old, QWidget *now)
{
    if (!old || !now || old->isVisible() || now->window() != window() || old->window() != window())
        return;
    if (isTextField(now))
        m_mapView->focusCanvasView();
}

bool PXMainViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && m_monitorInstalled)
        return keyEventMonitorHandler(watched, event);
    return PXBaseViewController::eventFilter(watched, event);
}

int PXMainViewController::virtualKeyCode(const QKeyEvent &event)
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_Return: return 36;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 48;
    case Qt::Key_Space: return 49;
    case Qt::Key_Escape: return 53;
    case Qt::Key_Left: return 123;
    case Qt::Key_Right: return 124;
    case Qt::Key_Down: return 125;
    case Qt::Key_Up: return 126;
    default: break;
    }
    // Letters and digits by the physical key when the platform tells it.
    if (const quint32 scan = event.nativeScanCode(); scan != 0) {
        switch (scan) {
        case 10: return 18;
        case 11: return 19;
        case 12: return 20;
        case 13: return 21;
        case 14: return 23;
        default: return KeyInput::keyCodeForScanCode(scan);
        }
    }
    switch (key) {
    case Qt::Key_A: return 0;
    case Qt::Key_Z: return 6;
    case Qt::Key_X: return 7;
    case Qt::Key_C: return 8;
    case Qt::Key_V: return 9;
    case Qt::Key_1: return 18;
    case Qt::Key_2: return 19;
    case Qt::Key_3: return 20;
    case Qt::Key_4: return 21;
    case Qt::Key_5: return 23;
    default: return -1;
    }
}

bool PXMainViewController::keyEventMonitorHandler(QObject *target, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return false;
    // 1. Only events of this window.
    auto *qwindow = qobject_cast<QWindow *>(target);
    const QWidget *top = window();
    if (!qwindow || !top || top->windowHandle() != qwindow)
        return false;

    if (type == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        const quint32 flags = KeyInput::modifierFlags(me->modifiers());
        m_mainEvent->setIsMultiSelectedState(flags == kCommand);
        if (me->button() == Qt::LeftButton)
            mouseHousekeeping(me->position());
        return false;
    }

    auto *ke = static_cast<QKeyEvent *>(event);
    quint32 flags = KeyInput::modifierFlags(*ke);
    if (ke->key() == Qt::Key_Backtab)
        flags |= kShift;
    // A modifier key's own event tells the state after it.
    if (const quint32 own = modifierOfKey(ke->key()))
        flags = type == QEvent::KeyPress ? (flags | own) : (flags & ~own);
    // 2. The multi-select state follows Command alone on every event.
    m_mainEvent->setIsMultiSelectedState(flags == kCommand);
    if (type != QEvent::KeyPress || KeyInput::isModifierKey(ke->key()))
        return false;

    const int code = virtualKeyCode(*ke);
    const QString chars = KeyInput::charactersIgnoringModifiers(*ke);
    const auto letter = [&](int c, const char *ch) { return code == c || chars == QLatin1String(ch); };

    const bool other = flags != kCommand && flags != (kCommand | kShift) && flags != kShift;
    const bool ignoring = shouldIngoreEvent();
    // After a click on a panel, a list row or a button, the keys go to what
    // the student sees as active: the canvas with its selection, or the
    // open editor.
    if (!ignoring)
        giveKeysToCanvas();
    // While a node's edit start is pending every key waits for its editor
    // and then acts as it would there: a key means the same 40 ms or 400 ms
    // after the one before it.
    if (!ignoring && m_mapView->offerKeyToEditStart(*ke))
        return true;
    if (!m_mapView->editNode()) {
        // 3. Table A, first match.
        if (code >= 123 && code <= 126)
            return !keyInputMove(code);
        if (flags == kCommand) {
            if (letter(7, "x"))
                return !keyInputCut();
            if (letter(8, "c"))
                return !keyInputCopy();
            if (letter(9, "v"))
                return !keyInputPaste();
            if (letter(6, "z"))
                return !keyInputUndo();
            if (letter(0, "a"))
                return !keyInputSelectAll();
        }
        if (flags == (kCommand | kShift) && letter(6, "z"))
            return !keyInputRedo();
        // The node menu's key equivalents that have no row above: Delete
        // (Backspace alone, and the forward-delete key) and Insert function
        // (Command+1).
        if (flags == 0 && (ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete))
            return !keyInputDelete();
        if (flags == kCommand && code == 18)
            return !keyInputInsertFormula();
        if (flags == kShift && code == 48)
            return !keyInputNewLabel();
        if (other) {
            switch (code) {
            case 48: return !keyInputNewNode();
            case 49: return !keyInputEnterEdit();
            case 53: return !keyInputEndEdit();
            case 36: return !keyInputEnter();
            default: break;
            }
        }
        return false;
    }

    // The edited node is the one the keys act on: a click on the overlay
    // (a suggestion row, the formula button) may have cleared the selection
    // while the edit went on; it is selected again, so that the edit's end
    // leaves it selected.
    if (!ignoring)
        keepEditNodeSelected();
    // Escape means the same whether or not suggestions show, which a fast
    // typist cannot see: it hides them, and ends the edit keeping the text
    // (table A's row, here also while editing); an active formula takes it
    // first and is left.
    if (code == 53 && other) {
        if (m_mapView->matchViewVisible())
            m_mapView->hideMatchView();
        if (!m_mapView->editingInFormula())
            return !keyInputEndEdit();
    }
    // Tab in the text ends the edit and adds a sibling (nothing on the
    // root); inside a formula it moves to the formula's next box.
    if (code == 48 && other && !m_mapView->editingInFormula())
        return !keyInputNewNodeWhileEditing();

    // 4. Table B: the formula keys while a node is being edited.
    if (flags == kCommand && (code == 18 || code == 19 || code == 20 || code == 21 || code == 23)) {
        if (m_mapView->matchViewVisible()) {
            keyInputFormula(code);
            return true;
        }
        // Taken: the key acts once (a Control key reaches this monitor a
        // second time when no one took it).
        if (code == 18)
            return showFormulaTextLabel(code);
    }
    return false;
}

bool PXMainViewController::textViewHasFocus() const
{
    const QWidget *top = window();
    QWidget *focus = top ? top->focusWidget() : nullptr;
    if (!focus || !focus->hasFocus())
        return false;
    if (isTextField(focus))
        return true;
    // An item view's editor.
    for (QWidget *w = focus->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView *>(w))
            return true;
    return false;
}

bool PXMainViewController::shouldIngoreEvent() const
{
    const QWidget *top = window();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == top)
            continue;
        const bool popup = (w->windowFlags() & Qt::WindowType_Mask) == Qt::Popup || qobject_cast<PXPopover *>(w);
        if (popup && w->parentWidget() && w->parentWidget()->window() == top)
            return true;
    }
    return textViewHasFocus();
}

bool PXMainViewController::keyInputMove(int keyCode)
{
    if (m_mapView->selectedNodes().isEmpty() || shouldIngoreEvent())
        return true;
    m_mapView->moveNodeWithDirection(keyCode - 123);
    return false;
}

bool PXMainViewController::keyInputCut()
{
    if (shouldIngoreEvent())
        return true;
    report(kShortcutCategory, QStringLiteral("剪切节点"));
    m_mapView->cut();
    return false;
}

bool PXMainViewController::keyInputCopy()
{
    if (shouldIngoreEvent())
        return true;
    report(kShortcutCategory, QStringLiteral("复制节点"));
    m_mapView->copyNodes();
    return false;
}

bool PXMainViewController::keyInputPaste()
{
    if (shouldIngoreEvent())
        return true;
    report(kShortcutCategory, QStringLiteral("粘贴节点"));
    m_mapView->paste();
    return false;
}

bool PXMainViewController::keyInputUndo()
{
    if (shouldIngoreEvent())
        return true;
    report(kShortcutCategory, QStringLiteral("undo"));
    undoBtnAction();
    return false;
}

bool PXMainViewController::keyInputRedo()
{
    if (shouldIngoreEvent())
        return true;
    report(kShortcutCategory, QStringLiteral("redo"));
    redoBtnAction();
    return false;
}

bool PXMainViewController::keyInputNewNode()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.isEmpty() || shouldIngoreEvent())
        return true;
    PXMapNode *node = firstSelectedTopic(selected);
    if (!node || m_mapView->nodeIsEditing(node))
        return true;
    if (node->supNode())
        m_mapView->newSubNode(node->supNode());
    return false;
}

bool PXMainViewController::keyInputNewNodeWhileEditing()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.isEmpty() || shouldIngoreEvent())
        return true;
    PXMapNode *node = firstSelectedTopic(selected);
    if (!node)
        return true;
    // The root has no parent: Tab does nothing there.
    if (!node->supNode())
        return false;
    if (PXMapNode *edited = m_mapView->editNode())
        m_mapView->endEditing(edited);
    m_mapView->newSubNode(node->supNode());
    return false;
}

void PXMainViewController::keepEditNodeSelected()
{
    PXMapNode *edited = m_mapView->editNode();
    if (edited && !m_mapView->selectedNodes().contains(edited))
        m_mapView->setSelectedNodes({edited});
}

void PXMainViewController::giveKeysToCanvas()
{
    if (m_mapView->canvasViewHasFocus() || textViewHasFocus())
        return;
    if (!m_mapView->editNode() && m_mapView->selectedNodes().isEmpty() && !m_mapView->editPending())
        return;
    const QWidget *top = window();
    QWidget *focus = top ? top->focusWidget() : nullptr;
    // A control that takes typed text keeps its keys.
    if (focus && focus->hasFocus()) {
        if (qobject_cast<QAbstractSpinBox *>(focus))
            return;
        if (auto *box = qobject_cast<QComboBox *>(focus); box && box->isEditable())
            return;
    }
    m_mapView->focusCanvasView();
}

bool PXMainViewController::keyInputNewLabel()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.isEmpty() || shouldIngoreEvent())
        return true;
    for (PXMapNode *n : selected)
        if (n->type < PXMapNode::Annotation) {
            m_mapView->newSubLabel(n);
            return false;
        }
    return true;
}

bool PXMainViewController::keyInputEnterEdit()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.isEmpty() || shouldIngoreEvent())
        return true;
    for (PXMapNode *n : selected)
        if (n->type < PXMapNode::Picture) {
            m_mapView->setSelectedNodes({n});
            m_mapView->becomeEditing(n);
            return false;
        }
    return true;
}

bool PXMainViewController::keyInputEndEdit()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.size() != 1 || shouldIngoreEvent())
        return true;
    PXMapNode *n = selected.first();
    if (n->type > PXMapNode::Annotation || !m_mapView->nodeIsEditing(n))
        return true;
    m_mapView->endEditing(n);
    return false;
}

bool PXMainViewController::keyInputSelectAll()
{
    if (textViewHasFocus())
        return true;
    m_mapView->selectAllNodes();
    return false;
}

bool PXMainViewController::keyInputEnter()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.isEmpty() || shouldIngoreEvent())
        return true;
    PXMapNode *node = firstSelectedTopic(selected);
    if (!node || m_mapView->nodeIsEditing(node))
        return true;
    m_mapView->showTextLabel(selected.first());
    m_mapView->newSubNode(node);
    return false;
}

bool PXMainViewController::keyInputDelete()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.isEmpty() || shouldIngoreEvent())
        return true;
    // The root cannot be deleted: its menu item is disabled.
    for (PXMapNode *n : selected)
        if (n->type != PXMapNode::Root)
            if (auto *view = dynamic_cast<PXMapNodeView *>(n)) {
                view->deleteCommand();
                return false;
            }
    return true;
}

bool PXMainViewController::keyInputInsertFormula()
{
    const QList<PXMapNode *> selected = m_mapView->selectedNodes();
    if (selected.size() != 1 || shouldIngoreEvent())
        return true;
    auto *view = dynamic_cast<PXMapNodeView *>(selected.first());
    // A picture node takes no formula.
    if (!view || view->type >= PXMapNode::Picture)
        return true;
    view->insertFormula();
    return false;
}

bool PXMainViewController::performEditCommand(EditCommand command)
{
    // While a node is being edited its text label takes the command, as it
    // takes the keys.
    if (m_mapView->editNode())
        return false;
    switch (command) {
    case EditCommand::Undo: return !keyInputUndo();
    case EditCommand::Redo: return !keyInputRedo();
    case EditCommand::Cut: return !keyInputCut();
    case EditCommand::Copy: return !keyInputCopy();
    case EditCommand::Paste: return !keyInputPaste();
    case EditCommand::SelectAll: return !keyInputSelectAll();
    }
    return false;
}

bool PXMainViewController::keyInputFormula(int keyCode)
{
    m_mapView->selectFormula(keyCode);
    return true;
}

bool PXMainViewController::showFormulaTextLabel(int)
{
    m_mapView->insertEmptyLatex();
    m_mapView->showLatexView();
    return true;
}

bool PXMainViewController::KeyInputMoveNode()
{
    if (textViewHasFocus())
        return true;
    m_mapView->cut();
    return false;
}

void PXMainViewController::mouseHousekeeping(const QPointF &p)
{
    const QWidget *top = window();
    // 1. The right tool panel: a click in the node-search field of the
    //    visible search tab clears the canvas selection.
    if (insideWidget(resultListBackView, top, p) && resultListBackView->isVisible()) {
        if (insideWidget(textSearchField, top, p) && searchBackView->isVisible())
            m_mapView->setSelectedNodes({});
    } else if (m_mapView->containsWindowPoint(p) && !m_mapView->canMultiSelected() &&
               !m_mapView->selectedNodes().isEmpty()) {
        // 2. The canvas.
        const QPointF c = m_mapView->canvasPointFromWindow(p);
        const QList<PXMapNode *> selected = m_mapView->selectedNodes();
        PXMapNode *hit = nullptr;
        for (PXMapNode *n : selected)
            if (n->frame().contains(c))
                hit = n;
        if (m_mapView->creatGroupViewContains(c) || m_mapView->creatTextViewContains(c))
            m_mapView->setSelectedNodes(selected);
        else
            m_mapView->selectPressedNodes(hit ? QList<PXMapNode *>{hit} : QList<PXMapNode *>{});
    }
    // 3. An open rename is committed by a click outside it.
    if (QLineEdit *field = m_mainEvent->textFieldInRenameView();
        field && m_mainEvent->onEdting() && !insideWidget(field, top, p))
        m_mainEvent->endEdtingWithTextFeild();
    // 4. The search fields give up the focus when the click is elsewhere.
    // The canvas takes it over: a window left without a focus hands it, when
    // it is next activated, to its first field, which would then take the
    // keys meant for the canvas. A clicked control that takes the focus
    // still gets it.
    for (QLineEdit *field : {textSearchField, fileSearchField})
        if (!insideWidget(field, top, p) && field->hasFocus()) {
            field->clearFocus();
            m_mapView->focusCanvasView();
        }
}
