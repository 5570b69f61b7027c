// Node view structure: subviews and their geometry, switch and more
// button, frames, picture scaling, the stored default alignment.

#include "node_fixture.h"

#include "mapview/node/ImageDownloader.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "LoopbackHttpServer.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QUrl>

// Checks the parts a node view builds and places: the switch that collapses children, a root's
// more button, content, label and picture frames, and the loading of pictures. Some tests wire
// bare views by hand, setting parent link and child list separately; others store a map and load
// its views. In the hand-wired tests setFrame does most of the work, since it creates, moves and
// removes the switch and places the parts again from the node's current state. Picture tests also
// need the event loop to run before they look at the result.
TEST(NodeSwitchView, ShowsShrinkUntilCollapsed)
{
    PXNodeSwitchView view(QRectF(0, 0, 15, 15));
    EXPECT_EQ(view.currentImageName(), "shrink");
    EXPECT_FALSE(view.hideSubNode());
    EXPECT_FALSE(view.currentImage().isNull());
    view.setHideSubNode(true);
    EXPECT_EQ(view.currentImageName(), "enlarge");
    EXPECT_TRUE(view.hideSubNode());
    EXPECT_TRUE(view.isSelected());
    // Selection and collapse are one state seen from two sides: collapsing selected the view, and
    // clearing the selection expands it again and brings the image back.
    view.setIsSelected(false);
    EXPECT_EQ(view.currentImageName(), "shrink");
    EXPECT_FALSE(view.hideSubNode());
}

TEST_F(NodeTest, AZeroSizedNodeGivesNegativeSizesUnclamped)
{
    // The braces matter: with round ones this line would declare a function instead of a view.
    PXMapNodeView view{QRectF()};
    // Vertical engine: outer border 4, root gaps 8.
    EXPECT_EQ(view.contentView()->frame(), QRectF(4, 4, -8, -8));
    ASSERT_NE(view.contentImgView(), nullptr);
    // Nothing is clamped at zero: the content is 0 - 2 * 4 = -8 wide, and the picture view loses
    // another 2 * 8, which gives -24.
    EXPECT_EQ(view.contentImgView()->frame(), QRectF(13, 11, -24, -24));
    EXPECT_EQ(view.functionLabel()->frame(), QRectF(4, 18, 152, 100000));
    EXPECT_TRUE(view.signContentMapView()->isHidden());
    // The label does not follow the negative content width. It gets 152, and the remembered width
    // must agree with the frame checked above.
    EXPECT_EQ(view.lastLabelWidth, 152);
}

TEST_F(NodeTest, SwitchAndMoreButtonFollowTheTree)
{
    PXMapNodeView root{QRectF(0, 0, 100, 40)};
    root.type = PXMapNode::Root;
    auto *mid = new PXMapNodeView(QRectF(0, 0, 80, 30));
    auto *leaf = new PXMapNodeView(QRectF(0, 0, 80, 30));
    // The parent link and the parent's child list are two separate things, so both are set for
    // each pair.
    mid->setSupNode(&root);
    root.subNodes = {mid};
    leaf->setSupNode(mid);
    mid->subNodes = {leaf};

    // The frames are set again once the tree is complete, because setFrame decides from the
    // children whether a switch is needed.
    root.setFrame(QRectF(0, 0, 100, 40));
    mid->setFrame(QRectF(0, 0, 80, 30));
    EXPECT_EQ(root.nodeSwitch(), nullptr) << "a root never shows a switch";
    ASSERT_NE(mid->nodeSwitch(), nullptr);
    EXPECT_EQ(mid->nodeSwitch()->frame().size(), QSizeF(15, 15));
    // Takes the leaf off the list but does not delete it; the leaf is still linked to mid and is
    // detached and deleted at the end.
    mid->subNodes.clear();
    mid->setFrame(QRectF(0, 0, 81, 30));
    EXPECT_EQ(mid->nodeSwitch(), nullptr) << "the last child gone, the switch goes";

    mid->setIsContentMapNode(true);
    EXPECT_EQ(mid->moreBtn(), nullptr) << "only a root has a more button";
    root.setIsContentMapNode(true);
    ViewItem *button = root.moreBtn();
    ASSERT_NE(button, nullptr);
    // The button is centred on the bottom edge of the 100 by 40 root: x = 50 - 7.5 = 42.5 and y =
    // 40 - 15 = 25.
    EXPECT_EQ(button->frame(), QRectF(50 - 7.5, 40 - 15, 15, 15));
    EXPECT_FALSE(button->isHidden());
    root.setIsContentMapNode(false);
    // Turning the flag off hides the button instead of destroying it, so the pointer stays the
    // same through off and on.
    EXPECT_EQ(root.moreBtn(), button);
    EXPECT_TRUE(button->isHidden());
    root.setIsContentMapNode(true);
    EXPECT_EQ(root.moreBtn(), button);
    EXPECT_FALSE(button->isHidden());
    leaf->setSupNode(nullptr);
    delete leaf;
}

TEST_F(NodeTest, SetFrameCutsEveryComponentTowardZero)
{
    PXMapNodeView view{QRectF()};
    // Cutting toward zero differs from rounding down for negative values: -3.7 becomes -3, not -4.
    // Each component is cut on its own, so the right edge goes from 111.4 to 110.
    view.setFrame(QRectF(10.9, -3.7, 100.5, 40.99));
    EXPECT_EQ(view.frame(), QRectF(10, -3, 100, 40));
    EXPECT_EQ(view.newRect(), QRectF(10, -3, 100, 40));
}

// A frame set again at the same size, in place or moved, still brings back
// whatever changed in the node since its parts were placed.
TEST_F(NodeTest, AFrameOfTheSameSizePlacesPartsThatChangedSince)
{
    PXMapNodeView root{QRectF(0, 0, 100, 40)};
    root.type = PXMapNode::Root;
    PXMapNodeView *mid = viewOf(node("mid", QStringLiteral("mid"), 1));
    PXMapNodeView *leaf = viewOf(node("leaf", QStringLiteral("leaf"), 2));
    mid->setSupNode(&root);
    root.subNodes = {mid};
    const QRectF f(10, 20, 80, 40);
    mid->setFrame(f);
    EXPECT_EQ(mid->nodeSwitch(), nullptr);
    // The content frame without a switch, kept as the baseline for the room the switch takes
    // later.
    const QRectF content = mid->contentView()->frame();

    // A child listed without the setter: the same frame makes the switch
    // and reserves its room (vertical engine: centred, 4 up).
    leaf->setSupNode(mid);
    mid->subNodes = {leaf};
    mid->setFrame(f);
    ASSERT_NE(mid->nodeSwitch(), nullptr);
    // The centre position (80 - 15) / 2 = 32.5 is cut to 32.
    EXPECT_EQ(mid->nodeSwitch()->frame(), QRectF(32, 4, 15, 15));
    // The switch's height of 15 comes off the top of the content: y grows by 15 and the height
    // shrinks by 15, so the bottom edge stays where it was.
    EXPECT_EQ(mid->contentView()->frame(), QRectF(content.x(), content.y() + 15, content.width(), content.height() - 15));
    const QRectF placed = mid->contentView()->frame();
    const QRectF label = mid->functionLabel()->frame();

    // A move alone keeps every part where it is in the node, and the areas.
    TrackingArea *area = mid->trackingArea();
    // The pointers are kept so that the checks after the move can tell whether the areas were
    // replaced or left alone.
    TrackingArea *contentArea = mid->contentViewArea();
    mid->setFrame(f.translated(300, -50));
    EXPECT_EQ(mid->frame(), f.translated(300, -50));
    EXPECT_EQ(mid->newRect(), f.translated(300, -50));
    EXPECT_EQ(mid->contentView()->frame(), placed);
    EXPECT_EQ(mid->functionLabel()->frame(), label);
    EXPECT_EQ(mid->nodeSwitch()->frame(), QRectF(32, 4, 15, 15));
    EXPECT_EQ(mid->trackingArea(), area);
    EXPECT_EQ(mid->contentViewArea(), contentArea);
    // So does a move to the parent's other side (this engine's parts do not
    // follow the side).
    mid->setFrame(f.translated(-300, 0));
    EXPECT_EQ(mid->contentView()->frame(), placed);
    EXPECT_EQ(mid->nodeSwitch()->frame(), QRectF(32, 4, 15, 15));

    // A label put elsewhere comes back; a label width lowered is raised again.
    mid->functionLabel()->setFrame(QRectF(0, 0, 5, 5));
    // The content width less both side gaps is the value setFrame has to restore; 1 is far below
    // it, so an unchanged value would be noticed.
    mid->lastLabelWidth = 1;
    mid->setFrame(f);
    EXPECT_EQ(mid->functionLabel()->frame(), label);
    EXPECT_EQ(mid->lastLabelWidth, placed.width() - 2 * mid->leftGap);

    // The record collapsed behind the switch's back: the switch follows it.
    mid->nodeModel->PXNodeBaseModel::setHideSubNode(true);
    // The base class's setter changed the record without the view hearing of it, so the switch
    // catches up at the next setFrame. Shifting by 1 and then returning to f covers both
    // directions of the change.
    mid->setFrame(f.translated(1, 0));
    EXPECT_TRUE(mid->nodeSwitch()->hideSubNode());
    mid->nodeModel->PXNodeBaseModel::setHideSubNode(false);
    mid->setFrame(f);
    EXPECT_FALSE(mid->nodeSwitch()->hideSubNode());

    // Another engine places the parts its own way at the same size.
    mid->setLayoutUtilWithLayoutType(1);
    mid->setFrame(f);
    // This engine puts the switch at the right edge, x = 80 - 15 - 4 = 61, centred vertically at
    // (40 - 15) / 2 = 12.5, cut to 12.
    EXPECT_EQ(mid->nodeSwitch()->frame(), QRectF(80 - 15 - 4, 12, 15, 15));

    // The two-sided engine puts the switch on the side away from the
    // parent: the same size on the parent's other side moves it there.
    mid->setLayoutUtilWithLayoutType(2);
    mid->setFrame(f);
    EXPECT_EQ(mid->nodeSwitch()->frame().x(), 80 - 15 - 4);
    mid->setFrame(f.translated(-300, 0));
    // With the node at x = -290 the parent lies to its right, so the switch moves to the left
    // border at 4. Going back to f must return it to 61, although the size did not change in
    // either step.
    EXPECT_EQ(mid->nodeSwitch()->frame().x(), 4);
    mid->setFrame(f);
    EXPECT_EQ(mid->nodeSwitch()->frame().x(), 80 - 15 - 4);

    // The last child gone, the same frame removes the switch.
    mid->subNodes.clear();
    mid->setFrame(f);
    EXPECT_EQ(mid->nodeSwitch(), nullptr);
    // The links are cut in both directions before root, a local object, goes out of scope.
    leaf->setSupNode(nullptr);
    mid->setSupNode(nullptr);
    root.subNodes.clear();
}

TEST(NodeResizeImage, KeepsThePictureWholeAndCentred)
{
    QImage tall(100, 200, QImage::Format_ARGB32);
    tall.fill(QColor(200, 30, 30));
    // The scale is 1 because the height of 200 already fits. The picture is 100 wide in a field of
    // 200, which leaves transparent bands of 50 on each side: x = 10 and x = 190 fall into the
    // bands, x = 100 into the picture.
    const QImage out = PXMapNodeView::resizeImage(tall, QSizeF(200, 200));
    ASSERT_EQ(out.size(), QSize(200, 200));
    EXPECT_EQ(qAlpha(out.pixel(10, 100)), 0) << "band on the left";
    EXPECT_EQ(qAlpha(out.pixel(190, 100)), 0) << "band on the right";
    EXPECT_EQ(QColor(out.pixel(100, 5)), QColor(200, 30, 30)) << "full height";
    EXPECT_EQ(QColor(out.pixel(100, 195)), QColor(200, 30, 30));
    // A target with a zero or negative side is replaced by 50 by 50.
    EXPECT_EQ(PXMapNodeView::resizeImage(tall, QSizeF(0, -5)).size(), QSize(50, 50));
    // A picture with a zero side is no picture.
    EXPECT_EQ(qAlpha(PXMapNodeView::resizeImage(QImage(), QSizeF(20, 20)).pixel(10, 10)), 0);
}

TEST_F(NodeTest, LoadingStoresTheDefaultAlignmentAndPicksSubviewsByType)
{
    struct Case {
        const char *id;
        quint64 type;
        quint64 expected;
    };
    // The columns are identifier, node type and the alignment expected after loading: main nodes
    // get 3, annotations and picture nodes 1.
    const Case cases[] = {{"main", 1, 3}, {"note", 3, 1}, {"pic", 4, 1}};
    PXNodeModelList mains;
    for (const Case &c : cases)
        mains.append(node(c.id, QStringLiteral("t"), c.type));
    auto map = storedMap(0, 0, mains);
    PXMapNodeView *root = loadViews(map);
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].id);
        // Read from the database rather than from the view, which shows that loading wrote the
        // default and did not just apply it on screen.
        EXPECT_EQ(nodeColumn("alignment", cases[i].id).toULongLong(), cases[i].expected);
        PXMapNodeView *v = child(root, i);
        ASSERT_NE(v, nullptr);
        // Has to come before the check of the sign: a text node's sign is not yet a subview until
        // the node is shown, so the test would otherwise fail for types 1 and 3.
        v->showVisiableNode(true);
        const bool picture = cases[i].type == 4;
        EXPECT_EQ(v->contentImgView() != nullptr, picture) << "only picture nodes keep a picture view";
        EXPECT_EQ(v->signContentMapView()->superview() == v, !picture) << "picture nodes never show the sign";
    }
}

TEST_F(NodeTest, ALoadedPictureNodeShowsItsStoredPictureInItsPictureView)
{
    QImage source(40, 30, QImage::Format_RGB32);
    source.fill(Qt::darkMagenta);
    auto pic = node("pic", QString(), 4);
    auto text = node("text", QStringLiteral("t"), 2);
    auto map = storedMap(0, 0, {pic, text});
    // The picture is stored before the views are loaded, so the view has to find it through the
    // record.
    ASSERT_TRUE(pic->attachNSImage(source, true));
    PXMapNodeView *root = loadViews(map);
    ASSERT_NE(root, nullptr);
    PXMapNodeView *v = child(root, 0);
    ASSERT_NE(v, nullptr);
    v->showVisiableNode(true);
    v->loadAllImageURL();
    // Delivers what loadAllImageURL() may have posted; without a turn of the event loop the
    // picture view could still be empty at the checks below.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    ASSERT_NE(v->contentImgView(), nullptr);
    EXPECT_EQ(v->contentImgView()->superview(), v);
    EXPECT_EQ(v->contentImgView()->image().size(), QSize(40, 30));
    const QColor shown = v->contentImgView()->image().pixelColor(5, 5);   // stored compressed
    // Dark magenta is (128, 0, 128). The deviations of the three channels are added up and may
    // reach 6: a pixel of (126, 1, 130) gives 2 + 1 + 2 = 5 and passes.
    EXPECT_LE(qAbs(shown.red() - 128) + qAbs(shown.green()) + qAbs(shown.blue() - 128), 6) << shown.name().toStdString();
    EXPECT_NE(v->signContentMapView()->superview(), v);
    PXMapNodeView *t = child(root, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->contentImgView(), nullptr);
    EXPECT_NE(t->signContentMapView()->superview(), t) << "the sign joins when the node is shown";
    t->showVisiableNode(true);
    EXPECT_EQ(t->signContentMapView()->superview(), t);
}

TEST_F(NodeTest, APictureDownloadedFromItsAddressIsStoredAndShown)
{
    QImage source(40, 30, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, "PNG"));
    }
    Loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // The handler captures the bytes by value, so it does not depend on the local buffer when the
    // request arrives.
    server.route("/source.png", [png](const Loopback::RecordedRequest &) {
        return Loopback::ScriptedReply::text(png, "image/png");
    });
    // The permission is a static setting that outlives this test's objects, so it is taken back at
    // the end.
    ImageDownloader::setLoopbackHttpAllowedForTests(true);
    auto pic = node("pic", QString(), 4);
    pic->setContentImageURL(server.url(QStringLiteral("/source.png")).toString());
    auto map = storedMap(0, 0, {pic});
    PXMapNodeView *root = loadViews(map);
    PXMapNodeView *v = child(root, 0);
    ASSERT_NE(v, nullptr);
    v->loadAllImageURL();
    // Polls up to 100 times for 20 ms, about two seconds, and stops as soon as the picture is
    // there. qWait keeps events running, which a plain sleep would not.
    for (int i = 0; i < 100 && v->contentImage().isNull(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(v->contentImage().isNull());
    EXPECT_EQ(v->contentImage().size(), QSize(40, 30));
    EXPECT_TRUE(QFile::exists(v->nodeModel->imagePath())) << "the picture file is written";

    // A failed download leaves the placeholder.
    auto missing = node("missing", QString(), 4);
    missing->setContentImageURL(server.url(QStringLiteral("/nothing.png")).toString());
    // This node belongs to no stored map, so its link to the map is set by hand before a view is
    // made for it.
    missing->setMapModelLink(map);
    PXMapNodeView *w = viewOf(missing);
    w->loadImageURL(128);
    // A picture that must not appear cannot be polled for, hence the fixed wait.
    QTest::qWait(100);
    EXPECT_TRUE(w->contentImage().isNull());
    ImageDownloader::setLoopbackHttpAllowedForTests(false);
}
