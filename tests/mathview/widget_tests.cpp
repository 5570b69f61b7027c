// The widget host of the formula view: its geometry is the view's frame, its
// size hint the size the formula needs, and it paints the formula.
#include "mathview/MTMathUILabelWidget.h"

#include "math/MTMathListBuilder.h"

#include <gtest/gtest.h>

#include <QImage>

TEST(MathViewWidgetTest, GeometryFollowsTheViewBothWays)
{
    QWidget window;
    window.resize(400, 300);
    auto* host = new MTMathUILabelWidget(&window);
    MTMathUILabelWidget& widget = *host;
    window.show();
    widget.setGeometry(5, 7, 200, 60);
    EXPECT_EQ(widget.label()->frame(), QRectF(5, 7, 200, 60));

    widget.label()->setLatex(QStringLiteral("\\frac{a}{b}+c"));
    const QSizeF fit = widget.label()->sizeThatFits();
    EXPECT_EQ(widget.sizeHint(), QSizeF(std::ceil(fit.width()), std::ceil(fit.height())).toSize());

    // A new math list sizes the view; the widget follows, keeping its place.
    qint64 location = 0;
    const MTMathListPtr list = MTMathListBuilder::buildFromString(QStringLiteral("x^{2}"), location, nullptr);
    MTMathListBuilder::buildingStringClear();
    widget.label()->setMathList(list, false);
    EXPECT_EQ(widget.geometry(), widget.label()->frame().toAlignedRect());
    EXPECT_EQ(widget.pos(), QPoint(5, 7));
}

TEST(MathViewWidgetTest, PaintsTheFormulaWithNothingBehindIt)
{
    MTMathUILabelWidget widget;
    widget.resize(120, 50);
    widget.label()->setLatex(QStringLiteral("x+y"));
    widget.label()->setTextAlignment(MTMathUILabel::kAlignmentCenter);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int ink = 0, opaqueCorner = qAlpha(image.pixel(0, 0));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    EXPECT_GT(ink, 20);
    EXPECT_EQ(opaqueCorner, 0);
}
