// A formula view at rest keeps what its tree paints and lets the tree and
// the list go: it paints the same pixels, keeps its size and text, follows
// its frame and colour, and gives back an equal tree when it wakes.
#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTMathUILabel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

QImage paintResting(MTMathUILabel& view)
{
    QImage image(int(view.frame().width()), int(view.frame().height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen colour of the host's own: what has no colour of its own takes it.
    painter.setPen(QColor(20, 90, 40));
    view.paint(painter);
    painter.end();
    return image;
}

// A view showing the formula as a node label's formula shows it.
void showFormula(MTMathUILabel& view, const QString& latex)
{
    qint64 location = 0;
    const MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, nullptr);
    MTMathListBuilder::buildingStringClear();
    ASSERT_TRUE(list) << latex.toStdString();
    view.setFontSize(21);
    view.setMathList(list, true);
}

int inkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return n;
}

} // namespace

// Glyph runs, rules, radical bars, arrows, over- and underlines, large
// delimiters built from parts, limits, accents, tables and colours: each
// paints the same at rest and awake again, with the same text and size.
TEST(RestingView, PaintsAsItsTreeAndWakesToAnEqualTree)
{
    const QString formulas[] = {
        QStringLiteral("a+b-c"),
        QStringLiteral("\\frac{a+b}{c-d}"),
        QStringLiteral("\\sqrt[3]{x^{2}+1}"),
        QStringLiteral("\\vec{v}+\\overline{ab}+\\underline{cd}"),
        QStringLiteral("\\left(\\frac{\\frac{a}{b}}{\\frac{c}{d}}\\right)"),
        QStringLiteral("\\sum_{k=1}^{n}k^{2}=\\int_{0}^{1}f(x)dx"),
        QStringLiteral("\\hat{x}\\cdot\\tilde{y}"),
        QStringLiteral("\\begin{matrix}a&b\\\\c&d\\end{matrix}"),
        QStringLiteral("\\alpha_{i}^{2}\\lim_{x\\to 0}\\frac{\\sin x}{x}"),
    };
    for (const QString& latex : formulas) {
        SCOPED_TRACE(latex.toStdString());
        MTMathUILabel view(QRectF(0, 0, 10, 10));
        view.setTextColor(Color::rgb(0.1, 0.2, 0.7, 1));
        showFormula(view, latex);
        const QImage awake = paintResting(view);
        ASSERT_GT(inkPixels(awake), 0);
        const QString text = view.latex();
        const QSizeF size = *view.shownTreeSize();
        const QString source = *view.displayList()->source()->source();

        std::weak_ptr<MTMathListDisplay> tree = view.displayList();
        std::weak_ptr<MTMathList> list = view.mathList();
        ASSERT_TRUE(view.rest());
        // Nothing keeps the tree or the list.
        EXPECT_TRUE(tree.expired());
        EXPECT_TRUE(list.expired());
        EXPECT_EQ(paintResting(view), awake);
        EXPECT_EQ(view.latex(), text);
        EXPECT_EQ(view.restingSource(), source);
        EXPECT_EQ(*view.shownTreeSize(), size);
        EXPECT_EQ(view.sizeThatFits(), size);

        // Asked for, the tree is made again as it was.
        ASSERT_TRUE(view.displayList());
        EXPECT_FALSE(view.isResting());
        EXPECT_EQ(*view.displayList()->source()->source(), source);
        EXPECT_EQ(paintResting(view), awake);
    }
}

// A resting view follows its frame and its colour as an awake one does.
TEST(RestingView, FollowsItsFrameAndColour)
{
    const QString latex = QStringLiteral("\\frac{x}{\\sqrt{y}}+\\vec{z}");
    MTMathUILabel awake(QRectF(0, 0, 10, 10));
    MTMathUILabel resting(QRectF(0, 0, 10, 10));
    showFormula(awake, latex);
    showFormula(resting, latex);
    ASSERT_TRUE(resting.rest());
    for (MTMathUILabel* view : {&awake, &resting}) {
        view->setFrame(QRectF(0, 0, view->frame().width() + 40, view->frame().height() + 16));
        view->setTextAlignment(MTMathUILabel::kAlignmentCenter);
        view->layout();
        view->setTextColor(Color::rgb(0.8, 0.1, 0.1, 1));
    }
    EXPECT_TRUE(resting.isResting());
    EXPECT_EQ(resting.frame(), awake.frame());
    EXPECT_EQ(paintResting(resting), paintResting(awake));
}
