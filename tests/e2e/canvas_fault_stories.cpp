// What the canvas shows is what it would show painted afresh: a node whose
// text shrinks in an edit leaves no pixels of its old text behind, nodes that
// slide to their places (the canvas scrolled meanwhile or not) leave none of
// their old pictures, nodes a pass leaves in place do not slide, keys typed
// faster than frames leave no caret behind a letter, switches repainted in
// parts look as in a whole repaint, slides far from the view land at once
// and play when the view comes over them, and a map grown by inserts is
// placed as a fresh open of the same map places it.

#include "e2e_fixture.h"
#include "pixel_compare.h"

#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/PXClipView.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

namespace {

// The window as the event loop painted it, once the events queued are
// handled.
QImage shownPixels(QWidget *window)
{
    deliverQueuedEvents();
    return backingStorePixels(window);
}

} // namespace

class CanvasFaultStory : public AppStory
{
protected:
    // Until the canvas's animations have played and their last frames are
    // painted.
    bool settled(PXMainViewController *c) { return animationEnded(c); }
    // The canvas's viewport in its window's coordinates.
    static QRect viewportInWindow(PXMainViewController *c)
    {
        QWidget *viewport = viewportOf(c);
        return QRect(viewport->mapTo(windowOf(c), QPoint(0, 0)), viewport->size());
    }
    // The pixels of the canvas's viewport, as the event loop painted them,
    // that differ from a fresh paint of the window, leaving out `skip`;
    // both pictures are saved under `name` when screenshots are asked for.
    static int unlikeAFreshPaint(PXMainViewController *c, const QString &name, const QRect &skip = {})
    {
        const QImage shown = shownPixels(windowOf(c));
        const QImage fresh = freshPaintPixels(windowOf(c));
        if (const char *dir = std::getenv("PLEXORA_SCREENSHOT_DIR")) {
            shown.save(QDir(dir).filePath(name + QStringLiteral("-shown.png")));
            fresh.save(QDir(dir).filePath(name + QStringLiteral("-fresh.png")));
        }
        return differingPixels(shown, fresh, viewportInWindow(c), skip);
    }
    // The caret's place in the window, a pixel wider each way, whether it
    // is blinked on or off: the blink may turn between the two pictures.
    static QRect caretInWindow(PXMainViewController *c, PXMapNodeView *node)
    {
        PXFunctionLabel *label = node->functionLabel();
        QRectF caret;
        for (QGraphicsItem *child : label->childItems())
            if (child->boundingRect().width() <= 2)
                caret = caret.united(child->sceneBoundingRect());
        if (caret.isNull())
            return {};
        const QRect inView = canvasOf(c)->clipView()->mapFromScene(caret).boundingRect();
        return QRect(viewportOf(c)->mapTo(windowOf(c), inView.topLeft()), inView.size()).adjusted(-2, -2, 2, 2);
    }
};

// ---- A node's text replaced in an edit ---------------------------------------------
//
// Space edits the selected node with its text selected; what is typed
// replaces it and the node shrinks (or grows) as it is typed. The window
// then shows what a paint of the whole window shows, the suggestion popup
// open or not: nothing of the old text stays beside the node.

struct ReplaceRow
{
    const char *name;
    const char *before;
    const char *typed;
    bool suggestions;
};

class ReplaceTextStory : public CanvasFaultStory, public ::testing::WithParamInterface<ReplaceRow>
{
};

TEST_P(ReplaceTextStory, LeavesNoOldTextBehind)
{
    const ReplaceRow &row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    if (!row.suggestions)
        delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    PXMapNodeView *node = addChild(c, QString::fromUtf8(row.before));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(settled(c));
    const QRectF wide = node->sceneBoundingRect();
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == node; }));
    type(c, QString::fromUtf8(row.typed));
    ASSERT_EQ(node->functionLabel()->text(), QString::fromUtf8(row.typed));
    if (row.suggestions) {
        ASSERT_TRUE(waitFor([c] { return c->mapView()->matchViewVisible(); }));
    }
    ASSERT_TRUE(settled(c));
    EXPECT_LT(node->sceneBoundingRect().width(), wide.width());
    EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("replace-%1").arg(QLatin1String(row.name)), caretInWindow(c, node)),
              0);
}

static const ReplaceRow kReplaceRows[] = {
    {"LongByShortWithPopup", "rulequotient rule", "ab", true},
    {"LongByShortNoPopup", "rulequotient rule", "ab", false},
    {"WrappedByOneWord", "Forces and motion of bodies under gravity and friction on a slope", "sum", false},
};

INSTANTIATE_TEST_SUITE_P(Canvas, ReplaceTextStory, ::testing::ValuesIn(kReplaceRows),
                         [](const ::testing::TestParamInfo<ReplaceRow> &info) { return std::string(info.param.name); });


// ---- A node added with its animation -----------------------------------------------
//
// Tab adds a sibling and the nodes below it slide to their new places; the
// user may scroll the canvas while they slide. Once the animation has
// played, the window shows what a paint of the whole window shows: no
// part of a sliding node's old picture stays behind.

struct AnimatedInsertRow
{
    const char *name;
    int scrollFirst;   // pixels the canvas is scrolled down before the insert
    int scrollBy;      // and while the nodes slide
};

class AnimatedInsertStory : public CanvasFaultStory, public ::testing::WithParamInterface<AnimatedInsertRow>
{
};

TEST_P(AnimatedInsertStory, EndsAsAFreshPaint)
{
    const AnimatedInsertRow &row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    const QStringList texts{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_NE(addChild(c, texts[i], i == 0 ? Qt::Key_Return : Qt::Key_Tab), nullptr) << texts[i].toStdString();
        ASSERT_TRUE(settled(c));
    }
    // The new node goes after the selected "third"; the map grows and the
    // nodes above and below it slide.
    const QString text = QStringLiteral("fourth");
    QScrollBar *bar = canvasOf(c)->clipView()->verticalScrollBar();
    bar->setValue(bar->value() + row.scrollFirst);
    ASSERT_TRUE(settled(c));
    // The slide is held where the story puts it, however slow the machine.
    PXMapView *canvas = canvasOf(c);
    canvas->holdPacedPlayerForTesting(row.scrollBy != 0);
    key(c, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([canvas] { return canvas->animationRunning(); }));
    if (row.scrollBy != 0) {
        // A third of the slide played and painted.
        auto *player = canvas->findChild<QVariantAnimation *>();
        ASSERT_NE(player, nullptr);
        player->setCurrentTime(player->duration() / 3);
        deliverQueuedEvents();
        const int before = bar->value();
        bar->setValue(before + row.scrollBy);
        ASSERT_NE(bar->value(), before) << "the canvas can scroll";
        ASSERT_TRUE(canvas->animationRunning()) << "scrolled while the nodes slide";
        deliverQueuedEvents();
        canvas->holdPacedPlayerForTesting(false);
    }
    ASSERT_TRUE(settled(c));
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    PXMapNodeView *node = editedNode(c);
    EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("insert-%1").arg(QLatin1String(row.name)), caretInWindow(c, node)),
              0);
    // The new node takes its text as any other.
    type(c, text);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    EXPECT_EQ(node->functionLabel()->text(), text);
}

static const AnimatedInsertRow kAnimatedInsertRows[] = {
    {"Still", 0, 0},
    {"ScrolledDown", 0, 23},
    {"ScrolledUp", 60, -37},
};

INSTANTIATE_TEST_SUITE_P(Canvas, AnimatedInsertStory, ::testing::ValuesIn(kAnimatedInsertRows),
                         [](const ::testing::TestParamInfo<AnimatedInsertRow> &info) {
                             return std::string(info.param.name);
                         });

// ---- Nodes that stay do not slide ---------------------------------------------------
//
// In a new map the canvas keeps its size as nodes are added, so the root's
// place stays; centred on the canvas it falls between two whole points when
// the canvas and the root differ in width by an odd number, and its frame
// keeps the whole point below. A node that a layout pass (an insert, the
// end of an edit) leaves where it stands does not slide half a point and
// back: every node that slides ends where it did not stand.

TEST_F(CanvasFaultStory, NodesThatStayDoNotSlide)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    PXMapView *canvas = canvasOf(c);
    PXMapNode *root = canvas->node();
    ASSERT_NE(root, nullptr);
    const auto rootBetweenPoints = [&] {
        return std::fmod(canvas->size().width() - root->frame().width(), 2.0) != 0;
    };
    ASSERT_NE(addChild(c, QStringLiteral("first")), nullptr);
    ASSERT_TRUE(settled(c));
    // A window one pixel wider widens the canvas by one at the next insert.
    bool between = rootBetweenPoints();
    for (int tries = 0; tries < 2 && !between; ++tries) {
        windowOf(c)->resize(windowOf(c)->width() + 1, windowOf(c)->height());
        ASSERT_NE(addChild(c, QStringLiteral("more"), Qt::Key_Tab), nullptr);
        ASSERT_TRUE(settled(c));
        between = rootBetweenPoints();
    }
    ASSERT_TRUE(between) << "the root stands between two whole points";
    // A key whose layout pass plays an animation: the nodes that slide,
    // while they slide, end where they did not stand.
    const auto passAfter = [&](const QString &what, const std::function<void()> &press) {
        std::map<PXMapNode *, QRectF> before;
        for (PXMapNode *n : nodesInPreorder(root))
            before[n] = n->frame();
        // The slide is held at its start until the sliding nodes are seen,
        // however slow the machine.
        canvas->holdPacedPlayerForTesting(true);
        press();
        const bool animated = waitFor([canvas] { return canvas->animationRunning(); });
        std::vector<PXMapNode *> sliding;
        for (PXMapNode *n : nodesInPreorder(root))
            if (n->moveAnimation)
                sliding.push_back(n);
        canvas->holdPacedPlayerForTesting(false);
        if (!animated)
            return testing::AssertionFailure() << what.toStdString() << ": no animation";
        if (!settled(c))
            return testing::AssertionFailure() << what.toStdString() << ": the animation did not end";
        for (PXMapNode *n : sliding)
            if (before.count(n) && n->frame() == before[n])
                return testing::AssertionFailure()
                    << what.toStdString() << ": a node slid and ended where it stood"
                    << (n == root ? " (the root)" : "");
        return testing::AssertionSuccess();
    };
    for (const QString &text : {QStringLiteral("second"), QStringLiteral("third")}) {
        EXPECT_TRUE(passAfter(QStringLiteral("insert before ") + text, [&] { key(c, Qt::Key_Tab); }));
        ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
        type(c, text);
        EXPECT_TRUE(passAfter(QStringLiteral("edit of ") + text, [&] { key(c, Qt::Key_Return); }));
        ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    }
}

// ---- Far from the view, slides land at once ---------------------------------------
//
// In a large map most of the nodes a deletion moves lie far beyond the
// view: their slides could not be seen, so they take their places as the
// pass places them. While the rest slides, scrolled or not, the window
// shows what a fresh paint shows, and the end leaves every node and
// connector at its place.

TEST_F(CanvasFaultStory, FarSlidesLandAtOnce)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    growMap(c->selectedMapModel(), 600, 6);
    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(settled(c));
    PXMapView *canvas = canvasOf(c);
    PXMapNode *root = canvas->node();
    ASSERT_NE(root, nullptr);

    // The first main node deleted, scrolled into the view: every node after
    // it moves.
    auto *main = dynamic_cast<PXMapNodeView *>(root->subNodes.first());
    ASSERT_NE(main, nullptr);
    const QSizeF viewSize = canvas->visibleRect().size();
    canvas->clipView()->scrollToPoint(main->frame().center() - QPointF(viewSize.width() / 2, viewSize.height() / 2));
    ASSERT_TRUE(settled(c));
    clickNode(c, main);
    ASSERT_TRUE(settled(c));
    const std::vector<PXMapNode *> deleted = nodesInPreorder(main);
    const std::set<PXMapNode *> going(deleted.begin(), deleted.end());
    std::vector<PXMapNode *> nodes;
    for (PXMapNode *n : nodesInPreorder(root))
        if (!going.count(n))
            nodes.push_back(n);
    std::map<PXMapNode *, QRectF> frames;
    for (PXMapNode *n : nodes)
        frames[n] = n->frame();
    const qsizetype mains = root->subNodes.size();
    // The slides are held at their start while the window is looked at,
    // however slow the machine.
    canvas->holdPacedPlayerForTesting(true);
    key(c, Qt::Key_Delete);
    // The question's first button deletes.
    QWidget *question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = QApplication::activePopupWidget()) != nullptr; }));
    QTest::keyClick(question->windowHandle(), Qt::Key_Return);
    ASSERT_EQ(root->subNodes.size(), mains - 1);
    ASSERT_TRUE(canvas->animationRunning());
    // Far nodes stand at their places already.
    int landed = 0;
    PXMapNode *far = nullptr;
    for (PXMapNode *n : nodes) {
        if (n->frame() == frames[n] || n->moveAnimation)
            continue;
        ++landed;
        EXPECT_EQ(n->frame(), n->newRect()) << n->text.toStdString();
        if (!far || std::abs(n->frame().x() - frames[n].x()) > std::abs(far->frame().x() - frames[far].x()))
            far = n;
    }
    EXPECT_GT(landed, 100);
    EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("far-slides-start")), 0);

    // Where the node that goes farthest was, while the rest slides.
    ASSERT_NE(far, nullptr);
    canvas->clipView()->scrollToPoint(frames[far].center() - QPointF(viewSize.width() / 2, viewSize.height() / 2));
    // (The scroll's repaint reaches the window in the event loop's next turn.)
    QApplication::processEvents();
    EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("far-slides-scrolled")), 0);

    canvas->holdPacedPlayerForTesting(false);
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("far-slides-end")), 0);
    for (PXMapNode *n : nodes) {
        SCOPED_TRACE(n->text.toStdString());
        EXPECT_FALSE(n->moveAnimation.has_value());
        EXPECT_TRUE(dynamic_cast<QGraphicsItem *>(n)->transform().isIdentity());
        EXPECT_EQ(n->frame(), n->newRect());
        if (const ShapeLayer *line = n->lineLayer.get()) {
            EXPECT_FALSE(line->pathAnimation().has_value());
            EXPECT_EQ(canvas->drawnPath(line), line->path());
        }
    }
}

// ---- Pasted nodes ------------------------------------------------------------------
//
// In a classical map, whose root, main and deeper nodes have fonts of three
// sizes, a main node with two children is copied and pasted under another
// main node: the pasted nodes show the deeper nodes' font at once, as the
// next start of the application shows them (their views were made before
// they joined their new parent, and took the font of a root and of main
// nodes), and the pasted node's label has no glow (a root's alone).

TEST_F(CanvasFaultStory, PastedNodesLookAsTheNextOpenShowsThem)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromTemplate(4);   // the first classical template
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    ASSERT_EQ(canvas->layoutType(), 2);
    PXMapNode *root = canvas->node();
    ASSERT_NE(root, nullptr);
    PXMapNodeView *copied = addChild(c, QStringLiteral("copied"));
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(settled(c));
    canvas->setSelectedNodes({copied});
    PXMapNodeView *deeper = addChild(c, QStringLiteral("one"));
    ASSERT_NE(deeper, nullptr);
    ASSERT_NE(addChild(c, QStringLiteral("two"), Qt::Key_Tab), nullptr);
    ASSERT_TRUE(settled(c));
    canvas->setSelectedNodes({root});
    PXMapNodeView *target = addChild(c, QStringLiteral("target"));
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(settled(c));
    ASSERT_EQ(copied->subNodes.size(), 2);
    const double deeperSize = deeper->font().pointSize;
    ASSERT_NE(deeperSize, copied->font().pointSize) << "main and deeper nodes have fonts of two sizes";
    ASSERT_FALSE(dynamic_cast<PXMapNodeView *>(root)->shadowPath().isEmpty()) << "the root's label glows";

    canvas->setSelectedNodes({copied});
    delegate().item(QStringLiteral("cpItem"))->trigger();
    canvas->setSelectedNodes({target});
    delegate().item(QStringLiteral("pasteItem"))->trigger();
    ASSERT_TRUE(waitFor([&] { return target->subNodes.size() == 1; }));
    ASSERT_TRUE(settled(c));
    const QList<PXMapNodeView *> pasted = nodeViewsBelow(target->subNodes.first());
    ASSERT_EQ(pasted.size(), 3);
    std::map<QString, FontRef> shown;
    for (PXMapNodeView *node : pasted) {
        EXPECT_EQ(node->font().pointSize, deeperSize) << node->functionLabel()->text().toStdString();
        // Only the root's label has the white glow along its edges.
        EXPECT_TRUE(node->shadowPath().isEmpty()) << node->functionLabel()->text().toStdString();
        shown[node->nodeModel->identifier()] = node->font();
    }

    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    int found = 0;
    for (PXMapNodeView *node : nodeViewsBelow(canvasOf(c)->node()))
        if (auto it = shown.find(node->nodeModel->identifier()); it != shown.end()) {
            ++found;
            const std::string text = node->functionLabel()->text().toStdString();
            EXPECT_EQ(node->font().name.toStdString(), it->second.name.toStdString()) << text;
            EXPECT_EQ(node->font().pointSize, it->second.pointSize) << text;
        }
    EXPECT_EQ(found, 3);
}

// A main node dragged with the mouse onto another main node becomes a
// deeper node, and shows the deeper nodes' font at once, as the next start
// shows it.

TEST_F(CanvasFaultStory, ADraggedNodeShowsTheFontOfItsNewLevel)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromTemplate(4);   // the first classical template
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    PXMapNode *root = canvas->node();
    ASSERT_NE(root, nullptr);
    PXMapNodeView *moved = addChild(c, QStringLiteral("moved"));
    ASSERT_NE(moved, nullptr);
    PXMapNodeView *host = addChild(c, QStringLiteral("host"), Qt::Key_Tab);
    ASSERT_NE(host, nullptr);
    PXMapNodeView *deeper = addChild(c, QStringLiteral("deeper"));
    ASSERT_NE(deeper, nullptr);
    ASSERT_TRUE(settled(c));
    ASSERT_EQ(moved->supNode(), root);
    ASSERT_EQ(deeper->supNode(), host);
    ASSERT_NE(moved->font().pointSize, deeper->font().pointSize) << "main and deeper nodes have fonts of two sizes";

    QWindow *window = windowOf(c)->windowHandle();
    const QPoint from = windowPointOf(c, viewportPointOf(c, moved));
    const QPoint to = windowPointOf(c, viewportPointOf(c, host));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(window, from + (to - from) * step / 10);
        QTest::qWait(20);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(waitFor([&] { return moved->supNode() == host; }));
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(moved->font().pointSize, deeper->font().pointSize);
    const QString id = moved->nodeModel->identifier();
    const FontRef shown = moved->font();

    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    bool found = false;
    for (PXMapNodeView *node : nodeViewsBelow(canvasOf(c)->node()))
        if (node->nodeModel->identifier() == id) {
            found = true;
            EXPECT_EQ(node->supNode()->text, QStringLiteral("host"));
            EXPECT_EQ(node->font().name.toStdString(), shown.name.toStdString());
            EXPECT_EQ(node->font().pointSize, shown.pointSize);
        }
    EXPECT_TRUE(found);
}

// ---- Keys faster than frames ------------------------------------------------------
//
// In a classical map, a new node's text typed 12 ms a key, as the window
// system delivers a fast typist's keys: a frame paints the label before its
// queued layout pass, which then runs in the paint and moves the caret. The
// window shows the text as a paint of the whole window shows it, with no
// caret left behind a letter.

TEST_F(CanvasFaultStory, KeysFasterThanFramesLeaveNoCaretBehind)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromTemplate(4);   // the first classical template
    ASSERT_NE(c, nullptr);
    // A main node left empty, and a child of it being edited.
    ASSERT_NE(addChild(c, QString()), nullptr);
    ASSERT_TRUE(settled(c));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    PXMapNodeView *node = editedNode(c);
    ASSERT_TRUE(settled(c));
    // Each key handled as it comes by the running event loop (not in one
    // batch), then a second for every frame to be painted.
    const QString text = QStringLiteral("abc");
    QEventLoop loop;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char letter = text[i].toLatin1();
        QTimer::singleShot(int(i) * 12, &loop,
                           [c, letter] { QTest::keyClick(windowOf(c)->windowHandle(), letter); });
    }
    QTimer::singleShot(int(text.size()) * 12 + 1000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(settled(c));
    ASSERT_EQ(node->functionLabel()->text(), text);
    EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("fast-keys"), caretInWindow(c, node)), 0);
}

// ---- Switches repainted in parts, zoomed --------------------------------------
//
// A frame of an animation repaints the parts of the view that move, often
// several rectangles. At a zoom where a pixel's centre falls on the edge
// between two of a switch image's pixels, a switch drawn in such a frame
// showed a row and a column unlike a paint of the whole view, until the next
// whole repaint. Each switch in view, repainted with one more rectangle
// elsewhere in the view, shows as in a paint of the whole window.

TEST_F(CanvasFaultStory, SwitchesRepaintedInPartsLookAsInAWholePaint)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromTemplate(6);   // the horizontal template
    ASSERT_NE(c, nullptr);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    QList<PXMapNodeView *> mains;
    for (const char *text : {"Algebra", "Calculus", "Geometry"}) {
        mains.append(addChild(c, QString::fromLatin1(text), mains.isEmpty() ? Qt::Key_Return : Qt::Key_Tab));
        ASSERT_NE(mains.last(), nullptr) << text;
        ASSERT_TRUE(settled(c));
    }
    // Each main node with a child, and so with a switch.
    for (PXMapNodeView *main : mains) {
        clickNode(c, main);
        ASSERT_TRUE(waitFor([&] { return canvasOf(c)->selectedNodes() == QList<PXMapNode *>{main}; }));
        ASSERT_TRUE(settled(c));
        ASSERT_NE(addChild(c, QStringLiteral("x")), nullptr);
        ASSERT_TRUE(settled(c));
    }
    QWidget *viewport = viewportOf(c);
    for (const double zoom : {0.7, 0.8, 0.9, 1.3}) {
        canvasOf(c)->setZoom(zoom);
        ASSERT_TRUE(settled(c));
        int switches = 0;
        for (PXMapNodeView *main : mains) {
            auto *item = dynamic_cast<QGraphicsItem *>(main->nodeSwitch());
            ASSERT_NE(item, nullptr);
            const QRect inView =
                canvasOf(c)->clipView()->mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(-2, -2, 2, 2);
            if (!viewport->rect().contains(inView))
                continue;
            ++switches;
            QRegion parts(inView);
            parts += QRect(viewport->width() - 3, viewport->height() - 3, 2, 2);
            viewport->repaint(parts);
            EXPECT_EQ(unlikeAFreshPaint(c, QStringLiteral("switch-at-%1").arg(zoom)), 0) << "zoom " << zoom;
        }
        EXPECT_EQ(switches, mains.size()) << "zoom " << zoom;
    }
}

// ---- A new node where the view does not reach ---------------------------------
//
// A node made past the view's right edge is scrolled in with 30 points
// around it, not flush against the edge, where the text typed into it would
// run out of sight.

TEST_F(CanvasFaultStory, ANewNodePastTheViewsEdgeComesInWithAMargin)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    ASSERT_NE(addChild(c, QStringLiteral("one")), nullptr);
    PXMapNodeView *last = addChild(c, QStringLiteral("two"), Qt::Key_Tab);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(settled(c));
    ASSERT_TRUE(canvas->selectedNodes().contains(last));
    // The last of the root's children just inside the view's right edge: a
    // sibling after it goes further right, out of view.
    const QRectF frame = last->newRect();
    const QRectF shownFirst = canvas->visibleRect();
    canvas->clipView()->scrollToPoint(QPointF(frame.right() + 5 - shownFirst.width(), shownFirst.y()));
    ASSERT_TRUE(settled(c));
    const QRectF before = canvas->visibleRect();
    ASSERT_TRUE(before.contains(frame));
    ASSERT_LT(before.right() - frame.right(), 30);

    key(c, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    PXMapNodeView *added = editedNode(c);
    ASSERT_NE(added, last);
    EXPECT_FALSE(before.contains(added->newRect())) << "the node was made out of view";
    const QRectF shown = canvas->visibleRect();
    const QRectF withMargin = added->newRect().adjusted(-30, -30, 30, 30);
    EXPECT_TRUE(shown.contains(withMargin))
        << "node " << added->newRect().right() << " view " << shown.right();
    ASSERT_TRUE(settled(c));
    grabIfAsked(windowOf(c), QStringLiteral("new-node-past-the-view"));
    // The node takes its text as any other.
    type(c, QStringLiteral("three"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    EXPECT_EQ(added->functionLabel()->text(), QStringLiteral("three"));
}

// ---- An empty canvas ---------------------------------------------------------------
//
// A canvas that shows no map, after a cancelled open and at the start after
// it (which does not open that map again), draws its background and nothing
// else: no mark of the overlay's parts at the canvas's origin.

class EmptyCanvasStory : public CanvasFaultStory
{
protected:
    // Pixels of the canvas's viewport, as painted, that are not the colour
    // most of it has; the widgets laid over the viewport (the zoom buttons)
    // are left out.
    static int marksOnEmptyCanvas(PXMainViewController *c, const char *when)
    {
        const QImage shown = shownPixels(windowOf(c));
        const QRect area = viewportInWindow(c);
        QList<QRect> over;
        for (QWidget *w : canvasOf(c)->clipView()->findChildren<QWidget *>())
            if (w->isVisible() && w != viewportOf(c) && !w->isAncestorOf(viewportOf(c)))
                over.append(QRect(w->mapTo(windowOf(c), QPoint(0, 0)), w->size()));
        std::map<QRgb, int> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++colours[shown.pixel(x, y)];
        const QRgb ground = std::max_element(colours.begin(), colours.end(), [](const auto &a, const auto &b) {
                                return a.second < b.second;
                            })->first;
        int marks = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (shown.pixel(x, y) != ground
                    && std::none_of(over.begin(), over.end(), [x, y](const QRect &r) { return r.contains(x, y); }))
                    ++marks;
        if (const char *dir = std::getenv("PLEXORA_SCREENSHOT_DIR"))
            shown.save(QDir(dir).filePath(QStringLiteral("empty-canvas-%1.png").arg(QLatin1String(when))));
        return marks;
    }
};

TEST_F(EmptyCanvasStory, DrawsOnlyItsBackground)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    growMap(c->selectedMapModel(), int(PXMapView::kSliceNodes) + 500, 5);

    // The next start opens the map in slices; the user cancels.
    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    ASSERT_TRUE(waitFor([&] { return canvas->opening() && canvas->openSlices() >= 2; }));
    auto *cancel = canvas->openProgressView()->findChild<QPushButton *>(QStringLiteral("mapOpenCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_EQ(canvas->mapModel(), nullptr);
    EXPECT_EQ(marksOnEmptyCanvas(c, "cancelled"), 0);

    // The start after it shows the project without a map.
    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    QTest::qWait(300);
    ASSERT_EQ(canvasOf(c)->mapModel(), nullptr);
    EXPECT_EQ(marksOnEmptyCanvas(c, "next-start"), 0);
}

// ---- A map grown by inserts, and the same map opened afresh -------------------------
//
// Nodes added one by one with Return and Tab, each text typed at once, some
// typed before their edits start, and a formula in one of them, take the
// sizes and places a fresh open of the stored map gives them, in each
// layout: what is measured while editing is what is measured at a load.

struct GrowRow
{
    const char *name;
    qint64 templateIndex;   // of the home window's grid
    int layoutType;
};

class GrownMapStory : public CanvasFaultStory, public ::testing::WithParamInterface<GrowRow>
{
protected:
    static std::map<QString, QRectF> framesOf(PXMainViewController *c)
    {
        std::map<QString, QRectF> frames;
        for (PXMapNodeView *n : nodeViewsBelow(rootOf(c)))
            frames[n->nodeModel->identifier()] = n->frame();
        return frames;
    }
};

TEST_P(GrownMapStory, PlacesNodesAsAFreshOpen)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromTemplate(GetParam().templateIndex);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->mapView()->layoutType(), GetParam().layoutType);
    delegate().item(QStringLiteral("closeMatchItem"))->trigger();
    const QStringList texts{QStringLiteral("Derivatives"), QStringLiteral("chain rule"), QStringLiteral("product rule"),
                            QStringLiteral("quotient rule"), QStringLiteral("Integrals of rational functions by parts"),
                            QStringLiteral("x"), QStringLiteral("Limits"), QStringLiteral("squeeze theorem and friends"),
                            QStringLiteral("l'Hopital"), QStringLiteral("Series")};
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_NE(addChild(c, texts[i], i % 3 == 0 ? Qt::Key_Return : Qt::Key_Tab), nullptr) << i;
    }
    // Quick inserts, each typed before its edit starts; a Return ends each
    // but the last (the keys act as they would in the open editor).
    for (int i = 0; i < 6; ++i) {
        key(c, i % 2 ? Qt::Key_Tab : Qt::Key_Return);
        type(c, QStringLiteral("q%1 w").arg(i));
        if (i < 5)
            key(c, Qt::Key_Return);
    }
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    // A formula after a word.
    key(c, Qt::Key_Tab);
    type(c, QStringLiteral("f "));
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    key(c, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return editedNode(c)->functionLabel()->activeEditor() != nullptr; }));
    type(c, QStringLiteral("x^2"));
    key(c, Qt::Key_Right);
    key(c, Qt::Key_Right);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    ASSERT_TRUE(settled(c));
    const std::map<QString, QRectF> grown = framesOf(c);
    ASSERT_EQ(grown.size(), std::size_t(texts.size() + 8));

    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(settled(c));
    const std::map<QString, QRectF> opened = framesOf(c);
    ASSERT_EQ(opened.size(), grown.size());
    // Frames are compared from the root's: a canvas never shrinks in a
    // layout pass, so one that was larger for a moment (a new formula's
    // empty slot is a little taller than what is typed into it) keeps the
    // whole tree a point or two away from where a fresh, smaller canvas
    // puts it, every node alike.
    const QPointF grownRoot = grown.at(rootOf(c)->nodeModel->identifier()).topLeft();
    const QPointF openedRoot = opened.at(rootOf(c)->nodeModel->identifier()).topLeft();
    for (const auto &[id, frame] : grown) {
        const QRectF a = frame.translated(-grownRoot);
        const QRectF b = opened.at(id).translated(-openedRoot);
        EXPECT_EQ(a, b) << id.toStdString() << ": " << a.x() << "," << a.y() << " " << a.width() << "x"
                        << a.height() << " after inserts, " << b.x() << "," << b.y() << " " << b.width() << "x"
                        << b.height() << " opened";
    }
}

static const GrowRow kGrowRows[] = {
    {"Vertical", 0, 0},
    {"Classical", 4, 2},
    {"Horizontal", 6, 1},
};

INSTANTIATE_TEST_SUITE_P(Canvas, GrownMapStory, ::testing::ValuesIn(kGrowRows),
                         [](const ::testing::TestParamInfo<GrowRow> &info) { return std::string(info.param.name); });
