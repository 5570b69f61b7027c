// Renders the popup, the palette and the picker to PNG (into
// PLEXORA_RENDER_DIR when set, else a temporary folder) and checks that
// formulas were actually drawn.
#include "formulawidgets/assist/PXAllLatexWindowController.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"
#include "math/MTFontManager.h"
#include "math/MTMathUILabel.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "formulawidgets/label/PXInlineViews.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPushButton>
#include "common/widgets/VUAlertPopover.h"
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unset and an empty variable both fall back to the temporary folder. That folder goes when tmp
// is destroyed, so tmp must outlive the use of the path, and images are kept only when the
// variable is set.
QString renderDir(QTemporaryDir& tmp)
{
    const QString dir = qEnvironmentVariable("PLEXORA_RENDER_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        return dir;
    }
    return tmp.path();
}

// Pixels that are clearly darker than the white and light-grey backgrounds.
int inkPixels(const QImage& image, const QRect& area)
{
    // QRect's bottom and right are the last pixels inside it, hence the <= in both loops; an empty
    // area gives 0. The area must lie within the image, so callers whose area may stick out
    // intersect it first.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 120)
                ++n;
    return n;
}

// Draws the item's part of the scene with a margin of 4 scene units on each side, at scale pixels
// per unit. A bounding rect 216 wide gives (216 + 8) * 2 = 448 pixels. Code that looks up
// positions in the image must use the same margin and scale.
QImage renderItem(QGraphicsScene& scene, const QGraphicsItem* item, int scale = 2)
{
    const QRectF r = item->sceneBoundingRect().adjusted(-4, -4, 4, 4);
    QImage image((r.size() * scale).toSize(), QImage::Format_ARGB32);
    image.fill(QColor(236, 236, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Target and source have the same proportions, so the scene fills the image and isn't
    // letterboxed.
    scene.render(&p, QRectF(QPointF(0, 0), r.size() * scale), r);
    return image;
}

TEST(Render, PopupPagesShowTypesetRows)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    QGraphicsScene scene(0, 0, 1200, 600);
    auto* popup = new PXMatchFormulaView(QRectF(20, 300, 100, 100));
    scene.addItem(popup);
    popup->getViewSize();
    popup->removeFunctionView();
    // Seven formulas make two pages, five rows and two, and cover fractions, roots, limits and
    // empty slots.
    popup->addLatexArr({QStringLiteral("\\frac{a}{b}"), QStringLiteral("\\sqrt{x^2+y^2}"),
                        QStringLiteral("\\sum_{i=1}^{n} i"), QStringLiteral("\\int_{0}^{1} f(x)dx"),
                        QStringLiteral("\\frac{ }{ }"), QStringLiteral("\\alpha+\\beta"),
                        QStringLiteral("\\sqrt[ ]{ }")});
    popup->getViewSize();
    QImage page1 = renderItem(scene, popup);
    ASSERT_TRUE(page1.save(dir + QStringLiteral("/popup_page1.png")));

    // Every row put ink inside its own frame.
    for (PXMatchRowView* row : popup->matchViewArr()) {
        const QRectF inScene = row->sceneBoundingRect();
        // The same rect that renderItem drew, margin included, so it is the scene point of pixel
        // (0, 0). The factor 2 below is renderItem's default scale: a row starting 12 units right
        // of this origin begins at pixel 24.
        const QRectF origin = popup->sceneBoundingRect().adjusted(-4, -4, 4, 4);
        const QRect area = QRectF((inScene.topLeft() - origin.topLeft()) * 2, inScene.size() * 2).toRect();
        EXPECT_GT(inkPixels(page1, area.intersected(page1.rect())), 20) << row->latex().toStdString();
    }

    popup->nextPage();
    QImage page2 = renderItem(scene, popup);
    ASSERT_TRUE(page2.save(dir + QStringLiteral("/popup_page2.png")));
    // The two short formulas on page two need less width than page one. No getViewSize call comes
    // between, so nextPage has to resize the popup itself.
    EXPECT_LT(page2.width(), page1.width());
}

// A row of the popup is the node text label's own drawing of its formula in
// match mode: a label set up as the popup sets up its display label, holding
// the same numbered formula as an inline view, frames it at the same place
// and draws the same pixels.
TEST(Render, PopupRowIsTheMatchLabelsOwnDrawing)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    QGraphicsScene scene(0, 0, 600, 400);
    auto* popup = new PXMatchFormulaView(QRectF(20, 200, 100, 100));
    scene.addItem(popup);
    const QString latex = QStringLiteral("\\frac{a}{b}+x^{2}");
    popup->removeFunctionView();
    popup->addLatexArr({latex});
    popup->getViewSize();
    PXFunctionLabel* shown = popup->functionLabel();
    // The comparison rests on the popup's label being in match mode and on the row being its
    // direct child, because both frames are compared in label space.
    ASSERT_TRUE(shown->isMatchLatex());
    ASSERT_EQ(popup->matchViewArr().size(), 1);
    PXMatchRowView* row = popup->matchViewArr().first();
    ASSERT_EQ(row->parentItem(), shown);

    // Takes its size from the popup's label, so the layout has the same room and the two images
    // can be compared pixel by pixel.
    PXFunctionLabel label(QRectF(QPointF(0, 0), shown->size()));
    label.setLineOffset(5);
    label.setXOffset(10);
    label.setYOffset(10);
    label.setIsMatchLatex(true);
    label.setAlignment(1);
    // The starting frame is only a placeholder; the label's layout moves the item to its real
    // place.
    auto* item = new PXMathUILabelItem(QRectF(-999, 0, 100, 100));
    MTMathUILabel* formula = item->label();
    formula->setFont(MTFontManager::fontManager()->fontWithName(QStringLiteral("texgyretermes-math"), 16));
    formula->setFontSize(16);
    formula->setTextColor(Color::rgb(0, 0, 0));
    // The popup puts the row number into the formula itself, so the prefix has to be typeset here
    // too for the widths to agree.
    formula->setLatex(QStringLiteral("1.") + latex);
    // Measured after font, size and text are set, since the natural size depends on all three.
    const QSizeF natural = formula->intrinsicContentSize();
    item->setFrame(QRectF(-999, -999, natural.width(), natural.height() + 10));
    label.addSubview(item);
    // The pool hands back a base pointer. The unchecked cast is valid because the view type is the
    // one asked for.
    auto component = std::static_pointer_cast<PXRTViewComponent>(
        label.richText()->addComponentFromPoolWithType(PXRTComponentTypeView));
    component->setView(item);
    component->setFont(FontRef::systemFont(16));
    component->setBoundsDepend(0);
    component->setAlignment(0);
    component->setPaddingRight(1);
    // Lays the label out again at its unchanged frame. It has to come after the component is fully
    // set up, or the item would not yet be where the frame check expects it.
    label.refreshFrame(label.frame());
    const QSize size = label.size().toSize();
    QImage own(size, QImage::Format_ARGB32);
    own.fill(Qt::white);
    {
        QPainter p(&own);
        label.renderInto(p);
    }
    EXPECT_EQ(item->frame(), row->frame());

    QImage inPopup(size, QImage::Format_ARGB32);
    inPopup.fill(Qt::white);
    {
        QPainter p(&inPopup);
        scene.render(&p, QRectF(QPointF(0, 0), QSizeF(size)), shown->sceneBoundingRect());
    }
    own.save(dir + QStringLiteral("/popup_row_label.png"));
    inPopup.save(dir + QStringLiteral("/popup_row_popup.png"));
    const QRect area = row->frame().toRect().intersected(own.rect());
    // An empty area would leave the loop below with nothing to compare.
    ASSERT_FALSE(area.isEmpty());
    int ink = 0;
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int a = qGray(own.pixel(x, y));
            const int b = qGray(inPopup.pixel(x, y));
            // Grey levels may differ by up to 24 before a pixel counts as different, which leaves
            // room for small differences in edge smoothing.
            ink += a < 120;
            differing += std::abs(a - b) > 24;
        }
    EXPECT_GT(ink, 40);
    // Integer division allows about 2 percent: 500 ink pixels permit 10 differing ones, while 41
    // to 49 permit none.
    EXPECT_LE(differing, ink / 50) << "of " << ink << " ink pixels";
}

TEST(Render, ExitAlertHangsFromTheCloseButton)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    QGraphicsScene scene(0, 0, 600, 400);
    QGraphicsView view(&scene);
    view.resize(620, 420);
    auto* popup = new PXMatchFormulaView(QRectF(20, 200, 100, 100));
    scene.addItem(popup);
    popup->addLatexArr({QStringLiteral("x^{2}")});
    popup->getViewSize();
    view.show();
    // The list is shared, so other alerts may already be in it; the test checks for one more, not
    // for exactly one.
    const qsizetype before = VUAlertPopover::liveList().size();
    // Asks first: it opens the alert and leaves the hiding to the answer given there.
    popup->removeView();
    ASSERT_EQ(VUAlertPopover::liveList().size(), before + 1);
    VUAlertPopover* shown = VUAlertPopover::liveList().last();
    ASSERT_TRUE(shown->popover());
    ASSERT_TRUE(shown->popover()->grab().toImage().save(dir + QStringLiteral("/popup_exit_alert.png")));
    // The third button (Cancel) leaves the popup as it is.
    shown->dismissAlert(shown->alert()->buttons().at(2));
    EXPECT_FALSE(popup->isHidden());
}

TEST(Render, PickerShowsEveryTileWithMarks)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    PXAllLatexWindowController picker;
    // Names from all four sections, so the saved images show marks in each of them.
    picker.getFileLatexItems({"formula_add_icon", "template1", "template5", "symbol3", "greekAlphabet2", "function1"});
    picker.show();
    const QImage window = picker.grab().toImage();
    ASSERT_TRUE(window.save(dir + QStringLiteral("/picker_window.png")));
    // Grabbing the scroll area's inner widget draws the whole document, including tiles scrolled
    // out of the window's view.
    QWidget* document = picker.latexScrollView()->widget();
    const QImage all = document->grab().toImage();
    ASSERT_TRUE(all.save(dir + QStringLiteral("/picker_document.png")));
    // Every tile of every section carries a typeset symbol.
    for (PXLatexCellView* section : {picker.templateView(), picker.symbolViewView(), picker.greekAlphabenView(),
                                     picker.functionView()}) {
        for (PXLatexItem* item : section->items()) {
            // The grabbed image is in device pixels, while widget geometry is logical. At a ratio
            // of 2, a tile at (8, 43) sized 52 by 32 in the document is read at (16, 86), 104 by
            // 64.
            const QRect r(item->mapTo(document, QPoint(0, 0)) * all.devicePixelRatio(),
                          item->size() * all.devicePixelRatio());
            // One dark pixel is enough here, because some symbols are very small.
            EXPECT_GT(inkPixels(all, r), 0) << item->imageName().toStdString();
        }
    }
}

TEST(Render, PaletteShowsGroupsAndSymbolTiles)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    // The saved groups and their order are cleared before the palette is built, so what an earlier
    // run stored can't change what is drawn.
    QDir().mkpath(Folders::documentsDirectory());
    QFile::remove(PXLatexNewView::groupsFilePath());
    UserDefaults::standard().removeObjectForKey(QStringLiteral("fileOrderArr"));
    // Without animations the tiles are at their final places when the image is taken.
    DWGridView::setAnimationsEnabled(false);
    QWidget host;
    host.resize(460, 180);
    // A child of host, which deletes it at the end of the test.
    auto* palette = new PXLatexNewView(&host);
    host.show();
    palette->chooseGroup(1);
    palette->editingLatex();
    // The grids lay their items out on the next turn of the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = host.grab().toImage();
    ASSERT_TRUE(image.save(dir + QStringLiteral("/palette.png")));
    // The symbol grid shows typeset tiles.
    const QRect grid(palette->latexListView()->mapTo(&host, QPoint(0, 0)) * image.devicePixelRatio(),
                     palette->latexListView()->size() * image.devicePixelRatio());
    // The grid may reach beyond the host, which is only 460 by 180, so it is cut to the image
    // before pixels are read.
    EXPECT_GT(inkPixels(image, grid.intersected(image.rect())), 200);
    // Removes what the palette may have stored, so later tests start without it.
    QFile::remove(PXLatexNewView::groupsFilePath());
    UserDefaults::standard().removeObjectForKey(QStringLiteral("fileOrderArr"));
}

}  // namespace
