/*
 * Checks the print preview, which gets two lists of pages, maps and words, lays out each list in
 * its own scroll view and writes the pages as PNG files to the documents folder. Frames are given
 * in a y-up document, so the first page has the largest y. The window builds a new controller for
 * each job, and a notification hands the pages of the current mode to whoever prints them. The
 * hint duration and the preview panel are shared between tests, so they are reset where they are
 * used.
 */
#include "media/PXPrintPreviewViewController.h"
#include "media/PXPrintWindowController.h"
#include "media/PXResizeQLImageView.h"
#include "media/PicturePreviewWindow.h"

#include "platform/Folders.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using PV = PXPrintPreviewViewController;

// Pages numbered by colour: page k is a shade the test can tell apart.
QList<QImage> pages(int count, QSize size, int seed)
{
    QList<QImage> list;
    for (int k = 0; k < count; ++k) {
        QImage img(size, QImage::Format_RGB32);
        // Red carries the seed and tells lists apart; green carries the page number, 0, 40, 80 and
        // so on.
        img.fill(QColor(seed, 40 * k % 256, 100));
        list << img;
    }
    return list;
}

QString documents(const QString& name)
{
    return QDir(Folders::documentsDirectory()).filePath(name);
}

QColor pageColour(const PXResizeQLImageView* page)
{
    // Each page is filled with one colour, so a single pixel identifies it.
    return QColor(page->image().pixel(0, 0));
}

} // namespace

TEST(PrintPreview, MapPageLayouts)
{
    // A file from an earlier run would satisfy the check below even if the constructor wrote
    // nothing.
    QFile::remove(documents(QStringLiteral("test1.png")));
    {
        PV one(pages(1, {842, 595}, 10), pages(1, {894, 1265}, 20));
        ASSERT_EQ(one.imageViewArr().size(), 1);
        const QRectF f = one.imageViewArr()[0]->frame();
        EXPECT_NEAR(f.x(), 44.865, 0.001);
        EXPECT_EQ(f.y(), 20);
        // The page keeps its shape at a height of 424: 424 * 842 / 595 = 600.013. The view is 20
        // higher above and below, 464 in all.
        EXPECT_NEAR(f.width(), 600.013, 0.001);
        EXPECT_EQ(f.height(), 424);
        EXPECT_EQ(one.printViewFrame().size(), QSizeF(700, 464));
        // A single map page is stored as test1.png, while the two-page job below starts at
        // test0.png.
        EXPECT_TRUE(QFile::exists(documents(QStringLiteral("test1.png"))));
        EXPECT_EQ(one.imageViewArr()[0]->url(), QUrl::fromLocalFile(documents(QStringLiteral("test1.png"))));
        EXPECT_EQ(PV::pageLabelText(one.imageViewArr()[0]), QStringLiteral("Page1"));
    }
    {
        // Delivered last page first; shown in page order.
        const QList<QImage> delivered = pages(2, {842, 595}, 30);
        PV two(delivered, {});
        ASSERT_EQ(two.imageViewArr().size(), 2);
        // A map row takes 246: 226 for the page and 20 for the gap. Two pages fill one row, yet
        // the view is two rows high, 2 * 246 = 492, and the pages sit in the upper one.
        EXPECT_EQ(two.printViewFrame().size(), QSizeF(700, 492));
        EXPECT_EQ(two.imageViewArr()[0]->frame(), QRectF(20, 246, 320, 226));
        // The second column starts at 20 + 320 + 20 = 360 and ends at 680, which leaves 20 of the
        // 700 width free.
        EXPECT_EQ(two.imageViewArr()[1]->frame(), QRectF(360, 246, 320, 226));
        EXPECT_EQ(pageColour(two.imageViewArr()[0]), QColor(delivered.last().pixel(0, 0)));
        EXPECT_EQ(two.printImageArr().first().cacheKey(), delivered.last().cacheKey());
        EXPECT_EQ(PV::pageLabelText(two.imageViewArr()[1]), QStringLiteral("Page2"));
        EXPECT_TRUE(QFile::exists(documents(QStringLiteral("test0.png"))));
        QImage written(documents(QStringLiteral("test0.png")));
        // The file keeps the full size of the page, not the 320 x 226 at which it is shown.
        EXPECT_EQ(written.size(), QSize(842, 595));
    }
}

TEST(PrintPreview, WordPageLayouts)
{
    PV one({}, pages(1, {894, 1265}, 50));
    ASSERT_EQ(one.textImageViewArr().size(), 1);
    EXPECT_EQ(one.textPrintViewFrame().size(), QSizeF(700, 946));
    // The height follows from the width: 320 * 1265 / 894 = 452.8, shown as 453. With the gap a
    // word row takes 473, and a single row gets a view of 2 * 473 = 946.
    EXPECT_EQ(one.textImageViewArr()[0]->frame(), QRectF(20, 473, 320, 453));
    EXPECT_TRUE(QFile::exists(documents(QStringLiteral("testPrint0.png"))));

    PV five(pages(5, {842, 595}, 60), pages(5, {894, 1265}, 70));
    // Five pages need three rows, and here 20 is added below them: 3 * 473 + 20 = 1439. The fifth
    // page stands alone in the lowest row at y = 20, and the fourth is one row higher in the right
    // column.
    EXPECT_EQ(five.textPrintViewFrame().height(), 473 * 3 + 20);
    EXPECT_EQ(five.textImageViewArr()[4]->frame(), QRectF(20, 20, 320, 453));
    EXPECT_EQ(five.textImageViewArr()[3]->frame(), QRectF(360, 20 + 473, 320, 453));
    EXPECT_EQ(five.printViewFrame().height(), 246 * 3 + 20);
    EXPECT_EQ(five.imageViewArr()[4]->frame(), QRectF(20, 20, 320, 226));
}

TEST(PrintPreview, ModesCountsAndPrint)
{
    PXPrintWindowController window;
    // Three maps against two word pages, so the page count alone shows which list is active.
    window.changeImage(pages(3, {842, 595}, 80), pages(2, {894, 1265}, 90));
    // Fetched after changeImage(), because each new job brings a new controller.
    PV* pv = window.contentViewController();
    EXPECT_TRUE(pv->isTextPrint());
    EXPECT_EQ(pv->pageNumLabel()->text(), QStringLiteral("Total:2 page(s)"));
    EXPECT_EQ(pv->topPrintLabel()->text(), QStringLiteral("Smart print preview"));
    EXPECT_EQ(pv->printButton()->text(), QStringLiteral("Print"));
    EXPECT_FALSE(pv->textImageScrollView()->isHidden());
    EXPECT_TRUE(pv->imageScrollView()->isHidden());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage words = window.grab().toImage();
    words.save(QStringLiteral("print_preview_words.png"));

    pv->segmentController()->setSelectedIndex(1);
    // The test calls the handler itself after setting the index, in place of a click on the
    // control.
    pv->segmentControlDidSelectedSegment(pv->segmentController(), 1);
    EXPECT_FALSE(pv->isTextPrint());
    EXPECT_EQ(pv->pageNumLabel()->text(), QStringLiteral("Total:3 page(s)"));
    EXPECT_TRUE(pv->textImageScrollView()->isHidden());
    EXPECT_FALSE(pv->imageScrollView()->isHidden());
    const QImage maps = window.grab().toImage();
    maps.save(QStringLiteral("print_preview_maps.png"));
    EXPECT_NE(maps, words);

    QList<QImage> printed;
    QString printedAs;
    QObject context;
    for (const QString& name : {QStringLiteral("startPrint"), QStringLiteral("startTextPrint")}) {
        // `name` is captured by value because it changes with each turn of the loop; the two
        // results are captured by reference and outlive both posts.
        NotificationCenter::defaultCenter().addObserver(name, QVariant(), &context, [&, name](const Notification& n) {
            printedAs = name;
            printed = n.object.value<QList<QImage>>();
        });
    }
    pv->startPrintAction();
    EXPECT_EQ(printedAs, QStringLiteral("startPrint"));
    ASSERT_EQ(printed.size(), 3);
    // The same image data is handed on, in page order and without a copy.
    EXPECT_EQ(printed.first().cacheKey(), pv->printImageArr().first().cacheKey());
    EXPECT_FALSE(window.isVisible());

    // The control still stands at index 1 here, so the mode must follow the index passed to the
    // handler. Switching and printing also work after the first print has hidden the window.
    pv->segmentControlDidSelectedSegment(pv->segmentController(), 0);
    EXPECT_EQ(pv->pageNumLabel()->text(), QStringLiteral("Total:2 page(s)"));
    pv->startPrintAction();
    EXPECT_EQ(printedAs, QStringLiteral("startTextPrint"));
    EXPECT_EQ(printed.size(), 2);

    // A new job replaces the preview.
    window.changeImage(pages(1, {842, 595}, 1), pages(1, {894, 1265}, 2));
    // `pv` is compared as an address and not used again after the new job.
    EXPECT_NE(window.contentViewController(), pv);
}

TEST(PrintPreview, ClicksMarkThePageShowTheHintAndPreview)
{
    // Shortened so that the test can wait for the hint to vanish; the value is static and is set
    // again at the end for later tests.
    PV::setHintDuration(100);
    PXPrintWindowController window;
    window.changeImage(pages(2, {842, 595}, 100), pages(2, {894, 1265}, 110));
    PV* pv = window.contentViewController();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QGraphicsView* view = pv->textImageScrollView();
    // A point inside the second word page: (500, 700) of the y-up document.
    const QPoint inSecond = view->mapFromScene(QPointF(500, 946 - 700));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inSecond);
    EXPECT_EQ(pv->textImageViewArr()[1]->borderWidth(), 3);
    EXPECT_EQ(pv->textImageViewArr()[1]->borderColor(), QColor(188, 231, 253));
    EXPECT_EQ(pv->textImageViewArr()[0]->borderWidth(), 0);
    EXPECT_TRUE(pv->isHintShown());
    // The hint starts at the x of the click and 5 below its y, 700 - 5 = 695.
    EXPECT_EQ(pv->hintFrame().topLeft(), QPointF(500, 695));
    EXPECT_EQ(pv->hintFrame().height(), 25);
    window.grab().save(QStringLiteral("print_preview_click.png"));
    QTRY_VERIFY(!pv->isHintShown());
    // The mark outlives the hint and moves only when another page is clicked.
    EXPECT_EQ(pv->textImageViewArr()[1]->borderWidth(), 3);

    PicturePreviewWindow* panel = PicturePreviewWindow::sharedPreviewPanel();
    // The panel is shared and may still be open, which would make the visibility check below
    // meaningless.
    panel->orderOut();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(100, 946 - 700)));
    EXPECT_EQ(pv->textImageViewArr()[0]->borderWidth(), 3);
    EXPECT_EQ(pv->textImageViewArr()[1]->borderWidth(), 0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentPreviewItem(), QUrl::fromLocalFile(documents(QStringLiteral("testPrint0.png"))));
    EXPECT_EQ(panel->currentImage().size(), QSize(894, 1265));
    panel->orderOut();
    PV::setHintDuration(1200);
}

TEST(PrintPreview, TextMeasuresAndPageFiles)
{
    // Only the order of the two results is tested, as the exact measures depend on the fonts
    // installed.
    EXPECT_GT(PV::widthForTextLable(QStringLiteral("Smart print preview"), 20, 16),
              PV::widthForTextLable(QStringLiteral("Smart"), 20, 16));
    EXPECT_GT(PV::heightForTextLable(QString(400, QLatin1Char('x')) + QStringLiteral(" y"), 240, 12),
              PV::heightForTextLable(QStringLiteral("x"), 240, 12));
    PV pv({}, pages(1, {894, 1265}, 5));
    // Index 7 belongs to no page of this job, so the file tested here comes from this call and not
    // from the constructor.
    ASSERT_TRUE(pv.SaveImageToLocal(pages(1, {10, 10}, 1).first(), 7));
    EXPECT_TRUE(QFile::exists(documents(QStringLiteral("testPrint7.png"))));
    pv.removeImage(7);
    EXPECT_FALSE(QFile::exists(documents(QStringLiteral("testPrint7.png"))));
}
