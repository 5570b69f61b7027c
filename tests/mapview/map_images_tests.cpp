// Map images and paged printing on the canvas: the export and print crops
// per layout over stub sizes, the classical last-node searches, backing
// scale, the page mark, the ordering of page roots, badges, the
// "printImage" list, the PDF and the failure alert.

#include "CanvasFixture.h"

#include "common/widgets/Alert.h"
#include "mapview/PXPageView.h"
#include "mapview/layout/PXLayoutUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Grows a rectangle outwards to whole coordinates. x 380 with width 391.5 ends at 771.5, which
// becomes 772, so the width is 392, not a rounded 391.5.
QRectF integral(const QRectF &r)
{
    const double x = std::floor(r.x());
    const double y = std::floor(r.y());
    return QRectF(x, y, std::ceil(r.right()) - x, std::ceil(r.bottom()) - y);
}

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

class MapImagesTest : public CanvasTest
{
protected:
    // Scale and print runner are set on the class, not on one canvas, so a value left behind would
    // reach the next test. A runner may also hold references to locals of the finished test.
    void TearDown() override
    {
        PXMapView::setBackingScaleForTesting(0);
        PXMapView::setPrintRunner({});
        CanvasTest::TearDown();
    }

    // A loaded map whose canvas is 1000 x 800 with the root at (400, 380,
    // 80, 40) and the given subtree size.
    PXMapNode *stub(quint64 layout, QSizeF total, int grand = 0)
    {
        // Some tests load several maps, so each gets its own identifier: S1, S2 and so on.
        const QString id = QStringLiteral("S%1").arg(++m_maps);
        canvas->loadDataWithMapModel(savedMap(id, {QStringLiteral("a"), QStringLiteral("b")}, grand, layout), 1);
        // Frame and total size are overwritten after loading, so the expected crops follow from
        // these numbers and not from text widths or fonts. The qualified call runs ViewItem's own
        // setFrame.
        canvas->ViewItem::setFrame(QRectF(0, 0, 1000, 800));
        PXMapNode *root = canvas->node();
        root->setFrame(QRectF(400, 380, 80, 40));
        root->layoutState.totalSize = total;
        return root;
    }
    int m_maps = 0;
};

TEST_F(MapImagesTest, ExportCropPerLayout)
{
    // Vertical: centred horizontally, from the canvas top down.
    PXMapNode *root = stub(0, QSizeF(300, 120));
    // The crop is the total plus 50 each way, 350 x 170. Its x is (1000 - 350) / 2 + 5 = 330, and
    // its top edge is the canvas top: 800 - 170 = 630.
    EXPECT_EQ(canvas->exportCropRect(), QRectF(330, 630, 350, 170));
    QImage image = canvas->getLayerShotIsPrint(false);
    EXPECT_EQ(image.size(), QSize(350, 170));

    // Horizontal: from the root's left edge, around its centre line.
    root = stub(1, QSizeF(301.5, 120));
    // 85 is half of 120 + 50. The crop runs from y 275 to 525, with the root's centre line at 400
    // in the middle, and its width of 391.5 grows to 392.
    EXPECT_EQ(canvas->exportCropRect(), integral(QRectF(380, 380 - 85 - 20, 391.5, 250)));

    // Classical: from the left column's edge.
    root = stub(2, QSizeF(500, 200));
    root->layoutState.leftTotalSize = QSizeF(260, 180);
    root->layoutState.rightTotalSize = QSizeF(240, 200);
    root->layoutState.firstSubNodeHeight = 30;
    root->layoutState.lastSubNodeHeight = 20;
    // The lower edge is 400 - 75 - 40 = 285. Width and height are the total plus 90 and plus 100.
    EXPECT_EQ(canvas->exportCropRect(), QRectF(480 - 260, 400 - (200 - 50) / 2.0 - 20 - 20, 590, 300));

    // A crop taller than wide comes out turned by -90 degrees (clockwise).
    root = stub(0, QSizeF(100, 400));
    // The crop is 150 x 450 before the turn, so the sides come out swapped.
    image = canvas->getLayerShotIsPrint(false);
    EXPECT_EQ(image.size(), QSize(450, 150));
}

TEST(MapImageTurns, QuarterTurnsPutEveryPixelWhereTheTurnTakesIt)
{
    // Odd sides, where a turn about a rounded centre loses an edge row.
    QImage source(5, 3, QImage::Format_ARGB32_Premultiplied);
    // Red follows x and green follows y, so all fifteen pixels differ and a misplaced one shows.
    // Full alpha keeps the premultiplied format from changing the colours.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source.setPixel(x, y, qRgba(10 * x, 10 * y, 7, 255));
    struct Case {
        double degrees;   // counter-clockwise
        QSize size;
        // Gives the place in the turned image for a pixel of the source. For -90 degrees the
        // top-left pixel (0, 0) goes to (2, 0), the top-right corner.
        std::function<QPoint(int, int)> to;
    };
    const QList<Case> cases{
        {-90, QSize(3, 5), [](int x, int y) { return QPoint(2 - y, x); }},    // clockwise
        {90, QSize(3, 5), [](int x, int y) { return QPoint(y, 4 - x); }},
        {180, QSize(5, 3), [](int x, int y) { return QPoint(4 - x, 2 - y); }},
        {-270, QSize(3, 5), [](int x, int y) { return QPoint(y, 4 - x); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        const QImage turned = PXMapView::roateSourceImage(source, c.degrees);
        ASSERT_EQ(turned.size(), c.size);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(turned.pixel(c.to(x, y)), source.pixel(x, y)) << x << "," << y;
    }
    // Other angles turn about the centre on a square of the longer side + 20.
    EXPECT_EQ(PXMapView::roateSourceImage(source, 45).size(), QSize(25, 25));
}

TEST_F(MapImagesTest, ExportStartsEmptyPrintStartsWithTheBackground)
{
    PXMapNode *root = stub(0, QSizeF(1200, 200));
    canvas->setBackColor(QColor(250, 240, 200));
    Q_UNUSED(root);
    // The crop is wider than the canvas: beyond it the export is empty.
    const QImage exported = canvas->getLayerShotIsPrint(false);
    ASSERT_EQ(exported.size(), QSize(1250, 250));
    // The crop starts at x (1000 - 1250) / 2 + 5 = -120, so the canvas begins at image column 120.
    // Column 2 lies beyond it, while column 125 in the next check lies just inside.
    EXPECT_EQ(qAlpha(exported.pixel(2, 125)), 0);
    EXPECT_EQ(QColor(exported.pixel(125, 5)), QColor(250, 240, 200));
    const QImage printed = canvas->getLayerShotIsPrint(true);
    EXPECT_EQ(QColor(printed.pixel(2, printed.height() / 2)), QColor(250, 240, 200));
}

TEST_F(MapImagesTest, PrintCropPageKinds)
{
    struct Case {
        const char *name;
        QSizeF total;
        QSizeF page;
    };
    // Width to height of a landscape A4 page in points, about 1.415.
    const double P = 842.0 / 595.0;
    // The shape of the content picks the page. 900 x 300 is wider than the ratio P, so the width
    // of 950 decides and the height is 950 / P, about 671. 500 x 400 is wide but below P, so the
    // height of 450 decides and the width is about 637. The portrait cases mirror this.
    const QList<Case> cases{
        {"0 wide landscape", QSizeF(900, 300), QSizeF(950, 950 / P)},
        {"1 landscape", QSizeF(500, 400), QSizeF(450 * P, 450)},
        {"2 portrait", QSizeF(400, 450), QSizeF(450, 450 * P)},
        {"3 tall portrait", QSizeF(200, 600), QSizeF(650 / P, 650)},
        {"square takes the portrait rules", QSizeF(400, 400), QSizeF(450, 450 * P)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stub(0, c.total);
        // For the first case x0 is (1000 - 950) / 2 + 5 = 30.
        const double x0 = (1000 - c.page.width()) / 2 + 5;
        // Vertical: the content centred vertically on the page.
        const QRectF expected(x0, 800 - c.page.height() + (c.page.height() - c.total.height()) / 2, c.page.width(),
                              c.page.height());
        EXPECT_EQ(canvas->printCropRect(), integral(expected));
    }
}

TEST_F(MapImagesTest, PrintCropHorizontalAndClassicalPages)
{
    const double P = 842.0 / 595.0;
    // Horizontal, kind 1 (500 x 400): page 450P x 450, enlarged from
    // (pw + 40, ph + 2 x 40).
    PXMapNode *root = stub(1, QSizeF(500, 400));
    const double pw = 450 * P;
    const double ph = 450;
    const double a = pw + 40;
    const double b = ph + 80;
    // The margins change the proportions, so one side has to grow until the page ratio holds
    // again. Here a / b is about 677 / 530 = 1.28, below P, so the height stays 530 and the width
    // becomes about 750.
    const QSizeF enlarged = a / b > P ? QSizeF(a, a / P) : QSizeF(b * P, b);
    EXPECT_EQ(canvas->printCropRect(),
              integral(QRectF(QPointF(400 - 20 - (pw - 500) / 2, 380 - ph / 2 - 20), enlarged)));

    // Classical map root: the lower of the two sides' last nodes.
    root = stub(2, QSizeF(500, 400), 2);
    PXMapNode *left = root->subNodes[0];
    PXMapNode *right = root->subNodes[1];
    // The side lists are filled by hand, so the test decides which child belongs to which side.
    root->leftNodes = {left};
    root->rightNodes = {right};
    // With y pointing up, the right node at y 40 lies lower than the left one at 50 and should
    // become the last node.
    left->subNodes.last()->setFrame(QRectF(100, 50, 60, 20));
    right->subNodes.last()->setFrame(QRectF(700, 40, 60, 20));
    root->layoutState.leftTotalSize = QSizeF(250, 300);
    root->layoutState.rightTotalSize = QSizeF(250, 400);
    // Page roots already in the list affect the search for the last node, so it starts empty.
    canvas->pdfNodeArr.clear();
    const QRectF whole = canvas->printCropRect();
    EXPECT_EQ(canvas->lastMapNode.data(), right->subNodes.last());
    const QSizeF page = QSizeF(450 * P + 80, 450 + 50);
    // 717 / 500 is about 1.43 and just above P, so here the width stays and the height grows to
    // about 507.
    const QSizeF big = page.width() / page.height() > P ? QSizeF(page.width(), page.width() / P)
                                                        : QSizeF(page.height() * P, page.height());
    // The lower edge follows the last node's y: 40 - 25 - 25 = -10. The crop may therefore reach
    // below the canvas.
    EXPECT_EQ(whole, integral(QRectF(QPointF((400 - 250) - (450 * P - 250 - 250 - 80) / 2 - 40, 40 - (450 - 400) / 2.0 - 25),
                                     big)));
    // The root page empties the list.
    EXPECT_TRUE(canvas->pdfNodeArr.isEmpty());
}

TEST_F(MapImagesTest, ClassicalSubTreePagesAndLastNodeSearches)
{
    PXMapNode *root = stub(2, QSizeF(500, 400), 2);
    PXMapNode *a = root->subNodes[0];
    PXMapNode *b = root->subNodes[1];
    // A sub-tree page grows the list; it stays filled for later pages.
    canvas->setNodeView(a);
    a->layoutState.totalSize = QSizeF(200, 150);
    (void)canvas->printCropRect();
    EXPECT_EQ(canvas->pdfNodeArr, QList<PXMapNode *>{a});
    EXPECT_EQ(canvas->lastMapNode.data(), a->subNodes.last());
    // The list is not cleared between the two pages, so the second call has to append b after a.
    canvas->setNodeView(b);
    b->layoutState.totalSize = QSizeF(200, 150);
    (void)canvas->printCropRect();
    EXPECT_EQ(canvas->pdfNodeArr, (QList<PXMapNode *>{a, b}));

    // getLastSubNods stops at a collapsed node and at a printed page root.
    canvas->pdfNodeArr = {a->subNodes.last()};
    // The listed node is still counted as the last one.
    canvas->getLastSubNods(a);
    EXPECT_EQ(canvas->lastMapNode.data(), a->subNodes.last());
    canvas->pdfNodeArr.clear();
    // The flag stays set through the next three searches, which shows that getLastSubNods obeys it
    // for the start node while the side search does not.
    a->nodeModel->PXNodeBaseModel::setHideSubNode(true);
    canvas->getLastSubNods(a);
    EXPECT_EQ(canvas->lastMapNode.data(), a);
    // The side search does not consult the first node's collapse flag.
    canvas->getLastMapNodeOfPXMapLayoutTypeMind(a);
    EXPECT_EQ(canvas->lastMapNode.data(), a->subNodes.last());
    // A side root that is itself a printed page counts alone.
    canvas->pdfNodeArr = {a};
    canvas->getLastMapNodeOfPXMapLayoutTypeMind(a);
    EXPECT_EQ(canvas->lastMapNode.data(), a);
    // The collapse flag and the canvas root are put back before the fixture is taken down.
    a->nodeModel->PXNodeBaseModel::setHideSubNode(false);
    canvas->setNodeView(root);
}

TEST_F(MapImagesTest, BackingScaleAndThePageMark)
{
    // The scale has to be set before the picture is taken, since it decides the number of pixels
    // in it.
    PXMapView::setBackingScaleForTesting(2);
    stub(0, QSizeF(300, 120));
    const QImage crop = canvas->getLayerShotIsPrint(true);
    const QRectF rect = canvas->printCropRect();
    // The crop has whole sides, so doubling gives an exact pixel size. With a pixel ratio of 2 its
    // logical size is that of the rectangle again.
    EXPECT_EQ(crop.size(), (rect.size() * 2).toSize());
    EXPECT_EQ(crop.devicePixelRatio(), 2);
    const QImage mark = PXMapView::creatPageImage(3);
    // The mark is 68 x 30 at scale 1; the corner examined further down has just that size.
    EXPECT_EQ(mark.size(), QSize(136, 60));
    const QImage page = PXMapView::addPageMarkToImage(crop, mark);
    // The page mark doubles the page once more.
    EXPECT_EQ(page.deviceIndependentSize(), rect.size() * 2);
    EXPECT_EQ(page.size(), (rect.size() * 4).toSize());
    EXPECT_TRUE(PXMapView::addPageMarkToImage(QImage(), mark).isNull());

    // At scale 1 the mark sits upright in the top-right corner.
    PXMapView::setBackingScaleForTesting(1);
    const QImage white = filled(QSize(842, 595), Qt::white);
    const QImage marked = PXMapView::addPageMarkToImage(white, PXMapView::creatPageImage(7));
    ASSERT_EQ(marked.size(), QSize(842, 595));
    // Counts dark pixels in the mark's corner. The low limit of 10 asks only that something is
    // drawn, so differences between fonts do not matter.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 842 - 68; x < 842; ++x)
            dark += qGray(marked.pixel(x, y)) < 200;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(QColor(marked.pixel(10, 10)), QColor(Qt::white));
    // This pixel is in the mark's columns but below its 30 rows, so the mark must not reach it.
    EXPECT_EQ(QColor(marked.pixel(842 - 34, 100)), QColor(Qt::white));
}

TEST_F(MapImagesTest, PageRootOrderAndBadges)
{
    canvas->loadDataWithMapModel(savedMap(QStringLiteral("O"), {QStringLiteral("A"), QStringLiteral("B")}, 2, 0), 1);
    PXMapNode *r = canvas->node();
    PXMapNode *a = r->subNodes[0];
    PXMapNode *b = r->subNodes[1];
    PXMapNode *a1 = a->subNodes[0];
    PXMapNode *a2 = a->subNodes[1];
    PXMapNode *b1 = b->subNodes[0];
    canvas->nodeNewPageArr = {r};
    // The result is the tree's pre-order reversed: r, a1, a2, b, b1 read backwards. The root comes
    // last, whatever the order of the input.
    const QList<PXMapNode *> order = canvas->paixuNew({a1, a2, b, b1, r});
    EXPECT_EQ(order, (QList<PXMapNode *>{b1, b, a2, a1, r}));

    // Print those pages; look at the canvas while page 1 is shown.
    QList<QImage> delivered;
    QStringList badgesOnPageOne;
    bool done = false;
    // The notification comes while page 1 is still on the canvas, so the badges have to be
    // collected in the callback; they are gone once printing ends.
    auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("printImage"), QVariant(), nullptr, [&](const Notification &n) {
            for (const QVariant &v : n.object.toList())
                delivered << v.value<QImage>();
            // The entries are guarded pointers. One whose box has been deleted is null, and the
            // cast then skips it.
            for (const QPointer<QObject> &box : canvas->pageTextFieldArr)
                if (auto *view = qobject_cast<PXPageView *>(box.data()))
                    for (PXMapNode *o : {a1, a2, b, b1})
                        if (view->parentItem() == dynamic_cast<QGraphicsItem *>(o))
                            badgesOnPageOne << QStringLiteral("%1:%2").arg(o->text).arg(o->pageNum());
            done = true;
        });
    canvas->pagePrintWithKeyNodes(order, 0, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(delivered.size(), 5);
    // A page number is the list size minus the index: b1 at index 0 of five gets 5, and the root
    // at index 4 gets 1.
    EXPECT_EQ(b1->pageNum(), 5);
    EXPECT_EQ(b->pageNum(), 4);
    EXPECT_EQ(a2->pageNum(), 3);
    EXPECT_EQ(a1->pageNum(), 2);
    EXPECT_EQ(r->pageNum(), 1);
    // Sorting makes the comparison independent of the order in which the badges were added. "B.1"
    // comes before "B:" because a full stop sorts before a colon.
    badgesOnPageOne.sort();
    // Page 1 badges its stubs A1, A2 and B; B1 carries its number from B's
    // page and again from page 1.
    EXPECT_EQ(badgesOnPageOne, (QStringList{QStringLiteral("A.1:2"), QStringLiteral("A.2:3"), QStringLiteral("B.1:5"),
                                            QStringLiteral("B.1:5"), QStringLiteral("B:4")}));
    EXPECT_EQ(canvas->pageTextFieldArr.size(), 0);   // removed at the end
    EXPECT_EQ(canvas->node(), r);
    EXPECT_FALSE(canvas->printMode());
}

TEST_F(MapImagesTest, BadgePlacementAndWidth)
{
    canvas->loadDataWithMapModel(savedMap(QStringLiteral("W"), {QStringLiteral("A"), QStringLiteral("B")}, 0, 0), 1);
    PXMapNode *r = canvas->node();
    PXMapNode *a = r->subNodes[0];
    auto *item = dynamic_cast<ViewItem *>(a);
    ASSERT_NE(item, nullptr);
    // The third argument is the root of the page on which the badge appears.
    canvas->setPageTitleToNode(a, 4, r);
    ASSERT_EQ(canvas->pageTextFieldArr.size(), 1);
    auto *box = qobject_cast<PXPageView *>(canvas->pageTextFieldArr.first().data());
    ASSERT_NE(box, nullptr);
    // Vertical: centred on the node's bottom edge (y 0 of its y-up space).
    EXPECT_EQ(box->frame(), QRectF(item->width() / 2 - 32, 0, 69, 20));
    // A second call adds another box and does not replace the first, so the new one is read from
    // the end of the list.
    canvas->setPageTitleToNode(a, 10, r);
    auto *wide = qobject_cast<PXPageView *>(canvas->pageTextFieldArr.last().data());
    // Page 10 has two digits, so the width comes from the measured text: its width plus 7, then 29
    // more. The single digit above gets 69.
    const double tw = PXMapView::widthForTextLable(QStringLiteral("页码10"), 17, 12) + 7;
    EXPECT_DOUBLE_EQ(wide->frame().width(), tw + 29);
    canvas->removeAllPageLabel();
    EXPECT_TRUE(canvas->pageTextFieldArr.isEmpty());
}

TEST_F(MapImagesTest, OnePagePrintAndEmptyCanvas)
{
    // An empty canvas prints nothing and stays out of print mode.
    canvas->print();
    EXPECT_FALSE(canvas->printMode());

    canvas->loadDataWithMapModel(savedMap(QStringLiteral("P"), {QStringLiteral("a"), QStringLiteral("b")}), 1);
    QList<QImage> delivered;
    bool done = false;
    // Print mode has to be on when the pages are delivered and off after the wait, so it is
    // checked both in the callback and below.
    auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("printImage"), QVariant(), nullptr, [&](const Notification &n) {
            EXPECT_TRUE(canvas->printMode());
            EXPECT_TRUE(canvas->pageTextFieldArr.isEmpty());
            for (const QVariant &v : n.object.toList())
                delivered << v.value<QImage>();
            done = true;
        });
    canvas->print();
    // Delivery may come after print() returns, so events are processed for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_GE(delivered.first().width(), delivered.first().height());
    EXPECT_FALSE(canvas->printMode());
    // Without a layout object there is no print mode to check, and the expectation holds.
    EXPECT_FALSE(canvas->node()->layoutUtil && canvas->node()->layoutUtil->printMode);
    QList<PXMapNode *> all;
    // Printing must not leave the enough() mark on any node of the tree, or it would still be
    // there after the print.
    for (PXMapNode *n : canvas->getAllNodes(canvas->node(), all))
        EXPECT_FALSE(n->enough());
}

TEST_F(MapImagesTest, PdfPagesAndOrientation)
{
    QString path;
    QList<QImage> printed;
    bool landscape = false;
    // The runner takes the place of real printing and keeps its arguments. The file has to exist
    // after the call returns, because the test opens it then.
    PXMapView::setPrintRunner([&](const QString &pdf, const QList<QImage> &pages, bool isLandscape) {
        path = pdf;
        printed = pages;
        landscape = isLandscape;
    });
    const QList<QImage> pages{filled({842, 595}, Qt::red), filled({300, 600}, Qt::blue), filled({900, 500}, Qt::green)};
    ASSERT_TRUE(canvas->endPagePrintWithImages(pages, false));
    EXPECT_TRUE(landscape);
    ASSERT_EQ(printed.size(), 3);
    EXPECT_EQ(printed[1].size(), QSize(600, 300));   // a tall image is turned in map mode
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    file.close();
    // A PDF also holds a /Pages object for the page tree. Requiring a character other than s after
    // /Page counts only the pages themselves.
    static const QRegularExpression pageObject(QStringLiteral("/Type\\s*/Page[^s]"));
    static const QRegularExpression mediaBox(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)"));
    // Latin-1 maps each byte to one character, so binary streams in the file cannot break the
    // decoding.
    const QString text = QString::fromLatin1(pdf);
    EXPECT_EQ(text.count(pageObject), 3);
    auto boxes = mediaBox.globalMatch(text);
    // Counts the boxes found, so that the loop cannot pass without having checked any.
    int checked = 0;
    while (boxes.hasNext()) {
        const auto m = boxes.next();
        EXPECT_NEAR(m.captured(1).toDouble(), 842, 1);
        EXPECT_NEAR(m.captured(2).toDouble(), 595, 1);
        ++checked;
    }
    EXPECT_GE(checked, 1);

    // Text mode: portrait, nothing turned.
    ASSERT_TRUE(canvas->endPagePrintWithImages({filled({894, 1265}, Qt::white)}, true));
    EXPECT_FALSE(landscape);
    EXPECT_EQ(printed.first().size(), QSize(894, 1265));
    QFile portrait(path);
    ASSERT_TRUE(portrait.open(QIODevice::ReadOnly));
    const QString portraitText = QString::fromLatin1(portrait.readAll());
    EXPECT_EQ(portraitText.count(pageObject), 1);
    const auto m = mediaBox.match(portraitText);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 595, 1);
    EXPECT_NEAR(m.captured(2).toDouble(), 842, 1);
}

TEST_F(MapImagesTest, FailedPictureShowsTheAlertAndGivesNoImage)
{
    // The canvas window is registered as a document window for the alert, and the registration is
    // taken back at the end so that it does not outlast the test.
    WinReg::setDocumentWindow(window->windowHandle(), true);
    // The crop would be 40000 + 50 = 40050 wide and 250 high. The call must still return, with a
    // null image, while the alert is a child of the window.
    stub(0, QSizeF(40000, 200));
    const QImage image = canvas->getLayerShotIsPrint(false);
    EXPECT_TRUE(image.isNull());
    const QList<Alert *> alerts = window->findChildren<Alert *>();
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts.last()->messageText(), QStringLiteral("Image data exceptions, please try again."));
    WinReg::setDocumentWindow(window->windowHandle(), false);
}
