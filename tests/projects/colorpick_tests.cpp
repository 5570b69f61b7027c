// The format panel's colour well: its two buttons, the shared colour panel
// that follows the well which opened it, and what reaches the delegate.

#include "projects/PXColorPickView.h"

#include "common/widgets/PXBaseButton.h"

#include <QColorDialog>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps each report with the well that sent it, so a test can tell which of two wells spoke. The
// views are not owned.
class RecordingWellDelegate : public PXColorPickViewDelegate
{
public:
    void colorPickViewDidSelectedColor(PXColorPickView *view, const QColor &color) override
    {
        picked << qMakePair(view, color);
    }
    void didSelectedColorPickView(PXColorPickView *view) override { clicked << view; }
    QList<QPair<PXColorPickView *, QColor>> picked;
    QList<PXColorPickView *> clicked;
};

} // namespace

TEST(ColorPickViewTest, TheFirstColourBuildsTheSwatchAndTheSquarePanelButton)
{
    QWidget host;
    auto *well = new PXColorPickView(&host);
    // Neither button exists until a colour is set, so callers must expect null here.
    EXPECT_EQ(well->colorWell(), nullptr);
    well->setCurrentColor(Qt::red);
    ASSERT_NE(well->colorWell(), nullptr);
    ASSERT_NE(well->colorPick(), nullptr);
    const int w = well->width(), h = well->height();
    // The panel button is a square as wide as the well is high, and the swatch takes the rest. A
    // well of 60 by 20 would give a swatch 40 wide and a button 20 by 20.
    EXPECT_EQ(well->colorWell()->geometry(), QRect(0, 0, w - h, h));
    EXPECT_EQ(well->colorPick()->geometry(), QRect(w - h, 0, h, h));
    EXPECT_EQ(well->colorWell()->text(), QStringLiteral(" "));
    EXPECT_FALSE(well->colorWell()->highlightsWhenPressed());
    EXPECT_TRUE(well->colorPick()->highlightsWhenPressed());

    // Later colours reuse the buttons; the swatch shows the colour.
    PXBaseButton *swatch = well->colorWell();
    well->setCurrentColor(Qt::blue);
    EXPECT_EQ(well->colorWell(), swatch);
    EXPECT_EQ(well->currentColor(), QColor(Qt::blue));
    host.resize(100, 40);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage shot = well->grab().toImage();
    // A quarter of the way across lies on the swatch, clear of the panel button at the right.
    // Measuring in the shot's own size keeps this true on scaled screens.
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 4, shot.height() / 2)), QColor(Qt::blue));

    well->setEnable(false);
    EXPECT_FALSE(well->colorWell()->isEnabled());
    EXPECT_FALSE(well->colorPick()->isEnabled());
    well->setEnable(true);
    EXPECT_TRUE(well->colorPick()->isEnabled());
}

TEST(ColorPickViewTest, ThePanelFollowsTheWellThatOpenedItAndSendsOnlyRgbColours)
{
    QWidget first, second;
    auto *a = new PXColorPickView(&first);
    auto *b = new PXColorPickView(&second);
    RecordingWellDelegate delegate;
    a->setDelegate(&delegate);
    b->setDelegate(&delegate);
    a->setCurrentColor(Qt::green);
    b->setCurrentColor(Qt::black);
    first.show();
    second.show();

    // The panel button tells the delegate.
    QTest::mouseClick(a->colorPick(), Qt::LeftButton);
    EXPECT_EQ(delegate.clicked, QList<PXColorPickView *>{a});

    // Opened by hand, as this delegate only records the click.
    a->showColorPanel();
    QColorDialog *panel = PXColorPickView::sharedColorPanel();
    EXPECT_TRUE(a->colorPanelDidPopOver());
    EXPECT_FALSE(b->colorPanelDidPopOver());
    EXPECT_FALSE(panel->isModal());
    EXPECT_TRUE(panel->testOption(QColorDialog::ShowAlphaChannel));
    // Opening the panel loads it with the well's own colour.
    EXPECT_EQ(panel->currentColor(), QColor(Qt::green));

    // Moving to the other well: only that well receives the colour.
    b->showColorPanel();
    EXPECT_FALSE(a->colorPanelDidPopOver());
    EXPECT_TRUE(b->colorPanelDidPopOver());
    const QColor chosen = QColor::fromRgb(10, 20, 30, 128);
    panel->setCurrentColor(chosen);
    // Setting the dialog's colour does not emit colorSelected, which normally follows the user's
    // acceptance, so the test emits it. The two steps together must give the delegate one report,
    // not two.
    emit panel->colorSelected(chosen);
    ASSERT_EQ(delegate.picked.size(), 1);
    EXPECT_EQ(delegate.picked.first().first, b);
    EXPECT_EQ(delegate.picked.first().second, chosen);
    EXPECT_EQ(b->currentColor(), chosen);
    EXPECT_EQ(a->currentColor(), QColor(Qt::green));

    // Hiding also ends the link between well and panel, so a later selection reaches no well.
    b->hideColorPenel();
    EXPECT_FALSE(b->colorPanelDidPopOver());
    EXPECT_FALSE(panel->isVisible());
    emit panel->colorSelected(Qt::red);  // no target any more
    EXPECT_EQ(delegate.picked.size(), 1);

    // A well without a colour opens the panel on white.
    auto *c = new PXColorPickView(&first);
    c->showColorPanel();
    // White is stored in the well itself, not merely shown in the panel.
    EXPECT_EQ(c->currentColor(), QColor(Qt::white));
    // The panel is shared, so it is closed before its last well goes away.
    c->hideColorPenel();
}

TEST(ColorPickViewTest, FourComponentsMeansAValidRgbColour)
{
    // The colour's spec decides, not how many numbers it carries: HSV and CMYK colours are valid
    // and have an alpha, yet both are refused.
    EXPECT_TRUE(PXColorPickView::hasFourComponents(QColor(1, 2, 3, 4)));
    EXPECT_FALSE(PXColorPickView::hasFourComponents(QColor()));
    EXPECT_FALSE(PXColorPickView::hasFourComponents(QColor::fromHsv(10, 20, 30)));
    EXPECT_FALSE(PXColorPickView::hasFourComponents(QColor::fromCmyk(1, 2, 3, 4)));
}
