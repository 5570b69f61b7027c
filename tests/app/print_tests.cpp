// The print handlers of the project window on the stand-in canvas: the
// outline pages from the node tree, the preview window, and the pages
// handed back to the canvas; a window that is not in front ignores them.

#include "window_fixture.h"

#include "media/PXNewTextPrintView.h"
#include "media/PXPrintPreviewViewController.h"
#include "media/PXPrintWindowController.h"
#include "model/PXNodeSqliteModel.h"

namespace {

QList<QImage> mapPages(int count)
{
    QList<QImage> pages;
    for (int k = 0; k < count; ++k) {
        QImage page(842, 595, QImage::Format_RGB32);
        page.fill(QColor(10 * k, 80, 160));
        pages << page;
    }
    return pages;
}

class PrintTest : public WindowTest
{
protected:
    // root
    //   Main A (formula)
    //     Child A1
    //       Deep A11
    //   Main B (picture)
    void buildTree()
    {
        // Makes the record for a text node; formulas are optional, as only one node has one.
        auto model = [](const QString &text, const QString &formulas = QString()) {
            auto record = std::make_shared<PXNodeSqliteModel>();
            record->setNodeString(text);
            record->setFormulaString(formulas);
            return record;
        };
        root = new RecordingNode(PXMapNode::Root, QStringLiteral("Physics"));
        root->setNodeModel(model(QStringLiteral("Physics")));
        // Links both ways, the child to its parent and the parent to its child. Calls must follow
        // the wanted order, since children are appended.
        auto add = [&](PXMapNode *parent, const QString &text, std::shared_ptr<PXNodeSqliteModel> record) {
            auto *child = new RecordingNode(PXMapNode::Normal, text);
            child->setNodeModel(std::move(record));
            child->setSupNode(parent);
            parent->subNodes.append(child);
            return child;
        };
        // The formula is kept apart from the text as JSON, with its location given as a string.
        PXMapNode *a = add(root, QStringLiteral("E mc"), model(QStringLiteral("E mc"),
                           QStringLiteral(R"([{"formulaLatex":"=","formulaLocation":"1"}])")));
        PXMapNode *a1 = add(a, QStringLiteral("Child A1"), model(QStringLiteral("Child A1")));
        add(a1, QStringLiteral("Deep A11"), model(QStringLiteral("Deep A11")));
        auto picture = std::make_shared<PXNodeSqliteModel>();
        picture->setNodeType(4);
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        picture->setContentImage(image);
        // Twice the 60 by 40 pixels of the image, so the test can tell that the layout follows
        // this size and not the pixels.
        picture->setImageSize(QSizeF(120, 80));
        add(root, QStringLiteral("Main B"), picture);
        // Lent to the canvas last, when the tree is complete.
        canvas->root = root;
    }

    void TearDown() override
    {
        // The canvas must let go of the tree before it is deleted. A test that built no tree
        // deletes a null pointer, which does nothing.
        canvas->root = nullptr;
        delete root;
        WindowTest::TearDown();
    }

    PXMapNode *root = nullptr;
};

} // namespace

TEST_F(PrintTest, PrintCommandStartsTheCanvasPrint)
{
    open();
    controller->printAction();
    EXPECT_EQ(canvas->calls.count(QStringLiteral("print")), 1);
}

TEST_F(PrintTest, MapPagesBuildTheOutlinePagesAndOpenThePreview)
{
    open();
    buildTree();
    const QList<QImage> delivered = mapPages(2);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("printImage"), QVariant::fromValue(delivered));
    EXPECT_EQ(controller->printImageArr().size(), 2);
    ASSERT_NE(controller->textPrintView(), nullptr);

    // Depth-first pre-order, tiers by depth, first-level nodes marked.
    QList<PXTextPrintPlacement> items;
    // Other kinds of placement are skipped, which leaves one item for each of the five nodes.
    for (const PXTextPrintPlacement &p : controller->textPrintView()->placements())
        if (p.kind == PXTextPrintPlacement::Text || p.kind == PXTextPrintPlacement::Picture)
            items << p;
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].text, QStringLiteral("[Physics]"));
    // The root starts at x 80 and each level moves 25 to the right: 105, 130, then 155 for the
    // deepest node.
    EXPECT_EQ(items[0].frame.topLeft(), QPointF(80, 120));
    // The line break in front is the mark of a first-level node; deeper nodes have none.
    EXPECT_EQ(items[1].text, QStringLiteral("\nE mc"));
    EXPECT_EQ(items[1].frame.x(), 105);
    EXPECT_EQ(items[1].formulaSizes, QList<double>{17});
    EXPECT_EQ(items[2].text, QStringLiteral("Child A1"));
    EXPECT_EQ(items[2].frame.x(), 130);
    EXPECT_EQ(items[3].text, QStringLiteral("Deep A11"));
    EXPECT_EQ(items[3].frame.x(), 155);
    EXPECT_EQ(items[4].kind, PXTextPrintPlacement::Picture);
    EXPECT_EQ(items[4].frame.size(), QSizeF(120, 80));
    // Back at 105 after the deep branch, because the indent depends on the depth and not on the
    // node before.
    EXPECT_EQ(items[4].frame.x(), 105);
    EXPECT_EQ(controller->textPrintView()->fileName(), QStringLiteral("Physics"));

    // The outline pages opened the preview with both sets.
    ASSERT_NE(controller->printWC(), nullptr);
    EXPECT_TRUE(controller->printWC()->isVisible());
    EXPECT_EQ(controller->printWC()->size(), QSize(700, 560));
    PXPrintPreviewViewController *preview = controller->printWC()->contentViewController();
    ASSERT_NE(preview, nullptr);
    // All five nodes fit on one outline page, while the two map pages arrive unchanged in number.
    EXPECT_EQ(preview->textImageArr().size(), 1);
    EXPECT_EQ(preview->printImageArr().size(), 2);
    // The preview shows the map pages in page order: the last delivered first.
    EXPECT_EQ(preview->printImageArr().first().pixel(0, 0), delivered.last().pixel(0, 0));
    EXPECT_TRUE(preview->isTextPrint());

    // A second job reuses the window and replaces the preview.
    PXPrintWindowController *first = controller->printWC();
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("printImage"), QVariant::fromValue(mapPages(1)));
    EXPECT_EQ(controller->printWC(), first);
    // One page and not three: the second job's pages replace the first job's.
    EXPECT_EQ(controller->printWC()->contentViewController()->printImageArr().size(), 1);
    controller->printWC()->close();
}

TEST_F(PrintTest, PrintButtonsHandThePagesToTheCanvas)
{
    open();
    buildTree();
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("printImage"), QVariant::fromValue(mapPages(3)));
    PXPrintPreviewViewController *preview = controller->printWC()->contentViewController();
    // Word mode: the outline pages, portrait.
    preview->startPrintAction();
    // The recorded call ends with the number of pages and then 1 for portrait or 0 for landscape.
    EXPECT_TRUE(canvas->calls.contains(QStringLiteral("endPagePrintWithImages:1:1")));
    EXPECT_EQ(canvas->printedImages.first().size(), QSize(894, 1265));
    // Map mode: the map pages in page order, landscape.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("printImage"), QVariant::fromValue(mapPages(3)));
    // Fetched again because each job puts a new preview into the window; the earlier pointer must
    // not be used.
    preview = controller->printWC()->contentViewController();
    // Segment 1 switches from the outline pages to the map pages.
    preview->segmentControlDidSelectedSegment(preview->segmentController(), 1);
    preview->startPrintAction();
    EXPECT_TRUE(canvas->calls.contains(QStringLiteral("endPagePrintWithImages:3:0")));
    // The last delivered page has red 20 and the first has 0, so the first printed pixel shows
    // that the order was reversed.
    EXPECT_EQ(canvas->printedImages.first().pixel(0, 0), mapPages(3).last().pixel(0, 0));
    // A variant list of images is read as well.
    QVariantList variants;
    for (const QImage &page : mapPages(2))
        variants << QVariant::fromValue(page);
    // This notification reaches the canvas directly, without the preview, and prints in landscape.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("startPrint"), variants);
    EXPECT_TRUE(canvas->calls.contains(QStringLiteral("endPagePrintWithImages:2:0")));
}

TEST_F(PrintTest, WindowNotInFrontIgnoresAllFourNotifications)
{
    open();
    buildTree();
    // Another window is in front.
    QWidget other;
    other.show();
    (void)QTest::qWaitForWindowExposed(&other);
    WinReg::setOrderForTesting({other.windowHandle(), window->windowHandle()});
    // Checks the precondition; without it the empty results below would prove nothing.
    ASSERT_FALSE(controller->currentWindowIsActiveWindow());
    controller->printAction();
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.postNotification(QStringLiteral("printImage"), QVariant::fromValue(mapPages(2)));
    nc.postNotification(QStringLiteral("textPrintEnd"), QVariant::fromValue(mapPages(1)));
    nc.postNotification(QStringLiteral("startPrint"), QVariant::fromValue(mapPages(2)));
    nc.postNotification(QStringLiteral("startTextPrint"), QVariant::fromValue(mapPages(2)));
    // The first letter is left out because the filter is case-sensitive: this matches both print
    // and endPagePrintWithImages.
    EXPECT_TRUE(canvas->calls.filter(QStringLiteral("rint")).isEmpty());
    EXPECT_TRUE(controller->printImageArr().isEmpty());
    // Neither the outline view nor the preview window was even created.
    EXPECT_EQ(controller->textPrintView(), nullptr);
    EXPECT_EQ(controller->printWC(), nullptr);
}
