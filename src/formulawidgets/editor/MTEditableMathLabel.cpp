/*
 * Runs the edit cycle of one formula: an edit yields a new LaTeX text and a caret offset, the text
 * is parsed and typeset, and the caret is looked up again on the new tree. A list, its typeset
 * tree and the caret belong together, so code that replaces the tree must find the caret anew
 * before using it. Caret changes go through insertionPointChanged, which marks the selected
 * placeholder, works out the drawn position and reports it to the delegate. Typing, Backspace and
 * the caret moves also send the delegate a suggestion request once the caret is settled.
 */
#include "formulawidgets/editor/MTEditableMathLabel.h"

#include "math/MTMathListBuilder.h"
#include "matheditor/MTDeleteCore.h"
#include "matheditor/MTDisplayCaret.h"
#include "matheditor/MTDisplayNavigation.h"
#include "matheditor/MTInsertInfo.h"
#include "platform/NotificationCenter.h"

#include <QKeyEvent>
#include <QPainter>

#include <limits>

using Method = MTEditableMathLabelDelegate::Method;

const QString MTEditableMathLabel::kMathDisplayNewNotification = QStringLiteral("MATH_DISPLAY_NEW");
const QString MTEditableMathLabel::kMathSelectedNewNotification = QStringLiteral("MATH_SELECTED_NEW");

namespace {
// Compared with the atom type of the caret's display in insertionPointChanged, to decide whether
// that display is marked as selected.
constexpr qint32 kPlaceholderAtomType = 14;

QString caretText(const MTCaretInfoPtr& caret)
{
    return caret ? caret->description() : QStringLiteral("nil");
}
} // namespace

MTEditableMathLabel::MTEditableMathLabel(const QRectF& frame, QGraphicsItem* parent) : ViewItem(parent)
{
    setFrame(frame);
    // A 100 by 40 frame gives a 90 by 30 label at (5, 5). The max keeps a frame narrower than both
    // insets, say 8 wide, at width 0 instead of -2.
    m_label = new MTMathUILabel(QRectF(kLabelInset, kLabelInset, std::max(0.0, frame.width() - 2 * kLabelInset),
                                       std::max(0.0, frame.height() - 2 * kLabelInset)),
                                this);
    // The formula view is painted by this item: follow its requests.
    connect(m_label, &MTMathUILabel::displayRequested, this, [this] { setNeedsDisplay(); });
    connect(m_label, &MTMathUILabel::layoutRequested, this, [this] { setNeedsDisplay(); });
    recomputeFlipTransform();
    // A virtual call made in a constructor reaches this class's version, so a subclass override
    // does not run here.
    initialize();
}

MTEditableMathLabel::~MTEditableMathLabel() = default;

void MTEditableMathLabel::initialize()
{
    m_lastHolderDisplay.reset();
    // (-1, -1) stands for no known position; insertionPointChanged tests for the same value.
    m_caretPosition = QPointF(-1, -1);
}

// ---------------------------------------------------------------------------
// Derived values

QString MTEditableMathLabel::latex() const
{
    // A resting formula keeps the text its list was read from.
    if (m_resting && m_label->isResting())
        return m_label->restingSource();
    const MTMathListDisplayPtr& root = m_label->displayList();
    // A formula that was refused keeps the text it came with.
    if (!root && m_label->error())
        return m_label->latex();
    // Without a tree, or with a tree that carries no source text, the formula reads as empty.
    if (!root || !root->source() || !root->source()->source())
        return QString();
    return *root->source()->source();
}

double MTEditableMathLabel::fontSize() const
{
    return m_label->fontSize();
}

void MTEditableMathLabel::setFontSize(double size)
{
    // Hands the size on unchanged, whereas changeFontSize adds 1, typesets the list again and
    // resizes the item.
    m_label->setFontSize(size);
    insertionPointChanged();
}

MTEdgeInsets MTEditableMathLabel::contentInsets() const
{
    return m_label->contentInsets();
}

void MTEditableMathLabel::setContentInsets(const MTEdgeInsets& insets)
{
    m_label->setContentInsets(insets);
}

QSizeF MTEditableMathLabel::mathDisplaySize() const
{
    return m_label->sizeThatFits();
}

bool MTEditableMathLabel::hasText() const
{
    // The list is dropped while the formula rests, so without waking it a resting formula would be
    // reported as having no text.
    wakeToRead();
    return m_mathList && !m_mathList->atoms().isEmpty();
}

void MTEditableMathLabel::setBackgroundColor(const std::optional<Color>& color)
{
    m_backgroundColor = color;
    setNeedsDisplay();
}

void MTEditableMathLabel::setNeedsLayout()
{
    setNeedsDisplay();
}

// ---------------------------------------------------------------------------
// Geometry

void MTEditableMathLabel::recomputeFlipTransform()
{
    // A scale by (1, -1) followed by a translation by (0, bounds height):
    // y' = height - y.
    m_flipTransform = QTransform(1, 0, 0, -1, 0, height());
}

void MTEditableMathLabel::frameDidChange(const QRectF&)
{
    // The transform holds the height, so an old one would place the caret wrongly after a resize.
    recomputeFlipTransform();
}

QPointF MTEditableMathLabel::editorToLabel(QPointF point) const
{
    // Takes off the inset and turns y over within the label's height. With a label 30 high, (15,
    // 12) becomes (10, 30 - 7) = (10, 23), and labelToEditor takes that back to (15, 12).
    return QPointF(point.x() - kLabelInset, m_label->frame().height() - (point.y() - kLabelInset));
}

QPointF MTEditableMathLabel::labelToEditor(QPointF point) const
{
    return QPointF(point.x() + kLabelInset, kLabelInset + m_label->frame().height() - point.y());
}

QRectF MTEditableMathLabel::labelRectToEditor(const QRectF& rect) const
{
    // The origin of a y-up rectangle is its bottom edge, while the editor needs the top one, hence
    // the extra height taken off. With a label 30 high, a rectangle at (10, 20) of size 8 by 6
    // lands at (15, 9).
    return QRectF(rect.x() + kLabelInset, kLabelInset + m_label->frame().height() - rect.y() - rect.height(),
                  rect.width(), rect.height());
}

// ---------------------------------------------------------------------------
// Content

void MTEditableMathLabel::setMathList(const MTMathListPtr& mathList, bool bHolderSelected)
{
    m_resting = false;
    // A null list is held here as an empty one, so later code can use m_mathList without a null
    // test.
    m_mathList = mathList ? mathList : std::make_shared<MTMathList>();
    m_label->setMathList(mathList, bHolderSelected);
    // Must follow the label's setMathList, because the caret is tied to the tree the label shows
    // at that moment.
    placeCaretAtEnd();
    insertionPointChanged();
    setNeedsDisplay();
}

void MTEditableMathLabel::placeCaretAtEnd()
{
    const std::optional<QString> text = m_mathList ? m_mathList->source().source() : std::nullopt;
    const quint64 length = text ? quint64(text->size()) : 0;
    auto caret = std::make_shared<MTCaretInfo>();
    caret->setDisplayInfo(std::make_shared<MTDisplayInfo>(m_label->displayList(), false));
    // The caret is an empty range behind the last character: for the source "x+1" it is location
    // 3, length 0. A list without source text gets an empty text and location 0.
    caret->setCaretSource(MTSource(text ? *text : QString(), MTRange(length, 0)));
    m_caretInfo = caret;
}

void MTEditableMathLabel::changeFontSize(double size)
{
    // The label holds the requested size plus 1, so asking for 17 while the label is at 18 changes
    // nothing.
    if (m_label->fontSize() == size + 1)
        return;
    // A resting formula is typeset at the new size and rests again.
    const bool resting = m_resting;
    // Waking comes first because the list typeset again below is not held at rest. The flag is
    // read before this, since waking ends the rest.
    wake();
    m_label->setFontSize(size + 1);
    m_label->setMathList(m_mathList, true);
    sizeToLabel();
    if (resting)
        rest();
}

void MTEditableMathLabel::changeTextColor(const Color& color)
{
    m_label->setTextColor(color);
}

void MTEditableMathLabel::sizeToLabel()
{
    // Fits the editor round the label and leaves its top left where it is: a label of 60 by 20
    // gives an editor of 70 by 30.
    const QSizeF labelSize = m_label->frame().size();
    m_label->setFrame(QRectF(QPointF(kLabelInset, kLabelInset), labelSize));
    setFrame(QRectF(frame().topLeft(), QSizeF(labelSize.width() + 2 * kLabelInset, labelSize.height() + 2 * kLabelInset)));
    setNeedsDisplay();
}

void MTEditableMathLabel::contentChanged()
{
    // The item is resized before the delegate hears of the change, so a delegate that reads the
    // frame gets the new size.
    sizeToLabel();
    if (respondsTo(Method::TextModified))
        m_delegate->textModified(this);
}

void MTEditableMathLabel::postMathDisplayNew()
{
    NotificationCenter::defaultCenter().postNotification(kMathDisplayNewNotification);
}

// ---------------------------------------------------------------------------
// The edit cycle

MTMathListPtr MTEditableMathLabel::parse(const QString& latex, qint64& location, QString* error) const
{
    // No edit leaves a nucleus two scripts of one kind: a second one keeps
    // the empty nucleus the reader gives it, written "{}".
    const QString text = MTStandardizeCore::separateRepeatedScripts(latex, &location);
    MTParseError parseError;
    MTMathListPtr list = MTMathListBuilder::buildFromString(text, location, &parseError);
    MTMathListBuilder::buildingStringClear();
    if (!list && error)
        *error = parseError.localizedDescription();
    return list;
}

void MTEditableMathLabel::loadCaretInfoByCaretSource(const std::optional<MTSource>& span)
{
    // The span carries the whole new LaTeX text, and its range begin is the caret offset in it.
    // Without a span nothing happens.
    if (!span)
        return;
    const QString text = span->source().value_or(QString());
    qint64 location = qint64(span->rangeBegin());
    QString error;
    MTMathListPtr list = parse(text, location, &error);
    if (!list) {
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("MTEditableMathLabel.loadCaretInfoByCaretSource(\"%1\"),error:%2").arg(text, error);
        // Leaves before a member is changed, so after a failed parse the old list, tree and caret
        // still fit together.
        return;
    }
    m_mathList = list;
    m_label->setMathList(m_mathList, false);
    // The lookup needs the tree just made by setMathList; a caret from the earlier tree would
    // point at displays no longer shown. It is set before the notification goes out, so listeners
    // meet the new caret.
    m_caretInfo = m_label->displayList() ? ::caretInfoForLocation(m_label->displayList().get(), location) : nullptr;
    postMathDisplayNew();
    insertionPointChanged();
    contentChanged();
}

bool MTEditableMathLabel::latexDisplayUpdate(const QString& latex, bool bNotification)
{
    // The caret's offset must already refer to the text passed in, or it is shifted wrongly by the
    // parse. Without a caret, 0 is used.
    qint64 location = m_caretInfo ? qint64(m_caretInfo->caretSource().rangeBegin()) : 0;
    QString error;
    MTMathListPtr list = parse(latex, location, &error);
    if (!list) {
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("MTEditableMathLabel.latexDisplayUpdate(\"%1\"),error:%2").arg(latex.left(200), error);
        // Keeps the reader's reason for the caller; list, tree and caret stay as they were.
        m_insertError = error;
        return false;
    }
    m_mathList = list;
    // Changes the offset alone. The caret keeps its display from the earlier tree, so a caller
    // that typesets the list must look the caret up again, as insertLatex does. The max stops a
    // negative offset from turning into a huge unsigned one.
    if (m_caretInfo)
        m_caretInfo->caretSource().setLocation(quint64(std::max<qint64>(location, 0)));
    // Without the notification the label is not given the new list, so m_mathList runs ahead of
    // what is shown until the caller sets it.
    if (bNotification) {
        m_label->setMathList(m_mathList, false);
        postMathDisplayNew();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Typing

void MTEditableMathLabel::insertLatex(const QString& latex, qint64 caretOffset)
{
    // A resting formula has neither tree nor caret, and both are needed below. The two results of
    // the previous insertion are cleared next, so afterwards they speak of this call.
    wake();
    m_insertRefused = false;
    m_insertError.clear();
    // A newline is the Return key, not text: it goes to the delegate and the formula stays
    // unchanged.
    if (latex == QStringLiteral("\n")) {
        if (respondsTo(Method::ReturnPressed))
            m_delegate->returnPressed(this);
        return;
    }
    if (latex.isEmpty()) {
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("MTEditableMathLabel.insertLatex(),key with 0 length string: %1").arg(latex);
        return;
    }
    if (latex == QStringLiteral("&")) {
        m_insertRefused = true;
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("MTEditableMathLabel.insertLatex(\"%1\")-508,does not support.").arg(latex);
        return;
    }
    if (m_logDebug)
        qCDebug(lcMathEditor).noquote() << QStringLiteral("MTEditableMathLabel.insertText(\"%1\")").arg(latex);
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root || !m_caretInfo)
        return;
    MTInsertInfoPtr info = ::insertLatex(root.get(), latex, 1, m_caretInfo);
    // No resulting text means that the piece does not fit at this caret. It counts as refused, but
    // m_insertError stays empty because the parser was not asked.
    if (!info || !info->temp()) {
        m_insertRefused = true;
        return;
    }
    // A script typed next to one of its kind on the same nucleus keeps a
    // nucleus of its own; the caret moves with the text.
    qint64 insertedAt = info->insLoc();
    const QString typed = MTStandardizeCore::separateRepeatedScripts(*info->temp(), &insertedAt);
    if (!latexDisplayUpdate(typed, true)) {
        m_insertRefused = true;
        return;
    }
    const MTMathListDisplayPtr shown = m_label->displayList();
    // caretOffset counts back from the insert location: with the location at 7 and an offset of 1
    // the caret is looked up at 6.
    const qint64 target = insertedAt - caretOffset;
    MTCaretInfoPtr caret = shown ? ::caretInfoForLocation(shown.get(), target) : nullptr;
    // Typeset once more only when the tree shown is no longer the one just
    // made from the list (a listener of the new display changed the label):
    // the same list typesets to the same tree.
    if (m_label->displayList() != shown || m_label->mathList() != m_mathList)
        m_label->setMathList(m_mathList, false);
    // The list was typeset once more: find the same stop on the tree now
    // shown, so that the caret and its placeholder belong to it.
    if (caret && m_label->displayList() && m_label->displayList() != shown) {
        MTCaretInfoPtr again = ::caretInfoForLocation(m_label->displayList().get(), caret->getLocation());
        if (again)
            caret = again;
    }
    m_caretInfo = caret;
    // The caret is drawn before listeners and the delegate are told, and the suggestion request
    // goes last, when caret, tree and size are final. If no stop was found the caret is null here,
    // and insertionPointChanged then leaves the drawn position alone.
    insertionPointChanged();
    postMathDisplayNew();
    contentChanged();
    sendAssociateInfo();
}

void MTEditableMathLabel::insertNewline()
{
    // Inside a matrix Return is an edit of the matrix, loaded like other edits. When
    // insertMatrixNewLine gives no span, Return ends the editing instead.
    if (m_caretInfo && m_caretInfo->display()) {
        if (std::optional<MTSource> span = ::insertMatrixNewLine(m_caretInfo->display())) {
            loadCaretInfoByCaretSource(span);
            return;
        }
    }
    if (respondsTo(Method::DidEndEditing))
        m_delegate->didEndEditing(this);
}

// ---------------------------------------------------------------------------
// Backspace

void MTEditableMathLabel::deleteBackward()
{
    deleteBackwardBase();
}

namespace {
// A row of a table or one of its cells.
bool isRowOrCell(const MTDisplay* display)
{
    const qint32 type = display->getMathListType();
    return type == qint32(kMTLinePositionTableRow) || type == qint32(kMTLinePositionTableColumn);
}
} // namespace

// Tries the deletions from the most specific to the least: the matrix, what lies at the caret, the
// nearest earlier sibling, then what lies left of the parent. Where none applies the caret moves
// left instead. False means that there was no caret, or that it stood at offset 0 with no matrix
// to delete.
bool MTEditableMathLabel::deleteBackwardBase()
{
    if (!m_caretInfo)
        return false;
    MTDisplay* caretDisplay = m_caretInfo->display();
    if (caretDisplay) {
        if (auto span = MTDeleteCore::caretSourceAfterDeleteDeleteMatrixDisplay(caretDisplay, nullptr)) {
            loadCaretInfoByCaretSource(span);
            return true;
        }
    }
    // Tested after the matrix deletion, so that one can still happen with the caret at offset 0.
    if (m_caretInfo->getLocation() == 0)
        return false;
    if (auto span = MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*m_caretInfo)) {
        loadCaretInfoByCaretSource(span);
        sendAssociateInfo();
        return true;
    }
    // Only a caret at the left of its display goes on to look for something outside that display;
    // elsewhere a step left is enough.
    if (!m_caretInfo->caretAtLeft() || !caretDisplay) {
        moveLeft();
        return true;
    }
    MTDisplay* parent = caretDisplay->parentDisplay();
    if (!parent) {
        moveLeft();
        return true;
    }
    // A table's cells are lists of their own: at the start of a cell nothing
    // lies left of the caret inside it, and Backspace deletes nothing in the
    // cell or row before it; the caret moves on as it does at every start.
    if (isRowOrCell(caretDisplay) || isRowOrCell(parent) || parent->getMathListType() == qint32(kMTLinePositionTable)) {
        moveLeft();
        return true;
    }
    const QString text = latex();
    const qint64 begin = caretDisplay->rangeBegin();
    MTDisplayPtr nearest;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    // Finds the sibling that starts closest before the caret's display. With the display at 9 and
    // siblings at 2, 5 and 12, the one at 5 wins with distance 4. The comparison is strict, so of
    // two siblings with the same start the first one is kept.
    for (const MTDisplayPtr& child : parent->getAllChild()) {
        const qint64 childBegin = child->rangeBegin();
        if (childBegin >= begin)
            continue;
        const qint64 distance = begin - childBegin;
        if (distance < bestDistance && distance < text.size()) {
            bestDistance = distance;
            nearest = child;
        }
    }
    if (nearest) {
        MTCaretInfoPtr after;
        if (nearest->kind() == MTDisplayKind::CTLine) {
            const auto* line = static_cast<const MTCTLineDisplay*>(nearest.get());
            const qint64 count = line->atoms().size();
            // The caret goes behind the last atom of the line, so the offset is that atom's end
            // and the index is count - 1. A line without atoms falls back to its own range end,
            // with index -1.
            const qint64 end = count > 0 ? qint64(line->atoms().last()->source().rangeEnd()) : nearest->rangeEnd();
            after = std::make_shared<MTCaretInfo>();
            after->setDisplayInfo(std::make_shared<MTDisplayInfo>(nearest, false, count - 1));
            after->setCaretSource(MTSource(text, MTRange(quint64(std::max<qint64>(end, 0)), 0)));
        } else {
            after = std::make_shared<MTCaretInfo>();
            after->setDisplayInfo(std::make_shared<MTDisplayInfo>(nearest, false));
            after->setCaretSource(MTSource(text, MTRange(quint64(std::max<qint64>(nearest->rangeEnd(), 0)), 0)));
        }
        // The caret built here is only handed to the deletion and not stored. If nothing can be
        // deleted, moveLeft therefore still starts from the real caret.
        if (auto span = MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*after)) {
            loadCaretInfoByCaretSource(span);
            sendAssociateInfo();
        } else {
            moveLeft();
        }
        return true;
    }
    if (MTDisplayInfoPtr brother = ::getLeftBrother(parent)) {
        const MTDisplay* b = brother->display.get();
        // The brother's side decides the offset: its start when the caret belongs at its left,
        // otherwise its end. For a range from 4 to 9 that is 4 or 9.
        const qint64 offset = b ? (brother->caretAtLeft ? b->rangeBegin() : b->rangeEnd()) : 0;
        auto caret = std::make_shared<MTCaretInfo>();
        caret->setDisplayInfo(brother);
        caret->setCaretSource(MTSource(text, MTRange(quint64(std::max<qint64>(offset, 0)), 0)));
        m_caretInfo = caret;
        deleteBackward();
    }
    moveLeft();
    return true;
}

// ---------------------------------------------------------------------------
// Caret moves

namespace {
bool sameStop(const MTCaretInfoPtr& a, const MTCaretInfoPtr& b)
{
    // A null caret equals nothing, not even another null one, so callers that care about a missing
    // caret test for it themselves.
    return a && b && a->display() == b->display() && a->caretAtLeft() == b->caretAtLeft() &&
           a->getLocation() == b->getLocation() && a->indexAtAtoms() == b->indexAtAtoms();
}
} // namespace

// One caret step left or right, repeated while the caret stays where it was
// drawn at the same offset (two stops of one place, such as the end of a run
// and the start of the structure after it) until the line's edge, a step
// that returns the same stop, or LaTeX length + 2 steps. Stops drawn at one
// place with different offsets are stops of their own: after the body of an
// accent and after the accent, typing lands in different boxes.
qint64 MTEditableMathLabel::moveHorizontally(bool left)
{
    // Bounds the loop should the navigation go round in circles at one place: for "x^2" at most 5
    // steps are made.
    const qint64 limit = latex().size() + 2;
    qint64 steps = 0;
    for (;;) {
        // Position and offset are taken before the step, because insertionPointChanged overwrites
        // m_caretPosition.
        const QPointF p0 = m_caretPosition;
        const qint64 offset0 = m_caretInfo ? m_caretInfo->getLocation() : -1;
        const MTMathListDisplayPtr root = m_label->displayList();
        MTCaretInfoPtr next;
        if (root && m_caretInfo && m_caretInfo->displayInfo()) {
            next = left ? ::moveLeft(root.get(), *m_caretInfo->displayInfo(), m_caretInfo->getLocation())
                        : ::moveRight(root.get(), *m_caretInfo->displayInfo(), m_caretInfo->getLocation());
        }
        qint64 result = 0;
        bool again = false;
        if (next) {
            const bool unchanged = sameStop(next, m_caretInfo);
            m_caretInfo = next;
            insertionPointChanged();
            result = next->getLocation();
            // The left edge is offset 0, the right edge the end of the root's source range; there
            // the loop stops even if the caret looks unmoved.
            const bool atEdge =
                left ? result == 0 : result >= (root->source() ? qint64(root->source()->rangeEnd()) : 0);
            again = !atEdge && result == offset0 && pointsNearlyEqual(p0, m_caretPosition) && !unchanged &&
                    ++steps < limit;
        }
        // Sent after each step, repeated ones included, and also when no stop was found.
        sendAssociateInfo();
        if (!again)
            return result;
    }
}

qint64 MTEditableMathLabel::moveLeft()
{
    return moveHorizontally(true);
}

qint64 MTEditableMathLabel::moveRight()
{
    return moveHorizontally(false);
}

qint64 MTEditableMathLabel::moveRightOrLeave()
{
    // The move puts a new object in m_caretInfo and does not change the old one, so this pointer
    // still describes the stop left behind.
    const MTCaretInfoPtr before = m_caretInfo;
    const QPointF p0 = m_caretPosition;
    const qint64 result = moveRight();
    // A stop of another display at the same place and offset is no move.
    const bool stayed = !m_caretInfo || sameStop(m_caretInfo, before) ||
                        (before && m_caretInfo->getLocation() == before->getLocation() &&
                         pointsNearlyEqual(p0, m_caretPosition));
    // A missing caret counts as stayed too, so the delegate is asked to end the editing in that
    // case as well.
    if (stayed && respondsTo(Method::DidEndEditing))
        m_delegate->didEndEditing(this);
    return result;
}

bool MTEditableMathLabel::moveRightWithinFormula()
{
    const MTCaretInfoPtr before = m_caretInfo;
    const QPointF p0 = m_caretPosition;
    moveRight();
    // The opposite of the test in moveRightOrLeave, but the delegate is not told to end the
    // editing; the caller decides what follows.
    return m_caretInfo && !sameStop(m_caretInfo, before) &&
           !(before && m_caretInfo->getLocation() == before->getLocation() && pointsNearlyEqual(p0, m_caretPosition));
}

qint64 MTEditableMathLabel::moveUp()
{
    // Unlike the sideways moves, this hands over the drawn caret position along with the offset.
    // If no stop is found the caret stays. The result is 0 either way, so it does not tell whether
    // the caret moved.
    const MTMathListDisplayPtr root = m_label->displayList();
    if (root && m_caretInfo && m_caretInfo->displayInfo()) {
        if (MTCaretInfoPtr next =
                ::moveUp(root.get(), *m_caretInfo->displayInfo(), m_caretInfo->getLocation(), m_caretPosition)) {
            m_caretInfo = next;
            insertionPointChanged();
        }
    }
    return 0;
}

qint64 MTEditableMathLabel::moveDown()
{
    const MTMathListDisplayPtr root = m_label->displayList();
    if (root && m_caretInfo && m_caretInfo->displayInfo()) {
        if (MTCaretInfoPtr next =
                ::moveDown(root.get(), *m_caretInfo->displayInfo(), m_caretInfo->getLocation(), m_caretPosition)) {
            m_caretInfo = next;
            insertionPointChanged();
        }
    }
    return 0;
}

qint64 MTEditableMathLabel::moveTab()
{
    const MTMathListDisplayPtr root = m_label->displayList();
    MTCaretInfoPtr next;
    if (root && m_caretInfo && m_caretInfo->displayInfo())
        next = ::moveTab(root.get(), *m_caretInfo->displayInfo(), m_caretInfo->getLocation());
    // A stop whose source range ends where the present one ends is taken as no further slot, and
    // Tab then leaves the formula through the delegate, as it does when no stop is found.
    if (next && (!m_caretInfo || next->caretSource().rangeEnd() != m_caretInfo->caretSource().rangeEnd())) {
        m_caretInfo = next;
        insertionPointChanged();
    } else if (respondsTo(Method::DidEndEditing)) {
        m_delegate->didEndEditing(this);
    }
    return 0;
}

qint64 MTEditableMathLabel::moveBackTab()
{
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root || !m_caretInfo || !m_caretInfo->displayInfo())
        return 0;
    // Unlike moveTab, finding no stop here does not end the editing.
    if (MTCaretInfoPtr next = ::moveBackTab(root.get(), *m_caretInfo->displayInfo(), m_caretInfo->getLocation())) {
        m_caretInfo = next;
        insertionPointChanged();
    }
    return 0;
}

MTCaretInfoPtr MTEditableMathLabel::caretInfoAtPoint(QPointF point) const
{
    // Brings a pending layout up to date first, so the point is matched against current positions.
    // It is then turned into the label's y-up coordinates, which the tree uses.
    m_label->layoutIfNeeded();
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root)
        return nullptr;
    return ::caretInfoAtPoint(root.get(), editorToLabel(point));
}

void MTEditableMathLabel::moveCaretToPoint(QPointF point)
{
    // Without a typeset tree this sets the caret to null.
    m_caretInfo = caretInfoAtPoint(point);
    insertionPointChanged();
}

// Gives a point in the label's y-up coordinates, not a rectangle; updateCaretPosition turns it
// over and adds the caret's height. Without a tree it is (5, 0).
QPointF MTEditableMathLabel::caretRectForIndex(qint64 offset) const
{
    m_label->layoutIfNeeded();
    const MTMathListDisplayPtr root = m_label->displayList();
    if (!root)
        return QPointF(5, 0);
    return ::caretPositionForLocation(root.get(), offset);
}

void MTEditableMathLabel::insertionPointChanged()
{
    // Without focus neither the placeholder mark nor the drawn position is touched, so
    // m_caretPosition may lag behind m_caretInfo.
    if (!isFirstResponder()) {
        if (m_logDebug)
            qCDebug(lcMathEditor).noquote() << QStringLiteral("MTEditableMathLabel.insertionPointChanged(),%1")
                                                   .arg(QStringLiteral("isFirstResponder:false"));
        return;
    }
    // The old mark is cleared before the new one is set. The other way round, a caret staying on
    // the same placeholder would lose its mark.
    if (m_lastHolderDisplay) {
        m_lastHolderDisplay->setBHolderSelected(false);
        m_lastHolderDisplay.reset();
    }
    MTDisplay* display = m_caretInfo ? m_caretInfo->display() : nullptr;
    if (display && display->equalAtomType(kPlaceholderAtomType)) {
        m_lastHolderDisplay = display->handle();
        m_lastHolderDisplay->setBHolderSelected(true);
    }
    if (m_logDebug) {
        qCDebug(lcMathEditor).noquote()
            << QStringLiteral("MTEditableMathLabel.insertionPointChanged(),_insertionIndex:%1").arg(caretText(m_caretInfo));
        if (m_mathList)
            qCDebug(lcMathEditor).noquote() << m_mathList->dumpData(QString()).join(u'\n');
    }
    if (!m_caretInfo)
        return;
    const QPointF p = caretRectForIndex(m_caretInfo->getLocation());
    // The offset has no drawable place: the last good position is kept and the delegate is not
    // called.
    if (p == QPointF(-1, -1)) {
        if (m_logDebug)
            qCDebug(lcMathEditor).noquote()
                << QStringLiteral("MTEditableMathLabel.insertionPointChanged(),_insertionIndex:%1 kInvalidPosition")
                       .arg(caretText(m_caretInfo));
        return;
    }
    m_caretPosition = p;
    updateCaretPosition(p);
    m_label->setNeedsLayout();
}

// More than a getter: a call that finds a display also posts the selection notification. A
// listener that calls it again from that notification would recurse.
MTDisplayPtr MTEditableMathLabel::getInsertionDisplay() const
{
    MTDisplay* display = m_caretInfo ? m_caretInfo->display() : nullptr;
    if (!display)
        return nullptr;
    MTDisplayPtr handle = display->handle();
    QVariantMap info;
    info.insert(QStringLiteral("display"), QVariant::fromValue(handle));
    NotificationCenter::defaultCenter().postNotification(kMathSelectedNewNotification, QVariant(), info);
    return handle;
}

void MTEditableMathLabel::updateCaretPosition(QPointF point)
{
    const MTDisplayPtr d = getInsertionDisplay();
    // Example: with an editor 40 high, font size 18 and scale 1, the point (10, 12) maps to (10,
    // 28), and the delegate gets a rectangle at (15, 7), 1 wide and 18 high. Inside a display with
    // a smaller font scale the caret shrinks with it.
    const QPointF q = m_flipTransform.map(point);
    const double h = m_label->fontSize() * (d ? d->fontScale() : 1.0);
    if (respondsTo(Method::CaretPositionDidChanged))
        m_delegate->editLabel(this, QRectF(q.x() + 5, q.y() - h - 3, 1, h));
}

// ---------------------------------------------------------------------------
// Focus and suggestion messages

void MTEditableMathLabel::onGainFocus()
{
    // Waking first gives a resting formula its tree and caret back before the placeholder is
    // shown.
    wake();
    m_label->showPlaceholder();
}

void MTEditableMathLabel::onLostFocus()
{
    m_lastHolderDisplay.reset();
    m_label->hidePlaceholder();
}

void MTEditableMathLabel::sendAssociateInfo()
{
    if (respondsTo(Method::SendAssociateInfo))
        m_delegate->sendAssociateInfo(this);
}

void MTEditableMathLabel::hideAssociateView()
{
    if (respondsTo(Method::HideAssociateInfo))
        m_delegate->hideAssociateInfo(this);
}

// ---------------------------------------------------------------------------
// Empty entry points

bool MTEditableMathLabel::mouseDownEvent(QPointF)
{
    return false;
}

void MTEditableMathLabel::mouseDragEvent(QPointF) {}

void MTEditableMathLabel::keyDownEvent(const QKeyEvent&) {}

void MTEditableMathLabel::insertTextEventWithString(const QString&, bool, MTRange) {}

void MTEditableMathLabel::doCommandEventBySelector(const QString&) {}

void MTEditableMathLabel::setMarkedTextEventWithString(const QString&, bool, MTRange) {}

QRectF MTEditableMathLabel::firstRectForCharacterRangeEvent(MTRange, MTRange*) const
{
    // A fixed rectangle whatever the range; actualRange is not written.
    return QRectF(20, 20, 20, 20);
}

qint64 MTEditableMathLabel::characterIndexForPointEvent(QPointF) const
{
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing

void MTEditableMathLabel::drawRect(QPainter&) {}

void MTEditableMathLabel::drawOverlay(QPainter&) {}

void MTEditableMathLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Paints from back to front: background, drawRect, formula, drawOverlay. This order puts a
    // subclass's selection under the formula and its border on top.
    if (m_backgroundColor)
        painter->fillRect(bounds(), m_backgroundColor->toQColor());
    drawRect(*painter);
    // The label is painted directly from here, so a layout still pending must be done now or an
    // outdated tree would be drawn.
    if (m_label->needsLayout())
        m_label->layout();
    painter->save();
    const QRectF labelFrame = m_label->frame();
    painter->translate(labelFrame.topLeft());
    // Intersecting narrows the clip already set on the painter instead of replacing it.
    painter->setClipRect(QRectF(QPointF(0, 0), labelFrame.size()), Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_label->paint(*painter);
    // Takes back the shift, clip and hints, so drawOverlay works in editor coordinates and may
    // draw outside the label's frame.
    painter->restore();
    drawOverlay(*painter);
}
