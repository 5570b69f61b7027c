// Editing of the node text label: keys, the text-input client with
// input-method composition, inserting and deleting text, caret moves,
// keyboard and mouse selection, and the Qt events that carry them.
#include "formulawidgets/label/PXFunctionLabel.h"

#include "common/PXLogTextModel.h"
#include "matheditor/PXFunctionOpHistory.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/KeyInput.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

#include <algorithm>

namespace {

MTRange mtRange(PXTextRange range)
{
    return MTRange(range.location, range.length);
}

void logInfo(const QString& format, const QString& text)
{
    PXLogTextModel::sharedLogTextModel()->logInfoText(format.arg(text));
}

// The composed character sequence [start, end) that contains `index`.
std::pair<qint64, qint64> sequenceAt(const QString& text, qint64 index)
{
    // Stepping back from index + 1 finds the last boundary at or before index, so any unit inside
    // a sequence yields the whole of it. In "a", a two-unit emoji and "b", index 1 and index 2
    // both give {1, 3}, while index 3 gives {3, 4}. This keeps the caret and deletions from
    // splitting a surrogate pair or a combined character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index + 1);
    const qint64 start = finder.toPreviousBoundary();
    finder.setPosition(start);
    const qint64 end = finder.toNextBoundary();
    return {std::max<qint64>(start, 0), end < 0 ? text.size() : end};
}

} // namespace

// Records the operation with the current text and caret, so callers run it before they change
// either. A label with no history object records nothing, and a negative caret is stored as 0
// because the field is unsigned.
void PXFunctionLabel::addHistory(const QString& subID, quint64 type, const QString& tempData) const
{
    if (!m_opHistory)
        return;
    m_opHistory->addHistory(this, subID, type, quint64(std::max<qint64>(m_insertionIndex, 0)), 0, m_text, tempData);
}

// ---------------------------------------------------------------------------
// Keys

void PXFunctionLabel::keyDown(const QKeyEvent& event)
{
    using namespace KeyInput;
    // A modifier pressed on its own leaves before the pending formula is inserted, so holding
    // Shift or Command changes nothing by itself.
    if (!m_isEditing || isModifierKey(event.key()))
        return;
    insertPendingFormulaLatex();
    const quint32 flags = modifierFlags(event);
    const int code = keyCode(event);
    const QString ch = charactersIgnoringModifiers(event);
    const bool isReturn = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (flags == ControlKeyMask) {
        if (m_activeEditor)
            return;
        if (isReturn)
            addHistory(QStringLiteral("keyDown"), 1, QStringLiteral("\\n"));
        insertTextWithUndoAction(QStringLiteral("\n"));
        return;
    }
    const bool textEdgeKey = event.key() == Qt::Key_Home || event.key() == Qt::Key_End;
    // The masks are compared for equality, not tested bit by bit, so a chord with one modifier
    // more matches none of these branches and goes on to textSystemAction().
    if (flags == (CommandKeyMask | ShiftKeyMask)) {
        if (m_activeEditor)
            m_activeEditor->keyDownEvent(event);
        else if (code == 6 || ch == QStringLiteral("z"))
            redo();
        else if (textEdgeKey)
            caretMoveToTextEdge(event.key() == Qt::Key_End, true);
        return;
    }
    if (flags == CommandKeyMask) {
        if (m_activeEditor) {
            m_activeEditor->keyDownEvent(event);
            return;
        }
        // Either the key code or the character is enough, so a shortcut still works when the
        // keyboard layout makes only one of them match. Keys that match nothing here are dropped
        // by the return below and never become typed text.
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
        else if (isReturn)
            insertTextWithUndoAction(QStringLiteral("\n"));
        else if (textEdgeKey)
            caretMoveToTextEdge(event.key() == Qt::Key_End, false);
        return;
    }
    // What is left is plain typing and navigation. The result is either a named command, which
    // doCommandBySelector() carries out, or text, which takes the same insertText() path as text
    // committed by an input method.
    const std::optional<TextSystemAction> action = textSystemAction(event);
    if (!action)
        return;
    if (action->isCommand())
        doCommandBySelector(action->command);
    else if (action->isText())
        insertText(action->text, false);
}

// Answers for sceneEvent() whether a key belongs to the label, without acting on it. Its branches
// follow the shortcuts in keyDown(), so a shortcut added there has to be added here too, or an
// application shortcut on the same keys may take it first.
bool PXFunctionLabel::handlesKey(const QKeyEvent& event) const
{
    using namespace KeyInput;
    if (isModifierKey(event.key()))
        return false;
    const quint32 flags = modifierFlags(event);
    const int code = keyCode(event);
    const QString ch = charactersIgnoringModifiers(event);
    if (flags == ControlKeyMask)
        return true;
    const bool textEdgeKey = event.key() == Qt::Key_Home || event.key() == Qt::Key_End;
    if (flags == (CommandKeyMask | ShiftKeyMask))
        return code == 6 || ch == QStringLiteral("z") || textEdgeKey;
    if (flags == CommandKeyMask) {
        if (textEdgeKey)
            return true;
        for (int c : {0, 6, 7, 8, 9})
            if (code == c)
                return true;
        return ch == QStringLiteral("a") || ch == QStringLiteral("z") || ch == QStringLiteral("x")
               || ch == QStringLiteral("c") || ch == QStringLiteral("v") || event.key() == Qt::Key_Return
               || event.key() == Qt::Key_Enter;
    }
    return textSystemAction(event).has_value();
}

// Maps a text-system command name to an edit or a caret move. An active formula editor takes the
// command whole, before the label's history sees it. Names outside the chain, such as
// "insertTab:", are recorded in the history but change nothing in the label.
void PXFunctionLabel::doCommandBySelector(const QString& command)
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->doCommandEventBySelector(command);
        return;
    }
    addHistory(command, 8);
    if (command == QStringLiteral("insertNewline:")) {
        // Return breaks the line unless the owner both implements the question and answers no. An
        // owner that doesn't implement it therefore gets a line break, the same result as the
        // delegate's default answer of true.
        if (!respondsTo(PXFunctionLabelDelegate::Method::ShouldBreakLineWithEnterAction)) {
            insertTextWithUndoAction(QStringLiteral("\n"));
        } else if (owner()->functionLabelShouldBreakLineWithEnterAction(this)) {
            insertTextWithUndoAction(QStringLiteral("\n"));
        } else {
            // Editing is ended before the owner is told, so the owner's callback runs after
            // endEditing() has done its work.
            endEditing();
            if (respondsTo(PXFunctionLabelDelegate::Method::EndEditing))
                owner()->functionLabelEndEditing(this);
        }
    } else if (command == QStringLiteral("deleteBackward:")) {
        deleteBackward();
    } else if (command == QStringLiteral("deleteForward:")) {
        deleteForward();
    } else if (command == QStringLiteral("moveUp:")) {
        caretMoveUp(false);
    } else if (command == QStringLiteral("moveDown:")) {
        caretMoveDown(false);
    } else if (command == QStringLiteral("moveLeft:")) {
        caretMoveLeft(false);
    } else if (command == QStringLiteral("moveRight:")) {
        caretMoveRight(false);
    } else if (command == QStringLiteral("moveUpAndModifySelection:")) {
        caretMoveUp(true);
    } else if (command == QStringLiteral("moveDownAndModifySelection:")) {
        caretMoveDown(true);
    } else if (command == QStringLiteral("moveLeftAndModifySelection:")) {
        caretMoveLeft(true);
    } else if (command == QStringLiteral("moveRightAndModifySelection:")) {
        caretMoveRight(true);
    } else if (command == QStringLiteral("moveToBeginningOfLine:")) {
        caretMoveToLineEdge(false, false);
    } else if (command == QStringLiteral("moveToEndOfLine:")) {
        caretMoveToLineEdge(true, false);
    } else if (command == QStringLiteral("moveToBeginningOfLineAndModifySelection:")) {
        caretMoveToLineEdge(false, true);
    } else if (command == QStringLiteral("moveToEndOfLineAndModifySelection:")) {
        caretMoveToLineEdge(true, true);
    }
}

// ---------------------------------------------------------------------------
// Text-input client

void PXFunctionLabel::insertText(const QString& text, bool attributed, PXTextRange replacementRange)
{
    insertPendingFormulaLatex();
    // Only the formula editor receives replacementRange. The label itself inserts at the caret or
    // over its selection, and there the attributed flag changes just the log and history labels.
    if (m_activeEditor) {
        m_activeEditor->insertTextEventWithString(text, attributed, mtRange(replacementRange));
        return;
    }
    logInfo(attributed ? QStringLiteral("IME_InsertText:%1") : QStringLiteral("IME_InsertText1:%1"), text);
    addHistory(attributed ? QStringLiteral("insertTextWithUndoAction-1") : QStringLiteral("insertTextWithUndoAction-2"),
               1, text);
    insertTextWithUndoAction(text);
}

// Starts or updates a composition. A formula editor gets only the plain string, with a flag saying
// that the source was attributed. Empty text reaches addMarkedText(), which then drops the
// composition.
void PXFunctionLabel::setMarkedText(const RTAttributedString& text, PXTextRange selectedRange, PXTextRange)
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->setMarkedTextEventWithString(text.string(), true, mtRange(selectedRange));
        // The caret inside the formula may have moved without the label's own caret changing, so
        // the input method is told to ask again for its rectangle.
        caretIndexChanged();
        return;
    }
    logInfo(QStringLiteral("IME_InsertMarkText:%1"), text.string());
    addMarkedText(text, selectedRange);
}

void PXFunctionLabel::setMarkedText(const QString& plainText, PXTextRange selectedRange, PXTextRange)
{
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->setMarkedTextEventWithString(plainText, false, mtRange(selectedRange));
        caretIndexChanged();
        return;
    }
    logInfo(QStringLiteral("IME_InsertMarkText:%1"), plainText);
    // Empty plain text ends the composition through the insertion path: addText() goes on even
    // with nothing to insert as long as m_markedTextInfo is set, and resets it there. Unlike the
    // attributed overload, this also registers an undo step.
    if (plainText.isEmpty())
        insertTextWithUndoAction(QString());
    else
        addMarkedText(RTAttributedString(plainText), selectedRange);
}

// Gives the caret as the location and the composition's selection as the length. The label's own
// selection, m_selectRange, is not reported here, so inputMethodQuery() reads that one directly.
// The clamp keeps a negative or outdated caret inside the text.
PXTextRange PXFunctionLabel::selectedRange() const
{
    if (m_activeEditor) {
        const MTRange r = m_activeEditor->selectedRangeEvent();
        return {r.location, r.length};
    }
    return {quint64(std::clamp<qint64>(m_insertionIndex, 0, m_text.size())), quint64(markedTextSelectionLength())};
}

// Composed text is held in m_markedTextInfo and is not part of m_text until it is committed, so
// its range is given as starting at the caret.
PXTextRange PXFunctionLabel::markedRange() const
{
    if (m_activeEditor) {
        const MTRange r = m_activeEditor->markedRangeEvent();
        return {r.location, r.length};
    }
    return {quint64(std::clamp<qint64>(m_insertionIndex, 0, m_text.size())), quint64(markedTextTotalLength())};
}

RTAttributedString PXFunctionLabel::attributedSubstringForProposedRange(PXTextRange, PXTextRange*) const
{
    return RTAttributedString(QStringLiteral("a"));
}

// Finds the line holding the start of the range and returns the rectangle in label coordinates. A
// range that spans lines is cut at the end of that first line, although actualRange still reports
// the full range that was asked for.
QRectF PXFunctionLabel::firstRectForCharacterRange(PXTextRange range, PXTextRange* actualRange)
{
    // The lines read below must belong to the current text, so outstanding drawing is settled
    // first, and a frame is laid out if there is still none.
    settleDrawPass();
    if (actualRange)
        *actualRange = range;
    if (!drawnOrEmpty().currentCTFrame)
        getTextFrame();
    const qint64 start = qint64(range.location);
    const qint64 end = start + qint64(range.length);
    std::optional<QRectF> found;
    enumerateLineWithCompleteHandle([&](const PXCTLineInfo& lineInfo) -> quint64 {
        const RTRange lineRange = lineInfo.line->stringRange();
        if (start < lineRange.location || start > lineRange.end())
            return 2;
        PXCTLineInfo info = lineInfo;
        info.point = GetLinePosWithRelativePos(info.point, getTotalWidth(*info.line), info.index);
        const QRectF R = calculateLineRectForLineInfo(info);
        const double x1 = R.x() + info.line->offsetForStringIndex(start);
        const double x2 = R.x() + info.line->offsetForStringIndex(std::min<qint64>(end, lineRange.end()));
        // Line rectangles have y going up from the label's bottom edge, while the result has y
        // going down from the top. With a height of 100, a line at y 20 that is 16 high gets its
        // top at 100 - 36 = 64.
        found = QRectF(x1, height() - (R.y() + R.height()), std::max(0.0, x2 - x1), R.height());
        return 0;
    });
    // No line holds the start, for instance when it lies beyond the text. The caller still gets a
    // rectangle, of zero height at the label's bottom edge.
    if (!found)
        return QRectF(0, height(), 14, 0);
    qCDebug(lcRichText).noquote() << QStringLiteral("firstRect (%1, %2, %3, %4)")
                                         .arg(found->x(), 0, 'f', 6)
                                         .arg(found->y(), 0, 'f', 6)
                                         .arg(found->width(), 0, 'f', 6)
                                         .arg(found->height(), 0, 'f', 6);
    return *found;
}

// The two hit tests use different spaces: the formula editor expects scene coordinates, the
// label's own search expects its text space.
qint64 PXFunctionLabel::characterIndexForPoint(QPointF labelPoint)
{
    if (m_activeEditor)
        return m_activeEditor->characterIndexForPointEvent(mapToScene(labelPoint));
    return getCaretIndexInfoAtPoint(textPoint(labelPoint), false).index;
}

// ---------------------------------------------------------------------------
// Text changes

void PXFunctionLabel::insertTextWithUndoAction(const QString& text)
{
    registerUndoAction();
    addText(text);
}

// Replaces the selection or the composition with the text, or inserts at the caret. With "abcdef",
// selection 2 to 4 and "xy", the deletion leaves "abef" with the caret at 2, then the insertion
// gives "abxyef" with the caret at 4.
void PXFunctionLabel::addText(const QString& text)
{
    const QString formatted = formatText(text);
    logInfo(QStringLiteral("IME_AddText:%1"), formatted);
    // Empty text is let through while a composition is open, because this is what removes the
    // composition from the label. Without one, empty text leaves the text and the selection alone.
    if (!formatted.isEmpty() || m_markedTextInfo) {
        // The selection has to go first, since deleting it moves m_insertionIndex to where the new
        // text belongs. It skips its own redraw because displayContent() below does one for both
        // steps.
        if (m_selectRange.length > 0)
            deleteSelectionOrLastCharacter(false);
        m_markedTextInfo.reset();
        m_insertionIndex = std::clamp<qint64>(m_insertionIndex, 0, m_text.size());
        textInsertWithText(formatted);
        m_insertionIndex += formatted.size();
        displayContent(true);
    }
    sendAssociateKeyword();
}

// Changes m_text and the formula positions but not the caret, which addText() advances afterwards.
// A caret at or beyond the end appends.
void PXFunctionLabel::textInsertWithText(const QString& text)
{
    m_markedTextInfo.reset();
    const qint64 i = m_insertionIndex;
    if (i < m_text.size())
        m_text.insert(std::max<qint64>(i, 0), text);
    else
        m_text.append(text);
    updateFormulaIndexWithStartIndex(i, text.size());
}

// Each formula stores the index of its placeholder in m_text, so every change in the text's length
// has to pass through here. The comparison includes start: inserting 2 units at 3 moves a
// placeholder at 3 to 5. The start is an index in the text as it was before the change.
void PXFunctionLabel::updateFormulaIndexWithStartIndex(qint64 start, qint64 offset)
{
    for (const PXFormulaInfoPtr& info : m_formulas)
        if (info->indexOfString() >= start)
            info->setIndexOfString(info->indexOfString() + offset);
}

// Deletes the selection if there is one, else the character sequence before the caret, and leaves
// the caret where the removed text began. Undo is left to the callers, which register it
// beforehand. Pass false for redraw when the caller draws the result itself.
void PXFunctionLabel::deleteSelectionOrLastCharacter(bool redraw)
{
    const qint64 L = m_text.size();
    const bool hasSelection = m_selectRange.length > 0;
    // With no text, or with the caret at the start and nothing selected, there is nothing to
    // delete. A selection still counts when the caret is at 0, as after extending it leftwards to
    // the start.
    if (L == 0 || (m_insertionIndex <= 0 && !hasSelection))
        return;
    qint64 from = 0;
    qint64 to = 0;
    if (hasSelection) {
        from = std::min<qint64>(qint64(m_selectRange.location), L);
        to = std::min<qint64>(qint64(m_selectRange.end()), L);
    } else {
        const std::pair<qint64, qint64> sequence = sequenceAt(m_text, std::min<qint64>(m_insertionIndex, L) - 1);
        from = sequence.first;
        to = std::min<qint64>(sequence.second, L);
    }
    // The formulas whose placeholders go leave with them.
    QList<PXFormulaInfoPtr> kept;
    // Besides sorting them out, this list keeps the removed formulas alive until the function
    // returns, so their editors can still be compared with m_activeEditor below.
    QList<PXFormulaInfoPtr> gone;
    for (const PXFormulaInfoPtr& info : m_formulas)
        (info->indexOfString() >= from && info->indexOfString() < to ? gone : kept).append(info);
    // m_activeEditor is a plain pointer that doesn't keep its editor alive, so it is cleared
    // before the formula that holds the editor is let go.
    for (const PXFormulaInfoPtr& info : gone)
        if (info->formulaEditor().get() == m_activeEditor)
            m_activeEditor = nullptr;
    setFormulas(kept);

    if (hasSelection) {
        const qint64 l = qint64(m_selectRange.location);
        const qint64 removed = to - from;
        m_text.remove(from, removed);
        m_insertionIndex = from;
        // The removed formulas have already left the list, so only those behind the deleted text
        // move. Deleting 2 to 4 moves a placeholder at 5 to 3.
        updateFormulaIndexWithStartIndex(l, -removed);
    } else {
        const qint64 i = std::min<qint64>(m_insertionIndex, L);
        const qint64 k = to - from;
        m_text.remove(i - k, k);
        m_insertionIndex = i - k;
        updateFormulaIndexWithStartIndex(i, -k);
    }
    if (redraw) {
        generateDrawComponents();
        refresh(true);
    }
    clearSelection();
}

void PXFunctionLabel::deleteBackward()
{
    addHistory(QStringLiteral("deleteBackward"), 2);
    registerUndoAction();
    deleteSelectionOrLastCharacter(true);
    sendAssociateKeyword();
}

// Turns a forward deletion into a backward one. At the end of the text with nothing selected it
// returns before the history and undo calls, so a key press without effect leaves no entry in
// either.
void PXFunctionLabel::deleteForward()
{
    const qint64 length = m_text.size();
    const qint64 caret = std::clamp<qint64>(m_insertionIndex, 0, length);
    if (m_selectRange.length == 0 && caret >= length)
        return;
    addHistory(QStringLiteral("deleteForward"), 2);
    registerUndoAction();
    // The sequence after the caret is the one before the caret once the
    // caret stands past it.
    if (m_selectRange.length == 0)
        m_insertionIndex = sequenceAt(m_text, caret).second;
    // With the caret at 1 before a two-unit emoji, the caret was moved to 3. This call removes
    // units 1 to 3 and puts the caret back at 1, so it ends where it began.
    deleteSelectionOrLastCharacter(true);
    sendAssociateKeyword();
}

// Replaces the current composition without touching m_text or m_insertionIndex. Because the text
// stays as it was, an undo step is needed only when a selection is deleted to make room. The
// composed text gets its own step once it is committed through insertText().
void PXFunctionLabel::addMarkedText(const RTAttributedString& text, PXTextRange selectRange)
{
    if (m_selectRange.length > 0) {
        registerUndoAction();
        deleteSelectionOrLastCharacter(false);
    }
    m_richText->removeAllComponentsAndAddToPool();
    m_markedTextInfo.reset();
    if (!text.isEmpty()) {
        PXMarkedTextInfo info;
        info.setMarkedText(text);
        info.setSelectRange(selectRange);
        m_markedTextInfo = info;
    }
    displayContent(true);
    sendAssociateKeyword();
}

// ---------------------------------------------------------------------------
// Caret moves and selection

void PXFunctionLabel::setupCaretInitialPosition()
{
    // The caret is 1.2 times the font size high and centred vertically: size 20 in a label 60 high
    // gives a height of 24 at y 18. An alignment other than 0, 1 or 2 leaves x at 0.
    const double h = 1.2 * fontPointSize();
    double x = 0;
    if (m_alignment == 0)
        x = 10;
    else if (m_alignment == 1)
        x = width() / 2;
    else if (m_alignment == 2)
        x = width() - 10;
    _drawInsertionPointInRect(QRectF(x, (height() - h) / 2, 1, h));
}

// Moves back by one whole character sequence. The old caret is kept first because
// handleSelectionWithStartIndex() needs it to find the fixed end. At the start of the text the
// caret stays, but a plain move still clears the selection.
void PXFunctionLabel::caretMoveLeft(bool extend)
{
    const qint64 start = m_insertionIndex;
    if (m_insertionIndex > 0) {
        const qint64 i = std::min<qint64>(m_insertionIndex, m_text.size());
        m_insertionIndex = i - (i > 0 ? i - sequenceAt(m_text, i - 1).first : 0);
        updateCaretPositionForIndex(m_insertionIndex);
    }
    extend ? handleSelectionWithStartIndex(start) : clearSelection();
    caretIndexChanged();
}

// The counterpart of caretMoveLeft(). A negative caret is taken as 0, so the move then goes past
// the first sequence.
void PXFunctionLabel::caretMoveRight(bool extend)
{
    const qint64 start = m_insertionIndex;
    if (m_insertionIndex < m_text.size()) {
        const qint64 i = std::max<qint64>(m_insertionIndex, 0);
        m_insertionIndex = sequenceAt(m_text, i).second;
        updateCaretPositionForIndex(m_insertionIndex);
    }
    extend ? handleSelectionWithStartIndex(start) : clearSelection();
    caretIndexChanged();
}

// Home and End: the caret goes to the start or the end of its laid-out line
// (before the line's break), which also leaves a select-all.
void PXFunctionLabel::caretMoveToLineEdge(bool toEnd, bool extend)
{
    // The search below reads the laid-out lines, so a draw pass still in the queue has to run
    // first, or the edges could be those of an earlier text.
    runQueuedDrawPass();
    const qint64 start = m_insertionIndex;
    const qint64 length = m_text.size();
    const qint64 c = std::clamp<qint64>(m_insertionIndex, 0, length);
    // The edge of the whole text is the fallback, used when there is no frame or no line contains
    // the caret.
    qint64 target = toEnd ? length : 0;
    if (!drawnOrEmpty().currentCTFrame)
        getTextFrame();
    if (const std::optional<RTFrame>& frame = drawnOrEmpty().currentCTFrame) {
        const QList<RTLine>& lines = frame->lines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qint64 s = lines[i].stringRange().location;
            const qint64 e = std::min<qint64>(lines[i].stringRange().end(), length);
            const bool last = i + 1 == lines.size();
            // An index on a line boundary could belong to either line. In "ab\ncd" the lines are 0
            // to 3 and 3 to 5, and caret 3 goes with the second, because the first ends in a
            // break. Where a line merely wraps, the caret stays with the upper line.
            if (c < s || c > e || (c == e && !last && e > s && m_text.at(e - 1) == u'\n'))
                continue;
            // End stops before the break: on the first line of "ab\ncd" it goes to 2, not 3, since
            // 3 would put the caret on the next line.
            target = toEnd ? ((e > s && m_text.at(e - 1) == u'\n') ? e - 1 : e) : s;
            break;
        }
    }
    m_insertionIndex = target;
    updateCaretPositionForIndex(m_insertionIndex);
    extend ? handleSelectionWithStartIndex(start) : clearSelection();
    caretIndexChanged();
}

void PXFunctionLabel::caretMoveToTextEdge(bool toEnd, bool extend)
{
    settleDrawPass();
    const qint64 start = m_insertionIndex;
    m_insertionIndex = toEnd ? m_text.size() : 0;
    updateCaretPositionForIndex(m_insertionIndex);
    extend ? handleSelectionWithStartIndex(start) : clearSelection();
    caretIndexChanged();
}

// The caret's index before the move is saved, since the direction search may change it. Direction
// 0 is up and 1 is down.
void PXFunctionLabel::caretMoveUp(bool extend)
{
    const qint64 start = m_insertionIndex;
    updateCaretPostionForDirection(0);
    extend ? handleSelectionWithStartIndex(start) : clearSelection();
    caretIndexChanged();
}

void PXFunctionLabel::caretMoveDown(bool extend)
{
    const qint64 start = m_insertionIndex;
    updateCaretPostionForDirection(1);
    extend ? handleSelectionWithStartIndex(start) : clearSelection();
    caretIndexChanged();
}

// Accepts the two ends in either order, so callers needn't know which way the selection grew: 7
// and 3 give location 3 and length 4.
PXTextRange PXFunctionLabel::newRangeWithIndex(qint64 a, qint64 b)
{
    return {quint64(std::min(a, b)), quint64(std::abs(a - b))};
}

// Extends the selection after a caret move. The previous caret must have been one end of it; the
// other end stays fixed. With 2 to 5 selected, moving from 5 to 4 keeps 2 and gives 2 to 4, while
// moving from 2 to 1 keeps 5 and gives 1 to 5.
void PXFunctionLabel::handleSelectionWithStartIndex(qint64 previousIndex)
{
    qint64 anchor = previousIndex;
    if (m_selectRange.length > 0) {
        const qint64 l = qint64(m_selectRange.location);
        anchor = previousIndex == l ? qint64(m_selectRange.end()) : l;
    }
    const qint64 caret = std::max<qint64>(m_insertionIndex, 0);
    anchor = std::max<qint64>(anchor, 0);
    const PXTextRange range = newRangeWithIndex(anchor, caret);
    // The caret has come back to the fixed end, so the selection is dropped instead of being kept
    // with no length.
    if (range.length == 0) {
        clearSelection();
        return;
    }
    m_selectRange = range;
    renderSelection(selectTextByRange(caret < anchor, false));
}

// Both points are in text space. The end point becomes the caret, and only its index is known so
// far, so selectTextByRange() is asked to place the visible caret as well. The keyboard path
// passes false because it has already moved it.
void PXFunctionLabel::selectTextAtStartPoint(QPointF startPoint, QPointF endPoint)
{
    const qint64 from = getCaretIndexInfoAtPoint(startPoint, false).index;
    const qint64 to = getCaretIndexInfoAtPoint(endPoint, false).index;
    m_insertionIndex = to;
    if (from == to) {
        clearSelection();
        return;
    }
    m_selectRange = newRangeWithIndex(from, to);
    renderSelection(selectTextByRange(to < from, true));
}

// Builds one rectangle for each line the selection touches, in text space. Without laid-out lines
// the list is empty, though m_selectRange stays set.
QList<QRectF> PXFunctionLabel::selectTextByRange(bool caretIsInFront, bool needRefreshCaretPosition)
{
    settleDrawPass();
    QList<QRectF> rects;
    const std::optional<RTFrame>& frame = drawnOrEmpty().currentCTFrame;
    if (!frame || frame->lines().isEmpty())
        return rects;
    const qint64 s = qint64(m_selectRange.location);
    const qint64 e = qint64(m_selectRange.end());
    const qint64 lineCount = frame->lines().size();
    const double lower = double(m_lineOffset / 2) + 1;
    enumerateLineWithCompleteHandle([&](const PXCTLineInfo& lineInfo) -> quint64 {
        const RTLine& line = *lineInfo.line;
        PXCTLineInfo info = lineInfo;
        const QPointF pos = GetLinePosWithRelativePos(info.point, getTotalWidth(line), info.index);
        info.point = QPointF(pos.x(), pos.y() - lower);
        const QRectF R = calculateLineRectForLineInfo(info);
        const qint64 o = line.stringRange().location;
        const qint64 k = line.stringRange().length;
        const bool startOnLine = o <= s && s < o + k;
        const bool endOnLine = o <= e && e <= o + k;
        // A line without the start is filled from its left edge, and one without the end up to its
        // right edge. For lines of 10 units and a selection from 5 to 25, the first is filled from
        // offset 5, the second entirely and the third up to offset 25.
        const double x1 = startOnLine ? R.x() + line.offsetForStringIndex(s) : R.x();
        const double x2 = endOnLine ? R.x() + line.offsetForStringIndex(e) : R.x() + R.width();
        if (endOnLine || startOnLine || (s < o && e > o + k))
            rects.append(QRectF(x1, R.y(), x2 - x1, R.height()));
        if (needRefreshCaretPosition) {
            const qint64 caret = caretIsInFront ? s : e;
            // A caret beyond the last line's range is still placed on that line, so it gets a
            // position even when the layout covers less than the text.
            if ((caret >= o && caret <= o + k) || (caret > o + k && info.index == lineCount - 1))
                updateCaretPostion(caret, info);
        }
        return endOnLine ? 0 : 2;
    });
    return rects;
}

void PXFunctionLabel::renderSelection(const QList<QRectF>& rects)
{
    if (respondsTo(PXFunctionLabelDelegate::Method::RenderBackSelection))
        owner()->functionLabel(this, rects);
}

// True just after a break that has text behind it. In "ab\ncd" that is index 3. In "ab\n" index 3
// is the end of the text and gives false.
bool PXFunctionLabel::isLocationNewLine(qint64 index) const
{
    return index > 0 && index < m_text.size() && m_text.at(index - 1) == u'\n';
}

// ---------------------------------------------------------------------------
// Mouse

void PXFunctionLabel::handleMouseDown(QPointF labelPoint)
{
    if (!m_isEditing)
        return;
    insertPendingFormulaLatex();
    hideAssociateInfo();
    inactiveFormula();
    clearSelection();
    // Kept in text space as the fixed point of a later drag, which handleMouseDragged() compares
    // with its own converted point.
    drawn().clickPoint = textPoint(labelPoint);
    const PXCaretIndexInfo info = getCaretIndexInfoAtPoint(drawnOrEmpty().clickPoint, true);
    m_insertionIndex = info.index;
    // A hit past the start of a line can return the index behind its break, which is already the
    // next line's start. For "ab\ncd" an index of 3 becomes 2, so the caret stays on the line that
    // was clicked.
    if (info.pastLineStart && isLocationNewLine(m_insertionIndex))
        --m_insertionIndex;
    caretIndexChanged();
}

void PXFunctionLabel::handleMouseDragged(QPointF labelPoint, QPointF scenePoint)
{
    if (!m_isEditing)
        return;
    insertPendingFormulaLatex();
    if (m_activeEditor) {
        m_activeEditor->mouseDragEvent(scenePoint);
        return;
    }
    const QPointF point = textPoint(labelPoint);
    const QPointF clickPoint = drawnOrEmpty().clickPoint;
    // Movement of up to 5 units in both directions counts as a click and leaves the selection as
    // it is. Beyond that, the selection is rebuilt from the press point each time, so dragging
    // back shortens it.
    if (std::abs(point.x() - clickPoint.x()) > 5 || std::abs(point.y() - clickPoint.y()) > 5)
        selectTextAtStartPoint(clickPoint, point);
}

// ---------------------------------------------------------------------------
// Qt events

bool PXFunctionLabel::sceneEvent(QEvent* event)
{
    // Qt sends this event before it matches shortcuts. Accepting it makes the key arrive as an
    // ordinary key press, so Command+Z, for example, reaches the label's undo and not a
    // window-wide action.
    if (event->type() == QEvent::ShortcutOverride && m_isEditing) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handlesKey(*key)) {
            event->accept();
            return true;
        }
    }
    // Tab and Shift+Tab that reach the label while it is edited are its keys
    // (the text system's "insertTab:", which an active formula takes), not a
    // move of the scene's focus to another item.
    if (event->type() == QEvent::KeyPress && m_isEditing) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return PXResizeView::sceneEvent(event);
}

// While editing, each key press is accepted, even one keyDown() makes no use of, so it doesn't
// travel on to a parent item.
void PXFunctionLabel::keyPressEvent(QKeyEvent* event)
{
    if (!m_isEditing) {
        PXResizeView::keyPressEvent(event);
        return;
    }
    keyDown(*event);
    event->accept();
}

void PXFunctionLabel::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_isEditing) {
        event->ignore();
        return;
    }
    // Read before the actions run, because they set and reset m_markedTextInfo themselves.
    const bool composing = m_markedTextInfo.has_value();
    std::optional<qint64> underline;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        // Only a format that covers the first composed character counts, and its underline is then
        // applied to the whole composition. A format from 0 with length 3 is used, one starting at
        // 2 is skipped.
        if (attribute.type != QInputMethodEvent::TextFormat || attribute.start > 0
            || attribute.start + attribute.length <= 0)
            continue;
        const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
        if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline)
            underline = 1;
    }
    // One event may both commit text and start a new composition, so the actions are carried out
    // in the order given. Text to insert ends the current composition in addText(), and a marked
    // text after it opens the next.
    for (const KeyInput::InputMethodAction& action : KeyInput::translateInputMethodEvent(*event, composing)) {
        if (action.kind == KeyInput::InputMethodAction::InsertText) {
            insertText(action.text, true);
            continue;
        }
        RTAttributes attributes;
        attributes.underlineStyle = underline;
        setMarkedText(RTAttributedString(action.text, attributes),
                      PXTextRange{quint64(action.selectedLocation), quint64(action.selectedLength)});
    }
    event->accept();
}

QVariant PXFunctionLabel::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Finding the cursor rectangle may have to settle drawing or lay out the text, which a const
    // method cannot do on this object.
    auto* self = const_cast<PXFunctionLabel*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return m_isEditing;
    case Qt::ImCursorRectangle: {
        if (m_activeEditor) {
            // A composition inside the formula: the editor knows where its
            // composed text lies (in the scene); else the caret it shows.
            const std::optional<QString>& composed = m_activeEditor->markedText();
            if (composed && !composed->isEmpty())
                return mapRectFromScene(
                    m_activeEditor->firstRectForCharacterRangeEvent(m_activeEditor->markedRangeEvent(), nullptr));
            return caretView()->frame();
        }
        // A composition takes precedence over the selection, and with neither the caret's own
        // range is used. This rectangle tells the input method where to place its candidate
        // window.
        const PXTextRange range = m_markedTextInfo ? markedRange() : PXTextRange{m_selectRange};
        return self->firstRectForCharacterRange(m_markedTextInfo || m_selectRange.length ? range : selectedRange(),
                                                nullptr);
    }
    case Qt::ImCursorPosition:
        return qint64(std::clamp<qint64>(m_insertionIndex, 0, m_text.size()));
    case Qt::ImAnchorPosition:
        if (m_selectRange.length > 0)
            return qint64(std::min<qint64>(qint64(m_selectRange.location), m_text.size()));
        return qint64(std::clamp<qint64>(m_insertionIndex, 0, m_text.size()));
    case Qt::ImSurroundingText:
        // The whole text is given, not a part around the caret, so the cursor and anchor positions
        // are plain indexes into it. Composed text is absent because it isn't in m_text yet.
        return m_text;
    case Qt::ImCurrentSelection:
        return m_text.mid(qint64(m_selectRange.location), qint64(m_selectRange.length));
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return PXResizeView::inputMethodQuery(query);
    }
}

// Makes the input method query these values again through inputMethodQuery(). Without focus the
// label isn't the item being asked, so nothing is sent.
void PXFunctionLabel::caretIndexChanged()
{
    if (m_isEditing && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImSurroundingText
                                               | Qt::ImAnchorPosition);
}

// The press goes on to the base class even after the label has handled it, whereas drags and
// releases stay here while editing.
void PXFunctionLabel::mouseDown(const ViewEvent& event)
{
    if (m_isEditing && event.button == Qt::LeftButton)
        handleMouseDown(convertEventLocation(event));
    PXResizeView::mouseDown(event);
}

void PXFunctionLabel::mouseDragged(const ViewEvent& event)
{
    if (m_isEditing) {
        // Both positions are passed because the label selects in its own coordinates and an active
        // formula editor works in the scene's.
        handleMouseDragged(convertEventLocation(event), event.scenePos);
        return;
    }
    PXResizeView::mouseDragged(event);
}

void PXFunctionLabel::mouseUp(const ViewEvent& event)
{
    if (m_isEditing)
        return;
    PXResizeView::mouseUp(event);
}
