// Renders the popup, the palette and the picker to PNG (into
// PLEXORA_RENDER_DIR when set, else a temporary folder) and checks that
// formulas were actually drawn.
#include "formulaassist/ui/PXAllLatexWindowController.h"
#include "formulaassist/ui/PXLatexNewView.h"
#include "formulaassist/ui/PXMatchFormulaView.h"
#include "formulaassist/ui/PXMatchFormulaViewParts_p.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fallback path is valid only while tmp lives, because QTemporaryDir deletes its folder when
// destroyed; callers therefore keep tmp in the test's own scope. A folder named by the variable is
// created if needed and its images remain after the run.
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
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops. An empty area counts as 0. The area must lie within the image, since pixel() has
    // no meaningful value outside it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 120)
                ++n;
    return n;
}

// Draws the part of the scene around one item, with a margin of 4 scene units on each side. An
// item 100 units wide becomes (100 + 8) * 2 = 216 pixels at the default scale.
QImage renderItem(QGraphicsScene& scene, const QGraphicsItem* item, int scale = 2)
{
    const QRectF r = item->sceneBoundingRect().adjusted(-4, -4, 4, 4);
    QImage image((r.size() * scale).toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before painting. Grey 236 lies
    // well above the limit of 120 in inkPixels, so bare background is not counted as ink.
    image.fill(QColor(236, 236, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), r.size() * scale), r);
    return image;
}

TEST(Render, PopupPagesShowTypesetRows)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    QGraphicsScene scene(0, 0, 1200, 600);
    auto* popup = new PXMatchFormulaView(QRectF(20, 300, 100, 100));
    // The scene takes ownership of the popup here and deletes it at the end of the test.
    scene.addItem(popup);
    popup->getViewSize();
    popup->removeFunctionView();
    // Seven formulas, enough to leave some for a second page. They mix filled formulas with
    // templates whose slots are blank, which must still draw something.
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
        // Converts scene coordinates to pixels of page1, so the margin of 4 and the factor 2 must
        // match renderItem. A row starting at the popup's own top left corner lands at (0 + 4) * 2
        // = 8 pixels in each direction.
        const QRectF origin = popup->sceneBoundingRect().adjusted(-4, -4, 4, 4);
        const QRect area = QRectF((inScene.topLeft() - origin.topLeft()) * 2, inScene.size() * 2).toRect();
        EXPECT_GT(inkPixels(page1, area.intersected(page1.rect())), 20) << row->latex().toStdString();
    }

    popup->nextPage();
    QImage page2 = renderItem(scene, popup);
    ASSERT_TRUE(page2.save(dir + QStringLiteral("/popup_page2.png")));
    // The image width follows the popup's bounding rectangle, so a narrower image shows that
    // turning the page also resized the popup, not just its rows.
    EXPECT_LT(page2.width(), page1.width());
}

TEST(Render, PickerShowsEveryTileWithMarks)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    PXAllLatexWindowController picker;
    picker.getFileLatexItems({"formula_add_icon", "template1", "template5", "symbol3", "greekAlphabet2", "function1"});
    picker.show();
    // This grab shows the window with the visible part of the scroll area. The check below uses a
    // grab of the scrolled widget itself, which also covers tiles outside the viewport.
    const QImage window = picker.grab().toImage();
    ASSERT_TRUE(window.save(dir + QStringLiteral("/picker_window.png")));
    QWidget* document = picker.latexScrollView()->widget();
    const QImage all = document->grab().toImage();
    ASSERT_TRUE(all.save(dir + QStringLiteral("/picker_document.png")));
    // Every tile of every section carries a typeset symbol.
    for (PXLatexCellView* section : {picker.templateView(), picker.symbolViewView(), picker.greekAlphabenView(),
                                     picker.functionView()}) {
        for (PXLatexItem* item : section->items()) {
            // Widget positions are in logical units but the grabbed image is in device pixels.
            // With a ratio of 2, a tile at (10, 20) is found at (20, 40).
            const QRect r(item->mapTo(document, QPoint(0, 0)) * all.devicePixelRatio(),
                          item->size() * all.devicePixelRatio());
            EXPECT_GT(inkPixels(all, r), 0) << item->imageName().toStdString();
        }
    }
}

TEST(Render, PaletteShowsGroupsAndSymbolTiles)
{
    QTemporaryDir tmp;
    const QString dir = renderDir(tmp);
    // The groups file and the stored order outlive the process. Both are cleared before the
    // palette is built, so that an earlier run cannot decide which groups appear, and again at the
    // end for later tests.
    QDir().mkpath(Folders::documentsDirectory());
    QFile::remove(PXLatexNewView::groupsFilePath());
    UserDefaults::standard().removeObjectForKey(QStringLiteral("fileOrderArr"));
    // Without animations the grab cannot catch tiles halfway to their places.
    DWGridView::setAnimationsEnabled(false);
    QWidget host;
    host.resize(460, 180);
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
    // The limit covers the whole grid rather than one tile, and the clip keeps the pixel reads
    // inside the image.
    EXPECT_GT(inkPixels(image, grid.intersected(image.rect())), 200);
    QFile::remove(PXLatexNewView::groupsFilePath());
    UserDefaults::standard().removeObjectForKey(QStringLiteral("fileOrderArr"));
}

}  // namespace
