// The formula view: placement by alignment and insets, the size it needs,
// parse errors, look changes that do not typeset again, placeholders and
// frame rounding.
#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTMathUILabel.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// The parser gets no place to write an error, so bad text shows only as a null list. Tests that go
// on to use the list assert it first, so that a failed parse is reported there and not as a later
// crash.
MTMathListPtr labelParse(const QString& latex)
{
    qint64 location = 0;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, nullptr);
    MTMathListBuilder::buildingStringClear();
    return list;
}

QImage paintView(MTMathUILabel& view)
{
    // The casts cut off fractions, which loses nothing because the view rounds its frame to whole
    // numbers. The frame must not be empty, so a view built without one needs setMathList or
    // setFrame before it is painted here.
    QImage image(int(view.frame().width()), int(view.frame().height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.paint(painter);
    painter.end();
    return image;
}

int countPixels(const QImage& image, const std::function<bool(QRgb)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// The image starts as opaque white, so a pixel that differs at all was painted. Faint antialiased
// edge pixels count too, which makes a count of 0 a strict check that nothing was drawn.
bool isInk(QRgb p)
{
    return p != qRgb(255, 255, 255);
}
// Black text fails on the red channel. The pale edges of red text fail on green and blue, so only
// pixels that are mostly covered by red count.
bool isReddish(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
}

// A view showing a formula whose root is then given fixed metrics, as a
// host would see it after typesetting.
void giveMetrics(MTMathUILabel& view, double width, double ascent, double descent)
{
    // The view must already hold a formula, since displayList() is null until one is set. The
    // values last only as long as this tree, so call this after setLatex.
    view.displayList()->setWidth(width);
    view.displayList()->setAscent(ascent);
    view.displayList()->setDescent(descent);
}

} // namespace

TEST(MathViewTest, InitialValues)
{
    MTMathUILabel view;
    EXPECT_TRUE(view.displayErrorInline());
    EXPECT_DOUBLE_EQ(view.fontSize(), 20);
    ASSERT_TRUE(view.font());
    EXPECT_EQ(view.font()->name(), QStringLiteral("latinmodern-math"));
    EXPECT_DOUBLE_EQ(view.font()->fontSize(), 20);
    EXPECT_EQ(view.textColor(), Color::rgb(0, 0, 0, 1));
    EXPECT_EQ(view.contentInsets(), MTEdgeInsets());
    EXPECT_EQ(view.labelMode(), 0u);
    EXPECT_EQ(view.currentStyle(), 0u);
    EXPECT_EQ(view.textAlignment(), 0u);
    EXPECT_FALSE(view.displayList());
    EXPECT_FALSE(view.mathList());
    EXPECT_FALSE(view.isFlipped());
    EXPECT_TRUE(view.errorLabel().isHidden());
    EXPECT_EQ(view.errorLabel().textColor(), Color::rgb(1, 0, 0, 1));
    // The style is not set directly but follows from the mode: mode 0 gave style 0 above, and mode
    // 3 gives style 1.
    view.setLabelMode(3);
    EXPECT_EQ(view.currentStyle(), 1u);
}

TEST(MathViewTest, PlacementByAlignmentAndHeight)
{
    struct Case {
        quint32 alignment;
        double ascent, descent;
        QPointF expected;
    };
    // Centre gives x = (200 - 50) / 2 = 75 and right gives 200 - 50 = 150, while the value 7 is
    // placed like left. For y, the height is 12 + 4 = 16, so (60 - 16) / 2 + 4 - 1 = 25. The last
    // case has height 4, raised to 10, and (60 - 10) / 2 + 1 - 1 is 25 again.
    const Case cases[] = {
        {MTMathUILabel::kAlignmentCenter, 12, 4, {75, 25}},
        {MTMathUILabel::kAlignmentRight, 12, 4, {150, 25}},
        {MTMathUILabel::kAlignmentLeft, 12, 4, {0, 25}},
        {7, 12, 4, {0, 25}},
        // Lower than half the font size: centred as if 10 high.
        {MTMathUILabel::kAlignmentCenter, 3, 1, {75, 25}},
    };
    for (const Case& c : cases) {
        MTMathUILabel view(QRectF(0, 0, 200, 60));
        view.setLatex(QStringLiteral("x"));
        ASSERT_TRUE(view.displayList());
        // This has to stand between the two setters: setLatex makes the tree that takes the
        // metrics, and setTextAlignment reads them when it places the formula.
        giveMetrics(view, 50, c.ascent, c.descent);
        view.setTextAlignment(c.alignment); // lays out at once
        EXPECT_EQ(view.displayList()->position(), c.expected) << "alignment " << c.alignment << " ascent " << c.ascent;
    }
}

TEST(MathViewTest, PlacementKeepsInsetsFree)
{
    MTMathUILabel view(QRectF(0, 0, 200, 60));
    view.setLatex(QStringLiteral("x"));
    giveMetrics(view, 50, 12, 4);
    // Four different values, so that mixing up two sides changes a result. The third one, 6, is
    // added to y because y grows upwards.
    view.setContentInsets({10, 20, 6, 30});
    view.layout();
    // x = left inset; y = ((60 - 6 - 10) - 16) / 2 + 4 + 6 - 1.
    EXPECT_EQ(view.displayList()->position(), QPointF(20, 23));
    // Right alignment ends at the right inset: 200 - 30 - 50 = 120. Centring below uses the width
    // left between the insets: 20 + (200 - 20 - 30 - 50) / 2 = 70. In both cases y stays as it
    // was.
    view.setTextAlignment(MTMathUILabel::kAlignmentRight);
    EXPECT_EQ(view.displayList()->position(), QPointF(120, 23));
    view.setTextAlignment(MTMathUILabel::kAlignmentCenter);
    EXPECT_EQ(view.displayList()->position(), QPointF(70, 23));
}

TEST(MathViewTest, SizeFromMetricsInsetsAndFontSize)
{
    // Width is 50 + 3 + 3 = 56. The height with insets is 12 + 4 + 2 + 2 = 20, which just reaches
    // the font size, and a fixed 6 is added: 26. In the next case the height is only 4, so the
    // font size 20 takes its place and the result is 26 again.
    EXPECT_EQ(MTMathUILabel::sizeForMetrics(50, 12, 4, {2, 3, 2, 3}, 20), QSizeF(56, 26));
    // The font size is the least height.
    EXPECT_EQ(MTMathUILabel::sizeForMetrics(50, 3, 1, {0, 0, 0, 0}, 20), QSizeF(50, 26));

    MTMathUILabel view;
    view.setLatex(QStringLiteral("\\frac{a}{b}"));
    const MTMathListDisplayPtr tree = view.displayList();
    ASSERT_TRUE(tree);
    // The insets are set after typesetting and still count, because they are added when the size
    // is measured and are not part of the tree.
    view.setContentInsets({2, 3, 2, 3});
    EXPECT_EQ(view.sizeThatFits(),
              MTMathUILabel::sizeForMetrics(tree->width(), tree->ascent(), tree->descent(), {2, 3, 2, 3}, 20));
    EXPECT_EQ(view.intrinsicContentSize(), view.sizeThatFits());
}

TEST(MathViewTest, FontSizeChangeMeasuresAtNewSizeButKeepsTree)
{
    MTMathUILabel view(QRectF(0, 0, 300, 100));
    view.setLatex(QStringLiteral("x+\\frac{a}{b}"));
    // Holding the pointer keeps the old tree alive, so a newly built tree could not get the same
    // address and pass the comparison below by chance.
    const MTMathListDisplayPtr tree = view.displayList();
    const double oldWidth = tree->width();
    const QSizeF oldSize = view.sizeThatFits();

    view.setFontSize(30);
    EXPECT_DOUBLE_EQ(view.fontSize(), 30);
    EXPECT_DOUBLE_EQ(view.font()->fontSize(), 30);
    EXPECT_EQ(view.displayList(), tree);
    EXPECT_DOUBLE_EQ(view.displayList()->width(), oldWidth);
    // The size comes from measuring at 30 although the shown tree still has its old width. The
    // font grows by 30 / 20 = 1.5, and the bound of 1.4 leaves room for parts that do not scale
    // exactly.
    const QSizeF newSize = view.sizeThatFits();
    EXPECT_GT(newSize.width(), oldSize.width() * 1.4);
    EXPECT_GT(newSize.height(), oldSize.height());
}

TEST(MathViewTest, SizeUsesTheFontsOwnSizeAndVerticalCentringTheField)
{
    // After setFont the two sizes differ: sizeThatFits follows the font.
    MTMathUILabel view(QRectF(0, 0, 200, 60));
    view.setFont(MTFontManager::fontManager()->defaultFont()->copyFontWithSize(40));
    EXPECT_DOUBLE_EQ(view.fontSize(), 20);
    view.setLatex(QString());
    // An empty formula has no height of its own, so the font's size is the least height: 40 + 6 =
    // 46. The view's own fontSize of 20 would give only 26.
    EXPECT_GE(view.sizeThatFits().height(), 46);
    view.setLatex(QStringLiteral("x"));
    giveMetrics(view, 50, 3, 1);
    view.layout();
    // With half of 40 as the least height, y would be (60 - 20) / 2 + 1 - 1 = 20, so 25 tells the
    // two sizes apart.
    EXPECT_EQ(view.displayList()->position().y(), 25); // as if 10 high: half of 20, not of 40
}

TEST(MathViewTest, ParseErrorShowsMessageAndNoFormula)
{
    MTMathUILabel view(QRectF(0, 0, 200, 60));
    // The second argument opens a brace that is never closed, so the parse fails.
    const QString text = QStringLiteral("\\frac{1}{");
    view.setLatex(text);
    MTParseError expected;
    qint64 location = 0;
    // Parsing the same text directly supplies the expected message, so the test does not depend on
    // the parser's wording.
    EXPECT_FALSE(MTMathListBuilder::buildFromString(text, location, &expected));
    MTMathListBuilder::buildingStringClear();

    ASSERT_TRUE(view.error());
    EXPECT_EQ(view.error()->message, expected.message);
    EXPECT_FALSE(view.mathList());
    EXPECT_FALSE(view.displayList());
    EXPECT_EQ(view.latex(), text);
    EXPECT_FALSE(view.errorLabel().isHidden());
    EXPECT_EQ(view.errorLabel().text(), expected.message);
    EXPECT_EQ(view.errorLabel().frame(), QRectF(0, 0, 200, 60));
    // Size of an empty formula: the font size plus 6.
    EXPECT_EQ(view.sizeThatFits(), QSizeF(0, 26));
    // The message is painted in red, and nothing else.
    const QImage image = paintView(view);
    EXPECT_GT(countPixels(image, isReddish), 10);

    // A later good text hides it again.
    view.setLatex(QStringLiteral("x"));
    EXPECT_TRUE(view.errorLabel().isHidden());
    EXPECT_FALSE(view.error());
    EXPECT_TRUE(view.displayList());

    // Without inline errors the label stays hidden.
    view.setDisplayErrorInline(false);
    view.setLatex(text);
    EXPECT_TRUE(view.error());
    EXPECT_TRUE(view.errorLabel().isHidden());
    // After the failed parse there is no tree to draw and the label is hidden, so the view must
    // stay blank.
    EXPECT_EQ(countPixels(paintView(view), isInk), 0);
}

// Setting the colour passes it to the tree that exists at that moment. setLatex builds a new tree
// without handing the colour on, so the order of the two calls decides what is painted.
TEST(MathViewTest, TextColourAppliesOnlyToTheTreeItWasGiven)
{
    MTMathUILabel before(QRectF(0, 0, 80, 50));
    before.setTextColor(Color::rgb(1, 0, 0, 1));
    before.setLatex(QStringLiteral("x+y"));
    const QImage black = paintView(before);
    EXPECT_GT(countPixels(black, isInk), 20);
    EXPECT_EQ(countPixels(black, isReddish), 0);

    MTMathUILabel after(QRectF(0, 0, 80, 50));
    after.setLatex(QStringLiteral("x+y"));
    after.setTextColor(Color::rgb(1, 0, 0, 1));
    EXPECT_GT(countPixels(paintView(after), isReddish), 20);

    // setMathList applies the view's colour to the new tree.
    MTMathUILabel list;
    list.setTextColor(Color::rgb(1, 0, 0, 1));
    list.setMathList(labelParse(QStringLiteral("x+y")), false);
    EXPECT_GT(countPixels(paintView(list), isReddish), 20);
}

// setMathList clears the error itself but does not hide the error label, which a successful
// setLatex does. The bad text is set first so that the label is showing.
TEST(MathViewTest, SetMathListSizesViewWritesLatexKeepsErrorLabel)
{
    MTMathUILabel view(QRectF(10.4, 20.6, 5, 5));
    view.setLatex(QStringLiteral("\\frac{1}{"));
    ASSERT_FALSE(view.errorLabel().isHidden());

    const MTMathListPtr list = labelParse(QStringLiteral("a^{2}+\\sqrt{b}"));
    ASSERT_TRUE(list);
    view.setMathList(list, false);
    EXPECT_EQ(view.mathList(), list);
    EXPECT_EQ(view.latex(), MTMathListBuilder::mathListToString(list));
    EXPECT_FALSE(view.error());
    EXPECT_FALSE(view.errorLabel().isHidden());
    const QSizeF fit = view.sizeThatFits();
    // The origin (10.4, 20.6) was already rounded down to (10, 20) when the view was made. The
    // size is replaced by what the formula needs, rounded up to whole numbers.
    EXPECT_EQ(view.frame(), QRectF(QRectF(QPointF(10, 20), fit).toAlignedRect()));
}

TEST(MathViewTest, PlaceholdersHiddenUntilShown)
{
    MTMathUILabel view;
    // The empty exponent and the empty numerator are the two slots that can show a placeholder.
    const MTMathListPtr list = labelParse(QStringLiteral("x^{}+\\frac{}{y}"));
    ASSERT_TRUE(list);
    view.setMathList(list, true);
    // The flag reads the opposite way to what one may expect: true goes with hidden placeholders,
    // and showPlaceholder turns it to false.
    EXPECT_TRUE(view.displayList()->bHolderSelected());
    const QImage hidden = paintView(view);
    view.showPlaceholder();
    EXPECT_FALSE(view.displayList()->bHolderSelected());
    const QImage shown = paintView(view);
    EXPECT_GT(countPixels(shown, isInk), countPixels(hidden, isInk));
    view.hidePlaceholder();
    EXPECT_EQ(paintView(view), hidden);
}

TEST(MathViewTest, EmptyFormulaDrawsNothingButKeepsPlaceholderWidth)
{
    MTMathUILabel view(QRectF(0, 0, 60, 40));
    view.setLatex(QString());
    // Empty text is a valid formula, unlike text that fails to parse: it has both a list and a
    // tree, and its width is not 0.
    ASSERT_TRUE(view.mathList());
    ASSERT_TRUE(view.displayList());
    view.showPlaceholder();
    EXPECT_EQ(countPixels(paintView(view), isInk), 0);
    EXPECT_GT(view.sizeThatFits().width(), 1);
}

TEST(MathViewTest, FrameRoundsOutwards)
{
    MTMathUILabel view;
    // The edges move outwards and not the size: 0.5 goes down to 0 and 0.5 + 10.2 = 10.7 goes up
    // to 11. For the negative frame below, x runs from -1.5 to 1.5 and becomes -2 to 2, so a width
    // of 3 turns into 4.
    view.setFrame(QRectF(0.5, 0.5, 10.2, 10.2));
    EXPECT_EQ(view.frame(), QRectF(0, 0, 11, 11));
    EXPECT_EQ(view.x(), 0);
    EXPECT_EQ(view.bounds(), QRectF(0, 0, 11, 11));
    view.setFrame(QRectF(-1.5, 2.25, 3, 3));
    EXPECT_EQ(view.frame(), QRectF(-2, 2, 4, 4));

    // refreshFrame keeps the origin and takes the size the formula needs.
    view.setLatex(QStringLiteral("a+b"));
    view.refreshFrame();
    EXPECT_EQ(view.frame().topLeft(), QPointF(-2, 2));
    EXPECT_EQ(view.frame().size(), QSizeF(QRectF(QPointF(-2, 2), view.sizeThatFits()).toAlignedRect().size()));
}

TEST(MathViewTest, LayoutNeverTypesets)
{
    MTMathUILabel view(QRectF(0, 0, 100, 40));
    view.setLatex(QStringLiteral("x"));
    // The tree is kept for a pointer comparison: mode, insets and layout may move the formula but
    // must not replace its tree.
    const MTMathListDisplayPtr tree = view.displayList();
    view.setLabelMode(1);
    view.setContentInsets({1, 1, 1, 1});
    view.layout();
    EXPECT_EQ(view.displayList(), tree);
}
