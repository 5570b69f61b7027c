/*
 * Turns mouse, key, clipboard and input-method events into caret moves, selections and edits of a
 * formula, and leaves the change of the LaTeX itself to the base class. The selection is a span of
 * the LaTeX, m_selectSource, from which the painted rectangles are derived. New text comes in
 * through loadCaretInfoByCaretSource(), which redraws a selection that is still set or clears the
 * highlight. An edit registers a snapshot of text and caret for undo before it changes anything. A
 * composition keeps the state from before it began, and each update starts from there again. The
 * tree and caret exist only while the formula is awake, so entry points that may meet a resting
 * one call wake() first.
 */
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"

#include "math/MTDisplays.h"
#include "math/MTMathAtom.h"
#include "matheditor/MTDeleteCore.h"
#include "matheditor/MTDisplayCaret.h"
#include "matheditor/MTDisplayNavigation.h"
#include "matheditor/PXFunctionOpHistory.h"
#include "platform/KeyInput.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

using Method = MTEditableMathLabelDelegate::Method;

const QString MTEditableMathLabel_Mac::kUndoManagerChangedNotification =
    QStringLiteral("UndoManagerChangedNotification");

namespace {
const Color kEditingBorderColor = Color::rgb(53 / 255.0, 155 / 255.0, 183 / 255.0, 1);
}

MTEditableMathLabel_Mac::MTEditableMathLabel_Mac(const QRectF& frame, QGraphicsItem* parent)
    : MTEditableMathLabel(frame, parent), m_undoMG(new UndoManager(this))
{
    m_logDebug = false;
    m_undoMG->setLevelsOfUndo(0);
    // The inset is taken from both sides, and a frame narrower than two insets gives a size of 0
    // instead of a negative one.
    m_label->setFrame(QRectF(kLabelInset, kLabelInset, std::max(0.0, frame.width() - 2 * kLabelInset),
                             std::max(0.0, frame.height() - 2 * kLabelInset)));
    m_label->setFontSize(30);
    m_label->setTextAlignment(MTMathUILabel::kAlignmentLeft);
    recomputeFlipTransform();
    m_highlightColor = Color::rgb(180 / 255.0, 216 / 255.0, 253 / 255.0, 1);
    setAcceptedMouseButtons(Qt::LeftButton);
}

MTEditableMathLabel_Mac::~MTEditableMathLabel_Mac()
{
    // The registered steps capture this object, so they are dropped before it goes.
    m_undoMG->removeAllActions();
}

Color MTEditableMathLabel_Mac::borderColor() const
{
    return m_isEditing ? kEditingBorderColor : Color::rgb(0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Editing state

void MTEditableMathLabel_Mac::postUndoStateChanged()
{
    // After this turn of the event loop, as the main queue would.
    QObject* context = QCoreApplication::instance();
    // Captures nothing of the editor, so it can still run if the editor is deleted before the
    // queued call comes.
    auto post = [] { NotificationCenter::defaultCenter().postNotification(kUndoManagerChangedNotification); };
    if (context)
        QMetaObject::invokeMethod(context, post, Qt::QueuedConnection);
    else
        post();
}

// Puts the formula into editing. mouseDownEvent() passes false because it places the caret from
// the click itself; with true the caret goes behind the last character of the LaTeX.
void MTEditableMathLabel_Mac::startEditing(bool moveCaretToEnd)
{
    // The display list and the caret used below do not exist at rest.
    wake();
    m_isEditing = true;
    setNeedsDisplay();
    if (moveCaretToEnd && m_label->displayList()) {
        m_caretInfo = ::caretInfoForLocation(m_label->displayList().get(), latex().size());
        insertionPointChanged();
    }
    postUndoStateChanged();
}

// Leaves editing and drops the highlight; the text and the undo steps stay. rest() refuses while
// m_isEditing is set, so a formula can rest only after this.
void MTEditableMathLabel_Mac::endEdting()
{
    m_isEditing = false;
    setNeedsDisplay();
    clearSelection();
    postUndoStateChanged();
}

void MTEditableMathLabel_Mac::frameDidChange(const QRectF& oldFrame)
{
    MTEditableMathLabel::frameDidChange(oldFrame);
    // Laid out again at the end of this turn, as views are; a resting
    // formula has no caret to place (it is laid out when it wakes).
    if (m_layoutScheduled || m_resting)
        return;
    m_layoutScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct layout() in the meantime, such as the one in wake(), clears the flag, and
            // the queued call then has nothing left to do.
            if (m_layoutScheduled)
                layout();
        },
        Qt::QueuedConnection);
}

void MTEditableMathLabel_Mac::layout()
{
    // Cleared first, so that a frame change from here on can queue a new pass. The caret comes
    // last because its place depends on the transform and the laid-out formula.
    m_layoutScheduled = false;
    recomputeFlipTransform();
    m_label->layoutIfNeeded();
    insertionPointChanged();
}

bool MTEditableMathLabel_Mac::canUndo() const
{
    return m_undoMG->canUndo();
}

bool MTEditableMathLabel_Mac::canRedo() const
{
    return m_undoMG->canRedo();
}

// Caret updates from a point are ignored unless the formula is being edited.
void MTEditableMathLabel_Mac::updateCaretPosition(QPointF point)
{
    if (m_isEditing)
        MTEditableMathLabel::updateCaretPosition(point);
}

// ---------------------------------------------------------------------------
// Mouse and selection

QPointF MTEditableMathLabel_Mac::sceneToEditor(QPointF scenePoint) const
{
    return pointFromQt(mapFromScene(scenePoint));
}

void MTEditableMathLabel_Mac::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // A press that does not begin an edit leaves a resting formula at rest.
    const bool resting = m_resting;
    // The click is resolved against the display tree, so the formula must be awake before
    // mouseDownEvent() runs.
    wake();
    if (event->button() != Qt::LeftButton || !mouseDownEvent(event->scenePos())) {
        // An ignored press goes on to the items beneath, and this item then gets no moves for it.
        event->ignore();
        if (resting)
            rest();
    }
}

void MTEditableMathLabel_Mac::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    wake();
    mouseDragEvent(event->scenePos());
}

// Returns whether the press was taken. An editor that is not editing starts only if its delegate
// implements shouldBeginEditing() and agrees; otherwise the press is declined before the caret or
// selection is touched.
bool MTEditableMathLabel_Mac::mouseDownEvent(QPointF scenePoint)
{
    hideAssociateView();
    if (!m_isEditing && respondsTo(Method::ShouldBeginEditing) && m_delegate->shouldBeginEditing(this))
        startEditing(false);
    if (!m_isEditing)
        return false;
    clearSelection();
    const QPointF p = sceneToEditor(scenePoint);
    m_caretInfo = caretInfoAtPoint(p);
    insertionPointChanged();
    // The fixed corner of a following drag, kept in the label's coordinates because
    // mouseDragEvent() compares it with points converted the same way.
    m_clickPoint = editorToLabel(p);
    return true;
}

void MTEditableMathLabel_Mac::mouseDragEvent(QPointF scenePoint)
{
    const QPointF p = editorToLabel(sceneToEditor(scenePoint));
    // The drag may go in any direction, so the smaller coordinates give the corner. From (50, 20)
    // to (30, 35) the rectangle starts at (30, 20) and is 20 wide and 15 high.
    const QRectF rect(std::min(p.x(), m_clickPoint.x()), std::min(p.y(), m_clickPoint.y()),
                      std::abs(p.x() - m_clickPoint.x()), std::abs(p.y() - m_clickPoint.y()));
    selectContent(rect, false, m_clickPoint);
}

// Turns a rectangle into a span of LaTeX: the smallest one that holds the sources of the covered
// atoms and displays. Parts between them are selected too, because a selection is one unbroken
// range.
void MTEditableMathLabel_Mac::selectContent(const QRectF& rect, bool moveToLeft, QPointF startPoint)
{
    Q_UNUSED(moveToLeft);
    Q_UNUSED(startPoint);
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root)
        return;
    const QList<MTDisplayPtr> covered = root->getChildrenInRect(rect);
    const QString text = latex();
    // begin starts at its highest and end below 0, so when nothing is covered end > begin fails
    // and no selection is made.
    qint64 begin = text.size();
    qint64 end = -1;
    for (const MTDisplayPtr& display : covered) {
        if (display->kind() == MTDisplayKind::CTLine) {
            const auto* line = static_cast<const MTCTLineDisplay*>(display.get());
            const MTRange r = line->selectRange();
            // The display's range may reach past its atoms, so the loop stops at the last one that
            // exists.
            const quint64 last = std::min<quint64>(r.end(), quint64(line->atoms().size()));
            for (quint64 i = r.location; i < last; ++i) {
                const MTMathAtomPtr& atom = line->atoms().at(qsizetype(i));
                begin = std::min(begin, qint64(atom->source().rangeBegin()));
                end = std::max(end, qint64(atom->source().rangeEnd()));
                // A placeholder is not content to select. Alone at 3 to 4 it sets end back to 3,
                // and the span stays empty.
                if (atom->type() == kMTMathAtomPlaceholder)
                    end = begin;
            }
        } else {
            begin = std::min(begin, display->rangeBegin());
            end = std::max(end, display->rangeEnd());
        }
    }
    if (end > begin) {
        MTSource span(text, MTRange(quint64(begin), quint64(end - begin)));
        span.verifyValidate();
        m_selectSource = span;
        renderSelection();
    } else {
        root->clearSelectRange();
    }
}

// Derives the highlight from m_selectSource, so it has to run again whenever the formula is laid
// out from new text. Without a selection or a tree the rectangles come out empty and the old
// highlight disappears.
void MTEditableMathLabel_Mac::renderSelection()
{
    const MTMathListDisplayPtr root = m_label->displayList();
    QList<QRectF> rects;
    if (root && m_selectSource) {
        for (const MTDisplayPtr& display : ::getDisplayListWithCaretSrouce(root.get(), *m_selectSource)) {
            for (const QRectF& r : display->getSelectRect()) {
                if (!r.isEmpty())
                    rects.append(labelRectToEditor(r));
            }
        }
        // The select ranges on the displays served only to compute the rectangles, which are
        // copied by now.
        root->clearSelectRange();
    }
    m_selectRects = rects;
    setNeedsDisplay();
}

// Drops the span and its highlight together; the text and the caret stay as they are.
void MTEditableMathLabel_Mac::clearSelection()
{
    m_selectRects.clear();
    m_selectSource.reset();
    setNeedsDisplay();
}

void MTEditableMathLabel_Mac::drawRect(QPainter& painter)
{
    const QColor color = m_highlightColor.toQColor();
    // The fill reaches 0.5 above and 1 below the rectangle: one at y 10 with height 20 is painted
    // from 9.5 to 31.
    for (const QRectF& r : std::as_const(m_selectRects))
        painter.fillRect(QRectF(r.x(), r.y() - 0.5, r.width(), r.height() + 1.5), color);
}

void MTEditableMathLabel_Mac::drawOverlay(QPainter& painter)
{
    if (!m_isEditing)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(kEditingBorderColor.toQColor());
    pen.setWidthF(1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The line is 1 wide and centred on the rectangle, so the half-point inset keeps it inside the
    // item: at width 100 its centre runs from 0.5 to 99.5.
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    painter.restore();
}

// ---------------------------------------------------------------------------
// Clipboard and editing

void MTEditableMathLabel_Mac::copyText()
{
    if (!m_selectSource)
        return;
    Pasteboard& board = Pasteboard::general();
    board.clearContents();
    const QString text = m_selectSource->rangeString();
    board.setString(text);
    if (m_logDebug)
        qCDebug(lcMathEditor).noquote() << QStringLiteral("copy content:- %1 -").arg(text);
    addHistorySelectSource(QStringLiteral("copyText"), 5);
}

void MTEditableMathLabel_Mac::cut()
{
    if (!m_selectSource)
        return;
    addHistorySelectSource(QStringLiteral("cut"), 2);
    // Copying must come before deleting, which clears the selection that copyText() reads.
    copyText();
    deleteBackward();
}

// Inserts the clipboard's text as LaTeX in place of the selection, or reports a refusal to the
// delegate. insertText() returns nothing, so its failure is read from m_insertRefused.
void MTEditableMathLabel_Mac::paste()
{
    using Refusal = MTEditableMathLabelDelegate::PasteRefusal;
    const QString text = Pasteboard::general().string();
    if (text.isEmpty())
        return;
    // Measured before anything is parsed: a text that would make the
    // formula longer than it may be is refused whole, whatever it holds.
    const qsizetype selected = m_selectSource ? qsizetype(m_selectSource->range().length) : 0;
    // The selection is subtracted because the paste replaces it. With a limit of 100, a formula of
    // 90, 5 selected and 20 pasted, the result would be 105 and is refused. A limit of 0 or less
    // turns the check off.
    if (m_maxLatexLength > 0 && latex().size() - selected + text.size() > m_maxLatexLength) {
        addHistoryCaretInfo(QStringLiteral("paste refused"), 1, QString::number(text.size()));
        if (respondsTo(MTEditableMathLabelDelegate::Method::PasteRefused))
            m_delegate->pasteRefused(this, Refusal::TooLong, QString());
        return;
    }
    addHistoryCaretInfo(QStringLiteral("paste"), 1, text);
    // Noted before insertText(), which removes the selection.
    const bool replacesSelection = selected > 0;
    insertText(text);
    if (!m_insertRefused)
        return;
    // The text does not read as part of this formula: the formula keeps
    // what it held (the selection the paste replaced comes back) and the
    // user learns why.
    QString why = m_insertError;
    if (why.isEmpty()) {
        // Refused before the formula was read again: the reader's words for
        // the pasted text alone.
        qint64 location = 0;
        QString error;
        if (!parse(text, location, &error))
            why = error;
    }
    // The selection was already deleted when the text was refused, and undoing that brings it
    // back. Without a selection the formula did not change, and an undo would take back an earlier
    // edit.
    if (replacesSelection)
        undo();
    if (respondsTo(MTEditableMathLabelDelegate::Method::PasteRefused))
        m_delegate->pasteRefused(this, Refusal::Unreadable, why);
}

void MTEditableMathLabel_Mac::selectAll()
{
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root || !root->source())
        return;
    addHistoryCaretInfo(QStringLiteral("selectAll"), 8);
    // The root's source spans the whole formula. The selection is a copy, so the tree's own source
    // is not shared with it.
    m_selectSource = MTSource::sourceWithSource(*root->source());
    renderSelection();
}

// Deletes the selection if there is one, otherwise what the base class deletes before the caret.
// The other edits here that remove a selection also go through it.
void MTEditableMathLabel_Mac::deleteBackward()
{
    // Must come before the change, since the snapshot is of the current text and selection.
    registerUndoAction();
    if (m_selectSource) {
        addHistorySelectSource(QStringLiteral("deleteBackward"), 2);
        const std::optional<MTSource> span = MTDeleteCore::caretSourceAfterDeleteSource(*m_selectSource);
        // Cleared after the remaining text is computed from it, but before that text is loaded:
        // loadCaretInfoByCaretSource() would otherwise draw the old span over the new formula.
        clearSelection();
        loadCaretInfoByCaretSource(span);
        return;
    }
    addHistoryCaretInfo(QStringLiteral("deleteBackward"), 2);
    MTEditableMathLabel::deleteBackward();
}

void MTEditableMathLabel_Mac::deleteForward()
{
    // Steps over the next item and deletes it backwards. At the end of the formula the move fails
    // and nothing is deleted; a selection is deleted without any move.
    if (m_selectSource || moveRightWithinFormula())
        deleteBackward();
}

// Enters typed, pasted or composed text at the caret, replacing the selection. An empty text
// instead cancels a running composition and puts back the formula from before it.
void MTEditableMathLabel_Mac::insertText(const QString& text)
{
    if (text.isEmpty()) {
        clearMarkTextAndRefreshContent();
        return;
    }
    // Puts back the caret from before the composition, whose source lacks the marked text. The
    // final text therefore replaces the marked text instead of being added to it.
    clearMarkedState();
    registerUndoAction();
    if (m_selectSource && m_selectSource->range().length > 0) {
        addHistorySelectSource(QStringLiteral("insertText"), 2);
        deleteBackward();
    }
    addHistoryCaretInfo(QStringLiteral("insertText"), 1, text);
    // Calls the base method directly, because the override in this class would register a further
    // undo step.
    MTEditableMathLabel::insertLatex(text, qint64(0));
}

// Inserts a template or suggestion. With movefor not 0 and no origin text, a selection is wrapped
// by the template; in other cases it is only deselected, and its text stays in the formula.
void MTEditableMathLabel_Mac::insertLatex(const QString& latex, qint64 movefor, const QString& originText)
{
    wake();
    if (latex.isEmpty())
        return;
    addHistoryCaretInfo(QStringLiteral("insertLatex"), 2, latex);
    registerUndoAction();
    std::optional<QString> wrapped;
    if (m_selectSource && m_selectSource->range().length > 0) {
        if (movefor != 0 && originText.isEmpty()) {
            // Read before deleteBackward() clears the selection.
            wrapped = m_selectSource->rangeString();
            deleteBackward();
        } else {
            clearSelection();
        }
    }
    MTEditableMathLabel::insertLatex(latex, movefor, originText);
    // The caret has by now moved movefor steps back. With "x" selected and movefor 1, the template
    // goes in, the caret steps left once, and "x" is inserted there.
    if (wrapped)
        MTEditableMathLabel::insertLatex(*wrapped, 0, QString());
}

// Whoever sets m_selectSource before the call gets it drawn on the new formula, as loadCaretInfo()
// does. To lose a selection, it must be cleared before the call, as deleteBackward() does.
void MTEditableMathLabel_Mac::loadCaretInfoByCaretSource(const std::optional<MTSource>& span)
{
    MTEditableMathLabel::loadCaretInfoByCaretSource(span);
    if (span && m_selectSource)
        renderSelection();
    else
        clearSelection();
}

// ---------------------------------------------------------------------------
// Undo

MTCaretInfoPtr MTEditableMathLabel_Mac::getCurrentCaretInfo(bool withDisplay) const
{
    // A caret without text cannot be copied, so the live caret info is returned, which may be
    // null. loadCaretInfo() and loadCaretInfoWithUndo() ignore such a state.
    if (!m_caretInfo || !m_caretInfo->caretSource().source())
        return m_caretInfo;
    auto snapshot = std::make_shared<MTCaretInfo>();
    const MTSource& caret = m_caretInfo->caretSource();
    if (m_selectSource) {
        snapshot->setCaretSource(MTSource::sourceWithSource(*m_selectSource));
        // The span holds the selection, so this flag tells at which end the caret was. For a
        // selection from 4 to 9 with the caret at 9 it is false, and loadCaretInfo() puts the
        // caret back at 9.
        snapshot->setAtSourceLeft(m_selectSource->rangeBegin() == caret.rangeBegin());
    } else {
        snapshot->setCaretSource(MTSource::sourceWithSource(caret));
        snapshot->setAtSourceLeft(true);
    }
    // Undo steps leave the display out, so they hold text and range but no part of the tree. The
    // composition asks for it, since its snapshot becomes the caret info again.
    if (withDisplay)
        snapshot->setDisplayInfo(m_caretInfo->displayInfo());
    return snapshot;
}

// Call it before an edit. The step holds the whole LaTeX with caret and selection, so undoing
// loads that state instead of reversing the single change.
void MTEditableMathLabel_Mac::registerUndoAction()
{
    const MTCaretInfoPtr snapshot = getCurrentCaretInfo(false);
    m_undoMG->registerUndo(this, [this, snapshot] { loadCaretInfoWithUndo(snapshot); });
}

void MTEditableMathLabel_Mac::loadCaretInfoWithUndo(const MTCaretInfoPtr& snapshot)
{
    if (!snapshot || !snapshot->caretSource().source())
        return;
    // The current state is registered before the old one is loaded, so every undo leaves a step
    // for redo and every redo one for undo.
    const MTCaretInfoPtr current = getCurrentCaretInfo(false);
    m_undoMG->registerUndo(this, [this, current] { loadCaretInfoWithUndo(current); });
    loadCaretInfo(snapshot);
}

void MTEditableMathLabel_Mac::loadCaretInfo(const MTCaretInfoPtr& snapshot)
{
    if (!snapshot || !snapshot->caretSource().source())
        return;
    const MTSource& span = snapshot->caretSource();
    // Set before the text is loaded, because the load decides by m_selectSource whether to draw or
    // clear the highlight.
    if (span.range().length > 0)
        m_selectSource = MTSource::sourceWithSource(span);
    else
        m_selectSource.reset();
    const quint64 offset = snapshot->atSourceLeft() ? span.rangeBegin() : span.rangeEnd();
    // The caret is an empty range at one end of the span, and the source carries the full text of
    // the snapshot.
    loadCaretInfoByCaretSource(MTSource(*span.source(), MTRange(offset, 0)));
}

void MTEditableMathLabel_Mac::undo()
{
    if (!m_undoMG->canUndo())
        return;
    // Written before the step runs, so the trace shows the formula that was undone.
    addHistoryCaretInfo(QStringLiteral("undo"), 8);
    m_undoMG->undo();
    postUndoStateChanged();
}

void MTEditableMathLabel_Mac::redo()
{
    if (!m_undoMG->canRedo())
        return;
    addHistoryCaretInfo(QStringLiteral("redo"), 8);
    m_undoMG->redo();
    postUndoStateChanged();
}

// ---------------------------------------------------------------------------
// Input method

void MTEditableMathLabel_Mac::addMarkedText(const QString& text, MTRange selectRange)
{
    if (m_selectSource) {
        registerUndoAction();
        // The selection goes before the origin is saved, so cancelling the composition does not
        // bring it back; the undo step does.
        deleteBackward();
    }
    if (text.isEmpty()) {
        clearMarkTextAndRefreshContent();
        return;
    }
    if (!m_imeOriginCaretInfo)
        m_imeOriginCaretInfo = getCurrentCaretInfo(true);
    // Each update starts again from the text and caret of before the
    // composition (a copy: the insertion moves its caret's location).
    if (m_imeOriginCaretInfo)
        m_caretInfo = std::make_shared<MTCaretInfo>(*m_imeOriginCaretInfo);
    if (m_logDebug)
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("ime marked selectRange:(%1, %2)").arg(selectRange.location).arg(text.size());
    m_markedSelectRange = MTRange(selectRange.location, quint64(text.size()));
    m_markedText = QStringLiteral("\\underline{%1}").arg(text);
    // One step left enters the underline from behind, and the rest go back from the end of the
    // text to the input method's caret. For 4 characters with the caret at 2 that makes 3 steps.
    insertTempText(*m_markedText, qint64(text.size()) - qint64(selectRange.location) + 1);
}

// Goes past this class's insertLatex(), so the updates of a composition leave no undo steps of
// their own.
void MTEditableMathLabel_Mac::insertTempText(const QString& text, qint64 caretOffset)
{
    addHistoryCaretInfo(QStringLiteral("insertTempText"), 1, text);
    MTEditableMathLabel::insertLatex(text, caretOffset);
}

void MTEditableMathLabel_Mac::clearMarkTextAndRefreshContent()
{
    if (!m_imeOriginCaretInfo)
        return;
    // Loads the text from before the composition, which takes the marked text off the screen.
    // clearMarkedState() must follow, since it drops the origin used here.
    MTEditableMathLabel::loadCaretInfoByCaretSource(m_imeOriginCaretInfo->caretSource());
    clearMarkedState();
}

// Ends the composition without loading anything: the marked text stays visible until the next
// load. Does nothing when no composition is running.
void MTEditableMathLabel_Mac::clearMarkedState()
{
    if (!m_imeOriginCaretInfo)
        return;
    m_caretInfo = m_imeOriginCaretInfo;
    m_imeOriginCaretInfo.reset();
    m_markedText.reset();
    m_markedSelectRange = MTRange(0, 0);
}

void MTEditableMathLabel_Mac::setMarkedTextEventWithString(const QString& text, bool attributed,
                                                           MTRange selectedRange)
{
    // Attributed text is still being composed; plain text is final and ends the composition.
    if (attributed)
        addMarkedText(text, selectedRange);
    else
        insertText(text);
}

void MTEditableMathLabel_Mac::insertTextEventWithString(const QString& text, bool attributed,
                                                        MTRange replacementRange)
{
    Q_UNUSED(attributed);
    Q_UNUSED(replacementRange);
    // The replacement range is not used: the text goes to the caret or over the selection.
    insertText(text);
}

// Tells the input method where to put its window. Without a composition, or when the marked text
// has no display, a fixed rectangle of 20 by 20 is returned.
QRectF MTEditableMathLabel_Mac::firstRectForCharacterRangeEvent(MTRange range, MTRange* actualRange) const
{
    Q_UNUSED(range);
    Q_UNUSED(actualRange);
    const MTMathListDisplayPtr root = m_label->displayList();
    if (m_imeOriginCaretInfo && m_imeOriginCaretInfo->caretSource().source() && root) {
        const MTSource marked(latex(), MTRange(m_imeOriginCaretInfo->caretSource().rangeEnd(),
                                               quint64(m_markedText ? m_markedText->size() : 0)));
        if (MTDisplayPtr d = ::getMarkedDisplayForSource(root.get(), marked)) {
            // The display's frame counts y up in the formula view; in the
            // editor (y down) and the scene it is the same box, which then
            // moves 20 points down the screen, clear of the composed text.
            const QRectF frame = labelRectToEditor(d->displayFrame());
            const QRectF scene = mapRectToScene(rectToQt(frame));
            return scene.translated(0, 20);
        }
    }
    return QRectF(20, 20, 20, 20);
}

qint64 MTEditableMathLabel_Mac::characterIndexForPointEvent(QPointF scenePoint) const
{
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root)
        return 0;
    const MTCaretInfoPtr c = ::pointCareInfo(root.get(), editorToLabel(sceneToEditor(scenePoint)));
    const MTDisplay* display = c ? c->display() : nullptr;
    if (!display)
        return 0;
    // A hit on the line display itself counts as behind the marked text and gives its full LaTeX
    // length. A hit on characters directly inside such a display gives their atom index, and other
    // places give 0.
    if (display->kind() == MTDisplayKind::Line)
        return m_markedText ? m_markedText->size() : 0;
    if (display->kind() == MTDisplayKind::CTLine && display->parentDisplay() &&
        display->parentDisplay()->kind() == MTDisplayKind::Line)
        return c->indexAtAtoms();
    return 0;
}

void MTEditableMathLabel_Mac::sendAssociateInfo()
{
    // Text still being composed is not final, so no suggestions are requested for it.
    if (m_markedText && !m_markedText->isEmpty())
        return;
    MTEditableMathLabel::sendAssociateInfo();
}

// ---------------------------------------------------------------------------
// Commands

void MTEditableMathLabel_Mac::keyDownEvent(const QKeyEvent& event)
{
    using namespace KeyInput;
    const quint32 flags = modifierFlags(event);
    const int code = keyCode(event);
    const QString ch = charactersIgnoringModifiers(event);
    // The modifiers are compared as a whole, so a further one held down matches neither case. Key
    // code or character is enough for a command, and the first match in the chain wins.
    if (flags == (CommandKeyMask | ShiftKeyMask)) {
        if (code == 6 || ch == QStringLiteral("z"))
            redo();
        return;
    }
    if (flags != CommandKeyMask)
        return;
    if (code == 7 || ch == QStringLiteral("x"))
        cut();
    else if (code == 8 || ch == QStringLiteral("c"))
        copyText();
    else if (code == 9 || ch == QStringLiteral("v"))
        paste();
    else if (code == 6 || ch == QStringLiteral("z"))
        undo();
    else if (code == 0 || ch == QStringLiteral("a"))
        selectAll();
}

// Runs an editing command given by its selector name. A name not listed here is written to the
// trace and otherwise has no effect.
void MTEditableMathLabel_Mac::doCommandEventBySelector(const QString& command)
{
    addHistoryCaretInfo(command, 8);
    // A caret move by key drops the selection: what is typed or deleted next
    // acts at the caret, not on a selection left behind.
    static const QStringList moves{QStringLiteral("moveUp:"),    QStringLiteral("moveDown:"),
                                   QStringLiteral("moveLeft:"),  QStringLiteral("moveRight:"),
                                   QStringLiteral("insertTab:"), QStringLiteral("insertBacktab:")};
    // The delete commands are not among the moves, because they act on the selection.
    if (selectSource() && moves.contains(command))
        clearSelection();
    if (command == QStringLiteral("insertNewline:"))
        insertNewline();
    else if (command == QStringLiteral("deleteBackward:"))
        deleteBackward();
    else if (command == QStringLiteral("deleteForward:"))
        deleteForward();
    else if (command == QStringLiteral("moveUp:"))
        moveUp();
    else if (command == QStringLiteral("moveDown:"))
        moveDown();
    else if (command == QStringLiteral("moveLeft:"))
        moveLeft();
    else if (command == QStringLiteral("moveRight:"))
        moveRightOrLeave();
    else if (command == QStringLiteral("insertTab:"))
        moveTab();
    else if (command == QStringLiteral("insertBacktab:"))
        moveBackTab();
    else if (command == QStringLiteral("cancelOperation:")) {
        // Only tells the host. The editor stays in editing until endEdting() is called.
        if (respondsTo(Method::DidEndEditing))
            m_delegate->didEndEditing(this);
    }
}

// ---------------------------------------------------------------------------
// Inert text-input client

void MTEditableMathLabel_Mac::clientInsertText(const QString& text, MTRange replacementRange)
{
    if (m_logDebug)
        qCDebug(lcMathEditor).noquote() << QStringLiteral("insertText:%1 replacementRange:(%2, %3)")
                                               .arg(text)
                                               .arg(replacementRange.location)
                                               .arg(replacementRange.length);
}

void MTEditableMathLabel_Mac::clientSetMarkedText(const QString&, MTRange, MTRange) {}

void MTEditableMathLabel_Mac::unmarkText()
{
    qCDebug(lcMathEditor) << "Unmarked";
}

QString MTEditableMathLabel_Mac::attributedSubstringForProposedRange(MTRange) const
{
    // The same fixed answer for every range, not text from the formula.
    return QStringLiteral("a");
}

QRectF MTEditableMathLabel_Mac::firstRectForCharacterRange(MTRange) const
{
    return QRectF(20, 20, 20, 20);
}

qint64 MTEditableMathLabel_Mac::characterIndexForPoint(QPointF) const
{
    return 0;
}

// ---------------------------------------------------------------------------
// Trace

void MTEditableMathLabel_Mac::addHistorySelectSource(const QString& name, quint64 type)
{
    if (!m_selectSource)
        return;
    PXFunctionOpHistory::sharedPXFunctionOpHistory().addHistory(
        this, name, type, m_selectSource->range().location, m_selectSource->range().length, latex());
}

void MTEditableMathLabel_Mac::addHistoryCaretInfo(const QString& name, quint64 type, const QString& tempData)
{
    // Without a caret that has text there is no position to record, and the entry is left out.
    if (!m_caretInfo || !m_caretInfo->caretSource().source())
        return;
    const MTRange r = m_caretInfo->caretSource().range();
    PXFunctionOpHistory::sharedPXFunctionOpHistory().addHistory(this, name, type, r.location, r.length, latex(),
                                                                tempData);
}
