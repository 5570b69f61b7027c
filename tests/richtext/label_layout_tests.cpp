// The node text label's measuring, drawing (line positions and the framing
// of inline views), caret placement, hit-testing and range rectangles.
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "formulawidgets/label/PXInlineViews.h"

#include "label_fixture.h"

namespace {

// Adds nothing to RichTextFixture; the separate name groups the label tests of this file in the
// test report.
class LabelLayoutTest : public RichTextFixture {};

// An inline view with a fixed size that records the last frame the label gave it. It starts at
// -999, a place no expected frame uses, so a test can tell a view that was framed from one left
// alone.
class FixedView : public PXRTInlineView {
public:
    explicit FixedView(double width, double height = 20) : m_frame(-999, -999, width, height) {}
    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF& frame) override { m_frame = frame; }

private:
    QRectF m_frame;
};

// Appends a view as a component of the label's rich text. The component takes a raw pointer, so
// the caller's view has to outlive every later measure and draw of the label.
void addView(PXFunctionLabel& label, PXRTInlineView* view)
{
    // The cast is unchecked and holds because the pool is asked for the view type on the same
    // line.
    auto component =
        std::static_pointer_cast<PXRTViewComponent>(label.richText()->addComponentFromPoolWithType(PXRTComponentTypeView));
    component->setView(view);
    component->setFont(label.font());
    component->setBoundsDepend(0);
    component->setAlignment(0);
    // The padding does not widen the run: a 100 point view still takes 100 points of its line, as
    // the widths expected below show.
    component->setPaddingRight(1);
}

void addText(PXFunctionLabel& label, const QString& text)
{
    label.addTextCompWithText(text, label.font(), label.foregroundColor());
}

TEST_F(LabelLayoutTest, MeasuringKeepsTheMinimumAndMeasuresAgainWhenTooWide)
{
    PXFunctionLabel empty(QRectF(0, 0, 152, 100));
    empty.setXOffset(10);
    // With no content the measure falls back to its minimum of 45 by 35.
    EXPECT_EQ(empty.getRealSizeForFitSize(QSizeF(152, 100000)), QSizeF(45, 35));

    PXFunctionLabel narrow(QRectF(0, 0, 152, 100));
    narrow.setXOffset(10);
    FixedView twenty(20);
    addView(narrow, &twenty);
    // A 20 point view is narrower than the minimum, so the width stays 45 and does not follow the
    // content.
    EXPECT_EQ(narrow.getRealSizeForFitSize(QSizeF(152, 100000)).width(), 45);

    // At 80 the two views take two lines; the first is 100 wide, so the
    // label measures again at 101, where both fit on one line.
    PXFunctionLabel wide(QRectF(0, 0, 152, 100));
    FixedView hundred(100);
    FixedView one(1);
    addView(wide, &hundred);
    addView(wide, &one);
    const QSizeF fitted = wide.getRealSizeForFitSize(QSizeF(80, 1000));
    // Side by side the views take 100 + 1 = 101 points, and the measure returns one more, 102.
    // That is wider than the 80 asked for, so a caller must not take the fit width as an upper
    // bound.
    EXPECT_EQ(fitted.width(), 102);
    // A measure 1000 wide surely has one line. Equal heights show that the returned height comes
    // from the second measure and not from the two lines found at 80.
    EXPECT_EQ(fitted.height(), wide.getRealSizeForFitSize(QSizeF(1000, 1000)).height());

    // A final line break measures an empty last line.
    PXFunctionLabel one_line(QRectF(0, 0, 152, 100));
    LabelOwner::load(one_line, QStringLiteral("a"), QString());
    PXFunctionLabel two_lines(QRectF(0, 0, 152, 100));
    LabelOwner::load(two_lines, QStringLiteral("a\n"), QString());
    const double a = one_line.getRealSizeForFitSize(QSizeF(152, 1000)).height();
    const double b = two_lines.getRealSizeForFitSize(QSizeF(152, 1000)).height();
    // The margin of 10 is less than the height of a text line, so the check proves a whole extra
    // line without fixing the font's exact height.
    EXPECT_GT(b, a + 10);
}

TEST_F(LabelLayoutTest, LinesArePlacedByAlignmentAndViewsFramedOnTheirRuns)
{
    PXFunctionLabel right(QRectF(0, 0, 300, 100));
    right.setAlignment(2);
    right.setXOffset(10);
    FixedView hundred(100);
    addView(right, &hundred);
    right.refreshFrame(right.frame());
    right.drawRect();
    // Right alignment puts the line at the label's width less the line's width and the x offset:
    // 300 - 100 - 10 = 190. The origin passed in is zero, so nothing else adds to it.
    EXPECT_EQ(right.GetLinePosWithRelativePos(QPointF(0, 0), 100, 0).x(), 190);
    // A view is framed 1 point to the right of its run, so the run at 190 gives 191. The
    // left-aligned label below shows the same step: offset 10 plus 1 is 11.
    EXPECT_EQ(hundred.frame().x(), 191);

    PXFunctionLabel left(QRectF(0, 0, 300, 100));
    left.setAlignment(0);
    left.setXOffset(10);
    left.setYOffset(10);
    FixedView first(30);
    addView(left, &first);
    addText(left, QStringLiteral(" after"));
    left.refreshFrame(left.frame());
    left.drawRect();
    EXPECT_EQ(first.frame().x(), 11 + left.currentCTFrame()->lineOrigins().first().x());
    // Framed on its run: its top is the run's top, 1 pt lower, in label space.
    const RTRun& run = left.currentCTFrame()->lines().first().runs().first();
    const double oy = left.currentCTFrame()->lineOrigins().first().y();
    // Text coordinates run upwards in a box twice the label's height, here 200, while the view's
    // frame runs downwards. So 200 - oy is the baseline's distance from the top, 10 is the y
    // offset, and taking off the ascent gives the run's top. If the view is the tallest thing on
    // its line, oy is 200 - ascent and the result is 10 + 1 = 11.
    EXPECT_EQ(first.frame().y(), std::trunc(2 * 100 - oy + 10 - run.ascent + 1));

    // Only the first drawing after a refresh frames the views.
    first.setFrame(QRectF(-999, -999, 30, 20));
    left.drawRect();
    EXPECT_EQ(first.frame().x(), -999);
    // Refreshing arms the framing again: the next draw writes 11 over the marker. Code that moves
    // a view by hand therefore loses that position at the next refresh and draw.
    left.refresh(false);
    left.drawRect();
    EXPECT_EQ(first.frame().x(), 11);

    PXFunctionLabel other(QRectF(0, 0, 300, 100));
    // An alignment other than the left, centre and right used elsewhere here gives the view an
    // empty frame at zero. It does not keep its old one, which would still read -999.
    other.setAlignment(7);
    FixedView lost(30);
    addView(other, &lost);
    other.refreshFrame(other.frame());
    other.drawRect();
    EXPECT_EQ(lost.frame(), QRectF(0, 0, 0, 0));
}

TEST_F(LabelLayoutTest, PopupLabelSpacesItsViews)
{
    PXFunctionLabel popup(QRectF(10, 5, 1000, 40));
    popup.setIsMatchLatex(true);
    popup.setAlignment(1);
    popup.setLineOffset(5);
    popup.setXOffset(10);
    popup.setYOffset(10);
    FixedView views[4] = {FixedView(40), FixedView(40), FixedView(40), FixedView(40)};
    for (FixedView& view : views)
        addView(popup, &view);
    // Before the first drawing the run count is 0.
    const double before = popup.getRealSizeForFitSize(QSizeF(1000, 40)).width();
    popup.refreshFrame(popup.frame());
    popup.drawRect();
    const RTLine& line = popup.currentCTFrame()->lines().first();
    // Stops the test before runs()[3] is read if the four views did not become four runs.
    ASSERT_EQ(line.runs().size(), 4);
    const double L = popup.getTotalWidth(line);
    // The row is centred by its total width and then shifted 5 points left.
    EXPECT_EQ(views[0].frame().x(), std::trunc((1000 - L) / 2 - 5));
    // The base is the same as for the first view, since (1000 - L - 10) / 2 equals (1000 - L) / 2
    // - 5. The fourth run starts after three views of 40, at 120, so its view lies 120 + 17 = 137
    // points right of the first.
    EXPECT_EQ(views[3].frame().x(), std::trunc((1000 - L - 10) / 2 + std::floor(line.runs()[3].startOffset) + 17));
    const double after = popup.getRealSizeForFitSize(QSizeF(1000, 40)).width();
    popup.setIsMatchLatex(false);
    const double plain = popup.getRealSizeForFitSize(QSizeF(1000, 40)).width();
    // Both differences fit 5 points for each run but one: four runs give 5 * 3 = 15, and the count
    // of 0 before the first draw gives 5 * -1 = -5. A width measured before drawing is thus 20
    // points smaller than one measured after.
    EXPECT_EQ(after - plain, 15);
    EXPECT_EQ(before - plain, -5);
}

TEST_F(LabelLayoutTest, CaretGoesOnTheEmptyLastLineAndHitsFollowTheLines)
{
    LabelOwner owner;
    auto label = makeNodeLabel(&owner);
    LabelOwner::load(*label, QStringLiteral("a\n"), QString());
    label->drawRect();
    label->startEditing();
    // Editing has begun since the last draw, so the label is drawn again before its lines and
    // caret are read.
    label->drawRect();
    ASSERT_EQ(label->currentCTFrame()->lines().size(), 2);
    const double endY = label->caret()->frame().y();
    label->updateCaretPositionForIndex(0);
    const double startY = label->caret()->frame().y();
    // The caret's frame runs downwards, so a larger y is a lower line. The caret starts at the end
    // of the text, on the empty line after the break, and index 0 brings it back to the first
    // line.
    EXPECT_GT(endY, startY + 10);

    const double H = label->height();
    // textPoint turns a point of the label into the text coordinates that hit-testing takes. Half
    // a point inside the top edge hits the first line, and half a point inside the bottom edge
    // hits the empty last line, whose index is 2.
    EXPECT_EQ(label->getCaretIndexInfoAtPoint(label->textPoint(QPointF(70, 0.5)), false).index, 0);
    EXPECT_EQ(label->getCaretIndexInfoAtPoint(label->textPoint(QPointF(70, H - 0.5)), false).index, 2);

    auto plain = makeNodeLabel();
    LabelOwner::load(*plain, QStringLiteral("a b"), QString());
    plain->drawRect();
    EXPECT_EQ(plain->getCaretIndexInfoAtPoint(plain->textPoint(QPointF(70, plain->height() - 0.5)), false).index, 4);

    // Two lines: a point in the gap between their bands belongs to the lower.
    auto two = makeNodeLabel();
    two->setLineOffset(0);
    LabelOwner::load(*two, QStringLiteral("ab\ncd"), QString());
    two->drawRect();
    const RTFrame& frame = *two->currentCTFrame();
    ASSERT_EQ(frame.lines().size(), 2);
    QRectF bands[2];
    for (int i = 0; i < 2; ++i) {
        PXCTLineInfo info = two->getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), i);
        // The line's raw origin has to be moved to its aligned place before the rectangle is
        // computed; without this step the band would lie where the layout put the line, not where
        // the label shows it.
        info.point = two->GetLinePosWithRelativePos(info.point, two->getTotalWidth(frame.lines()[i]), i);
        bands[i] = two->calculateLineRectForLineInfo(info);
    }
    // In text coordinates y() is a band's lower edge, and the first line has the larger y. The gap
    // therefore runs from the top of the second band, y plus height, up to the y of the first.
    ASSERT_GT(bands[0].y(), bands[1].y() + bands[1].height()) << "the bands leave a gap";
    const double gapY = (bands[0].y() + bands[1].y() + bands[1].height()) / 2;
    const PXCaretIndexInfo between = two->getCaretIndexInfoAtPoint(QPointF(bands[1].x() + 1, gapY), false);
    EXPECT_EQ(between.lineIndex, 1);
    // In "ab\ncd" the break is character 2, so index 3 is the start of the second line.
    EXPECT_EQ(between.index, 3);
    const double middle1 = bands[1].y() + bands[1].height() / 2;
    // The two points lie 3 and 6 points from the line's left edge. pastLineStart changes between
    // them, so a hit just inside the first letter still counts as the line's start.
    EXPECT_FALSE(two->getCaretIndexInfoAtPoint(QPointF(bands[1].x() + 3, middle1), false).pastLineStart);
    EXPECT_TRUE(two->getCaretIndexInfoAtPoint(QPointF(bands[1].x() + 6, middle1), false).pastLineStart);
    // Right of the first line, which ends with a break: the line's end.
    EXPECT_EQ(two->getCaretIndexInfoAtPoint(QPointF(150, bands[0].y() + bands[0].height() / 2), false).index, 3);
}

TEST_F(LabelLayoutTest, TheDrawPassLaysOutAsANewLayoutInTheLabelsBox)
{
    // The draw pass may reuse the measured lines; what it draws must be what
    // a new layout of the drawn text in the label's box gives.
    const struct {
        const char* text;
        double fitWidth;
    } cases[] = {
        {"node text", 152},
        {"ends with a break\n", 152},
        {"two\nparagraphs", 152},
        {"a node text long enough to wrap in the label", 152},
        {"wider than asked", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = makeNodeLabel();
        // The last argument is the width the text is fitted to. With 30 the longest word is wider
        // than asked, so the label ends up with the wider size its second measure finds.
        LabelOwner::load(*label, QString::fromUtf8(c.text), QString(), c.fitWidth);
        label->drawRect();
        ASSERT_TRUE(label->currentCTFrame());
        const RTFrame& drawn = *label->currentCTFrame();
        // The draw lays text out in a box 20 points narrower than the label and twice as tall. The
        // box has to match exactly, because the line origins are measured from its bottom.
        const RTFrame fresh = RTFrame::create(
            drawn.string(), QRectF(label->x(), label->y(), label->width() - 20, 2 * label->height()));
        EXPECT_EQ(drawn.pathRect(), fresh.pathRect());
        // Qt compares points and rectangles with a small tolerance, while the widths below are
        // plain doubles and must be equal exactly.
        EXPECT_EQ(drawn.lineOrigins(), fresh.lineOrigins());
        EXPECT_EQ(drawn.visibleStringRange(), fresh.visibleStringRange());
        ASSERT_EQ(drawn.lines().size(), fresh.lines().size());
        for (qsizetype i = 0; i < drawn.lines().size(); ++i) {
            EXPECT_EQ(drawn.lines()[i].stringRange(), fresh.lines()[i].stringRange());
            EXPECT_EQ(drawn.lines()[i].typographicWidth(), fresh.lines()[i].typographicWidth());
            ASSERT_EQ(drawn.lines()[i].runs().size(), fresh.lines()[i].runs().size());
            for (qsizetype r = 0; r < drawn.lines()[i].runs().size(); ++r)
                EXPECT_EQ(drawn.lines()[i].runs()[r].positions, fresh.lines()[i].runs()[r].positions);
        }
        // A narrower label (as the width drag leaves it) lays out anew.
        label->setSize(QSizeF(60, label->height()));
        // Setting the size alone is not enough here: the refresh makes the next draw lay out for
        // the new width of 60, which leaves a text box 60 - 20 = 40 wide.
        label->refresh(false);
        label->drawRect();
        const RTFrame narrow = RTFrame::create(
            label->currentCTFrame()->string(), QRectF(label->x(), label->y(), 40, 2 * label->height()));
        EXPECT_EQ(label->currentCTFrame()->lineOrigins(), narrow.lineOrigins());
        ASSERT_EQ(label->currentCTFrame()->lines().size(), narrow.lines().size());
        for (qsizetype i = 0; i < narrow.lines().size(); ++i)
            EXPECT_EQ(label->currentCTFrame()->lines()[i].stringRange(), narrow.lines()[i].stringRange());
    }
}

TEST_F(LabelLayoutTest, UpAndDownStopAtTheEdgesAndRangesGiveLineRectangles)
{
    auto label = makeNodeLabel();
    LabelOwner::load(*label, QStringLiteral("ab\ncd"), QString());
    label->drawRect();
    label->startEditing();
    label->setInsertionIndex(1);
    label->updateCaretPositionForIndex(1);
    const QRectF onFirst = label->caret()->frame();
    // Direction 0 is up and 1 is down. On the first line up changes neither the index nor the
    // caret's frame, and down on the last line behaves the same way.
    label->updateCaretPostionForDirection(0);
    EXPECT_EQ(label->insertionIndex(), 1);
    EXPECT_EQ(label->caret()->frame(), onFirst);
    label->updateCaretPostionForDirection(1);
    // Down keeps the caret's horizontal place: index 1 lies after "a", and index 4 lies after "c",
    // which is character 3.
    EXPECT_EQ(label->insertionIndex(), 4);
    const QRectF onSecond = label->caret()->frame();
    EXPECT_GT(onSecond.y(), onFirst.y());
    label->updateCaretPostionForDirection(1);
    EXPECT_EQ(label->insertionIndex(), 4);
    EXPECT_EQ(label->caret()->frame(), onSecond);

    const RTFrame& frame = *label->currentCTFrame();
    const RTLine& first = frame.lines().first();
    const QRectF path = frame.pathRect();
    QRectF rects[4];
    // The numbers after the frame are a start and a length, followed by the array to fill and its
    // capacity. The result is the count of rectangles written.
    ASSERT_EQ(PXFunctionLabel::rectsForRange(frame, 0, 1, rects, 4), 1);
    EXPECT_DOUBLE_EQ(rects[0].x(), path.x() + frame.lineOrigins()[0].x() + first.offsetForStringIndex(0));
    EXPECT_DOUBLE_EQ(rects[0].width(), first.offsetForStringIndex(1) - first.offsetForStringIndex(0));
    ASSERT_EQ(PXFunctionLabel::rectsForRange(frame, 1, 3, rects, 4), 2);
    EXPECT_DOUBLE_EQ(rects[0].x(), path.x() + frame.lineOrigins()[0].x() + first.offsetForStringIndex(1));
    // Characters 1 to 3 are "b", the break and "c". Because the range goes on to the next line,
    // the first rectangle reaches the right edge of the box instead of stopping after "b".
    EXPECT_DOUBLE_EQ(rects[0].width(), path.width() - first.offsetForStringIndex(1));
    EXPECT_GT(rects[0].y(), rects[1].y());
    // The range covers two lines, but a capacity of 1 ends the filling after one rectangle, so a
    // caller with a short array gets the first lines of the range.
    EXPECT_EQ(PXFunctionLabel::rectsForRange(frame, 1, 3, rects, 1), 1);
}

TEST_F(LabelLayoutTest, DisplayOnlyLabelWithFormulaRowsMeasuresAndDraws)
{
    PXFunctionLabel popup(QRectF(10, 5, 1000, 40));
    popup.setIsMatchLatex(true);
    popup.setAlignment(1);
    popup.setLineOffset(5);
    popup.setXOffset(10);
    popup.setYOffset(10);
    const QStringList rows{QStringLiteral("1.\\frac{a}{b}"), QStringLiteral("2.x^{2}"), QStringLiteral("3.\\sqrt{x}"),
                           QStringLiteral("4.\\sum_{i=1}^{n}i"), QStringLiteral("5.\\alpha+\\beta")};
    std::vector<std::unique_ptr<PXMathUILabelItem>> items;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto item = std::make_unique<PXMathUILabelItem>(QRectF(-999, 0, 100, 100));
        item->label()->setFontSize(16);
        item->label()->setLatex(rows[i]);
        const QSizeF size = item->label()->intrinsicContentSize();
        // The position is a marker that framing must replace, and the 10 extra points of height
        // are part of the space the row is given.
        item->setFrame(QRectF(-999, -999, size.width(), size.height() + 10));
        addView(popup, item.get());
        if (i + 1 < rows.size())
            popup.addTextCompWithText(QStringLiteral("   "), FontRef::systemFont(16), Color::rgb(1, 1, 1));
        items.push_back(std::move(item));
    }
    // Drawn once before measuring, because in this mode the measured width depends on the run
    // count of the last draw.
    popup.drawRect();
    const QSizeF size = popup.getRealSizeForFitSize(QSizeF(1000, 40));
    EXPECT_GT(size.width(), 45);
    // The popup keeps its row on one line of its 1000 pt wide label.
    popup.refreshFrame(QRectF(10, 5, 1000, std::max(40.0, size.height())));
    const QImage image = renderLabel(popup);
    // The start value lies left of the -999 marker. If framing were skipped, the first item would
    // pass at -999 and the second would fail, since it is not further right.
    double lastX = -1000;
    for (const auto& item : items) {
        EXPECT_EQ(item->parentItem(), &popup);
        EXPECT_GT(item->frame().x(), lastX);
        lastX = item->frame().x();
    }
    image.save(labelPngPath(QStringLiteral("popup_row")));
    // A QGraphicsItem deletes its children, and these items belong to the unique_ptrs, so they are
    // detached before the popup goes away.
    for (auto& item : items)
        item->setParentItem(nullptr);
}

TEST_F(LabelLayoutTest, RendersAlignmentsBreaksAndChinese)
{
    struct Case {
        const char* name;
        quint64 alignment;
        QString text;
        QString list;
        double width;
    };
    // A formula location is a character index into the text: in "Area  of a circle" 5 falls
    // between the two spaces. The lists are raw strings, so a doubled backslash is JSON's own
    // escape and the formula read from it has one.
    const Case cases[] = {
        {"left", 0, QStringLiteral("Area  of a circle"), QStringLiteral(R"([{"formulaLatex":"\\pi r^{2}","formulaLocation":"5"}])"), 152},
        {"centred", 1, QStringLiteral("Area  of a circle"), QStringLiteral(R"([{"formulaLatex":"\\pi r^{2}","formulaLocation":"5"}])"), 152},
        {"right", 2, QStringLiteral("Area  of a circle"), QStringLiteral(R"([{"formulaLatex":"\\pi r^{2}","formulaLocation":"5"}])"), 152},
        {"breaks", 1, QStringLiteral("first line\n \nthird  line\n"),
         QStringLiteral(R"([{"formulaLatex":"\\frac{1}{2}","formulaLocation":"11"},{"formulaLatex":"x_{i}","formulaLocation":"19"}])"), 152},
        {"chinese", 1, QStringLiteral("勾股定理  说明直角三角形  的三边关系"),
         QStringLiteral(R"([{"formulaLatex":"a^{2}+b^{2}=c^{2}","formulaLocation":"4"},{"formulaLatex":"\\sqrt{a^{2}+b^{2}}","formulaLocation":"12"}])"), 152},
        {"wide", 0, QStringLiteral("求和  与积分  are shown here"),
         QStringLiteral(R"([{"formulaLatex":"\\sum_{i=1}^{n} i","formulaLocation":"2"},{"formulaLatex":"\\int_{0}^{1} x dx","formulaLocation":"6"}])"), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeNodeLabel();
        label->setAlignment(c.alignment);
        // The frame is made very tall before loading, so its height cannot cut lines off while the
        // text is measured.
        label->setFrame(QRectF(0, 0, c.width, 100000));
        LabelOwner::load(*label, c.text, c.list, c.width);
        const QImage image = renderLabel(*label);
        EXPECT_TRUE(image.save(labelPngPath(QStringLiteral("label_") + QString::fromLatin1(c.name))));
        // Every formula editor was framed inside the label.
        for (const auto& info : label->formulas()) {
            const QRectF frame = info->formulaEditor()->frame();
            EXPECT_GE(frame.x(), 0);
            // One point of slack covers the step by which a view is framed to the right of its
            // run.
            EXPECT_LE(frame.right(), label->width() + 1);
            EXPECT_GE(frame.y(), 0);
        }
    }
}

} // namespace

namespace {

// The pass's results as a query sees them, to compare two labels.
struct DrawnLines {
    QList<RTRange> ranges;
    QList<QPointF> origins;
    QList<double> widths;
    bool operator==(const DrawnLines&) const = default;
};

DrawnLines drawnLines(PXFunctionLabel& label)
{
    DrawnLines result;
    // Reading the frame counts as a question to the label, so a pass that is still waiting has to
    // be settled by the time the lines are read. A label without a frame gives three empty lists.
    const std::optional<RTFrame>& frame = label.currentCTFrame();
    if (!frame)
        return result;
    for (const RTLine& line : frame->lines())
        result.ranges.append(line.stringRange());
    result.origins = frame->lineOrigins();
    result.widths = label.lineWidthArr();
    return result;
}

} // namespace

// A plain-text label's draw pass waits for a paint or a question; the
// answers, the pixels and the run-after block are those of a pass run at
// once, also after the text changed once a deferred pass had been settled.
TEST_F(LabelLayoutTest, AWaitingDrawPassAnswersAsOneRunAtOnce)
{
    const QStringList texts{QStringLiteral("node text"),
                            QStringLiteral("a node text long enough to wrap in the label"),
                            QStringLiteral("two\nparagraphs")};
    auto waiting = makeNodeLabel();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Loaded into a label whose earlier text had been drawn: the next
        // question must see the new lines.
        LabelOwner::load(*waiting, text, QString());
        // Has to come before any question about the lines, since a question settles the pass and
        // would hide whether one had been queued.
        EXPECT_FALSE(waiting->drawPassPending()) << "nothing queued for plain text";
        auto eager = makeNodeLabel();
        LabelOwner::load(*eager, text, QString());
        eager->drawRect();
        EXPECT_EQ(drawnLines(*waiting), drawnLines(*eager));
        EXPECT_EQ(waiting->getCaretIndexInfoAtPoint(QPointF(30, 20), false).index,
                  eager->getCaretIndexInfoAtPoint(QPointF(30, 20), false).index);
    }

    // Painted without a pass asked for first: the same pixels.
    auto painted = makeNodeLabel();
    auto eager = makeNodeLabel();
    LabelOwner::load(*painted, texts[1], QString());
    LabelOwner::load(*eager, texts[1], QString());
    eager->drawRect();
    // Rounded up, so a label with a fractional size still has its last partial row and column
    // compared.
    QImage fromPaint(int(std::ceil(painted->width())), int(std::ceil(painted->height())), QImage::Format_ARGB32);
    fromPaint.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read for the comparison.
        QPainter painter(&fromPaint);
        painted->paint(&painter, nullptr, nullptr);
    }
    QImage fromEager(fromPaint.size(), QImage::Format_ARGB32);
    fromEager.fill(Qt::white);
    {
        QPainter painter(&fromEager);
        eager->paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(fromPaint, fromEager);

    // A block to run after the pass queues the waiting pass.
    auto withBlock = makeNodeLabel();
    LabelOwner::load(*withBlock, texts[0], QString());
    bool ran = false;
    withBlock->setRunAfterDrawRectBlock([&ran] { ran = true; });
    EXPECT_TRUE(withBlock->drawPassPending());
    // Delivers the events posted to every receiver, so the queued pass runs here without an event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_TRUE(ran);
}
