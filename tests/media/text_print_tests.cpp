/*
 * Feeds nodes one by one to a PXNewTextPrintView and checks where each lands, in which font and on
 * which page. The tests start with startWithRoot, apart from the one for textRuns, which needs no
 * builder. Each added item moves pageTotalHeight down, and the next item starts there or at the
 * top of a new page. Most checks read the recorded placements, so they need no drawing; the last
 * test renders the pages and compares pixels and the posted notification with them.
 */
#include "media/PXNewTextPrintView.h"
#include "media/PXTextPrintView.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using Builder = PXNewTextPrintView;
using Placement = PXTextPrintPlacement;

// Keeps the order in which items were placed, so index 0 of the texts is the root and last() is
// the item added most recently.
QList<Placement> ofKind(const Builder& builder, Placement::Kind kind)
{
    QList<Placement> list;
    for (const Placement& p : builder.placements())
        if (p.kind == kind)
            list << p;
    return list;
}

// A builder with page 0 started and the root added, as the window does.
void startWithRoot(Builder& builder, const QString& root, const QString& formulas = QString())
{
    // The main title flag is on only while the root is added, so the nodes a test adds afterwards
    // are ordinary ones.
    builder.setFileName(root);
    builder.showFileNameWithText(QStringLiteral("map"));
    builder.setIsMainTitle(true);
    builder.showNodeText(root, formulas, QImage(), 0, QSizeF(), false);
    builder.setIsMainTitle(false);
}

// One opaque colour is enough, since the rendering test looks for exactly this colour at the
// centre of the picture.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

} // namespace

TEST(TextPrint, RootOnlyGivesOnePageWithHeaderAndBracketedTitle)
{
    Builder builder;
    startWithRoot(builder, QStringLiteral("Algebra"));
    ASSERT_EQ(builder.pageViewArr().size(), 1);
    const QList<Placement> titles = ofKind(builder, Placement::Title);
    ASSERT_EQ(titles.size(), 1);
    // The title carries the name given to setFileName; the word "map" passed to
    // showFileNameWithText does not appear in it. Its centre, 447, is half the page width of 894.
    EXPECT_EQ(titles[0].text, QStringLiteral("导图名称：Algebra"));
    // Centred, its bottom 5 points above the rule.
    EXPECT_NEAR(titles[0].frame.center().x(), 447, 0.5);
    EXPECT_DOUBLE_EQ(titles[0].frame.bottom(), 75);
    EXPECT_EQ(titles[0].font, FontRef::systemFont(12));
    const QList<Placement> numbers = ofKind(builder, Placement::PageNumber);
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0].text, QStringLiteral("1"));
    EXPECT_EQ(numbers[0].frame.x(), 794);
    EXPECT_DOUBLE_EQ(numbers[0].frame.bottom(), 75);

    const QList<Placement> texts = ofKind(builder, Placement::Text);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].text, QStringLiteral("[Algebra]"));
    EXPECT_EQ(texts[0].frame.topLeft(), QPointF(80, 120));
    EXPECT_EQ(texts[0].font, (FontRef{QStringLiteral("Helvetica-Bold"), 20}));
    EXPECT_TRUE(ofKind(builder, Placement::Bullet).isEmpty());
    EXPECT_EQ(builder.documentSize(), QSizeF(894, 1265));
}

TEST(TextPrint, TiersIndentFontsAndBullets)
{
    Builder builder;
    startWithRoot(builder, QStringLiteral("Root"));
    // The last argument is true for this node alone, and it is the only one that gets a bullet.
    builder.showNodeText(QStringLiteral("Main"), QString(), QImage(), 1, QSizeF(), true);
    builder.showNodeText(QStringLiteral("Child"), QString(), QImage(), 2, QSizeF(), false);
    builder.showNodeText(QStringLiteral("Deep"), QString(), QImage(), 3, QSizeF(), false);
    const QList<Placement> texts = ofKind(builder, Placement::Text);
    ASSERT_EQ(texts.size(), 4);
    const Placement& main = texts[1];
    // Each tier moves the text 25 points to the right of the root's 80: 105, 130, then 155.
    EXPECT_EQ(main.frame.x(), 105);
    // The leading line break leaves an empty line above a first-level node, which is why its
    // bullet sits 30 points below the top of the frame.
    EXPECT_EQ(main.text, QStringLiteral("\nMain"));
    EXPECT_EQ(main.font, (FontRef{QStringLiteral("Helvetica-Bold"), 15}));
    // Each item starts 10 points below the fitted height of the one before;
    // its frame is 5 points higher than the fitted height.
    const double rootFitted = texts[0].frame.height() - 5;
    EXPECT_DOUBLE_EQ(main.frame.y(), 120 + rootFitted + 10);
    const QList<Placement> bullets = ofKind(builder, Placement::Bullet);
    ASSERT_EQ(bullets.size(), 1);
    // The bullet is 8 points wide and ends where the text begins: 97 + 8 = 105.
    EXPECT_EQ(bullets[0].frame, QRectF(97, main.frame.y() + 30, 8, 8));

    EXPECT_EQ(texts[2].frame.x(), 130);
    EXPECT_EQ(texts[3].frame.x(), 155);
    EXPECT_EQ(texts[3].font, FontRef::systemFont(13));
    EXPECT_EQ(texts[3].text, QStringLiteral("Deep"));
    // Fitted into 659: a long text wraps within it.
    builder.showNodeText(QString(200, u'w'), QString(), QImage(), 3, QSizeF(), false);
    // The limit of 659 equals the page width of 894 less the indent of 155 and 80 on the right.
    const Placement wide = ofKind(builder, Placement::Text).last();
    EXPECT_LE(wide.frame.width(), 659);
    EXPECT_GT(wide.frame.width(), 600);
    // Taking 5 off the frame gives the fitted height of one line, so the long text must fill more
    // than two lines.
    EXPECT_GT(wide.frame.height(), 2 * (texts[3].frame.height() - 5));
    // The first line of the first-level node is empty: it is taller than a
    // one-line text of its font.
    EXPECT_GT(main.frame.height(), 1.6 * 15);
}

TEST(TextPrint, TextRuns)
{
    // The expected runs alternate between plain text (false) and formula source (true), in reading
    // order.
    struct Case {
        const char* name;
        QString text;
        QString formulas;
        QList<PXTextPrintRun> runs;
    };
    const QString one = QStringLiteral(R"([{"formulaLatex":"x^{2}","formulaLocation":"1"}])");
    // A location is a character index, and the character there is replaced by the formula. In
    // "0123456789 x" with formulas at 2 and 10, the "2" and the space go, leaving "01", A,
    // "3456789", B and "x". Locations must be compared as numbers, because as strings "10" would
    // come before "2". A location past the end puts the formula last, and empty stretches of text
    // give no run.
    const QList<Case> cases{
        {"placeholder dropped", QStringLiteral("a b"), one,
         {{false, QStringLiteral("a")}, {true, QStringLiteral("x^{2}")}, {false, QStringLiteral("b")}}},
        {"empty list", QStringLiteral("a b"), QStringLiteral("[]"), {{false, QStringLiteral("a b")}}},
        {"no list", QStringLiteral("a b"), QString(), {{false, QStringLiteral("a b")}}},
        {"no readable record", QStringLiteral("a b"), QStringLiteral(R"([{"formulaId":"7"}])"),
         {{false, QStringLiteral("a b")}}},
        {"numeric order", QStringLiteral("ab cd ef"),
         QStringLiteral(R"([{"formulaLatex":"F","formulaLocation":"5"},{"formulaLatex":"T","formulaLocation":"2"}])"),
         {{false, QStringLiteral("ab")}, {true, QStringLiteral("T")}, {false, QStringLiteral("cd")},
          {true, QStringLiteral("F")}, {false, QStringLiteral("ef")}}},
        {"ten after two", QStringLiteral("0123456789 x"),
         QStringLiteral(R"([{"formulaLatex":"B","formulaLocation":"10"},{"formulaLatex":"A","formulaLocation":"2"}])"),
         {{false, QStringLiteral("01")}, {true, QStringLiteral("A")}, {false, QStringLiteral("3456789")},
          {true, QStringLiteral("B")}, {false, QStringLiteral("x")}}},
        {"same location keeps the last", QStringLiteral("a "),
         QStringLiteral(R"([{"formulaLatex":"P","formulaLocation":"1"},{"formulaLatex":"Q","formulaLocation":"1"}])"),
         {{false, QStringLiteral("a")}, {true, QStringLiteral("Q")}}},
        {"location past the end", QStringLiteral("ab"),
         QStringLiteral(R"([{"formulaLatex":"Z","formulaLocation":"9"}])"),
         {{false, QStringLiteral("ab")}, {true, QStringLiteral("Z")}}},
        {"formula only", QStringLiteral(" "), QStringLiteral(R"([{"formulaLatex":"y","formulaLocation":"0"}])"),
         {{true, QStringLiteral("y")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list that is missing, empty or has no usable record must give the whole text as one
        // run, with its space kept.
        EXPECT_EQ(Builder::textRuns(c.text, c.formulas), c.runs);
    }
}

TEST(TextPrint, FormulaSizesFollowTheItemFont)
{
    Builder builder;
    // The raw string keeps both backslashes, and JSON reading turns them into the single one of
    // the formula source.
    const QString formula = QStringLiteral(R"([{"formulaLatex":"\\frac{a}{b}","formulaLocation":"1"}])");
    startWithRoot(builder, QStringLiteral("a b"), formula);
    builder.showNodeText(QStringLiteral("a b"), formula, QImage(), 1, QSizeF(), true);
    builder.showNodeText(QStringLiteral("a b"), formula, QImage(), 2, QSizeF(), false);
    const QList<Placement> texts = ofKind(builder, Placement::Text);
    ASSERT_EQ(texts.size(), 3);
    // A formula is set 2 points larger than the font of its item: 20 gives 22 for the root and 15
    // gives 17 for the first level.
    EXPECT_EQ(texts[0].formulaSizes, QList<double>{22});
    EXPECT_EQ(texts[1].formulaSizes, QList<double>{17});
    EXPECT_EQ(texts[2].formulaSizes, QList<double>{15});
    // The root keeps its brackets around the runs.
    EXPECT_EQ(texts[0].runs.first().text, QStringLiteral("["));
    // The brackets are runs of their own, so the first is "[" and not "[a".
    EXPECT_EQ(texts[0].runs.last().text, QStringLiteral("]"));
}

TEST(TextPrint, PictureNodePrintsItsPictureAtItsSize)
{
    Builder builder;
    startWithRoot(builder, QStringLiteral("Root"));
    // The image has 40 x 30 pixels but is placed at the 300 x 200 passed with it, so the size
    // argument decides the frame.
    builder.showNodeText(QStringLiteral("caption"), QString(), picture({40, 30}), 1, QSizeF(300, 200), true);
    const QList<Placement> pictures = ofKind(builder, Placement::Picture);
    ASSERT_EQ(pictures.size(), 1);
    const double rootFitted = ofKind(builder, Placement::Text)[0].frame.height() - 5;
    EXPECT_EQ(pictures[0].frame, QRectF(105, 120 + rootFitted + 10, 300, 200));
    // The one text is the root's.
    EXPECT_EQ(ofKind(builder, Placement::Text).size(), 1); // no caption
    EXPECT_EQ(ofKind(builder, Placement::Bullet).size(), 1);
}

TEST(TextPrint, PageBreakAtTheBottomOfTheContentArea)
{
    Builder builder;
    startWithRoot(builder, QStringLiteral("Root"));
    // This is the y at which the next item starts, with the 10 points of spacing already added.
    const double afterRoot = builder.pageTotalHeight;
    // Fill to exactly 1205: stays on page 0.
    const double exact = 1205 - afterRoot - 10;
    builder.showNodeText(QString(), QString(), picture({4, 4}), 2, QSizeF(100, exact), false);
    EXPECT_EQ(builder.pageNum, 0);
    EXPECT_DOUBLE_EQ(builder.pageTotalHeight, 1205);
    EXPECT_EQ(builder.documentSize().height(), 1265);
    // The next item passes 1205: a new page, the item at y = 120.
    builder.showNodeText(QString(), QString(), picture({4, 4}), 2, QSizeF(100, 1), false);
    EXPECT_EQ(builder.pageNum, 1);
    const Placement moved = ofKind(builder, Placement::Picture).last();
    EXPECT_EQ(moved.page, 1);
    EXPECT_EQ(moved.frame, QRectF(130, 120, 100, 1));
    // The total starts again at 120 on a new page: 120 + 1 + 10 = 131.
    EXPECT_DOUBLE_EQ(builder.pageTotalHeight, 131);
    // Pages lie below each other in one document. Each further page adds 1285, its own 1265 and a
    // gap of 20, while frames of placements stay relative to their page.
    EXPECT_EQ(builder.documentSize().height(), 1265 + 1285);
    ASSERT_EQ(builder.pageViewArr().size(), 2);
    EXPECT_EQ(builder.pageViewArr()[1]->frame(), QRectF(0, 1285, 894, 1265));

    // An item taller than the content area gets a page of its own and runs
    // past the bottom margin.
    builder.showNodeText(QString(), QString(), picture({4, 4}), 2, QSizeF(100, 1200), false);
    // On page 1 the total would be 131 + 1200 + 10 = 1341, so page 2 is opened. The item would
    // pass 1205 there too, but the break is made only once.
    EXPECT_EQ(builder.pageNum, 2);
    EXPECT_EQ(ofKind(builder, Placement::Picture).last().frame, QRectF(130, 120, 100, 1200));
    EXPECT_EQ(builder.documentSize().height(), 1265 + 2 * 1285);

    // Page numbers count from 1 at x = 794 above the rule on every page.
    const QList<Placement> numbers = ofKind(builder, Placement::PageNumber);
    ASSERT_EQ(numbers.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(numbers[k].page, k);
        EXPECT_EQ(numbers[k].text, QString::number(k + 1));
        EXPECT_EQ(numbers[k].frame.x(), 794);
        EXPECT_DOUBLE_EQ(numbers[k].frame.bottom(), 75);
    }
}

TEST(TextPrint, TextItemBreaksWithItsFrameAndAdvance)
{
    Builder builder;
    startWithRoot(builder, QStringLiteral("Root"));
    builder.showNodeText(QStringLiteral("probe"), QString(), QImage(), 2, QSizeF(), false);
    const double h = ofKind(builder, Placement::Text).last().frame.height() - 5;
    // Leave exactly h + 10 minus a little: the text no longer fits.
    const double gap = 1205 - builder.pageTotalHeight - (h + 10) + 0.5;
    builder.showNodeText(QString(), QString(), picture({4, 4}), 2, QSizeF(50, gap - 10), false);
    ASSERT_EQ(builder.pageNum, 0);
    builder.showNodeText(QStringLiteral("probe"), QString(), QImage(), 2, QSizeF(), false);
    EXPECT_EQ(builder.pageNum, 1);
    // The width is compared with itself, as it depends on the font; only position and height are
    // fixed here.
    EXPECT_EQ(ofKind(builder, Placement::Text).last().frame, QRectF(130, 120, ofKind(builder, Placement::Text).last().frame.width(), h + 5));
    // The advance uses the fitted height h, not the frame's h + 5.
    EXPECT_DOUBLE_EQ(builder.pageTotalHeight, 120 + h + 10);
}

TEST(TextPrint, RenderedPagesAndTheNotification)
{
    Builder builder;
    // Location 4 is the second of the two spaces after "Let", so the first one remains before the
    // formula.
    const QString formula = QStringLiteral(R"([{"formulaLatex":"\\sqrt{x^{2}+1}","formulaLocation":"4"}])");
    startWithRoot(builder, QStringLiteral("二次函数"));
    builder.showNodeText(QStringLiteral("Area  of a circle"), QStringLiteral(R"([{"formulaLatex":"\\pi r^{2}","formulaLocation":"5"}])"),
                         QImage(), 1, QSizeF(), true);
    builder.showNodeText(QStringLiteral("Let  be the norm"), formula, QImage(), 2, QSizeF(), false);
    builder.showNodeText(QString(), QString(), picture({300, 200}), 2, QSizeF(300, 200), false);
    // These items are there to push the text onto a second page.
    for (int i = 0; i < 40; ++i)
        builder.showNodeText(QStringLiteral("点 %1 of the second page").arg(i), QString(), QImage(), 3, QSizeF(), false);
    ASSERT_GE(builder.pageViewArr().size(), 2);

    QList<QImage> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("textPrintEnd"), QVariant(), nullptr,
        [&](const Notification& n) { posted = n.object.value<QList<QImage>>(); });
    // The notification has to arrive during this call, because the observer is removed right after
    // it.
    const QList<QImage> images = builder.getTextImageArr();
    // The observer writes to the local list posted, so it is removed before the assertions, which
    // can leave the test early.
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_EQ(images.size(), builder.pageViewArr().size());
    // The loop compares constBits() because bits() would detach a shared image and make the
    // addresses differ.
    ASSERT_EQ(posted.size(), images.size());
    for (int k = 0; k < images.size(); ++k) {
        const QImage& page = images[k];
        EXPECT_EQ(page.size(), QSize(894, 1265));
        EXPECT_EQ(page.format(), QImage::Format_RGB32);
        EXPECT_EQ(page.devicePixelRatio(), 1);
        // No second copy: the posted list shares the pages.
        EXPECT_EQ(posted[k].constBits(), page.constBits());
        // The rule is dark, its gap white, the corner mark grey.
        EXPECT_LT(qGray(page.pixel(200, 80)), 60);
        EXPECT_EQ(QColor(page.pixel(894 - 105, 80)), QColor(Qt::white));
        // The open range from 60 to 200 tells the grey mark from both the dark rule and the white
        // paper.
        const int mark = qGray(page.pixel(65, 110));
        EXPECT_GT(mark, 60);
        EXPECT_LT(mark, 200);
        page.save(QStringLiteral("text_print_page%1.png").arg(k));
    }
    // The picture shows on page 0 at its frame.
    const Placement pic = ofKind(builder, Placement::Picture).first();
    // The frame is relative to its page and the pixel ratio is 1, so its centre can be used
    // directly as a pixel position.
    EXPECT_EQ(QColor(images[0].pixel(pic.frame.center().toPoint())), QColor(30, 120, 200));
}
