// The node text label's commands on whole pieces of content: clipboard,
// select all, snapshot undo, formula insertion, suggestion requests, and the
// callbacks of its formula editors.
#include "formulawidgets/label/PXFunctionLabel.h"

#include "common/PXLogTextModel.h"
#include "common/widgets/Alert.h"
#include "matheditor/PXFunctionOpHistory.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "model/PXPasteboard.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>

// Moves whole pieces of content into, out of and back through the label. A piece is a
// PXFormulaTextInfo: a string in which a formula stands as one placeholder character, plus the
// LaTeX of each formula and its position, and the same record serves as undo snapshot and as
// clipboard entry. Undo, redo, copy, cut and paste first flush a formula insertion still waiting,
// then hand over to the active formula editor if there is one, and otherwise act on the label's
// own text. Changes to that text register a snapshot before touching anything. Inserting a picked
// formula takes two steps: an empty formula is placed and made active, and its LaTeX follows from
// a queued task or an earlier flush.
const QString PXFunctionLabel::kClipboardTextChangeNotification = QStringLiteral("ClipboardTextChangeNotification");

namespace {

// The lambda captures nothing of the label, so it may run after the label is gone.
void postUndoStateChangedLater()
{
    syncTaskOnMain([] {
        NotificationCenter::defaultCenter().postNotification(PXFunctionLabel::kUndoManagerChangedNotification);
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Snapshots

PXFormulaTextInfo PXFunctionLabel::getCurrentFormulaTextInfo() const
{
    PXFormulaTextInfo info;
    info.setText(m_text);
    info.setFormulas(getFormulaDatas());
    // After selectAll on "abc" the range is {0, 4}; L is 3, so the snapshot stores {0, 3}. The
    // caret counts as in front when it sits at the start of the selection, which is how a
    // selection made backwards is told from one made forwards.
    if (m_selectRange.length > 0) {
        // Readers clamp: a selection may reach one past the end.
        const quint64 L = quint64(m_text.size());
        const quint64 location = std::min(m_selectRange.location, L);
        info.setSelectRange({location, std::min(m_selectRange.end(), L) - location});
        info.setCaretInFront(m_insertionIndex == qint64(m_selectRange.location));
    } else {
        // Without a selection the range has length 0 and its location carries the caret.
        // loadFormulaTextInfo adds the length to the location, so the caret comes back right with
        // caretInFront false.
        info.setSelectRange({quint64(std::clamp<qint64>(m_insertionIndex, 0, m_text.size())), 0});
        info.setCaretInFront(false);
    }
    return info;
}

// Builds the record that copyText puts on the clipboard, or null when nothing is selected.
// Positions are made relative to the start of the selection, so the record can be inserted at
// another place later.
std::shared_ptr<PXFormulaTextInfo> PXFunctionLabel::getCurrentSelectionFormulaTextInfo() const
{
    if (m_selectRange.length == 0)
        return nullptr;
    const qint64 L = m_text.size();
    const qint64 l = std::min<qint64>(qint64(m_selectRange.location), L);
    const qint64 end = std::min<qint64>(qint64(m_selectRange.end()), L);
    auto record = std::make_shared<PXFormulaTextInfo>();
    record->setText(m_text.mid(l, end - l));
    QList<PXFormulaData> formulas;
    for (const PXFormulaInfoPtr& info : m_formulas) {
        // The range is half open. With {2, 3} selected, a formula at 2 is taken with position 0
        // and one at 4 with position 2, while one at 5 stays out.
        if (info->indexOfString() >= l && info->indexOfString() < qint64(m_selectRange.end()))
            formulas.append(PXFormulaData(info->formulaEditor()->latex(), info->indexOfString() - l));
    }
    record->setFormulas(formulas);
    return record;
}

// Call this before the change, since it stores the state as it is now. The snapshot is also
// returned, so that insertLatex can later tell whether the label is back where it was.
PXFormulaTextInfo PXFunctionLabel::registerUndoAction()
{
    // Counts the steps registered after a formula was made. removeFormulasLeftEmpty drops the last
    // undo step only while this count is 0; a step that bypassed the count could be dropped in
    // place of the one that made the formula.
    if (m_formulaEdits)
        ++m_formulaEdits->stepsSinceMade;
    PXFormulaTextInfo snapshot = getCurrentFormulaTextInfo();
    registerUndoSnapshot(snapshot);
    return snapshot;
}

// Registers a given state without counting it in stepsSinceMade. The closure holds its own copy of
// the snapshot, and the QPointer turns the step into a no-op once the label has been destroyed.
void PXFunctionLabel::registerUndoSnapshot(const PXFormulaTextInfo& snapshot)
{
    QPointer<PXFunctionLabel> self(this);
    undoMG()->registerUndo(this, [self, snapshot] {
        if (self)
            self->loadFormulaTextInfo(snapshot);
    });
}

// Replaces text, formulas, caret and selection with those of the snapshot. It is the body of each
// registered undo step.
void PXFunctionLabel::loadFormulaTextInfo(const PXFormulaTextInfo& info)
{
    // The state about to be replaced is registered first, so the way back exists. Moved below the
    // assignments, it would store the new content instead.
    registerUndoAction();
    clearSelection();
    m_text = info.text();
    // For a stored range {2, 3} the caret goes to 2 when it was in front and to 5 otherwise.
    m_insertionIndex = qint64(info.selectRange().location) + (info.caretInFront() ? 0 : qint64(info.selectRange().length));
    // An editor that shows the snapshot's LaTeX already is taken over as it
    // is; the others are made anew.
    QList<PXFormulaInfoPtr> spare = m_formulas;
    QList<PXFormulaInfoPtr> formulas;
    for (const PXFormulaData& data : info.formulas()) {
        PXFormulaInfoPtr formula;
        // An editor taken over leaves the spare list at once, so two formulas with equal LaTeX get
        // two different editors. What remains in the list afterwards belongs to no formula of the
        // snapshot.
        for (qsizetype i = 0; i < spare.size(); ++i) {
            const auto& editor = spare[i]->formulaEditor();
            // The active editor is never taken over, even if its LaTeX matches, because loading a
            // snapshot ends the edit in progress.
            if (editor && editor.get() != m_activeEditor && editor->latex() == data.latex()) {
                formula = std::make_shared<PXFormulaInfo>();
                formula->setFormulaEditor(editor);
                formula->setIndexOfString(data.location());
                spare.removeAt(i);
                break;
            }
        }
        formulas.append(formula ? formula : generateFormulaInfoWithLatex(data.latex(), data.location()));
    }
    // The active editor is still among the spares that are removed next, so m_activeEditor must
    // let go of it first.
    if (m_activeEditor)
        m_activeEditor = nullptr;
    removeEditors(spare);
    m_formulas = formulas;
    displayContent(true);
    if (info.selectRange().length > 0) {
        m_selectRange = info.selectRange();
        const bool caretInFront = info.caretInFront();
        // The selection's shape depends on the new layout, so it is rendered only after the next
        // draw. The flag is copied into a local because the info reference need not outlive this
        // call.
        QPointer<PXFunctionLabel> self(this);
        drawn().runAfterDrawRectBlock = [self, caretInFront] {
            if (self)
                self->renderSelection(self->selectTextByRange(caretInFront, false));
        };
    }
}

// While a formula is being edited, its editor's own history is used and the label's snapshots stay
// untouched. Flushing first makes a formula that was just picked complete before the step back is
// taken.
void PXFunctionLabel::undo()
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->undo();
        return;
    }
    if (!m_undoMG || !m_undoMG->canUndo())
        return;
    addHistory(QStringLiteral("undo"), 7);
    m_undoMG->undo();
    postUndoStateChangedLater();
}

void PXFunctionLabel::redo()
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->redo();
        return;
    }
    if (!m_undoMG || !m_undoMG->canRedo())
        return;
    addHistory(QStringLiteral("redo"), 7);
    m_undoMG->redo();
    postUndoStateChangedLater();
}

bool PXFunctionLabel::canUndo() const
{
    // Picks the same history as undo() would: the active editor's if there is one, else the
    // label's. A null m_undoMG counts as nothing to undo.
    return m_activeEditor ? m_activeEditor->canUndo() : m_undoMG && m_undoMG->canUndo();
}

bool PXFunctionLabel::canRedo() const
{
    return m_activeEditor ? m_activeEditor->canRedo() : m_undoMG && m_undoMG->canRedo();
}

// ---------------------------------------------------------------------------
// Clipboard and select all

void PXFunctionLabel::copyText()
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->copyText();
        return;
    }
    // The label's record is needed for both clipboards below; without a selection it is null and
    // the clipboards keep their content.
    const std::shared_ptr<PXFormulaTextInfo> record = getCurrentSelectionFormulaTextInfo();
    if (!record)
        return;
    addHistory(QStringLiteral("copyText"), 5, record->text());
    Pasteboard::general().clearContents();
    Pasteboard::general().setString(record->text());
    PXPasteboard::shareBoard()->addFormulaText(record);
    NotificationCenter::defaultCenter().postNotification(kClipboardTextChangeNotification);
    // paste() reads the system clipboard's plain string only while the type is 0. With type 1 it
    // takes the record added above, which carries the LaTeX; the plain string has just the
    // placeholders.
    PXPasteboard::shareBoard()->setPasteboardType(1);
}

void PXFunctionLabel::cut()
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->cut();
        return;
    }
    // copyText would simply return without a selection, but deleteBackward would still run and
    // could delete something that was not selected.
    if (m_selectRange.length == 0)
        return;
    copyText();
    deleteBackward();
}

void PXFunctionLabel::paste()
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        // Text pasted into a formula becomes part of its LaTeX: the editor
        // refuses what would grow it past what a formula may hold, or what
        // does not read, and says so through pasteRefused.
        m_activeEditor->paste();
        return;
    }
    PXPasteboard* board = PXPasteboard::shareBoard();
    // Plain text is taken from the system clipboard only for type 0; otherwise the record kept by
    // PXPasteboard is used, with its formulas. If neither is there, nothing happens and no undo
    // step is registered.
    if (board->pasteboardType() == 0 && Pasteboard::general().hasString()) {
        const QString text = Pasteboard::general().string();
        if (text.isEmpty())
            return;
        // Checked before anything is inserted or laid out: a text longer
        // than a node may hold is refused whole.
        if (m_text.size() - qsizetype(m_selectRange.length) + text.size() > PXContentLimits::kMaxNodeTextLength) {
            refusePaste(PXContentLimits::Limit::NodeText);
            return;
        }
        addHistory(QStringLiteral("paste"), 1, text);
        // Registered after the length check, so a refused paste leaves no step behind, and before
        // the selection is deleted, so the snapshot still holds the replaced text.
        registerUndoAction();
        if (m_selectRange.length > 0)
            deleteSelectionOrLastCharacter(false);
        addText(text);
        return;
    }
    // The selection is deleted inside addFormulaText here, so the snapshot has to be registered
    // before that call.
    if (const std::shared_ptr<PXFormulaTextInfo> record = board->formulaTextInfo()) {
        if (m_text.size() - qsizetype(m_selectRange.length) + record->text().size() > PXContentLimits::kMaxNodeTextLength) {
            refusePaste(PXContentLimits::Limit::NodeText);
            return;
        }
        registerUndoAction();
        addFormulaText(*record);
    }
}

void PXFunctionLabel::refusePaste(PXContentLimits::Limit limit)
{
    showPasteRefusal(Bundle::localizedString(QStringLiteral("The text is too long to paste."), QStringLiteral("Localize")),
                     PXContentLimits::limitMessage(limit));
}

void PXFunctionLabel::pasteRefused(MTEditableMathLabel*, PasteRefusal why, const QString& detail)
{
    // Text that is too long gets the same message as a refused paste into the node, with the
    // formula's limit. Other refusals get a general reason, followed by the editor's detail on a
    // line of its own if there is one.
    if (why == PasteRefusal::TooLong) {
        refusePaste(PXContentLimits::Limit::Formula);
        return;
    }
    // The pasted text stays on the clipboard and the formula as it was.
    QString reason = Bundle::localizedString(
        QStringLiteral("The pasted text is not a formula the editor can read. The formula is unchanged and the text is still on the clipboard."),
        QStringLiteral("Localize"));
    if (!detail.isEmpty())
        reason += QLatin1Char('\n') + detail;
    showPasteRefusal(Bundle::localizedString(QStringLiteral("The text could not be pasted into the formula."),
                                             QStringLiteral("Localize")),
                     reason);
}

// The refusal goes into the history in each case. The alert needs a window, found through the
// scene's first view; a label without a scene or view shows nothing.
void PXFunctionLabel::showPasteRefusal(const QString& message, const QString& reason)
{
    addHistory(QStringLiteral("paste refused"), 1, reason);
    QGraphicsScene* owner = scene();
    QWidget* window = owner && !owner->views().isEmpty() ? owner->views().first()->window() : nullptr;
    if (!window)
        return;
    auto* alert = new Alert();
    alert->setObjectName(QStringLiteral("pasteRefusedAlert"));
    alert->setMessageText(message);
    alert->setInformativeText(reason);
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("OK"), QStringLiteral("Localize")));
    // The alert has no parent, so its completion handler is what frees it. deleteLater is used
    // because the alert may still be on the call stack at that moment.
    alert->beginSheetModalForWindow(window, [alert](qint64) { alert->deleteLater(); });
}

// Inserts a record at the caret, replacing the selection. It registers no undo step itself; the
// caller must do so beforehand. A record with empty text leaves even the selection in place.
void PXFunctionLabel::addFormulaText(const PXFormulaTextInfo& info)
{
    if (info.text().isEmpty())
        return;
    if (m_selectRange.length > 0)
        deleteSelectionOrLastCharacter(false);
    m_markedTextInfo.reset();
    const qint64 a = std::clamp<qint64>(m_insertionIndex, 0, m_text.size());
    m_insertionIndex = a;
    textInsertWithText(info.text());
    QList<PXFormulaInfoPtr> formulas;
    bool added = false;
    // Keeps the list ordered by position: the record's formulas go in before the first formula at
    // or after the insertion point. With a = 4, label formulas now at 1 and 9, and record formulas
    // at 0 and 2, the list becomes 1, 4, 6, 9.
    for (const PXFormulaInfoPtr& formula : m_formulas) {
        if (!added && formula->indexOfString() >= a) {
            addFormulaWithFormuaText(info, a, formulas);
            added = true;
        }
        formulas.append(formula);
    }
    // No formula stands at or after the insertion point, so the new ones go last.
    if (!added)
        addFormulaWithFormuaText(info, a, formulas);
    m_insertionIndex = std::min<qint64>(m_insertionIndex + info.text().size(), m_text.size());
    m_formulas = formulas;
    displayContent(true);
}

void PXFunctionLabel::addFormulaWithFormuaText(const PXFormulaTextInfo& info, qint64 withInsertLocation,
                                               QList<PXFormulaInfoPtr>& inFormulas)
{
    // Record positions count from the start of the record, so the insertion point is added. The
    // formulas are appended, and the caller has to choose the moment that keeps the list in order.
    for (const PXFormulaData& data : info.formulas())
        inFormulas.append(generateFormulaInfoWithLatex(data.latex(), data.location() + withInsertLocation));
}

void PXFunctionLabel::selectAll()
{
    insertPendingFormulaLatex();
    addHistory(QStringLiteral("selectAll"), 7);
    if (m_text.isEmpty()) {
        m_insertionIndex = 0;
        setupCaretInitialPosition();
        return;
    }
    // The range reaches one past the text: "abc" gives {0, 4}. Code that reads m_selectRange must
    // therefore clamp its end to the text length before using it as an index.
    m_selectRange = {0, quint64(m_text.size()) + 1};
    renderSelection(selectTextByRange(false, true));
    m_insertionIndex = m_text.size();
    caretIndexChanged();
}

// ---------------------------------------------------------------------------
// Suggestions and formula insertion

void PXFunctionLabel::sendAssociateKeyword()
{
    // Marked text is input still being composed, so no suggestions are requested for it.
    if (m_markedTextInfo)
        return;
    const QString copy = m_attributeText ? m_attributeText->string() : m_richText->attributedString().string();
    const qint64 c = std::clamp<qint64>(m_insertionIndex, 0, copy.size());
    // insertLatex looks back from this index to find the typed words that a picked suggestion
    // replaces.
    m_caretIndexBeforeAssociate = c;
    QString text = copy.left(c);
    // Only the last 30 characters before the caret are sent: with the caret at 50, those at 20 to
    // 49.
    if (text.size() > 30)
        text = text.right(30);
    PXLogTextModel::sharedLogTextModel()->logInfoText(QStringLiteral("SendAssociateKeyword:%1").arg(text));
    if (respondsTo(PXFunctionLabelDelegate::Method::AssociateWithInfo))
        owner()->functionLabel(this, PXAssociateTextInfo(text, QString()));
}

void PXFunctionLabel::hideAssociateInfo()
{
    if (respondsTo(PXFunctionLabelDelegate::Method::AssociateWithInfo))
        owner()->functionLabel(this, PXAssociateTextInfo(QString(), QString()));
}

// Inserts a picked suggestion in place of the typed originText, either as plain text or as a new
// formula. With an active editor the whole job goes to that editor.
void PXFunctionLabel::insertLatex(const QString& latex, qint64 movefor, const QString& originText)
{
    insertPendingFormulaLatex();
    const PXFormulaTextInfo before = registerUndoAction();
    // LaTeX without a backslash or opening brace is inserted as ordinary text: "x+1" stays text,
    // "\frac{1}{2}" becomes a formula. An empty string is not plain, so it makes an empty formula.
    const bool plain = !latex.isEmpty() && !latex.contains(u'\\') && !latex.contains(u'{');
    if (m_activeEditor) {
        m_activeEditor->insertLatex(latex, movefor, originText);
        return;
    }
    if (m_markedTextInfo) {
        m_markedTextInfo.reset();
    } else {
        // The typed words end at the caret of the last request. They are
        // removed only while the text there still reads as they did: the
        // caret may have moved or the text changed since the request.
        const qint64 c = m_caretIndexBeforeAssociate;
        const qint64 k = originText.size();
        // With the caret at 5 and originText "sin", the range is 2 to 4. With the caret at 2, only
        // two characters can precede it, so from is 0, length is 2 and the text is compared with
        // "in".
        const qint64 from = std::max<qint64>(c - k, 0);
        const qint64 length = std::min(k, c);
        const QString built = m_richText->attributedString().string();
        if (length > 0 && from + length <= built.size() && built.mid(from, length) == originText.right(length)) {
            m_selectRange = {quint64(from), quint64(length)};
            deleteSelectionOrLastCharacter(false);
        }
    }
    if (plain) {
        addText(latex);
        return;
    }
    m_insertionIndex = std::clamp<qint64>(m_insertionIndex, 0, m_text.size());
    // The space is the formula's placeholder in m_text, and the formula's index must point at it.
    // The caret then steps past it by hand. The editor starts with no LaTeX; the real one waits in
    // m_pendingFormulaLatex.
    textInsertWithText(QStringLiteral(" "));
    const PXFormulaInfoPtr info = generateFormulaInfoWithLatex(QString(), m_insertionIndex);
    ++m_insertionIndex;
    // Finds the first formula behind the new one, so that m_formulas stays ordered by position;
    // without one the new formula goes last.
    qsizetype at = m_formulas.size();
    for (qsizetype i = 0; i < m_formulas.size(); ++i) {
        if (m_formulas[i]->indexOfString() > info->indexOfString()) {
            at = i;
            break;
        }
    }
    m_formulas.insert(at, info);
    displayContent(true);
    MTEditableMathLabel_Mac* editor = info->formulaEditor().get();
    changeActiveEditor(editor);
    // Remembers which formula was made and what the label held before. If the formula is left
    // empty and nothing else has changed, removeFormulasLeftEmpty can then take back the undo step
    // registered above.
    FormulaEdits& edits = formulaEdits();
    edits.made = editor;
    edits.beforeMade = before;
    edits.stepsSinceMade = 0;
    editor->startEditing(true);
    // Stored before the task is queued. Whichever comes first, the task or a command that flushes,
    // performs the insertion, and the other finds nothing left to do.
    m_pendingFormulaLatex = PendingFormulaLatex{info, latex, movefor};
    QPointer<PXFunctionLabel> self(this);
    syncTaskOnMain([self] {
        if (self)
            self->runPendingFormulaLatex();
    });
}

void PXFunctionLabel::runPendingFormulaLatex()
{
    if (!m_pendingFormulaLatex)
        return;
    const PendingFormulaLatex pending = *m_pendingFormulaLatex;
    // Cleared before the insertion, because the editor's callbacks can lead back to
    // insertPendingFormulaLatex, which would otherwise insert the LaTeX a second time.
    m_pendingFormulaLatex.reset();
    // The pending entry does not keep the formula alive. If it was removed in the meantime, its
    // LaTeX is dropped.
    const PXFormulaInfoPtr formula = pending.formula.lock();
    if (!formula)
        return;
    formula->formulaEditor()->insertLatex(pending.latex, pending.movefor, QString());
    if (respondsTo(PXFunctionLabelDelegate::Method::ShowLatexView))
        owner()->showLatexViewForFunctionLabel(this);
}

// Such a formula is empty only because its LaTeX has not arrived yet, so removeFormulasLeftEmpty
// must spare it.
bool PXFunctionLabel::awaitsPendingLatex(const PXFormulaInfo& formula) const
{
    return m_pendingFormulaLatex && m_pendingFormulaLatex->formula.lock().get() == &formula;
}

void PXFunctionLabel::insertPendingFormulaLatex()
{
    if (!m_pendingFormulaLatex)
        return;
    runPendingFormulaLatex();
    // The insertion is an undo step of the pick, as when its turn comes
    // first, not one with the input that follows.
    UndoManager::closeEventGroups();
}

// Works only inside a formula being edited; without an active editor nothing is inserted. No typed
// words are replaced, hence the empty origin text.
void PXFunctionLabel::insertLatex(const QString& latex, qint64 moveFor)
{
    insertPendingFormulaLatex();
    if (m_activeEditor)
        m_activeEditor->insertLatex(latex, moveFor, QString());
}

// ---------------------------------------------------------------------------
// Formula editors' callbacks

bool PXFunctionLabel::respondsTo(MTEditableMathLabelDelegate::Method method) const
{
    using M = MTEditableMathLabelDelegate::Method;
    // The switch has no default, so a compiler that checks enum switches can point out a newly
    // added method.
    switch (method) {
    case M::ShouldBeginEditing:
    case M::TextModified:
    case M::CaretPositionDidChanged:
    case M::SendAssociateInfo:
    case M::HideAssociateInfo:
    case M::DidEndEditing:
    case M::PasteRefused:
        return true;
    case M::ReturnPressed:
    case M::DidBeginEditing:
        return false;
    }
    return false;
}

// A formula may be edited only while the label itself is being edited. The caret timer is stopped
// before the editor becomes the active one.
bool PXFunctionLabel::shouldBeginEditing(MTEditableMathLabel* editor)
{
    insertPendingFormulaLatex();
    if (m_isEditing) {
        stopCaretTimer();
        changeActiveEditor(dynamic_cast<MTEditableMathLabel_Mac*>(editor));
        if (respondsTo(PXFunctionLabelDelegate::Method::ShowLatexView))
            owner()->showLatexViewForFunctionLabel(this);
    }
    return m_isEditing;
}

void PXFunctionLabel::textModified(MTEditableMathLabel*)
{
    displayContent(true);
}

void PXFunctionLabel::editLabel(MTEditableMathLabel* editor, const QRectF& caretPositionDidChanged)
{
    if (!m_isEditing || !editor)
        return;
    // The caret on top of every formula.
    PXTextCaretView* caret = caretView();
    // Sibling items without other ordering are stacked in the order they were added, so detaching
    // the caret and adding it again brings it to the front.
    caret->setParentItem(nullptr);
    addSubview(caret);
    // The rectangle arrives in the editor's coordinates, while the caret is drawn in the label's.
    const QRectF rect = editor->mapRectToItem(this, caretPositionDidChanged);
    _drawInsertionPointInRect(rect);
    if (scene())
        setFocus(Qt::OtherFocusReason);
}

void PXFunctionLabel::sendAssociateInfo(MTEditableMathLabel* editor)
{
    if (editor && respondsTo(PXFunctionLabelDelegate::Method::AssociateWithInfo))
        owner()->functionLabel(this, editor->getAssociateText());
}

void PXFunctionLabel::hideAssociateInfo(MTEditableMathLabel*)
{
    hideAssociateInfo();
}

// Created on first use. Code that merely looks at the record tests m_formulaEdits for null instead
// of calling this.
PXFunctionLabel::FormulaEdits& PXFunctionLabel::formulaEdits()
{
    if (!m_formulaEdits)
        m_formulaEdits = std::make_unique<FormulaEdits>();
    return *m_formulaEdits;
}

// Removes formulas without LaTeX together with their placeholders, except the active one and one
// still waiting for its LaTeX. The ended editor may be null; it matters only for the undo steps.
void PXFunctionLabel::removeFormulasLeftEmpty(const MTEditableMathLabel_Mac* ended)
{
    const FormulaEdits* edits = m_formulaEdits.get();
    QList<PXFormulaInfoPtr> empty;
    for (const PXFormulaInfoPtr& info : m_formulas) {
        const MTEditableMathLabel_Mac* editor = info->formulaEditor().get();
        if (editor && editor != m_activeEditor && !awaitsPendingLatex(*info) && editor->latex().trimmed().isEmpty())
            empty.append(info);
    }
    if (empty.isEmpty())
        return;
    const auto isEnded = [ended](const PXFormulaInfoPtr& info) { return info->formulaEditor().get() == ended; };
    const bool endedGoes = ended && std::any_of(empty.cbegin(), empty.cend(), isEnded);
    // A formula that had LaTeX when its edit began comes back with it.
    const bool hadLatex = endedGoes && edits && edits->active == ended && !edits->activeLatexAtStart.trimmed().isEmpty();
    // The current state already has the formula empty, so the snapshot is patched with the LaTeX
    // from the start of the edit. Undo then restores the formula as it was rather than an empty
    // one.
    if (hadLatex) {
        PXFormulaTextInfo snapshot = getCurrentFormulaTextInfo();
        QList<PXFormulaData> formulas = snapshot.formulas();
        for (qsizetype i = 0; i < m_formulas.size() && i < formulas.size(); ++i)
            if (isEnded(m_formulas[i]))
                formulas[i].setLatex(edits->activeLatexAtStart);
        snapshot.setFormulas(formulas);
        registerUndoSnapshot(snapshot);
    }
    QList<PXFormulaInfoPtr> kept = m_formulas;
    for (const PXFormulaInfoPtr& info : std::as_const(empty))
        kept.removeOne(info);
    // The empty formulas leave the list before the text changes, so the index shifts below touch
    // only those kept.
    setFormulas(kept);
    // From the last placeholder back, so the earlier indexes hold.
    std::sort(empty.begin(), empty.end(),
              [](const PXFormulaInfoPtr& a, const PXFormulaInfoPtr& b) { return a->indexOfString() > b->indexOfString(); });
    // With placeholders at 2 and 5, removing 5 first leaves 2 valid; the other way round, the
    // second placeholder would already have moved to 4.
    for (const PXFormulaInfoPtr& info : std::as_const(empty)) {
        const qint64 index = info->indexOfString();
        // Only a space is removed. If the index is out of range or another character stands there,
        // the text is left alone.
        if (index < 0 || index >= m_text.size() || m_text.at(index) != u' ')
            continue;
        m_text.remove(index, 1);
        // Formulas behind the removed placeholder move one to the left, and so does a caret behind
        // it.
        updateFormulaIndexWithStartIndex(index + 1, -1);
        if (m_insertionIndex > index)
            --m_insertionIndex;
    }
    clearSelection();
    displayContent(true);
    // A formula made in this edit and left empty: its making's step would
    // bring back what is there now.
    if (endedGoes && !hadLatex && edits && edits->made == ended && edits->stepsSinceMade == 0 &&
        edits->beforeMade.text() == m_text && edits->beforeMade.formulas() == getFormulaDatas())
        undoMG()->dropLastUndoStep();
}

void PXFunctionLabel::didEndEditing(MTEditableMathLabel* editor)
{
    changeActiveEditor(nullptr);
    for (const PXFormulaInfoPtr& info : m_formulas) {
        if (info->formulaEditor().get() == editor) {
            // The caret returns to the label's text just behind the formula's placeholder. If the
            // editor belongs to no formula here, the caret stays where it was.
            m_insertionIndex = info->indexOfString() + 1;
            break;
        }
    }
    queueDrawPass();
    update();
}

// ---------------------------------------------------------------------------
// Debugging texts

QString PXFunctionLabel::stringInsertLocation(qint64 index) const
{
    // Line breaks become dollar signs so that the text stays on one log line.
    return m_text.left(std::clamp<qint64>(index, 0, m_text.size())).replace(u'\n', u'$');
}

void PXFunctionLabel::logCaretIndexInfo(const QString& log) const
{
    qCDebug(lcRichText).noquote() << QStringLiteral("%1.%2,_text:%3,caretIndex:%4(%5)")
                                         .arg(QStringLiteral("PXFunctionLabel"), log,
                                              QString(m_text).replace(u'\n', u'$'))
                                         .arg(m_insertionIndex)
                                         .arg(stringInsertLocation(m_insertionIndex));
}

void PXFunctionLabel::logInsertLocation() const
{
    qCDebug(lcRichText).noquote() << QStringLiteral("%1.%2,_text:%3,_insertLocation:%4(%5)")
                                         .arg(QStringLiteral("PXFunctionLabel"), QStringLiteral("logInsertLocation"),
                                              QString(m_text).replace(u'\n', u'$'))
                                         .arg(m_insertionIndex)
                                         .arg(stringInsertLocation(m_insertionIndex));
}

QString PXFunctionLabel::desCaretIndexInf(const PXCaretIndexInfo& info)
{
    return QStringLiteral("PXCaretIndexInfo[%1,%2,%3]")
        .arg(info.lineIndex)
        .arg(info.index)
        .arg(info.pastLineStart ? QStringLiteral("YES") : QStringLiteral(" NO"));
}

QString PXFunctionLabel::rectToString(const QRectF& rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(rect.x(), 0, 'f', 0)
        .arg(rect.y(), 0, 'f', 0)
        .arg(rect.width(), 0, 'f', 0)
        .arg(rect.height(), 0, 'f', 0);
}

// Finds the range between the first occurrence of each marker. In "a[bc]d" with "[" and "]", a is
// 1, start is 2 and b is 4, which gives {2, 2}. A missing marker gives {0, 0}, and an end marker
// that comes before start gives length 0.
RTRange PXFunctionLabel::subStringFrom(const QString& from, const QString& to, const QString& withStirng)
{
    const qsizetype a = withStirng.indexOf(from);
    const qsizetype b = withStirng.indexOf(to);
    if (a < 0 || b < 0)
        return RTRange{0, 0};
    const qsizetype start = a + from.size();
    return RTRange{start, std::max<qsizetype>(b - start, 0)};
}
