// The kept shadow under a floating panel: it looks as Qt's drop-shadow
// effect on the panel does, follows the panel, and is made again when
// what it is made from changes.
#include "common/widgets/PanelShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// A grey backdrop with a white rounded panel on it, as the canvas holds the
// zoom buttons.
struct Scene
{
    QWidget backdrop;
    QWidget *panel = nullptr;
    Scene()
    {
        backdrop.resize(140, 90);
        backdrop.setStyleSheet(QStringLiteral("background: rgb(200, 210, 220);"));
        backdrop.setAutoFillBackground(true);
        panel = new QWidget(&backdrop);
        panel->setObjectName(QStringLiteral("panel"));
        panel->setStyleSheet(QStringLiteral("#panel { background: white; border-radius: 5px; }"));
        panel->setGeometry(12, 12, 68, 32);
        // Shown, as over the canvas: a shown panel tells of its moves at once.
        backdrop.show();
    }
    QImage grab() { return backdrop.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

int largestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

TEST(PanelShadowTest, LooksAsTheDropShadowEffectDoes)
{
    Scene withEffect;
    auto *effect = new QGraphicsDropShadowEffect(withEffect.panel);
    effect->setColor(QColor(0, 0, 0, 77));
    effect->setOffset(0, 1);
    effect->setBlurRadius(4);
    withEffect.panel->setGraphicsEffect(effect);

    Scene kept;
    PanelShadow *shadow = PanelShadow::attach(kept.panel, QColor(0, 0, 0, 77), QPointF(0, 1), 4);
    ASSERT_NE(shadow, nullptr);

    const QImage expected = withEffect.grab();
    const QImage actual = kept.grab();
    ASSERT_EQ(expected.size(), actual.size());
    // The shadow is there (darker than the backdrop just below the panel)...
    EXPECT_LT(qRed(actual.pixel(40, 45)), 200);
    // ...and where the effect puts it, up to a step of rounding.
    EXPECT_LE(largestDifference(expected, actual), 2);
}

TEST(PanelShadowTest, IsMadeOnceAndAgainWhenWhatItIsMadeFromChanges)
{
    Scene scene;
    PanelShadow *shadow = PanelShadow::attach(scene.panel, QColor(0, 0, 0, 77), QPointF(0, 1), 4);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->geometry(), QRect(8, 9, 76, 40));
    const QImage first = shadow->shadowImage();
    scene.grab();
    scene.grab();
    EXPECT_EQ(shadow->imagesMade(), 1);

    // A move is followed without a new image.
    scene.panel->move(20, 30);
    EXPECT_EQ(shadow->geometry(), QRect(16, 27, 76, 40));
    scene.grab();
    EXPECT_EQ(shadow->imagesMade(), 1);

    // A new size, colour, offset or radius makes a new image.
    scene.panel->resize(90, 32);
    EXPECT_EQ(shadow->geometry().size(), QSize(98, 40));
    EXPECT_EQ(shadow->shadowImage().width(), 98);
    shadow->setColor(QColor(255, 0, 0, 200));
    const QImage red = shadow->shadowImage();
    EXPECT_GT(qRed(red.pixel(40, 38)), qBlue(red.pixel(40, 38)));
    shadow->setBlurRadius(8);
    EXPECT_EQ(shadow->geometry().size(), QSize(106, 48));
    EXPECT_EQ(shadow->shadowImage().size(), QSize(106, 48));
    const int made = shadow->imagesMade();
    shadow->setOffset(QPointF(0, 1));   // unchanged
    shadow->shadowImage();
    EXPECT_EQ(shadow->imagesMade(), made);
    EXPECT_NE(first, shadow->shadowImage());

    // Hidden and shown with the panel.
    scene.panel->hide();
    EXPECT_FALSE(shadow->isVisibleTo(&scene.backdrop));
    scene.panel->show();
    EXPECT_TRUE(shadow->isVisibleTo(&scene.backdrop));
}
