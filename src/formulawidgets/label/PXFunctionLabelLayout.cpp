// Layout, measuring, drawing, caret placement and hit-testing of the node
// text label. Line geometry is in text space (y up from the label's bottom
// edge); view and caret frames are in label space (y down).
#include "formulawidgets/label/PXFunctionLabel.h"

#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/Dispatch.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QGraphicsScene>
#include <QPainter>

#include <cmath>

namespace {

// Rounding in single precision, where the layout rounds widths.
double ceilSingle(double value)
{
    // The cast comes first, so noise below single precision does not add a whole unit: 12.0000001
    // becomes 12 as a float and stays 12, where a ceil in double precision would give 13.
    return double(std::ceil(float(value)));
}

double floorSingle(double value)
{
    // Mirrors ceilSingle: 11.99999999 becomes 12 as a float and yields 12, not 11.
    return double(std::floor(float(value)));
}

// Null means the run is laid out as plain text: it has no attachment, or its attachment holds some
// other kind of content.
PXRTInlineView* inlineViewOf(const RTRun& run)
{
    const std::shared_ptr<PXRTAttachment> attachment = run.attachment();
    if (!attachment)
        return nullptr;
    if (auto* const* view = std::get_if<PXRTInlineView*>(&attachment->content))
        return *view;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Per-line quantities

double PXFunctionLabel::getTotalWidth(const RTLine& line) const
{
    // Each run is rounded up by itself, so runs of 10.2 and 5.1 give 11 + 6 = 17, not 16.
    // Alignment uses this sum, so it has to round as frameInlineView does.
    double sum = 0;
    for (const RTRun& run : line.runs())
        sum += ceilSingle(run.width);
    return sum;
}

// Turns a line origin in the layout box into text space. The box is twice the label's height, so
// one height is taken off again: with height 40, y offset 5 and an origin at 65, the baseline
// lands 20 above the bottom edge. Only alignment 0 uses the origin's own x; 1 and 2 compute it
// from the line width. Other values give (0, 0).
QPointF PXFunctionLabel::GetLinePosWithRelativePos(QPointF point, double lineWidth, qint64) const
{
    const double W = width();
    const double H = height();
    double x = 0;
    switch (m_alignment) {
    case 0:
        x = double(m_xOffset) + point.x();
        break;
    case 1:
        x = (W - lineWidth) / 2;
        break;
    case 2:
        x = W - lineWidth - double(m_xOffset);
        break;
    default:
        return QPointF(0, 0);
    }
    return QPointF(x, point.y() - double(m_yOffset) - H);
}

// A view counts with its present frame height, so the result changes when the view is resized.
// Text counts with at least the font's point size.
double PXFunctionLabel::runHeight(const RTRun& run) const
{
    if (PXRTInlineView* view = inlineViewOf(run))
        return view->frame().height();
    return std::max(fontPointSize(), run.ascent + run.descent + run.leading);
}

// Besides returning the rectangle, this stores the line's run count in m_latexViewCount, which
// getRealLabelWidth reads later. After a loop over several lines the count is that of the last
// line that has runs.
QRectF PXFunctionLabel::getLineRealRectForLine(const RTLine& line, QPointF point)
{
    double realWidth = 0;
    double realHeight = 0;
    for (const RTRun& run : line.runs()) {
        m_latexViewCount = line.runs().size();
        const double grown = std::max(realHeight, runHeight(run));
        // Reached while nothing measured so far is at least 1 high, such as a leading view with no
        // height yet. The line then gets a stand-up height of 1.1 font sizes and a width of 3, so
        // that it still has an area.
        if (grown < 1) {
            realHeight = 1.1 * fontPointSize();
            realWidth = 3;
        } else {
            realHeight = grown;
            realWidth += ceilSingle(run.width);
        }
    }
    return QRectF(point.x(), point.y(), realWidth, realHeight + double(m_lineOffset));
}

QRectF PXFunctionLabel::getLineRealRect(const RTLine&, QPointF point, const QRectF& bounds) const
{
    return QRectF(bounds.x() + point.x(), bounds.y() + point.y(), bounds.width(),
                  bounds.height() + double(m_lineOffset));
}

// The result points into the given list, so it must not be used after the frame that owns the
// lines is replaced or destroyed.
PXCTLineInfo PXFunctionLabel::getLineInfoWithLineArray(const QList<RTLine>& lines, const QList<QPointF>& origins,
                                                       qint64 index)
{
    const RTLine& line = lines[index];
    const QPointF origin = origins[index];
    const double off = double(m_lineOffset / 2) - 1;
    const QRectF real = getLineRealRectForLine(line, origin);
    // The first line has no line above it to be spaced from, so the line offset added by
    // getLineRealRectForLine is taken off again.
    const double boxHeight = index == 0 ? real.height() - double(m_lineOffset) : real.height();
    PXCTLineInfo info;
    info.line = &line;
    info.point = QPointF(origin.x(), origin.y() - off);
    info.size = QSizeF(real.width(), boxHeight);
    info.index = index;
    return info;
}

// The first line's size lacks the line offset, so it is put back here with one unit more. With
// offset 5, point y 20, ascent 12 and size height 17, the first line's extra is 6 and its lift 4,
// giving y = 20 + 5 + 12 - 17 - 4 = 16 and height 23.
QRectF PXFunctionLabel::calculateLineRectForLineInfo(const PXCTLineInfo& info) const
{
    double extra = 0;
    double lift = -1;
    if (info.index == 0) {
        extra = double(m_lineOffset + 1);
        lift = double((m_lineOffset + 1) / 2 + 1);
    }
    const double ascent = info.line ? info.line->ascent() : 0;
    return QRectF(info.point.x(), info.point.y() + double(m_lineOffset) + ascent - info.size.height() - lift,
                  info.size.width(), info.size.height() + extra);
}

double PXFunctionLabel::getRealLabelWidth(double w) const
{
    // Room for gaps of 5 between runs: three runs add 10. With a text width of 80.6 and an x
    // offset of 5 the label is 80 + 10 + 1 = 91 wide, or 101 with these gaps. Results under 45 are
    // raised to 45.
    const double X = m_isMatchLatex ? 5.0 * double(m_latexViewCount) - 5 : 0;
    double result = std::trunc(std::trunc(w) + 2.0 * double(m_xOffset) + X) + 1;
    return result < 45 ? 45 : result;
}

double PXFunctionLabel::getRealLabelHeight(double h, qint64) const
{
    // Fractions are cut before the spare unit is added: 30.7 with a y offset of 5 gives 30 + 10 +
    // 1 = 41. The line count has no influence.
    return double(qint32(std::trunc(h)) + qint32(2 * m_yOffset) + 1);
}

// ---------------------------------------------------------------------------
// Layout

PXFunctionLabel::DrawnState& PXFunctionLabel::drawn()
{
    // Created on first use, so a label that was never laid out for drawing carries no such state.
    // Code that only reads goes through drawnOrEmpty instead, which allocates nothing per label.
    if (!m_drawn)
        m_drawn = std::make_unique<DrawnState>();
    return *m_drawn;
}

const PXFunctionLabel::DrawnState& PXFunctionLabel::drawnOrEmpty() const
{
    static const DrawnState empty;
    return m_drawn ? *m_drawn : empty;
}

void PXFunctionLabel::getTextFrame()
{
    // With no text copied yet an empty string is laid out, so currentCTFrame is set on return in
    // every case.
    const RTAttributedString string = m_attributeText.value_or(RTAttributedString());
    // The box is twice as high as the label. GetLinePosWithRelativePos and frameInlineView both
    // rely on this factor, as does the box in measure, so it can only be changed in all of them
    // together.
    const QRectF box(x(), y(), width() - 2.0 * double(m_xOffset), 2 * height());
    // The text measured last, as a rule the one drawn now: its lines are
    // reused where a new layout in this box would give the same.
    if (m_measuredFrame) {
        if (std::optional<RTFrame> same = RTFrame::reboxedNoWider(*m_measuredFrame, string, box)) {
            drawn().currentCTFrame = std::move(same);
            return;
        }
    }
    drawn().currentCTFrame = RTFrame::create(string, box);
}

// Visits lines from the top until the visitor returns a value below 2. The info handed over points
// into the current frame, so the visitor must not start a new layout or keep the pointer beyond
// the frame's life.
void PXFunctionLabel::enumerateLineWithCompleteHandle(const std::function<quint64(const PXCTLineInfo&)>& visitor)
{
    settleDrawPass();
    if (!drawnOrEmpty().currentCTFrame)
        getTextFrame();
    const RTFrame& frame = *drawn().currentCTFrame;
    for (qsizetype i = 0; i < frame.lines().size(); ++i) {
        if (visitor(getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i)) < 2)
            return;
    }
}

// ---------------------------------------------------------------------------
// Measuring

QSizeF PXFunctionLabel::getRealSizeForFitSize(QSizeF size)
{
    // Unchanged content measured with unchanged settings measures the same.
    m_richText->attributedString();
    // The call above comes first so that any rebuild it causes is already in the build count read
    // here. The run count affects the width only in latex-matching mode; elsewhere it is held at 0
    // so that drawing, which changes it, does not spoil the key.
    const MeasureKey key{m_richText->buildCount(), size, m_xOffset, m_yOffset, m_isMatchLatex,
                         m_isMatchLatex ? m_latexViewCount : 0, m_font};
    if (m_lastMeasure && m_lastMeasure->first == key)
        return m_lastMeasure->second;
    const QSizeF result = measure(size, 0);
    m_lastMeasure = std::make_pair(key, result);
    return result;
}

// Lays the text out in a box of the asked size and returns the label size that holds it. On the
// way it keeps or drops m_measuredFrame, which getTextFrame may reuse.
QSizeF PXFunctionLabel::measure(QSizeF size, int depth)
{
    RTAttributedString string = m_richText->attributedString();
    // A trailing break opens a line with nothing on it; the marker text gives that line something
    // to measure, as drawText does for the drawn copy.
    if (!string.isEmpty() && string.string().endsWith(u'\n'))
        string.append(newLineMarkedString());
    if (string.isEmpty())
        return QSizeF(45, 35);
    // A label whose draw pass can wait lays its lines out again when drawn,
    // so its measure keeps only sizes.
    const bool sizesOnly = drawPassDeferrable();
    const QRectF box(0, 0, size.width() - 2.0 * double(m_xOffset), 2 * size.height());
    RTFrame frame = sizesOnly ? RTFrame::createForSizes(string, box) : RTFrame::create(string, box);
    if (frame.lines().isEmpty())
        return QSizeF(45, 35);
    double maxWidth = 0;
    for (const RTLine& line : frame.lines())
        maxWidth = std::max(maxWidth, line.typographicWidth());
    // Distance from the box's top to the bottom of the last line. With an asked height of 50 the
    // box is 100 high; a last origin at 62 and a descent of 4 give 42, and a y offset of 5 then
    // makes the label 53 high.
    const double bottom = 2 * size.height() - frame.lineOrigins().last().y() + frame.lines().last().descent();
    const double w = getRealLabelWidth(maxWidth);
    const double h = getRealLabelHeight(bottom, frame.lines().size());
    // A result wider than asked measures again at its own width (a few
    // times at most: the layout may keep growing by rounding).
    if (w > size.width() && depth < 4)
        return measure(QSizeF(w, size.height()), depth + 1);
    // A frame made for sizes only cannot serve drawing, and an earlier full frame no longer
    // matches this measure, so none is kept.
    if (sizesOnly)
        m_measuredFrame.reset();
    else
        m_measuredFrame = std::make_unique<RTFrame>(std::move(frame));
    return QSizeF(w, h);
}

// ---------------------------------------------------------------------------
// Refresh and drawing

void PXFunctionLabel::refreshFrame(const QRectF& rect)
{
    setFrame(rect);
    // Tells the next pass to place the inline views as well; drawRect clears it once the text is
    // done.
    m_isRefreash = true;
    m_attributeText = m_richText->attributedString();
    // The fresh copy has no marker after its trailing break yet, so the next drawText may append
    // one again.
    m_copyHasNewLineSpace = false;
    // A pass already queued picks up the new text when it runs, so it is not turned into a
    // deferred one. Otherwise the pass waits until the label is painted or one of its line readers
    // asks.
    if (m_drawPassQueued || !drawPassDeferrable()) {
        queueDrawPass();
        return;
    }
    m_drawPassDeferred = true;
    // The lines are laid out again when the pass runs.
    m_measuredFrame.reset();
    update();
}

bool PXFunctionLabel::drawPassDeferrable() const
{
    // Waiting is allowed only while nothing but painting needs the pass: no formulas, caret,
    // formula editor or marked text to keep in place, and no callback waiting for its end.
    return m_formulas.isEmpty() && !m_isEditing && !m_activeEditor && !m_isMatchLatex && !m_markedTextInfo
           && !drawnOrEmpty().runAfterDrawRectBlock;
}

// Called by the readers of laid-out lines to catch up on a deferred pass. During a pass it does
// nothing, since the pass would otherwise start itself again from within.
void PXFunctionLabel::settleDrawPass()
{
    if (m_drawPassDeferred && !m_inDrawPass)
        drawRect(bounds());
}

// Runs a queued pass now instead of waiting for its turn; the task posted earlier then finds
// m_drawPassQueued false and does nothing. Without a queued pass only a deferred one is settled.
void PXFunctionLabel::runQueuedDrawPass()
{
    if (!m_drawPassQueued || m_inDrawPass) {
        settleDrawPass();
        return;
    }
    drawRect(bounds());
    update();
}

const std::optional<RTFrame>& PXFunctionLabel::currentCTFrame() const
{
    // The constness is cast away because reading may first have to run the deferred pass, which
    // changes the label. The same holds for the two getters below.
    const_cast<PXFunctionLabel*>(this)->settleDrawPass();
    return drawnOrEmpty().currentCTFrame;
}

const QList<double>& PXFunctionLabel::lineHeightArr() const
{
    const_cast<PXFunctionLabel*>(this)->settleDrawPass();
    return drawnOrEmpty().lineHeightArr;
}

const QList<double>& PXFunctionLabel::lineWidthArr() const
{
    const_cast<PXFunctionLabel*>(this)->settleDrawPass();
    return drawnOrEmpty().lineWidthArr;
}

void PXFunctionLabel::setRunAfterDrawRectBlock(const std::function<void()>& block)
{
    // Clearing the block on a label that has no drawn state needs no allocation.
    if (block || m_drawn)
        drawn().runAfterDrawRectBlock = block;
    // A deferred pass may wait for a paint that comes much later; the block expects its call, so
    // the pass is queued instead.
    if (block && m_drawPassDeferred)
        queueDrawPass();
}

void PXFunctionLabel::refresh(bool notify)
{
    refreshFrame(frame());
    if (notify && respondsTo(PXFunctionLabelDelegate::Method::FormulaTextDidChanged))
        owner()->formulaTextDidChanged(this);
}

// Only a repaint is asked for. The painting compares the size with that of the last pass and lays
// the lines out again if they differ.
void PXFunctionLabel::frameDidChange(const QRectF& oldFrame)
{
    PXResizeView::frameDidChange(oldFrame);
    update();
}

void PXFunctionLabel::queueDrawPass()
{
    if (m_drawPassQueued)
        return;
    // Both flags are set before the task is handed over, so that it finds them right even if it
    // runs at once. Further calls return early until a pass has run, which merges several
    // refreshes into one pass.
    m_drawPassQueued = true;
    m_drawPassDeferred = false;
    QPointer<PXFunctionLabel> alive(this);
    syncTaskOnMain([alive] {
        // The label may be gone by now, or the pass may already have been run by painting or by
        // runQueuedDrawPass.
        if (!alive || !alive->m_drawPassQueued)
            return;
        alive->drawRect(alive->bounds());
        alive->update();
    });
}

void PXFunctionLabel::drawRect(const QRectF& dirtyRect)
{
    // Cleared before any work, so that a refresh made during the pass, for instance by the block
    // at its end, can ask for another pass without being swallowed.
    m_drawPassQueued = false;
    m_drawPassDeferred = false;
    QRectF r = dirtyRect;
    // The layout depends on the whole label, so a partial rectangle is replaced by the full
    // bounds.
    if (r.width() != width() || r.height() != height())
        r = bounds();
    clearDrawLayer();
    m_inDrawPass = true;
    drawText(r);
    m_inDrawPass = false;
    if (m_activeEditor)
        m_activeEditor->updateCaretPosition(m_activeEditor->caretPosition());
    m_isRefreash = false;
    if (m_drawn && m_drawn->runAfterDrawRectBlock) {
        // Moved out and cleared before the call: the block runs once, and it may set a new block
        // for the next pass without that being wiped afterwards.
        const std::function<void()> block = std::move(m_drawn->runAfterDrawRectBlock);
        m_drawn->runAfterDrawRectBlock = nullptr;
        block();
    }
}

// Decides which line shows the caret when its index is both the end of one line and the start of
// the next. For "ab\ncd" the lines cover 0 to 3 and 3 to 5; caret 3 follows the break, so the
// first line refuses it and the second takes it. An index past all text falls to the last line.
bool PXFunctionLabel::caretTakesLine(qint64 caret, qint64 start, qint64 end, qint64 lineCount, bool lastLine) const
{
    const qint64 copyLength = m_attributeText ? m_attributeText->length() : 0;
    const QString& copy = m_attributeText ? m_attributeText->string() : m_text;
    const bool afterBreak = lineCount >= 2 && caret > 0 && caret < copyLength && copy.at(caret - 1) == u'\n'
                            && end == caret;
    const bool endsWithBreak = m_richText->attributedString().string().endsWith(u'\n');
    if (start <= caret && caret <= end && !afterBreak && !(endsWithBreak && end == caret))
        return true;
    return lastLine && caret > end;
}

void PXFunctionLabel::drawText(const QRectF& r)
{
    DrawnState& d = drawn();
    d.drawnLines.clear();
    d.drawnRect = r;
    if (!m_attributeText || m_attributeText->isEmpty()) {
        initialCaretLocation();
        // Even empty text gets a frame, so that hit-testing and caret moves have one to look at.
        if (m_attributeText)
            getTextFrame();
        return;
    }
    // The marker goes to the end of the drawn copy, never into m_text, so indices into the text
    // stay valid. The flag keeps repeated passes over the same copy from appending it again.
    if (needDrawNewLine() && !m_copyHasNewLineSpace) {
        m_attributeText->append(newLineMarkedString());
        m_copyHasNewLineSpace = true;
    }
    getTextFrame();
    const RTFrame& frame = *d.currentCTFrame;
    const qsizetype count = frame.lines().size();
    if (count == 0)
        return;
    const double off = double(m_lineOffset / 2) - 1;
    const qint64 caret = m_insertionIndex + markedTextSelectionLength();
    // Starting as placed keeps the loop from touching the caret when the label is not being edited
    // or when a formula editor is active and owns it.
    bool caretPlaced = !m_isEditing || m_activeEditor;
    d.lineHeightArr.clear();
    d.lineWidthArr.clear();
    for (qsizetype i = 0; i < count; ++i) {
        const RTLine& line = frame.lines()[i];
        const QPointF origin = frame.lineOrigins()[i];
        const double L = getTotalWidth(line);
        const QPointF pos = GetLinePosWithRelativePos(origin, L, i);
        // One entry per line in the order of the frame's lines; painting pairs the two lists by
        // index.
        d.drawnLines.append({pos});
        d.lineWidthArr.append(L);
        d.lineHeightArr.append(line.ascent() + line.descent());
        // The line's real rectangle (which also counts its runs).
        const PXCTLineInfo lineInfo = getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i);
        // Passes not caused by a refresh, such as one after a plain size change, leave the inline
        // views where they are.
        if (m_isRefreash) {
            const qsizetype runs = line.runs().size();
            for (qsizetype j = 0; j < runs; ++j)
                frameInlineView(line.runs()[j], j, runs, pos.x(), origin.y(), L, r);
        }
        if (caretPlaced)
            continue;
        const RTRange range = line.stringRange();
        if (caretTakesLine(caret, range.location, range.end(), count, i == count - 1)) {
            PXCTLineInfo info = lineInfo;
            // The aligned position replaces the raw origin, so the shift by off that
            // getLineInfoWithLineArray applied has to be made again.
            info.point = QPointF(pos.x(), pos.y() - off);
            updateCaretPostion(caret, info);
            caretPlaced = true;
        }
    }
}

// Computes a view's frame in label space from its run's place in the line. Here px is the aligned
// line start, oy the origin in the double-height box, L the rounded line width, and j of nr the
// run's index.
void PXFunctionLabel::frameInlineView(const RTRun& run, qsizetype j, qsizetype nr, double px, double oy,
                                      double L, const QRectF& r)
{
    PXRTInlineView* view = inlineViewOf(run);
    if (!view)
        return;
    const double W = r.width();
    const double H = r.height();
    const double ra = run.ascent;
    const double w = ceilSingle(run.width);
    const double h = std::max(fontPointSize(), run.ascent + run.descent + run.leading);
    const double fl = floorSingle(run.startOffset);
    const double yOffset = double(m_yOffset);
    QRectF target;
    if (m_alignment > 2) {
        target = QRectF(0, 0, 0, 0);
    } else if (!m_isMatchLatex) {
        // Flips the box's y axis: with H 40, oy 60, y offset 5 and ascent 12 the top is 80 - 60 +
        // 5 - 12 + 1 = 14.
        target = QRectF(std::trunc(px + fl + 1), std::trunc(2 * H - oy + yOffset - ra + 1), w, h);
    } else if (m_alignment == 1) {
        const double jj = double(j);
        // Centres the line together with its gaps. With W 200, L 100 and three runs the start is
        // (200 - 100 - 10 + 10) / 2 = 50, and run 2 is moved on by 10 + 2, to 62 plus its own
        // offset.
        const double x = (W - L - 10 * std::trunc(double(nr) / 2) + 10) / 2 + fl + 5 * jj + 2 * std::trunc(jj / 2);
        target = QRectF(std::trunc(x), std::trunc(oy + ra - yOffset - H - h), w, h);
    } else {
        target = QRectF(std::trunc(px + fl + 10 * double(j)), std::trunc(oy + ra - yOffset - 7 - H - h), w + 10, h);
    }
    if (m_isMatchLatex) {
        // The view is brought under this label before its frame is set, because the frame is in
        // the label's coordinates.
        if (auto* item = dynamic_cast<ViewItem*>(view); item && item->parentItem() != this)
            addSubview(item);
    }
    view->setFrame(target);
}

QRectF PXFunctionLabel::boundingRect() const
{
    return bounds();
}

void PXFunctionLabel::drawRect(QPainter& painter)
{
    // What is painted is laid out for the label as it is now, as a pass run
    // by the painting itself would lay it out: a pass still queued (the
    // label was painted before its turn came), or a size changed since the
    // last pass, runs the pass first. Lines laid out for an older, wider
    // frame would reach beyond the bounds, where no repaint of the label
    // ever clears them.
    if (m_drawPassQueued || (m_drawn && !m_drawn->drawnLines.isEmpty() && m_drawn->drawnRect.size() != size())) {
        // The pass moves the caret and the formula views while the scene
        // paints: the scene then notes them as painted where they go, and
        // the places they leave (the caret left after the last letter when
        // keys come faster than frames) are repainted only when asked for.
        const QRectF before = mapRectToScene(boundingRect() | childrenBoundingRect());
        drawRect(bounds());
        if (QGraphicsScene* shown = scene())
            shown->update(before);
    } else {
        settleDrawPass();
    }
    // The pass may have produced nothing to paint, as with empty text.
    if (!m_drawn || !m_drawn->currentCTFrame || m_drawn->drawnLines.isEmpty())
        return;
    const DrawnState& d = *m_drawn;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Text space onto the flipped label.
    painter.translate(0, d.drawnRect.height());
    painter.scale(1, -1);
    const QList<RTLine>& lines = d.currentCTFrame->lines();
    // Stops at the shorter list, since the positions belong to the last pass and the frame can
    // also be set outside one.
    for (qsizetype i = 0; i < lines.size() && i < d.drawnLines.size(); ++i)
        lines[i].draw(painter, d.drawnLines[i].origin);
    painter.restore();
}

// Draws the label and its direct children into a given painter without a scene. A pass is run
// every time, whether or not one was pending. Children are shifted by their position only, and
// their own children are not visited.
void PXFunctionLabel::renderInto(QPainter& painter)
{
    drawRect(bounds());
    drawn().context = &painter;
    paint(&painter, nullptr, nullptr);
    // The children (formula editors, inline views, the caret) on top.
    for (QGraphicsItem* child : childItems()) {
        if (!child->isVisible())
            continue;
        painter.save();
        painter.translate(child->pos());
        if (flags() & QGraphicsItem::ItemClipsChildrenToShape)
            painter.setClipRect(mapRectToItem(child, bounds()), Qt::IntersectClip);
        child->paint(&painter, nullptr, nullptr);
        painter.restore();
    }
    // The painter belongs to the caller, so the pointer must not stay behind after this call.
    drawn().context = nullptr;
}

// ---------------------------------------------------------------------------
// Caret placement

void PXFunctionLabel::updateCaretPostion(qint64 index, const PXCTLineInfo& info)
{
    if (!info.line)
        return;
    const QRectF R = calculateLineRectForLineInfo(info);
    const double ch = 1.2 * fontPointSize();
    const double x = R.x() + info.line->offsetForStringIndex(index);
    // Centres the caret on the line without its line offset, then flips to label space. With label
    // height 40, R.y 10, R height 24, offset 4 and a caret 12 high: (24 - 4 + 12) / 2 + 10 = 26,
    // so the caret's top is at 14.
    const double y = height() - ((R.height() - double(m_lineOffset) + ch) / 2 + R.y());
    _drawInsertionPointInRect(QRectF(x, y, 1, ch));
}

// Picks the line by the same break rules as caretTakesLine, but without its fallback to the last
// line: an index outside all lines leaves the caret where it is. m_insertionIndex is not changed
// here.
void PXFunctionLabel::updateCaretPositionForIndex(qint64 c)
{
    settleDrawPass();
    if (!drawnOrEmpty().currentCTFrame)
        getTextFrame();
    const RTFrame& frame = *drawn().currentCTFrame;
    const qsizetype count = frame.lines().size();
    const qint64 copyLength = m_attributeText ? m_attributeText->length() : 0;
    const QString copy = m_attributeText ? m_attributeText->string() : QString();
    const bool endsWithBreak = m_richText->attributedString().string().endsWith(u'\n');
    const double off = double(m_lineOffset / 2) - 1;
    for (qsizetype i = 0; i < count; ++i) {
        const RTLine& line = frame.lines()[i];
        const qint64 s = line.stringRange().location;
        const qint64 e = line.stringRange().end();
        if (c < s || c > e)
            continue;
        if (count >= 2 && c > 0 && c < copyLength && copy.at(c - 1) == u'\n' && e == c)
            continue;
        if (endsWithBreak && e == c)
            continue;
        const QPointF origin = frame.lineOrigins()[i];
        const QPointF pos = GetLinePosWithRelativePos(origin, getTotalWidth(line), i);
        PXCTLineInfo info = getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i);
        info.point = QPointF(pos.x(), pos.y() - off);
        updateCaretPostion(c, info);
        return;
    }
}

// Direction 1 goes down a line and 0 goes up; -1 says there is no line that way.
qint64 PXFunctionLabel::getNextIndexforDirection(int direction, qint64 currentLine, qint64 lineCount) const
{
    if (direction == 1 && currentLine + 1 < lineCount)
        return currentLine + 1;
    if (direction == 0 && currentLine > 0)
        return currentLine - 1;
    return -1;
}

void PXFunctionLabel::updateCaretPostionForDirection(int direction)
{
    // The search starts from the caret view's frame, so a queued pass that would still move the
    // caret has to run first.
    runQueuedDrawPass();
    if (!drawnOrEmpty().currentCTFrame)
        getTextFrame();
    const RTFrame& frame = *drawn().currentCTFrame;
    const qsizetype count = frame.lines().size();
    if (count == 0)
        return;
    const double off = double(m_lineOffset / 2) - 1;
    const QRectF caretFrame = caretView()->frame();
    // The caret's middle, flipped into text space to be compared with the line boxes.
    const QPointF probe(caretFrame.x(), height() - (caretFrame.y() + caretFrame.height() / 2));
    QList<PXCTLineInfo> infos;
    qint64 current = -1;
    for (qsizetype i = 0; i < count; ++i) {
        PXCTLineInfo info = getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i);
        const QPointF pos = GetLinePosWithRelativePos(info.point, getTotalWidth(frame.lines()[i]), i);
        info.point = pos;
        infos.append(info);
        const QRectF box(pos.x(), pos.y(), width(), info.size.height());
        if (current < 0 && probe.x() >= box.left() && probe.x() <= box.right() && probe.y() >= box.top()
            && probe.y() <= box.bottom())
            current = i;
    }
    Q_UNUSED(off);
    // A caret that lies in none of the boxes is treated as being on the last line.
    if (current < 0)
        current = count - 1;
    const qint64 target = getNextIndexforDirection(direction, current, count);
    if (target < 0)
        return;
    const PXCTLineInfo& info = infos[target];
    qint64 index = 0;
    // The caret keeps its present x as far as the target line allows. No column is remembered, so
    // after passing through a short line it goes on from that line's end.
    if (caretFrame.x() > info.point.x() + width())
        index = info.line->stringRange().end();
    else
        index = info.line->stringIndexForPosition(caretFrame.x() - info.point.x());
    // A line that ends with a line break ends before it: the index after the
    // break is the next line's start, where a typed letter would land while
    // the caret is drawn at this line's end.
    const RTRange range = info.line->stringRange();
    // The check against the text size keeps the lookup off the marker, which exists only in the
    // drawn copy.
    if (range.length > 0 && index >= range.end() && range.end() <= m_text.size() &&
        m_text.at(range.end() - 1) == u'\n')
        index = range.end() - 1;
    updateCaretPostion(index, info);
    m_insertionIndex = index;
}

// ---------------------------------------------------------------------------
// Hit-testing

qint64 PXFunctionLabel::getIndexOfClickPoint(QPointF point, const RTLine& line, const QRectF& R) const
{
    // Right of the line gives the index after its last character, including a closing break;
    // callers that need the place before the break correct it themselves.
    if (point.x() > R.x() + R.width())
        return line.stringRange().end();
    return line.stringIndexForPosition(point.x() - R.x());
}

// Expects the point in text space, y up, and walks the lines from the top. A point above the first
// line gives index 0, and one below the last line gives an index just past the text.
PXCaretIndexInfo PXFunctionLabel::getCaretIndexInfoAtPoint(QPointF P, bool needRefreshCaretPosition)
{
    settleDrawPass();
    PXCaretIndexInfo result;
    if (!drawnOrEmpty().currentCTFrame)
        return result;
    const RTFrame& frame = *drawnOrEmpty().currentCTFrame;
    const qsizetype count = frame.lines().size();
    bool belowPrevious = false;
    for (qsizetype i = 0; i < count; ++i) {
        const RTLine& line = frame.lines()[i];
        PXCTLineInfo info = getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i);
        info.point = GetLinePosWithRelativePos(info.point, getTotalWidth(line), i);
        const QRectF R = calculateLineRectForLineInfo(info);
        const bool above = P.y() > R.y() + R.height();
        const bool below = P.y() < R.y();
        bool found = false;
        if (i == 0 && above) {
            result.index = 0;
            found = true;
        } else if (!above && !below) {
            result.index = getIndexOfClickPoint(P, line, R);
            result.pastLineStart = P.x() - R.x() > 5;
            found = true;
        } else if (i == count - 1 && below) {
            result.index = m_text.size() + 1;
            found = true;
        } else if (below) {
            belowPrevious = true;
        } else if (above && belowPrevious) {
            // The point lies in the gap between two lines and goes to the lower one: with lines at
            // 30 to 50 and 0 to 25, y = 27 is below the first and above the second.
            result.index = getIndexOfClickPoint(P, line, R);
            result.pastLineStart = P.x() - R.x() > 5;
            found = true;
        } else {
            belowPrevious = false;
        }
        if (!found)
            continue;
        if (m_text.endsWith(u'\n')) {
            // With "ab\n" the text has 3 characters. On the empty last line the index is held at
            // 3; a click right of "ab" yields 3 as well and is pulled back to 2, before the break,
            // so the caret stays on the clicked line.
            if (i == count - 1 && result.index > m_text.size())
                result.index = m_text.size();
            else if (i == count - 2 && result.index >= m_text.size())
                result.index = m_text.size() - 1;
        }
        if (needRefreshCaretPosition)
            updateCaretPostion(result.index, info);
        result.lineIndex = i;
        return result;
    }
    return PXCaretIndexInfo();
}

// ---------------------------------------------------------------------------
// Range rectangles

qsizetype PXFunctionLabel::rectsForRangeWithMode(const RTFrame& frame, qint64 q, qint64 n, int mode, QRectF* rects,
                                                 qsizetype maxCount)
{
    const QList<RTLine>& lines = frame.lines();
    const QList<QPointF>& origins = frame.lineOrigins();
    const QRectF path = frame.pathRect();
    const double X = path.x();
    const double Y = path.y();
    const double PW = path.width();
    qsizetype written = 0;
    auto put = [&](const QRectF& rect) {
        if (written < maxCount && rects)
            rects[written] = rect;
        if (written < maxCount)
            ++written;
    };
    const qint64 end = q + n;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const RTLine& line = lines[i];
        const qint64 s = line.stringRange().location;
        const qint64 e = line.stringRange().end();
        const double ox = origins[i].x();
        const double oy = origins[i].y();
        double pitch = 0;
        double y = 0;
        // Lines before the last take their height from the distance to a neighbour, the first from
        // the second, so that spacing is covered too. The last or single line has only its own
        // ascent, descent and leading.
        if (i + 1 < lines.size() || lines.size() == 1) {
            if (lines.size() == 1) {
                pitch = ceilSingle(line.ascent() + line.descent() + line.leading());
                y = Y + oy - line.descent();
            } else {
                const double previous = i == 0 ? origins[1].y() : origins[i - 1].y();
                pitch = ceilSingle(std::abs(oy - previous));
                y = Y + oy - pitch / 2 + line.descent();
            }
        } else {
            pitch = ceilSingle(line.ascent() + line.descent() + line.leading());
            y = Y + oy - line.descent();
        }
        const double top = std::round(y);
        // The whole range lies in this line, so one rectangle ends the search.
        if (s <= q && q <= e && s <= end && end <= e) {
            const double a = line.offsetForStringIndex(q);
            const double w = mode == 1 ? PW - a : line.offsetForStringIndex(end) - a;
            put(QRectF(X + ox + a, top, w, pitch));
            return written;
        }
        if (s <= q && q <= e) {
            // The range starts at this line's end, so nothing of the line is covered and the next
            // one begins it.
            if (q == e)
                continue;
            const double a = line.offsetForStringIndex(q);
            put(QRectF(X + ox + a, top, PW - a, pitch));
        } else if (s <= end && end <= e) {
            put(QRectF(X + ox, top, mode == 1 ? PW : line.offsetForStringIndex(end), pitch));
        } else if (q < s && end > e) {
            put(QRectF(X + ox, top, PW, pitch));
        }
    }
    return written;
}

qsizetype PXFunctionLabel::rectsForRange(const RTFrame& frame, qint64 location, qint64 length, QRectF* rects,
                                         qsizetype maxCount)
{
    return rectsForRangeWithMode(frame, location, length, 0, rects, maxCount);
}
