// The line layout: breaking, vertical placement, runs, attachments,
// index/offset mapping, fallback runs and drawing.
#include "richtext/PXRTAttachmentComponent.h"
#include "richtext/PXRTTextComponent.h"
#include "richtext/PXRichText.h"
#include "richtext/RTFrame.h"

#include "richtext_fixture.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

// A box side so large that the test strings neither wrap nor run out of height, unless a test
// passes a smaller one.
constexpr double kWide = 100000;

// An inline view that reports the frame it was given. The layout takes the attachment's size from
// it, so a test picks the run's width through the rectangle it passes in.
class LayoutTestView : public PXRTInlineView {
public:
    explicit LayoutTestView(QRectF frame) : m_frame(frame) {}
    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF &frame) override { m_frame = frame; }

private:
    QRectF m_frame;
};

// Black system font text with an explicit line spacing of 5, so the distance between lines does
// not depend on a default.
RTAttributes plain(double size = 14)
{
    RTAttributes attributes;
    attributes.font = FontRef::systemFont(size);
    attributes.foregroundColor = Color::grey(0);
    RTParagraphStyle paragraph;
    paragraph.lineSpacing = 5;
    attributes.paragraphStyle = paragraph;
    return attributes;
}

RTFrame frameOf(const RTAttributedString &string, double width = kWide, double height = kWide)
{
    // The box starts at zero, so a line's height in the box needs no correction for the box's own
    // position.
    return RTFrame::create(string, QRectF(0, 0, width, height));
}

QStringList lineTexts(const RTFrame &frame)
{
    QStringList result;
    // Cuts the source string by the lines' ranges. Trailing spaces and line breaks belong to the
    // line they end, so they appear in the result.
    for (const RTLine &line : frame.lines())
        result.append(frame.string().string().mid(line.stringRange().location, line.stringRange().length));
    return result;
}

// Width of the text laid out on one line.
double widthOf(const QString &text)
{
    // Only the first line is measured, so the text must not hold a line break. Trailing spaces
    // count towards the width, and a text that gives no line has width 0.
    const RTFrame frame = frameOf(RTAttributedString(text, plain()));
    return frame.lines().isEmpty() ? 0 : frame.lines().first().typographicWidth();
}

using LayoutTest = RichTextFixture;

TEST_F(LayoutTest, BreaksAfterTheSpaceThatEndsTheLine)
{
    const RTAttributedString string(QStringLiteral("ab cd"), plain());
    // The box has room for "ab c" and half a point more, so "cd" cannot stay. The last break
    // before it comes after the space, which leaves "ab " and "cd".
    const RTFrame frame = frameOf(string, widthOf(QStringLiteral("ab c")) + 0.5);
    EXPECT_EQ(lineTexts(frame), (QStringList{QStringLiteral("ab "), QStringLiteral("cd")}));
    // The trailing space is in the first line's width, yet did not count for fitting.
    EXPECT_DOUBLE_EQ(frame.lines().first().typographicWidth(), widthOf(QStringLiteral("ab ")));
    // The box ends exactly where "b" does. The space after it hangs over the edge and does not
    // push the word to another line.
    const RTFrame exact = frameOf(string, widthOf(QStringLiteral("ab")));
    EXPECT_EQ(lineTexts(exact), (QStringList{QStringLiteral("ab "), QStringLiteral("cd")}));
    EXPECT_EQ(frameOf(string).visibleStringRange(), (RTRange{0, 5}));
}

// A negative kern pulls the text back left: the paragraph's end lies
// inside the box though a break before it does not, and the line still ends
// at the last break that fits.
RTAttributedString pulledBack()
{
    // The second "WW " ends beyond a box one word wide, but eight letters with a kern of -30 then
    // move the end back by about 240 points. A layout that tested just the paragraph's end would
    // wrongly keep it on one line.
    RTAttributedString string(QStringLiteral("WW WW "), plain());
    RTAttributes back = plain();
    back.kern = -30;
    string.append(QStringLiteral("iiiiiiii"), back);
    return string;
}

TEST_F(LayoutTest, ALineEndsAtTheLastBreakThatFitsEvenWhenTextAfterItPullsBack)
{
    const double box = widthOf(QStringLiteral("WW")) + 1;
    // Checks the premise of the test: laid out without a limit, the paragraph ends inside the box
    // although its middle does not.
    ASSERT_LT(RTFrame::create(pulledBack(), QRectF(0, 0, kWide, kWide)).lines().first().typographicWidth(), box);
    // After the first break the text starts again at x 0. The second "WW " now fits, and so does
    // the end after the letters that pull back, so everything left goes on the second line.
    EXPECT_EQ(lineTexts(frameOf(pulledBack(), box)),
              (QStringList{QStringLiteral("WW "), QStringLiteral("WW iiiiiiii")}));
    // Text that fits whole stays on one line, trailing spaces past the box
    // included.
    const RTAttributedString spaced(QStringLiteral("ab cd      "), plain());
    // The box ends at the "d", and six spaces lie beyond it. With half a point less "cd" itself no
    // longer fits, and the line ends after "ab ".
    EXPECT_EQ(lineTexts(frameOf(spaced, widthOf(QStringLiteral("ab cd")))), (QStringList{spaced.string()}));
    EXPECT_EQ(lineTexts(frameOf(spaced, widthOf(QStringLiteral("ab cd")) - 0.5)),
              (QStringList{QStringLiteral("ab "), QStringLiteral("cd      ")}));
}

TEST_F(LayoutTest, ChineseWrapsBetweenIdeographsAndLongWordsBetweenGraphemes)
{
    const QString chinese = QStringLiteral("中文字符排版");
    const double ideograph = widthOf(QStringLiteral("中"));
    // Two and a half ideographs of width hold two whole ones, so six characters give three lines
    // of two. No spaces are needed to break between them.
    const RTFrame cjk = frameOf(RTAttributedString(chinese, plain()), 2.5 * ideograph);
    EXPECT_EQ(lineTexts(cjk), (QStringList{QStringLiteral("中文"), QStringLiteral("字符"), QStringLiteral("排版")}));

    const QString word = QStringLiteral("abcdefghij");
    // A word with no break inside is cut where the width runs out: four letters, four and the
    // remaining two. The extra 0.1 keeps rounding from pushing the fourth letter out.
    const RTFrame broken = frameOf(RTAttributedString(word, plain()), widthOf(QStringLiteral("abcd")) + 0.1);
    EXPECT_EQ(lineTexts(broken), (QStringList{QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij")}));

    // A box narrower than one grapheme still takes one per line; a
    // combining mark stays with its base.
    const QString accented = QStringLiteral("e\u0301e\u0301");
    // The line takes one grapheme even though it does not fit, since otherwise the layout could
    // not advance. A grapheme here is two code units, the letter and its accent, and they stay
    // together.
    const RTFrame narrow = frameOf(RTAttributedString(accented, plain()), 1);
    EXPECT_EQ(lineTexts(narrow), (QStringList{QStringLiteral("e\u0301"), QStringLiteral("e\u0301")}));
}

TEST_F(LayoutTest, LineBreaksEndTheirLineWithoutWidth)
{
    for (const QString &separator : {QStringLiteral("\n"), QStringLiteral("\u2028"), QStringLiteral("\u2029")}) {
        const RTFrame frame = frameOf(RTAttributedString(QStringLiteral("a") + separator + QStringLiteral("b"), plain()));
        ASSERT_EQ(frame.lines().size(), 2);
        // The separator belongs to the line it ends: "a" and the break make the range {0, 2}, and
        // the next line starts at 2. The width is still that of "a" alone.
        EXPECT_EQ(frame.lines()[0].stringRange(), (RTRange{0, 2}));
        EXPECT_EQ(frame.lines()[1].stringRange(), (RTRange{2, 1}));
        EXPECT_DOUBLE_EQ(frame.lines()[0].typographicWidth(), widthOf(QStringLiteral("a")));
        // The last run reaches over the separator too, so walking the runs covers the line's whole
        // range.
        EXPECT_EQ(frame.lines()[0].runs().last().stringRange.end(), 2);
        // The end of the text maps back to itself; past it lies the line end.
        const RTLine &first = frame.lines()[0];
        // The break has no width, so the places before and after it lie at the same x. A hit
        // exactly there gives the lower index, 1, and a caret at the end of the text stays before
        // the break.
        EXPECT_EQ(first.stringIndexForPosition(first.offsetForStringIndex(1)), 1);
        EXPECT_EQ(first.stringIndexForPosition(first.typographicWidth() + 1), 2);
    }
    // An empty paragraph is a line of its own, with its font's height.
    const RTFrame blank = frameOf(RTAttributedString(QStringLiteral("a\n\nb"), plain()));
    ASSERT_EQ(blank.lines().size(), 3);
    // The blank line holds one character, the second break at index 2. It has no width but takes
    // its height from the break's font.
    EXPECT_EQ(blank.lines()[1].stringRange(), (RTRange{2, 1}));
    EXPECT_GT(blank.lines()[1].ascent(), 10);
    EXPECT_EQ(blank.lines()[1].typographicWidth(), 0);
}

TEST_F(LayoutTest, BaselinesStepByDescentLeadingSpacingAndAscent)
{
    PXRichText document;
    for (const QString &text : {QStringLiteral("first\n"), QStringLiteral("second")}) {
        // The shared pointer returned by the pool is dropped at the end of this statement. The raw
        // pointer stays usable because the document keeps the component.
        auto *component = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
        component->PXText()(text);
    }
    const double height = 200;
    // The box is placed at (10, 20) to show that its position stays out of the line origins, which
    // are measured from the box's own lower left corner.
    const RTFrame frame = RTFrame::create(document.attributedString(), QRectF(10, 20, kWide, height));
    ASSERT_EQ(frame.lines().size(), 2);
    const RTLine &first = frame.lines()[0];
    const RTLine &second = frame.lines()[1];
    const RTFontMetrics metrics = rtFontMetrics(FontRef::systemFont(14));
    EXPECT_DOUBLE_EQ(first.ascent(), metrics.ascender);
    // The font metrics give the descender as a negative number below the baseline, while a line's
    // descent is positive.
    EXPECT_DOUBLE_EQ(first.descent(), -metrics.descender);
    EXPECT_DOUBLE_EQ(first.leading(), metrics.leading);
    // Coordinates run upwards, so the first baseline lies one ascent below the top of the box at
    // 200.
    EXPECT_DOUBLE_EQ(frame.lineOrigins()[0].y(), height - first.ascent());
    // From one baseline to the next come the first line's descent and leading, the spacing and the
    // second line's ascent. Nothing here sets a spacing, so the 5 is what text components bring by
    // themselves.
    EXPECT_DOUBLE_EQ(frame.lineOrigins()[0].y() - frame.lineOrigins()[1].y(),
                     first.descent() + first.leading() + 5 + second.ascent());
    EXPECT_EQ(frame.lineOrigins()[0].x(), 0);
    EXPECT_EQ(frame.pathRect(), QRectF(10, 20, kWide, height));
}

TEST_F(LayoutTest, AParagraphOpeningWithAFormulaStillGetsItsTextsSpacing)
{
    LayoutTestView view(QRectF(0, 0, 10, 10));
    PXRichText document;
    auto *formula = static_cast<PXRTViewComponent *>(document.addComponentFromPoolWithType(2).get());
    // This component gets a font but no paragraph style. The spacing expected below must then come
    // out the same although the formula is the first thing in the paragraph.
    formula->PXView()(QVariant::fromValue<PXRTInlineView *>(&view))->PXFont()(QVariant::fromValue(FontRef::systemFont(14)));
    static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get())->PXText()(QStringLiteral(" a\nb"));
    // Print labels are millions of points tall: positions stay exact.
    const double height = 19999998;
    // 19999998 is beyond 16777216, above which single precision holds just even whole numbers and
    // no fractions. Origins that passed through a float would lose the fraction of the ascent, so
    // the first baseline is compared exactly.
    const RTFrame frame = RTFrame::create(document.attributedString(), QRectF(0, 0, kWide, height));
    ASSERT_EQ(frame.lines().size(), 2);
    const RTLine &first = frame.lines()[0];
    EXPECT_EQ(frame.lineOrigins()[0].y(), height - first.ascent());
    EXPECT_DOUBLE_EQ(frame.lineOrigins()[0].y() - frame.lineOrigins()[1].y(),
                     first.descent() + first.leading() + 5 + frame.lines()[1].ascent());
}

TEST_F(LayoutTest, LinesPastTheBoxBottomAreAbsent)
{
    const RTAttributedString string(QStringLiteral("one\ntwo\nthree\nfour"), plain());
    const RTFrame all = frameOf(string);
    ASSERT_EQ(all.lines().size(), 4);
    // A box whose bottom lies just above the third line's descent.
    const double thirdBottom = kWide - (all.lineOrigins()[2].y() - all.lines()[2].descent());
    // A hundredth of a point too little drops the whole third line, not a part of it. The visible
    // range then ends after "one\ntwo\n", which is 8 characters.
    const RTFrame cut = frameOf(string, kWide, thirdBottom - 0.01);
    EXPECT_EQ(cut.lines().size(), 2);
    EXPECT_EQ(cut.visibleStringRange(), (RTRange{0, 8}));
    EXPECT_EQ(frameOf(string, kWide, thirdBottom + 0.01).lines().size(), 3);
    // When not even the first line fits, the frame has no lines, so callers must check before they
    // take the first one.
    EXPECT_TRUE(frameOf(string, kWide, 1).lines().isEmpty());
}

TEST_F(LayoutTest, AViewComponentIsOneRunWithTheAttachmentsMetrics)
{
    LayoutTestView view(QRectF(0, 0, 40, 20));
    PXRichText document;
    static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get())->PXText()(QStringLiteral("x = "));
    auto *formula = static_cast<PXRTViewComponent *>(document.addComponentFromPoolWithType(2).get());
    formula->PXView()(QVariant::fromValue<PXRTInlineView *>(&view))
        ->PXFont()(QVariant::fromValue(FontRef::systemFont(14)))
        ->PXPaddingRight()(1);
    static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get())->PXText()(QStringLiteral(" end"));
    const RTFrame frame = frameOf(document.attributedString());
    ASSERT_EQ(frame.lines().size(), 1);
    const RTLine &line = frame.lines().first();
    // Points into the frame's own run list, so it is valid as long as the frame is.
    const RTRun *objectRun = nullptr;
    for (const RTRun &run : line.runs())
        if (run.attachment())
            objectRun = &run;
    ASSERT_TRUE(objectRun);
    // "x = " takes indices 0 to 3, so the object is the single character at 4.
    EXPECT_EQ(objectRun->stringRange, (RTRange{4, 1}));
    EXPECT_EQ(objectRun->attachment(), formula->attachment());
    // The run is as wide as the view, 40. The right padding of 1 set above does not enter the
    // width.
    EXPECT_DOUBLE_EQ(objectRun->width, 40);
    EXPECT_DOUBLE_EQ(objectRun->ascent, formula->attachment()->attachmentAscent);
    EXPECT_DOUBLE_EQ(objectRun->descent, formula->attachment()->attachmentDescent);
    EXPECT_EQ(objectRun->leading, 0);
    EXPECT_DOUBLE_EQ(objectRun->startOffset, widthOf(QStringLiteral("x = ")));
    // The far side of the object is one index on, so a caret moves across the view in one step of
    // 40 points.
    EXPECT_DOUBLE_EQ(line.offsetForStringIndex(5), objectRun->startOffset + 40);
    EXPECT_DOUBLE_EQ(line.typographicWidth(), widthOf(QStringLiteral("x = ")) + 40 + widthOf(QStringLiteral(" end")));
    // Taller than the text: the line's ascent is the attachment's.
    EXPECT_DOUBLE_EQ(line.ascent(), std::max(objectRun->ascent, rtFontMetrics(FontRef::systemFont(14)).ascender));
}

TEST_F(LayoutTest, IndexAndOffsetRoundTripOnEveryCaretBoundary)
{
    LayoutTestView view(QRectF(0, 0, 30, 12));
    PXRTViewComponent formula;
    formula.setView(&view);
    formula.setFont(FontRef::systemFont(14));
    // The indices are: a at 0, the emoji at 1 and 2, e and its accent at 3 and 4, the view at 5,
    // and "b c" from 6 to 8. The caret may stand at 0, 1, 3, 5, 6, 7, 8 and 9.
    RTAttributedString string(QStringLiteral("a\U0001F600e\u0301"), plain());
    string.append(*formula.attributedString());
    string.append(QStringLiteral("b c"), plain());
    const RTFrame frame = frameOf(string);
    ASSERT_EQ(frame.lines().size(), 1);
    const RTLine &line = frame.lines().first();

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string.string());
    // The finder starts at 0 and reports what comes after, so 0 is put in by hand. The loop ends
    // at the -1 it returns when no boundary is left.
    QList<qsizetype> boundaries{0};
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        boundaries.append(b);
    double previous = -1;
    for (const qsizetype boundary : boundaries) {
        SCOPED_TRACE(boundary);
        const double x = line.offsetForStringIndex(boundary);
        // Offsets must grow strictly, because two boundaries at one x could not both map back to
        // themselves. Starting from -1 lets the first offset be 0.
        EXPECT_GT(x, previous);
        previous = x;
        const qsizetype back = line.stringIndexForPosition(x);
        EXPECT_EQ(back, boundary);
    }
    // Inside the surrogate pair and the accented letter: the character's start.
    EXPECT_EQ(line.offsetForStringIndex(2), line.offsetForStringIndex(1));
    EXPECT_EQ(line.offsetForStringIndex(4), line.offsetForStringIndex(3));
    // Sweeps the line in quarter points, from 5 points before its start to 5 after its end.
    // Whatever the position, the index returned has to be a caret boundary and not the middle of a
    // character.
    for (double x = -5; x < line.typographicWidth() + 5; x += 0.25) {
        const qsizetype index = line.stringIndexForPosition(x);
        EXPECT_TRUE(boundaries.contains(index)) << x << " gave " << index;
    }
    // Far right of the last character the index is the text's length, 9 here, and not that of the
    // last character.
    EXPECT_EQ(line.stringIndexForPosition(line.typographicWidth() + 20), string.length());
}

TEST_F(LayoutTest, RunsSplitAtAttributesAndFallbackFaces)
{
    RTAttributes red = plain();
    red.foregroundColor = Color::rgb(1, 0, 0);
    // The ideograph splits the first piece by font and the colour splits off "de". The "c" and
    // "de" share a face and still are separate runs, because a run has a single set of attributes.
    RTAttributedString string(QStringLiteral("ab中c"), plain());
    string.append(QStringLiteral("de"), red);
    const RTFrame frame = frameOf(string);
    ASSERT_EQ(frame.lines().size(), 1);
    const QList<RTRun> &runs = frame.lines().first().runs();
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].stringRange, (RTRange{0, 2}));
    EXPECT_EQ(runs[1].stringRange, (RTRange{2, 1}));
    EXPECT_EQ(runs[2].stringRange, (RTRange{3, 1}));
    EXPECT_EQ(runs[3].stringRange, (RTRange{4, 2}));
    EXPECT_NE(runs[1].font.face(), runs[0].font.face()); // the test font has no ideographs
    EXPECT_EQ(runs[2].font.face(), runs[0].font.face());
    // The replacement font keeps the size asked for; only the face differs.
    EXPECT_EQ(runs[1].font.pointSize(), 14);
    EXPECT_EQ(runs[3].attributes->foregroundColor, Color::rgb(1, 0, 0));
    // The runs lie side by side: each starts where the widths before it add up to, and the final
    // sum is the line's width.
    double x = 0;
    for (const RTRun &run : runs) {
        EXPECT_DOUBLE_EQ(run.startOffset, x);
        x += run.width;
    }
    EXPECT_DOUBLE_EQ(frame.lines().first().typographicWidth(), x);
}

// Ink bounds of pixels darker than mid grey in [x0, x1) columns.
QRect inkIn(const QImage &image, int x0, int x1)
{
    // Starts as a null rectangle, and uniting that with a pixel gives the pixel. The result
    // therefore stays empty when no pixel in the columns is dark enough.
    QRect rect;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                rect = rect.united(QRect(x, y, 1, 1));
    return rect;
}

TEST_F(LayoutTest, DrawsLatinChineseUnderlineAndLeavesTheAttachmentGap)
{
    LayoutTestView view(QRectF(0, 0, 40, 20));
    PXRichText document;
    auto *latin = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
    latin->PXText()(QStringLiteral("Sum "))->PXFont()(QVariant::fromValue(FontRef::systemFont(20)));
    auto *formula = static_cast<PXRTViewComponent *>(document.addComponentFromPoolWithType(2).get());
    formula->PXView()(QVariant::fromValue<PXRTInlineView *>(&view))->PXFont()(QVariant::fromValue(FontRef::systemFont(20)));
    auto *chinese = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
    chinese->PXText()(QStringLiteral(" 求和 under"))
        ->PXFont()(QVariant::fromValue(FontRef::systemFont(20)))
        ->PXUnderlineStyle()(1)
        ->PXUnderlineColor()(QVariant::fromValue(Color::rgb(0, 0, 0.8)));
    // The box is 400 wide to keep everything on one line, which the run indices used below depend
    // on.
    const RTFrame frame = RTFrame::create(document.attributedString(), QRectF(0, 0, 400, 60));
    ASSERT_EQ(frame.lines().size(), 1);
    const RTLine &line = frame.lines().first();

    QImage image(420, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The line draws with y growing upwards, while an image counts rows from the top. Moving
        // down by the height and flipping y puts text coordinate y at row height - y.
        painter.translate(0, image.height()); // y-up
        painter.scale(1, -1);
        line.draw(painter, QPointF(10, frame.lineOrigins().first().y()));
        // Where the view would be framed: outlined for the eye.
        const RTRun &object = line.runs()[1];
        // The outline has a grey value of (255 * 11 + 150 * 16 + 150 * 5) / 32 = 186. That is
        // above the limit of 128, so the ink check does not see it inside the gap.
        painter.setPen(QColor(255, 150, 150));
        painter.drawRect(QRectF(10 + object.startOffset, frame.lineOrigins().first().y() - object.descent, object.width,
                                object.ascent + object.descent));
    }
    const QString out = QDir::temp().filePath(QStringLiteral("richtext_line.png"));
    image.save(out);

    const RTRun &object = line.runs()[1];
    ASSERT_TRUE(object.attachment());
    // The line was drawn at x 10, so the run's offset is counted from there. Two columns are left
    // out on both sides, because smoothed edges of neighbouring glyphs may reach into the gap.
    const int gapStart = int(10 + object.startOffset) + 2;
    const int gapEnd = int(10 + object.startOffset + object.width) - 2;
    EXPECT_TRUE(inkIn(image, gapStart, gapEnd).isEmpty()); // nothing drawn in the gap (the outline is light)
    EXPECT_FALSE(inkIn(image, 0, gapStart).isEmpty());
    const QRect chineseInk = inkIn(image, gapEnd + 2, gapEnd + 2 + 50);
    EXPECT_FALSE(chineseInk.isEmpty());
    // The underline runs below the baseline, under the second piece only.
    const int baselineRow = int(image.height() - frame.lineOrigins().first().y());
    bool underline = false;
    // One column under the second piece is searched in the six rows from the baseline down,
    // because the exact place and thickness of the line depend on the font.
    for (int y = baselineRow; y < baselineRow + 6 && y < image.height(); ++y) {
        const QRgb pixel = image.pixel(gapEnd + 20, y);
        // The underline's blue of 0.8 is 204 with no red. White paper fails the test for red and
        // black text fails the one for blue, so neither can pass for the underline.
        if (qBlue(pixel) > 120 && qRed(pixel) < 100)
            underline = true;
    }
    EXPECT_TRUE(underline);
    EXPECT_GT(line.imageBounds().height, 10);
}

} // namespace

namespace {

// A paragraph with every drawn style, written to the temporary folder for
// the eye; each laid-out line leaves ink in its own band.
TEST_F(LayoutTest, RendersStyledLinesInTheirBands)
{
    LayoutTestView view(QRectF(0, 0, 40, 20));
    PXRichText document;
    // Returns the component so that a piece can add its own styles to the shared font size.
    auto text = [&](const QString &t) {
        auto *c = static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get());
        c->PXText()(t)->PXFont()(QVariant::fromValue(FontRef::systemFont(16)));
        return c;
    };
    text(QStringLiteral("Plain text, then "));
    text(QStringLiteral("background"))->PXBackgroundColor()(QVariant::fromValue(Color::rgb(1, 1, 0.6)));
    text(QStringLiteral(" and "));
    text(QStringLiteral("struck"))->PXStrikethroughStyle()(1)->PXStrikethroughColor()(QVariant::fromValue(Color::rgb(0.8, 0, 0)));
    text(QStringLiteral(" and "));
    text(QStringLiteral("outlined"))->PXStrokeWidth()(3)->PXStrokeColor()(QVariant::fromValue(Color::rgb(0, 0.5, 0)));
    text(QStringLiteral(" with a formula "));
    auto *formula = static_cast<PXRTViewComponent *>(document.addComponentFromPoolWithType(2).get());
    formula->PXView()(QVariant::fromValue<PXRTInlineView *>(&view))->PXFont()(QVariant::fromValue(FontRef::systemFont(16)));
    text(QStringLiteral(" inline, 中文与公式混排, "));
    text(QStringLiteral("shadowed"))
        ->PXShadowBlurRadius()(3)
        ->PXShadowColor()(QVariant::fromValue(Color::rgb(0.6, 0.6, 0.6)))
        ->PXShadowOffset()(QSizeF(2, -2));
    text(QStringLiteral(" and raised"))->PXBaselineOffset()(4)->PXColor()(QVariant::fromValue(Color::rgb(0, 0, 0.7)));
    text(QStringLiteral(".\nA second paragraph."));

    const double width = 260;
    const double height = 300;
    const RTFrame frame = RTFrame::create(document.attributedString(), QRectF(0, 0, width, height));
    ASSERT_GE(frame.lines().size(), 5);
    // 20 columns wider than the box, since each line is drawn 10 points to the right and this
    // leaves the same margin on both sides.
    QImage image(int(width) + 20, int(height), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    for (qsizetype i = 0; i < frame.lines().size(); ++i) {
        const QPointF origin = frame.lineOrigins()[i] + QPointF(10, 0);
        frame.lines()[i].draw(painter, origin);
        for (const RTRun &run : frame.lines()[i].runs()) {
            if (!run.attachment())
                continue;
            painter.setPen(QColor(255, 150, 150));
            painter.drawRect(QRectF(origin.x() + run.startOffset, origin.y() - run.descent, run.width,
                                    run.ascent + run.descent));
        }
    }
    // The painter must be finished before the image is saved and its pixels are read.
    painter.end();
    image.save(QDir::temp().filePath(QStringLiteral("richtext_paragraph.png")));
    for (qsizetype i = 0; i < frame.lines().size(); ++i) {
        SCOPED_TRACE(i);
        const RTLine &line = frame.lines()[i];
        const int baselineRow = int(height - frame.lineOrigins()[i].y());
        QRect band;
        // A line's band reaches from its ascent above the baseline to its descent below it. The
        // pale yellow background has a grey value of about 239, far above the limit, so it does
        // not count as ink.
        for (int y = baselineRow - int(line.ascent()); y < baselineRow + int(line.descent()); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    band = band.united(QRect(x, y, 1, 1));
        EXPECT_FALSE(band.isEmpty());
        // Without its trailing white space every line fits the width.
        qsizetype end = line.stringRange().end();
        // Trailing spaces may hang past the box, and a break has no width. Both are stepped over,
        // so the check measures where the last visible character ends.
        while (end > line.stringRange().location && frame.string().string().at(end - 1).isSpace())
            --end;
        // The tiny allowance is for rounding in the sum of the advances.
        EXPECT_LE(line.offsetForStringIndex(end), width + 1e-9);
    }
}

} // namespace

namespace {

// Two lines hold the same characters and have the same width and heights.
void expectSameLineMetrics(const RTLine &x, const RTLine &y)
{
    EXPECT_EQ(x.stringRange(), y.stringRange());
    // These are plain doubles compared exactly: a reused or reduced layout must not even differ by
    // rounding from a new one.
    EXPECT_EQ(x.typographicWidth(), y.typographicWidth());
    EXPECT_EQ(x.ascent(), y.ascent());
    EXPECT_EQ(x.descent(), y.descent());
    EXPECT_EQ(x.leading(), y.leading());
}

// Two layouts give the same lines at the same places.
void expectSameLayout(const RTFrame &a, const RTFrame &b)
{
    EXPECT_EQ(a.pathRect(), b.pathRect());
    EXPECT_EQ(a.visibleStringRange(), b.visibleStringRange());
    EXPECT_EQ(a.lineOrigins(), b.lineOrigins());
    // A failed ASSERT leaves this helper but not the test that called it. It is here so that the
    // loop does not index past the shorter list.
    ASSERT_EQ(a.lines().size(), b.lines().size());
    for (qsizetype i = 0; i < a.lines().size(); ++i) {
        const RTLine &x = a.lines()[i];
        const RTLine &y = b.lines()[i];
        expectSameLineMetrics(x, y);
        ASSERT_EQ(x.runs().size(), y.runs().size());
        for (qsizetype r = 0; r < x.runs().size(); ++r) {
            EXPECT_EQ(x.runs()[r].stringRange, y.runs()[r].stringRange);
            EXPECT_EQ(x.runs()[r].glyphs, y.runs()[r].glyphs);
            EXPECT_EQ(x.runs()[r].positions, y.runs()[r].positions);
            EXPECT_EQ(x.runs()[r].startOffset, y.runs()[r].startOffset);
        }
        // The end index is included, so the offset after the last character is compared as well.
        for (qsizetype index = x.stringRange().location; index <= x.stringRange().end(); ++index)
            EXPECT_EQ(x.offsetForStringIndex(index), y.offsetForStringIndex(index));
    }
}

} // namespace

TEST_F(LayoutTest, AMeasuredLayoutMovesIntoAnotherBoxOnlyWhenItsLinesStayTheSame)
{
    // A layout made in a tall, wide box (as a measure makes it) and moved
    // into the box the text is drawn in.
    const auto check = [](const QString &text, double width, bool reused) {
        SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
        const RTAttributedString string(text, plain());
        // 152 wide and practically without a bottom, so the lines depend on the width alone and
        // every one is present.
        const RTFrame measured = RTFrame::create(string, QRectF(0, 0, 152, 2 * 9999999.0));
        const QRectF box(7, 3, width, 80);
        const std::optional<RTFrame> moved = RTFrame::reboxed(measured, string, box);
        // Both answers matter: reusing lines that should change draws them wrong, and refusing
        // lines that could stay costs a second layout.
        EXPECT_EQ(moved.has_value(), reused);
        if (moved)
            expectSameLayout(*moved, RTFrame::create(string, box));
    };
    // Rounded down plus 1 is a whole width just larger than the text, so the line still fits in
    // its new box.
    const double line = widthOf(QStringLiteral("node text"));
    check(QStringLiteral("node text"), std::floor(line) + 1, true);
    check(QStringLiteral("node text "), widthOf(QStringLiteral("node text ")) + 1, true);
    // The text has two lines, but neither comes from wrapping. The box has to be wide enough for
    // the longer paragraph.
    check(QStringLiteral("two\nparagraphs"), std::floor(widthOf(QStringLiteral("paragraphs"))) + 1, true);
    check(QStringLiteral("ends with a break\n"), 140, true);
    check(QStringLiteral("a\n\nb"), 40, true);
    // Narrower than a paragraph: it would wrap.
    check(QStringLiteral("node text"), widthOf(QStringLiteral("node")) + 1, false);
    // A paragraph the measure wrapped.
    check(QStringLiteral("a rather long node text that wraps in the measured box"), 152, false);
    // Lines that do not all fit the new box's height.
    {
        const RTAttributedString string(QStringLiteral("one\ntwo\nthree"), plain());
        const RTFrame measured = RTFrame::create(string, QRectF(0, 0, 152, 2 * 9999999.0));
        const QRectF low(0, 0, 152, 30);
        // Three lines of 14 point text need more than 30 points. The move is refused rather than
        // giving a frame with some lines left out, while a new layout leaves them out, as the next
        // check shows.
        EXPECT_FALSE(RTFrame::reboxed(measured, string, low));
        EXPECT_LT(RTFrame::create(string, low).lines().size(), 3);
    }
    // Another string than the one laid out.
    {
        const RTAttributedString string(QStringLiteral("node text"), plain());
        const RTFrame measured = RTFrame::create(string, QRectF(0, 0, 152, 1000));
        // One letter more makes it another text. The second refusal keeps the text and changes the
        // font size, so comparing characters alone would not be enough.
        EXPECT_FALSE(RTFrame::reboxed(measured, RTAttributedString(QStringLiteral("node texts"), plain()),
                                      QRectF(0, 0, 152, 80)));
        EXPECT_FALSE(RTFrame::reboxed(measured, RTAttributedString(QStringLiteral("node text"), plain(20)),
                                      QRectF(0, 0, 152, 80)));
    }
    // An attachment's size may change between the two layouts.
    {
        RTAttributedString string(QStringLiteral("a\uFFFCb"), plain());
        RTAttributes object = plain();
        auto attachment = std::make_shared<PXRTAttachment>();
        // The attachment is shared and can be changed after the measure, so equal strings do not
        // prove equal sizes. That is why even an unchanged one is refused.
        attachment->bounds = QRectF(0, 0, 20, 20);
        object.runDelegate = std::make_shared<RTRunDelegate>(attachment);
        string.addAttributes(1, 1, object);
        const RTFrame measured = RTFrame::create(string, QRectF(0, 0, 152, 1000));
        EXPECT_FALSE(RTFrame::reboxed(measured, string, QRectF(0, 0, 152, 80)));
    }
}

TEST_F(LayoutTest, AWrappedLayoutMovesIntoANarrowerBoxOnlyWhenItsLinesStayTheSame)
{
    // Texts measured in a wide, tall box and moved into boxes of every width
    // up to it: whenever the lines are reused, they are those of a new layout
    // there. Wrapped texts are reused at some widths.
    RTAttributedString mixed(QStringLiteral("small words then "), plain());
    mixed.append(QStringLiteral("larger words that wrap "), plain(20));
    mixed.append(QStringLiteral("and small again at the end"), plain());
    // wraps tells whether the text takes more than one line per paragraph at 152. The cases mix
    // font sizes, both writing directions, marks, surrogate pairs and text without spaces, which
    // break in different ways.
    struct Case {
        RTAttributedString string;
        bool wraps;
    };
    const QList<Case> cases = {
        {RTAttributedString(QStringLiteral("a rather long node text that wraps in the measured box"), plain()), true},
        {RTAttributedString(QStringLiteral("trailing   spaces   wrap   here   and   there   "), plain()), true},
        {RTAttributedString(QStringLiteral("averyveryverylongwordwithoutspacesthatbreaksbetweengraphemes"), plain()), true},
        {RTAttributedString(QStringLiteral("two paragraphs\nthe second one is long enough to wrap around\n"), plain()), true},
        {mixed, true},
        {RTAttributedString(QStringLiteral("mixed \u05E2\u05D1\u05E8\u05D9\u05EA and \u0627\u0644\u0639\u0631\u0628\u064A\u0629 text that wraps"), plain()), true},
        {RTAttributedString(QStringLiteral("e\u0301\u0301 marks and \U0001F600\U0001F600 pairs in a text that wraps"), plain()), true},
        {RTAttributedString(QStringLiteral("\u6F22\u5B57\u304B\u306A\u4EA4\u3058\u308A\u6587\u306E\u6298\u308A\u8FD4\u3057\u3092\u78BA\u304B\u3081\u308B\u9577\u3044\u884C\u3067\u3059"), plain()), true},
        {RTAttributedString(QStringLiteral("short"), plain()), false},
    };
    const double tall = 2 * 9999999.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.string.string().toStdString());
        const RTFrame measured = RTFrame::create(c.string, QRectF(0, 0, 152, tall));
        // Without wrapping there is at most one line more than there are breaks, so a larger count
        // proves that a paragraph wrapped. "short" has no break and one line, and 1 > 1 is false.
        EXPECT_EQ(measured.lines().size() > 1 + c.string.string().count(u'\n'), c.wraps);
        QList<double> widths;
        for (double w = 8; w < 152; w += 3)
            widths.append(w);
        widths.append(152);
        // Adds the widths at which a break can change: the end of each line and the offset of each
        // character. At exactly these values a comparison off by a rounding step would pick other
        // lines.
        for (const RTLine &line : measured.lines()) {
            widths.append(line.typographicWidth());
            for (qsizetype i = line.stringRange().location; i <= line.stringRange().end(); ++i)
                widths.append(line.offsetForStringIndex(i));
        }
        int reused = 0;
        for (const double w : widths) {
            // The offset at a line's start is 0, which is no usable box width.
            if (w <= 0)
                continue;
            // The height stays the measured one, so a refusal in this loop is due to the width.
            const QRectF box(7, 3, w, tall);
            const std::optional<RTFrame> moved = RTFrame::reboxedNoWider(measured, c.string, box);
            if (!moved)
                continue;
            ++reused;
            SCOPED_TRACE(w);
            expectSameLayout(*moved, RTFrame::create(c.string, box));
        }
        // The loop skips refused widths, so a function that refused everything would pass it
        // without one comparison. This makes sure some layouts were reused.
        EXPECT_GT(reused, 0);
        // Wider than the box laid out in: a wrapped line could take more.
        if (c.wraps) {
            const RTFrame narrow = RTFrame::create(c.string, QRectF(0, 0, 100, tall));
            EXPECT_FALSE(RTFrame::reboxedNoWider(narrow, c.string, QRectF(0, 0, 152, tall)));
            // Too low for all lines.
            EXPECT_FALSE(RTFrame::reboxedNoWider(measured, c.string, QRectF(0, 0, 152, 30)));
        }
    }
    // Attachments may change size between the layouts: never reused.
    {
        RTAttributedString string(QStringLiteral("a text with an \uFFFC object that wraps in the box"), plain());
        RTAttributes object = plain();
        auto attachment = std::make_shared<PXRTAttachment>();
        attachment->bounds = QRectF(0, 0, 20, 20);
        object.runDelegate = std::make_shared<RTRunDelegate>(attachment);
        // "a text with an " is 15 characters long, so the object stands at index 15.
        string.addAttributes(15, 1, object);
        const RTFrame measured = RTFrame::create(string, QRectF(0, 0, 152, tall));
        // The box is as wide and as tall as the measured one, so the attachment is the sole reason
        // to refuse.
        EXPECT_FALSE(RTFrame::reboxedNoWider(measured, string, QRectF(0, 0, 152, tall)));
    }
}

TEST_F(LayoutTest, StringsKeepTheirOwnAttributeValues)
{
    // Values equal but for the sign of a zero stay apart across strings
    // made in a row.
    RTAttributes positive = plain();
    positive.kern = 0.0;
    positive.foregroundColor = Color::rgb(0.0, 0.5, 1);
    RTAttributes negative = positive;
    // 0.0 and -0.0 compare equal. If strings shared attributes found by ==, the second could be
    // handed the first one's values, and only the sign bit shows the difference.
    negative.kern = -0.0;
    negative.foregroundColor = Color::rgb(-0.0, 0.5, 1);
    const RTAttributedString first(QStringLiteral("ab"), positive);
    const RTAttributedString second(QStringLiteral("ab"), negative);
    EXPECT_FALSE(std::signbit(*first.attributesAt(0).kern));
    EXPECT_TRUE(std::signbit(*second.attributesAt(0).kern));
    EXPECT_TRUE(std::signbit(second.attributesAt(1).foregroundColor->redComponent()));
    // The same holds for attributes added to an existing string, where they pass through another
    // function.
    RTAttributedString changed(QStringLiteral("abcd"), plain());
    changed.addAttributes(0, 4, negative);
    EXPECT_TRUE(std::signbit(*changed.attributesAt(3).kern));
    // A run delegate lives as long as the strings and layouts that hold it.
    std::weak_ptr<RTRunDelegate> gone;
    {
        RTAttributes object = plain();
        auto attachment = std::make_shared<PXRTAttachment>();
        attachment->bounds = QRectF(0, 0, 20, 20);
        object.runDelegate = std::make_shared<RTRunDelegate>(attachment);
        // Watches the delegate without keeping it alive. At the end of the scope the attributes,
        // the string and the frame are gone, and a copy kept anywhere else would stop the pointer
        // from expiring.
        gone = object.runDelegate;
        RTAttributedString string(QStringLiteral("a\uFFFCb"), plain());
        string.addAttributes(1, 1, object);
        const RTFrame frame = frameOf(string);
        EXPECT_TRUE(frame.lines().first().runs()[1].attachment());
    }
    EXPECT_TRUE(gone.expired());
}

TEST_F(LayoutTest, AttributeChangesKeepMaximalRunsOverTheWholeText)
{
    // Each change is checked against the text's attributes character by
    // character: the runs cover the text, in order, and neighbours differ.
    const auto kerned = [](double kern) {
        // Just the kern is set, so two runs are equal exactly when their kerns are.
        RTAttributes attributes;
        attributes.kern = kern;
        return attributes;
    };
    RTAttributedString string;
    string.append(QStringLiteral("aaa"), kerned(1));
    string.append(QStringLiteral("bbb"), kerned(2));
    string.append(QStringLiteral("ccc"), kerned(3));
    // A plain model with one value per character. Each change is made to it as well as to the
    // string, and the two are then compared.
    QList<std::optional<double>> expected;
    for (const double kern : {1, 1, 1, 2, 2, 2, 3, 3, 3})
        expected.append(kern);
    const auto verify = [&](const char *step) {
        SCOPED_TRACE(step);
        qsizetype at = 0;
        for (qsizetype i = 0; i < string.runs().size(); ++i) {
            const auto &run = string.runs()[i];
            // Each run has to start where the one before it ended, which rules out gaps and
            // overlaps. Together with the length check after the loop, the whole text is covered.
            EXPECT_EQ(run.start, at);
            EXPECT_GT(run.length, 0);
            if (i > 0) {
                // Equal neighbours should have been joined, so this is what makes the runs
                // maximal.
                EXPECT_FALSE(run.attributes == string.runs()[i - 1].attributes);
            }
            for (qsizetype c = run.start; c < run.end(); ++c)
                EXPECT_EQ(run.attributes->kern, expected[c]) << "at " << c;
            at = run.end();
        }
        EXPECT_EQ(at, string.length());
    };
    // Applies a change to the string and to the model; no value means that the kern is removed.
    // The model clips the range to the nine characters, and the string is expected to do the same.
    const auto set = [&](qsizetype start, qsizetype length, std::optional<double> kern) {
        if (kern)
            string.addAttributes(start, length, kerned(*kern));
        else
            string.removeAttribute(RTAttributeName::Kern, start, length);
        for (qsizetype c = std::max<qsizetype>(start, 0); c < std::min<qsizetype>(start + length, 9); ++c)
            expected[c] = kern;
    };
    set(3, 3, 1);   // whole run, equal to the one before: they join
    verify("whole run joins");
    // The kerns were 1, 2 and 3 on three letters each. The middle run becomes 1 and joins the
    // first, leaving six letters of 1 and three of 3.
    EXPECT_EQ(string.runs().size(), 2);
    set(0, 9, 5);   // the whole text
    verify("whole text");
    EXPECT_EQ(string.runs().size(), 1);
    set(2, 4, 7);   // inside one run: it splits in three
    verify("split");
    // Characters 2 to 5 change inside one run, which leaves two before them and three after.
    EXPECT_EQ(string.runs().size(), 3);
    set(2, 4, std::nullopt);
    verify("removed inside");
    set(-3, 5, 7);  // clipped at the start, ends inside a run
    // The end is computed before clipping: -3 + 5 = 2, so just characters 0 and 1 change. Moving
    // the start to 0 and keeping the length of 5 would change five.
    verify("clipped start");
    set(6, 10, 7);  // starts on a boundary, clipped at the end
    // 6 + 10 reaches 16 and is cut to 9, so the last three characters change.
    verify("clipped end");
    set(0, 9, 7);
    verify("all equal");
    EXPECT_EQ(string.runs().size(), 1);
    // Setting replaces the attributes instead of merging them, so empty attributes take the kern
    // away. Adding empty ones would have left it.
    string.setAttributes(0, 9, RTAttributes());
    for (auto &value : expected)
        value = std::nullopt;
    verify("set over all");
}

TEST_F(LayoutTest, ALayoutForSizesHasTheLinesAndPlacesOfAFullOne)
{
    RTAttributedString mixed(QStringLiteral("small words then "), plain());
    mixed.append(QStringLiteral("larger words that wrap\n"), plain(20));
    // Two breaks in a row give an empty line, and the text ends in spaces. Both have to come out
    // the same in the reduced layout.
    mixed.append(QStringLiteral("中文混排 and small again\n\nat the end   "), plain());
    LayoutTestView view(QRectF(0, 0, 40, 20));
    PXRichText document;
    static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get())->PXText()(QStringLiteral("x = "));
    static_cast<PXRTViewComponent *>(document.addComponentFromPoolWithType(2).get())
        ->PXView()(QVariant::fromValue<PXRTInlineView *>(&view))
        ->PXFont()(QVariant::fromValue(FontRef::systemFont(14)));
    static_cast<PXRTTextComponent *>(document.addComponentFromPoolWithType(0).get())->PXText()(QStringLiteral(" end"));
    // A copy of the document's text with the view's attachment in it, used at two widths below. At
    // 30 the 40 point object is wider than its box and still gets a line.
    const RTAttributedString formulaLine = document.attributedString();
    struct Case {
        RTAttributedString string;
        double width;
        double height;
    };
    const QList<Case> cases = {
        {mixed, kWide, kWide},
        {mixed, 90, kWide},                       // wrapped, some pieces broken between graphemes
        {mixed, 150, 40},                         // the box's bottom ends the frame
        {RTAttributedString(QStringLiteral("\n"), plain()), kWide, kWide},
        {RTAttributedString(QStringLiteral("\u200B"), plain()), kWide, kWide}, // no glyphs
        {pulledBack(), widthOf(QStringLiteral("WW")) + 1, kWide},              // x runs back left
        {RTAttributedString(QStringLiteral("AVA To Wa, yes\u2028e\u0301f fi  "), plain(17)), 60, kWide},
        {formulaLine, kWide, kWide},
        {formulaLine, 30, kWide},                                              // the attachment alone on a line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.string.string().toStdString() + " in " + std::to_string(c.width));
        const QRectF box(0, 0, c.width, c.height);
        const RTFrame full = RTFrame::create(c.string, box);
        // The layout for sizes must break the text just as the full one does, so that a size
        // measured with it holds for the text drawn later.
        const RTFrame sizes = RTFrame::createForSizes(c.string, box);
        EXPECT_EQ(sizes.visibleStringRange(), full.visibleStringRange());
        EXPECT_EQ(sizes.lineOrigins(), full.lineOrigins());
        ASSERT_EQ(sizes.lines().size(), full.lines().size());
        for (qsizetype i = 0; i < full.lines().size(); ++i) {
            const RTLine &x = sizes.lines()[i];
            const RTLine &y = full.lines()[i];
            expectSameLineMetrics(x, y);
            ASSERT_EQ(x.runs().size(), y.runs().size());
            for (qsizetype r = 0; r < y.runs().size(); ++r) {
                // Range, font, width and start are compared, but not glyphs and positions, so
                // nothing here lets a caller draw from a layout made for sizes.
                EXPECT_EQ(x.runs()[r].stringRange, y.runs()[r].stringRange) << r;
                EXPECT_EQ(x.runs()[r].font, y.runs()[r].font) << r;
                EXPECT_EQ(x.runs()[r].width, y.runs()[r].width) << r;
                EXPECT_EQ(x.runs()[r].startOffset, y.runs()[r].startOffset) << r;
            }
        }
    }
}
