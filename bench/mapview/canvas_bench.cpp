// Canvas speed on maps of 1,000 and 10,000 nodes (3 to 8 children a node,
// texts of 5 to 20 characters, some annotations and pictures) in a temporary
// store: open to first paint and its parts, pan and zoom frames, an edit to
// repaint and a selection change; the gestures (hover placement, node drag,
// marquee and auto-scroll events, a suggestion request); baselines in the same run: the model read
// alone, the layout pass alone, and a plain scene of one rect and one path
// item per node; new nodes added with the layout animation playing in a
// 1,400 x 900 window under the zoom buttons' panel, as the event loop runs
// them (processor time a node). With --inserts, only the insert figures, the
// animation's frames painted every step (before) and paced to the screen
// (after) in one run: a new map grown from 1 to 100 nodes and maps of the
// given sizes, at 0.35 s a node; for the maps also the inserts as after with
// the view not painted (what an insert costs besides its painting). Prints
// milliseconds. Usage: canvas_bench [--open | --passes | --edits |
// --inserts] [--unaligned] [--chain] [--repeats N] [node count ...]. With --chain the maps are chains as deep as
// their node count.
//
// The nodes are stored as the application stores the nodes it makes: each
// with its alignment, and, as a map that has been opened once, each parent
// with its side lists. With --unaligned their rows carry neither (as rows
// written by older versions or other programs, or children added and not
// yet opened), so the open also stores each node's default alignment and
// each parent's side lists, once: the figures of a first open of such a
// map.

#include "bench_canvas.h"
#include "bench_store.h"
#include "common/widgets/PanelShadow.h"
#include "formulaassist/PXAssociateTextInfo.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"
#include "mapview/PXMapView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/HeapPages.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPushButton>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <functional>
#include <memory>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

using BenchStore::randomText;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Megabytes of heap in use (0 where the allocator does not tell).
double heapInUseMb()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / double(1 << 20);
#else
    return 0;
#endif
}

// Milliseconds of processor time the whole process has used.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds of processor time the calling thread has used.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall time and the thread's processor time since the start. On a loaded
// machine the second shows the work itself; the first adds the waits for a
// processor and for the disk.
class Timer
{
public:
    Timer() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
    }
    double ms() const { return ::ms(m_wall); }
    double cpu() const { return threadCpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Frames
{
    std::vector<double> values;
    std::vector<double> cpu;
    void add(const Timer &t)
    {
        values.push_back(t.ms());
        cpu.push_back(t.cpu());
    }
    static double medianOf(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double median() const { return medianOf(values); }
    double cpuMedian() const { return medianOf(cpu); }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// With --unaligned: nodes stored without their alignment and side lists.
bool g_unaligned = false;
// With --chain: each node has one child, so the map is as deep as its node
// count (the cost of depth: maps as deep as the depth limit allows).
bool g_chain = false;

// A saved map of about `count` nodes; returns its identifier.
QString saveMap(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const QString id = QStringLiteral("BENCH-%1").arg(count);
    auto map = PXMapSqliteModel::modelWithIdentifier(id);
    map->PXMapBaseModel::setName(QStringLiteral("Bench %1").arg(count));
    map->PXMapBaseModel::setType(1);
    auto make = [&](int n, quint64 type) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("%1-%2").arg(id).arg(n));
        node->PXNodeBaseModel::setNodeString(randomText(random));
        node->PXNodeBaseModel::setNodeType(type);
        // A node made in the application stores the alignment its type
        // gives it.
        if (!g_unaligned)
            node->PXNodeBaseModel::setAlignment(PXMapNodeView::defaultAlignmentForType(int(type)));
        node->PXNodeBaseModel::setMapIdentifier(id);
        node->setMapModelLink(map);
        return node;
    };
    int made = 0;
    auto root = make(made++, 0);
    map->setRootNodeModel(root);
    map->PXMapBaseModel::setRootNodeIdentifier(root->identifier());
    std::vector<PXNodeModelPtr> frontier{root};
    size_t next = 0;
    while (made < count && next < frontier.size()) {
        PXNodeModelPtr parent = frontier[next++];
        const int children = g_chain ? 1 : std::min(random.bounded(3, 9), count - made);
        QStringList ids;
        PXNodeModelList models;
        for (int i = 0; i < children; ++i) {
            const int roll = random.bounded(100);
            const quint64 type = g_chain ? (parent == root ? 1 : 2) : roll < 5 ? 3 : roll < 8 ? 4 : (parent == root ? 1 : 2);
            auto child = make(made++, type);
            child->setParentNodeModel(parent);
            child->PXNodeBaseModel::setParentIdentifier(parent->identifier());
            ids.append(child->identifier());
            models.append(child);
            if (type != 3 && type != 4)
                frontier.push_back(child);
        }
        parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
        parent->setSubNodeModels(models);
        // The side lists a map's first open stores for a node whose children
        // came without them (all on the right), as an opened map has them.
        if (!g_unaligned)
            parent->PXNodeBaseModel::setRightNodeIDs(ids);
    }
    PXSqliteModelManager::dataSaveinTransaction([&] {
        map->saveDataToLocal(ST_CREATE);
        root->saveDataToLocal(ST_CREATE);
    });
    return id;
}

PXMapModelPtr readMap(const QString &id)
{
    return PXMapSqliteModel::readModelDataFromDBWithIdentifier(id);
}

void paint(QWidget *viewport)
{
    viewport->repaint();
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Counts the paint events of a widget and the pixels they cover.
class PaintArea : public QObject
{
public:
    explicit PaintArea(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;
    double pixels = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++count;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += double(r.width()) * double(r.height());
        }
        return false;
    }
};

// The zoom buttons' panel of the project window over the canvas's scroll
// view: a white rounded box of two buttons with a soft shadow, as the
// toolbar code makes it.
void addZoomPanel(QWidget *scrollView)
{
    auto *panel = new QWidget(scrollView);
    panel->setObjectName(QStringLiteral("toolView"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(panel);
        button->setFlat(true);
        button->setFixedSize(24, 24);
        row->addWidget(button);
    }
    panel->setGeometry(12, 12, 68, 32);
    panel->setStyleSheet(QStringLiteral("#toolView { background: white; border-radius: 5px; }"));
    PanelShadow::attach(panel, QColor(0, 0, 0, 77), QPointF(0, 1), 4);
    panel->show();
}

// The frame after a change, as the event loop gives it: the work the change
// posted (the scene's processing of changed items, which asks the view for
// its repaint, the labels' draw passes) and the repaint, unless that work
// painted already. Returns the milliseconds of processor time of the
// queued work alone.
double frameAfterChange(QWidget *viewport)
{
    PaintCounter painted(viewport);
    const double start = threadCpuMs();
    QCoreApplication::sendPostedEvents();
    const double queued = threadCpuMs() - start;
    if (painted.count == 0)
        viewport->repaint();
    return queued;
}

Frames panFrames(QGraphicsView *view, int frames)
{
    Frames out;
    QScrollBar *bar = view->verticalScrollBar();
    QScrollBar *hbar = view->horizontalScrollBar();
    for (int i = 0; i < frames; ++i) {
        Timer t;
        int value = bar->value() + ((i / 10) % 2 ? -50 : 50);
        if (value > bar->maximum() || value < bar->minimum())
            value = bar->minimum();
        bar->setValue(value);
        hbar->setValue(hbar->value() + ((i / 20) % 2 ? -50 : 50));
        paint(view->viewport());
        out.add(t);
    }
    return out;
}

// Zoom steps of a view, out and in by turns (scale by 1.5), each repainted.
Frames zoomFrames(QGraphicsView *view, int steps)
{
    Frames out;
    for (int i = 0; i < steps; ++i) {
        Timer t;
        const double factor = i % 2 ? 1.5 : 1 / 1.5;
        view->scale(factor, factor);
        paint(view->viewport());
        out.add(t);
    }
    return out;
}

// Microseconds a call, wall and the thread's processor time.
struct Micro
{
    std::vector<double> values;
    std::vector<double> cpu;
    QElapsedTimer wall;
    double cpuStart = 0;
    void start()
    {
        cpuStart = threadCpuMs();
        wall.start();
    }
    void stop()
    {
        values.push_back(double(wall.nsecsElapsed()) / 1e3);
        cpu.push_back((threadCpuMs() - cpuStart) * 1e3);
    }
    static double medianOf(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double median() const { return medianOf(values); }
    double cpuMedian() const { return medianOf(cpu); }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

void printMicro(const char *name, const Micro &m)
{
    std::printf("%s: median %.0f us (CPU %.0f), worst %.0f us (%zu events)\n", name, m.median(), m.cpuMedian(),
                m.worst(), m.values.size());
}

// The main node with the most children, for drags among siblings.
PXMapNode *busiestMain(PXMapNode *root)
{
    PXMapNode *best = nullptr;
    for (PXMapNode *main : root->subNodes)
        if (!best || main->subNodes.size() > best->subNodes.size())
            best = main;
    return best;
}

// The gestures of the canvas, as window input: hover placement, a node drag
// event with live reorder, a marquee drag event, an auto-scroll step and a
// suggestion request. Microseconds a call.
void gestures(PXMapView *canvas, QWidget *window)
{
    QWindow *win = window->windowHandle();
    canvas->scrollToStartPoint();
    QApplication::processEvents();
    PXMapNode *main = busiestMain(canvas->node());
    if (!main || main->subNodes.size() < 2)
        return;
    const auto at = [canvas](const QPointF &p) { return canvas->windowLocationForCanvasPoint(YUpPoint(p)).point().toPoint(); };

    Micro hover;
    for (int i = 0; i < 50; ++i) {
        auto *node = dynamic_cast<PXMapNodeView *>(main->subNodes.at(i % main->subNodes.size()));
        canvas->coverView()->setInHover(false);
        hover.start();
        node->configShareBtn();
        QApplication::processEvents();
        hover.stop();
    }
    canvas->coverView()->setInHover(false);
    printMicro("hover placement", hover);

    // Pointer moves without a button across the visible area (hover and
    // tracking areas).
    Micro moves;
    const QRectF inView = canvas->visibleRect();
    for (int i = 1; i <= 40; ++i) {
        const QPointF p = inView.topLeft() + QPointF(inView.width(), inView.height()) * (double(i) / 42);
        moves.start();
        QTest::mouseMove(win, at(p));
        moves.stop();
    }
    printMicro("pointer move", moves);

    // A node drag: the last child of the main node along its siblings.
    Micro drag;
    PXMapNode *dragged = main->subNodes.last();
    PXMapNode *first = main->subNodes.first();
    const QPointF from = dragged->frame().center();
    const QPointF to(first->frame().left() - 4, first->frame().center().y());
    QTest::mousePress(win, Qt::LeftButton, {}, at(from));
    for (int i = 1; i <= 40; ++i) {
        const QPointF p = from + (to - from) * (double(i) / 40);
        drag.start();
        QTest::mouseMove(win, at(p));
        drag.stop();
    }
    QTest::mouseRelease(win, Qt::LeftButton, {}, at(to));
    printMicro("node drag event", drag);

    // A marquee from the lower left of the visible area.
    Micro marquee;
    const QRectF visible = canvas->visibleRect();
    const QPointF start(visible.x() + 3, visible.y() + 3);
    QTest::mousePress(win, Qt::LeftButton, {}, at(start));
    for (int i = 1; i <= 40; ++i) {
        const QPointF p = start + QPointF(visible.width() * 0.6, visible.height() * 0.6) * (double(i) / 40);
        marquee.start();
        QTest::mouseMove(win, at(p));
        marquee.stop();
    }
    QTest::mouseRelease(win, Qt::LeftButton, {}, at(start));
    printMicro("marquee drag event", marquee);

    // Auto-scroll: a drag 100 points past the right edge of the viewport
    // (the window leaves room on the scroll view's right).
    window->layout()->setContentsMargins(0, 0, 150, 0);
    QApplication::processEvents();
    Micro scroll;
    QWidget *viewport = canvas->clipView()->viewport();
    const QPoint edge = viewport->mapTo(window, QPoint(viewport->width() + 100, viewport->height() / 2));
    canvas->scrollToStartPoint();
    QTest::mousePress(win, Qt::LeftButton, {}, at(canvas->visibleRect().center()));
    for (int i = 0; i < 20; ++i) {
        scroll.start();
        QTest::mouseMove(win, edge + QPoint(0, i % 2));
        scroll.stop();
    }
    QTest::mouseRelease(win, Qt::LeftButton, {}, edge);
    printMicro("auto-scroll step", scroll);

    // A suggestion request while a node is edited.
    Micro suggest;
    canvas->setEditNode(first);
    int shown = 0;
    for (int i = 0; i < 20; ++i) {
        suggest.start();
        canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("sq"), QString()));
        suggest.stop();
        shown = int(canvas->coverView()->matchView()->latexList().size());
    }
    canvas->setEditNode(nullptr);
    std::printf("(suggestions for \"sq\": %d)\n", shown);
    printMicro("suggestion request", suggest);
}

// The node below the root whose subtree is nearest to `count` nodes.
PXMapNode *subtreeNear(PXMapNode *root, int count)
{
    PXMapNode *best = nullptr;
    int bestSize = 0;
    std::vector<PXMapNode *> stack(root->subNodes.begin(), root->subNodes.end());
    while (!stack.empty()) {
        PXMapNode *n = stack.back();
        stack.pop_back();
        const int size = benchSubtreeSize(n);
        if (!best || std::abs(size - count) < std::abs(bestSize - count)) {
            best = n;
            bestSize = size;
        }
        if (size > count)
            for (PXMapNode *child : n->subNodes)
                stack.push_back(child);
    }
    return best;
}

// Each edit's repeats (--repeats N; medians are printed).
int g_editRepeats = 5;

// A layout pass that changes nothing, and the edits with their relayout: the
// call with the first animation frame painted, then the animation's end.
void editFigures(PXMapView *canvas, const QString &id)
{
    Frames still, stillAnimated;
    for (int i = 0; i < 5; ++i) {
        Timer pass;
        updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), false);
        still.add(pass);
        Timer animated;
        updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), true);
        stillAnimated.add(animated);
    }
    std::printf("layout pass, nothing moves: median %.1f ms (CPU %.1f); animated form %.1f ms (CPU %.1f)\n",
                still.median(), still.cpuMedian(), stillAnimated.median(), stillAnimated.cpuMedian());

    // A pass that moves every node and connector, as an edit's relayout
    // does: the canvas is widened by two points before each, so the centred
    // root and with it the whole tree shifts by one. Plain, then animated
    // (the pass that records the moves and starts the animation; its end
    // apart). The canvas takes its size back afterwards.
    const QSizeF original = canvas->ViewItem::size();
    const auto widen = [canvas] {
        const QSizeF size = canvas->ViewItem::size();
        canvas->setNewSize(QSizeF(size.width() + 2, size.height()));
    };
    Frames moving, movingAnimated, movingEnd;
    for (int i = 0; i < 5; ++i) {
        widen();
        Timer pass;
        updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), false);
        moving.add(pass);
    }
    PXMapView::setAnimationsEnabled(true);
    int moved = 0;
    for (int i = 0; i < 5; ++i) {
        widen();
        Timer pass;
        updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), true);
        movingAnimated.add(pass);
        moved = 0;
        std::vector<PXMapNode *> stack{canvas->node()};
        while (!stack.empty()) {
            PXMapNode *n = stack.back();
            stack.pop_back();
            moved += n->moveAnimation ? 1 : 0;
            stack.insert(stack.end(), n->subNodes.begin(), n->subNodes.end());
        }
        Timer end;
        canvas->finishAnimation();
        movingEnd.add(end);
    }
    PXMapView::setAnimationsEnabled(false);
    canvas->setNewSize(original);
    updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), false);
    std::printf("layout pass, every node moves: median %.1f ms (CPU %.1f); animated form %.1f ms (CPU %.1f; %d "
                "moves), its end %.1f ms (CPU %.1f)\n",
                moving.median(), moving.cpuMedian(), movingAnimated.median(), movingAnimated.cpuMedian(), moved,
                movingEnd.median(), movingEnd.cpuMedian());

    // Each edit five times (a new child of each of five main nodes, a font
    // made larger and smaller again): medians.
    const int repeats = g_editRepeats;
    const auto mainNode = [&](int i) {
        const auto &mains = canvas->node()->subNodes;
        return mains.value(i % int(mains.size()));
    };
    const auto newChild = [&](const QString &text) {
        auto model = PXNodeSqliteModel::creatNewNodeoModel(text, 2);
        model->PXNodeBaseModel::setMapIdentifier(id);
        return PXMapNode::initWithNodeModel(model, false);
    };

    // Without animations: the edit and the repaint of its final state.
    Frames plain;
    for (int i = 0; i < repeats; ++i) {
        PXMapNode *child = newChild(QStringLiteral("new child"));
        Timer edit;
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(mainNode(i), {child}); });
        frameAfterChange(canvas->clipView()->viewport());
        plain.add(edit);
    }
    std::printf("edit to repaint (new child): median %.1f ms (CPU %.1f); target against every-node pass %.1f + 8 "
                "[%s]\n",
                plain.median(), plain.cpuMedian(), moving.cpuMedian(),
                plain.cpuMedian() <= moving.cpuMedian() + 8 ? "met" : "not met");

    // With animations, as the application runs: the edit, its relayout and
    // the first frame painted; then the end of the animation, painted.
    PXMapView::setAnimationsEnabled(true);
    const auto animatedEdit = [&](const char *name, const std::function<void(int)> &change) {
        Frames first, firstCall, step, end;
        bool running = true;
        QWidget *viewport = canvas->clipView()->viewport();
        for (int i = 0; i < repeats; ++i) {
            Timer firstTimer;
            canvas->undoGroupWithBlock([&] { change(i); });
            firstCall.add(firstTimer);
            frameAfterChange(viewport);
            first.add(firstTimer);
            running = running && canvas->animationRunning();
            // A step halfway, painted (the player's animation is the
            // canvas's only one).
            if (auto *player = canvas->findChild<QVariantAnimation *>(); player && canvas->animationRunning()) {
                Timer stepTimer;
                player->setCurrentTime(player->duration() / 2);
                frameAfterChange(viewport);
                step.add(stepTimer);
            }
            Timer endTimer;
            canvas->finishAnimation();
            frameAfterChange(viewport);
            end.add(endTimer);
        }
        std::printf("edit to first frame (%s): median %.1f ms (CPU %.1f: edit call %.1f, queued work and paint %.1f)%s; "
                    "a step halfway painted %.1f ms (CPU %.1f); animation end painted %.1f ms (CPU %.1f)\n",
                    name, first.median(), first.cpuMedian(), firstCall.cpuMedian(), first.cpuMedian() - firstCall.cpuMedian(),
                    running ? "" : " [not animated]", step.median(), step.cpuMedian(), end.median(), end.cpuMedian());
        // The target: edit to repaint within a layout pass and 8 ms, against
        // the pass that moves every node (the edit's own relayout) and the
        // pass that moves nothing (CPU medians).
        const double edit = first.cpuMedian();
        std::printf("  target (%s, CPU): %.1f ms against every-node pass %.1f + 8 [%s], nothing-moves pass %.1f + 8 "
                    "[%s]\n",
                    name, edit, moving.cpuMedian(), edit <= moving.cpuMedian() + 8 ? "met" : "not met",
                    still.cpuMedian(), edit <= still.cpuMedian() + 8 ? "met" : "not met");
    };
    animatedEdit("new child",
                 [&](int i) { canvas->mapNodeAddSubNodes(mainNode(i), {newChild(QStringLiteral("second child"))}); });
    if (auto *fontNode = dynamic_cast<PXMapNodeView *>(mainNode(0))) {
        const FontRef font = fontNode->font();
        animatedEdit("font change",
                     [&](int i) { fontNode->setFont(FontRef{font.name, font.pointSize + (i % 2 ? 0 : 6)}); });
    }
    PXMapView::setAnimationsEnabled(false);

    // A delete of a subtree of about 1,000 nodes (with animations off).
    if (PXMapNode *doomed = subtreeNear(canvas->node(), 1000)) {
        const int size = benchSubtreeSize(doomed);
        canvas->setSelectedNodes({doomed});
        Timer del;
        canvas->deleteSelectNodes();
        frameAfterChange(canvas->clipView()->viewport());
        std::printf("delete of a %d-node subtree to repaint: %.1f ms (CPU %.1f)\n", size, del.ms(), del.cpu());
        canvas->setSelectedNodes({});
    }
}

// New nodes with the layout animation, as the application adds them: each a
// child of the node in view nearest the middle of the view, the event loop
// playing the animation to its end and painting its frames. Processor time
// of the process a node, and the viewport's paints and their pixels.
void insertFigures(PXMapView *canvas, QWidget *window, const QString &id)
{
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->resize(1400, 900);
    QWidget *viewport = canvas->clipView()->viewport();
    addZoomPanel(canvas->clipView());
    // In view: the middle child of the main node with the most children.
    canvas->scrollToStartPoint();
    if (PXMapNode *main = busiestMain(canvas->node()); main && !main->subNodes.isEmpty()) {
        const QRectF shown = main->subNodes.at(main->subNodes.size() / 2)->frame();
        const QSizeF view = canvas->visibleRect().size();
        canvas->clipView()->scrollToPoint(shown.center() - QPointF(view.width() / 2, view.height() / 2));
    }
    QTest::qWait(50);
    Frames whole;
    for (int i = 0; i < 10; ++i) {
        Timer t;
        viewport->repaint();
        whole.add(t);
    }
    std::printf("a whole repaint of the 1400 x 900 view there: median %.2f ms (CPU %.2f)\n", whole.median(),
                whole.cpuMedian());
    const auto target = [canvas] {
        const QRectF visible = canvas->visibleRect();
        PXMapNode *best = nullptr;
        double bestDistance = 0;
        std::vector<PXMapNode *> stack{canvas->node()};
        while (!stack.empty()) {
            PXMapNode *n = stack.back();
            stack.pop_back();
            stack.insert(stack.end(), n->subNodes.begin(), n->subNodes.end());
            if (n->type != PXMapNode::Main && n->type != PXMapNode::Normal)
                continue;
            if (!visible.contains(n->frame()))
                continue;
            const QPointF d = n->frame().center() - visible.center();
            const double distance = d.x() * d.x() + d.y() * d.y();
            if (!best || distance < bestDistance) {
                best = n;
                bestDistance = distance;
            }
        }
        return best;
    };
    PXMapView::setAnimationsEnabled(true);
    std::vector<double> cpu, wall, paints, pixels;
    const int inserts = std::max(8, g_editRepeats);
    for (int i = 0; i < inserts; ++i) {
        PXMapNode *parent = target();
        if (!parent)
            break;
        auto model = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("new node %1").arg(i), 2);
        model->PXNodeBaseModel::setMapIdentifier(id);
        PXMapNode *child = PXMapNode::initWithNodeModel(model, false);
        PaintArea painted(viewport);
        QElapsedTimer limit;
        limit.start();
        const double cpuStart = processCpuMs();
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(parent, {child}); });
        // The animation's frames (0.3 s), then the frame after its end.
        while (canvas->animationRunning() && limit.elapsed() < 3000)
            QTest::qWait(5);
        QTest::qWait(40);
        cpu.push_back(processCpuMs() - cpuStart);
        wall.push_back(double(limit.nsecsElapsed()) / 1e6);
        paints.push_back(painted.count);
        pixels.push_back(painted.pixels / 1e6);
    }
    PXMapView::setAnimationsEnabled(false);
    const auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? std::pair{0.0, 0.0} : std::pair{v.front(), v.back()};
    };
    std::printf("insert with animation, 1400 x 900 window: CPU %.1f ms a node (median of %zu; %.1f to %.1f), wall "
                "%.0f ms; %.0f viewport paints of %.2f Mpixels a node\n",
                Frames::medianOf(cpu), cpu.size(), spread(cpu).first, spread(cpu).second, Frames::medianOf(wall),
                Frames::medianOf(paints), Frames::medianOf(pixels));
}

// With --inserts: only the inserts with animation, before and after.
bool g_insertsOnly = false;

// The stored map `id` opened on the canvas and painted, as the application
// opens it.
void openOnCanvas(PXMapView *canvas, const QString &id)
{
    PXMapModelPtr map = readMap(id);
    map->setRootNodeModel(map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db()));
    PXMapNode *built = nullptr;
    PXMapView::prepareHeapForNodeViews(*map->rootNodeModel());
    PXSqliteModelManager::dataSaveinTransaction([&] {
        const PXMapBaseModel::ModifyTimeBatch oneStamp;
        built = PXNodeSqliteModel::getNodeFromNodeModel(map->rootNodeModel());
    });
    built->setParent(canvas);
    canvas->loadDataWithMapModel(map, 1);
    QCoreApplication::sendPostedEvents();
    paint(canvas->clipView()->viewport());
}

// Processor time of the process (milliseconds) for each of `count` new
// nodes added at a student's typing pace, one every 0.35 s, with the layout
// animation playing and the event loop painting its frames; `parentOf`
// gives the parent of the i-th new node, counted in `added`, which each new
// node joins. Also the viewport's paints.
struct InsertRun
{
    std::vector<double> cpu;
    std::vector<double> paints;
};
InsertRun insertsAtPace(PXMapView *canvas, const QString &id, int count,
                        const std::function<PXMapNode *(int, const std::vector<PXMapNode *> &)> &parentOf,
                        std::vector<PXMapNode *> &added)
{
    QWidget *viewport = canvas->clipView()->viewport();
    InsertRun run;
    PXMapView::setAnimationsEnabled(true);
    for (int i = 0; i < count; ++i) {
        PXMapNode *parent = parentOf(int(added.size()), added);
        if (!parent)
            break;
        auto model = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("new node %1").arg(i), 2);
        model->PXNodeBaseModel::setMapIdentifier(id);
        PXMapNode *child = PXMapNode::initWithNodeModel(model, false);
        PaintArea painted(viewport);
        QElapsedTimer pace;
        pace.start();
        const double cpuStart = processCpuMs();
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(parent, {child}); });
        added.push_back(child);
        // The event loop runs as the application's does until the next
        // node is due (and the animation has ended).
        QEventLoop loop;
        QTimer due;
        due.setInterval(1);
        QObject::connect(&due, &QTimer::timeout, &loop, [&] {
            if (pace.elapsed() >= 3000 || (pace.elapsed() >= 350 && !canvas->animationRunning()))
                loop.quit();
            else
                due.start(int(std::max<qint64>(1, 350 - pace.elapsed())));
        });
        due.setSingleShot(true);
        due.start(350);
        loop.exec();
        run.cpu.push_back(processCpuMs() - cpuStart);
        run.paints.push_back(painted.count);
    }
    PXMapView::setAnimationsEnabled(false);
    return run;
}

// One insert as insertsAtPace makes it, in one of the three modes the insert
// figures compare: 0 every step painted as before, 1 the paced frames, 2 the
// paced frames with the view's updates off (nothing is painted; the view is
// painted whole again afterwards, outside the timing). Its figures join
// `into`.
void insertInMode(int mode, PXMapView *canvas, const QString &id,
                  const std::function<PXMapNode *(int, const std::vector<PXMapNode *> &)> &parentOf,
                  std::vector<PXMapNode *> &added, InsertRun &into)
{
    QWidget *viewport = canvas->clipView()->viewport();
    PXMapView::setFramesPacedToScreen(mode > 0);
    viewport->setUpdatesEnabled(mode < 2);
    const InsertRun one = insertsAtPace(canvas, id, 1, parentOf, added);
    if (mode == 2) {
        viewport->setUpdatesEnabled(true);
        paint(viewport);
    }
    into.cpu.insert(into.cpu.end(), one.cpu.begin(), one.cpu.end());
    into.paints.insert(into.paints.end(), one.paints.begin(), one.paints.end());
}

double meanOf(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// One row of the insert figures: the same inserts with the frames painted
// as before (every step of the animation) and as now, in one run; with
// `unpainted`, also the inserts as now with the view left unpainted, which
// is what the insert costs besides its painting.
void printInsertRow(const char *row, const InsertRun &before, const InsertRun &after, double limit,
                    const InsertRun *unpainted = nullptr)
{
    const double b = meanOf(before.cpu);
    const double a = meanOf(after.cpu);
    std::printf("%-30s before %6.1f ms (%4.1f paints)  after %6.1f ms (%4.1f paints)  after/before %.2f "
                "(target <= %.2f) [%s]\n",
                row, b, meanOf(before.paints), a, meanOf(after.paints), b > 0 ? a / b : 0, limit,
                b > 0 && a / b <= limit ? "met" : "not met");
    if (unpainted) {
        const double u = meanOf(unpainted->cpu);
        std::printf("%-30s after with the view not painted %6.1f ms (%.2f of before): painting %.1f ms before, "
                    "%.1f ms after\n",
                    "", u, b > 0 ? u / b : 0, b - u, a - u);
    }
    std::fflush(stdout);
}

// The insert figures: processor time a new node, with its 0.3 s layout
// animation in a 1,400 x 900 window, at 0.35 s a node: a new map grown from
// its root to 100 nodes (children of the root and then of each node in
// turn, five a node), and new children near the middle of the view in maps
// of the given sizes; each with the old frame painting and the new.
void insertComparison(const std::vector<int> &counts)
{
    std::printf("processor time per inserted node (mean), 1400 x 900, 0.35 s a node:\n");
    std::fflush(stdout);
    {
        // Before, after, and after with the view's updates off, each growing
        // a map of its own in a window of its own, one insert each by turns.
        constexpr int kModes = 3;
        std::vector<std::unique_ptr<BenchCanvasWindow>> fronts;
        std::vector<QString> ids;
        for (int mode = 0; mode < kModes; ++mode) {
            ids.push_back(saveMap(1, 11u + quint32(mode)));
            fronts.push_back(std::make_unique<BenchCanvasWindow>(QSize(1400, 900)));
            addZoomPanel(fronts.back()->canvas->clipView());
            openOnCanvas(fronts.back()->canvas, ids.back());
            fronts.back()->canvas->scrollToStartPoint();
        }
        QTest::qWait(50);
        InsertRun runs[kModes];
        std::vector<PXMapNode *> added[kModes];
        for (int i = 0; i < 99; ++i)
            for (int mode = 0; mode < kModes; ++mode) {
                PXMapView *canvas = fronts[size_t(mode)]->canvas;
                WinReg::setOrderForTesting({fronts[size_t(mode)]->window.windowHandle()});
                insertInMode(mode, canvas, ids[size_t(mode)],
                             [canvas](int n, const std::vector<PXMapNode *> &grown) {
                                 return n < 5 ? canvas->node() : grown.at(size_t(n / 5 - 1));
                             },
                             added[mode], runs[mode]);
            }
        WinReg::setOrderForTesting({});
        for (auto &front : fronts)
            delete front->canvas;
        printInsertRow("new map, 1 to 100 nodes", runs[0], runs[1], 0.6, &runs[2]);
    }
    for (int count : counts) {
        const QString id = saveMap(count, 7u + quint32(count));
        BenchCanvasWindow front(QSize(1400, 900));
        PXMapView *canvas = front.canvas;
        openOnCanvas(canvas, id);
        front.window.layout()->setContentsMargins(0, 0, 0, 0);
        addZoomPanel(canvas->clipView());
        canvas->scrollToStartPoint();
        if (PXMapNode *main = busiestMain(canvas->node()); main && !main->subNodes.isEmpty()) {
            const QRectF shown = main->subNodes.at(main->subNodes.size() / 2)->frame();
            const QSizeF view = canvas->visibleRect().size();
            canvas->clipView()->scrollToPoint(shown.center() - QPointF(view.width() / 2, view.height() / 2));
        }
        QTest::qWait(50);
        // Each new node a child of the main or normal node in view nearest
        // the middle of the view.
        const auto nearMiddle = [canvas](int, const std::vector<PXMapNode *> &) {
            const QRectF visible = canvas->visibleRect();
            PXMapNode *best = nullptr;
            double bestDistance = 0;
            std::vector<PXMapNode *> stack{canvas->node()};
            while (!stack.empty()) {
                PXMapNode *n = stack.back();
                stack.pop_back();
                stack.insert(stack.end(), n->subNodes.begin(), n->subNodes.end());
                if ((n->type != PXMapNode::Main && n->type != PXMapNode::Normal) || !visible.contains(n->frame()))
                    continue;
                const QPointF d = n->frame().center() - visible.center();
                const double distance = d.x() * d.x() + d.y() * d.y();
                if (!best || distance < bestDistance) {
                    best = n;
                    bestDistance = distance;
                }
            }
            return best;
        };
        const int inserts = std::max(8, g_editRepeats);
        // Before, after, and after with the view's updates off, by turns, so
        // that a drift of the machine's load touches all.
        InsertRun runs[3];
        for (int round = 0; round < inserts; ++round)
            for (int mode = 0; mode < 3; ++mode) {
                std::vector<PXMapNode *> added;
                insertInMode(mode, canvas, id, nearMiddle, added, runs[mode]);
            }
        const QByteArray row = QStringLiteral("%1-node map").arg(count).toUtf8();
        printInsertRow(row.constData(), runs[0], runs[1], 0.75, &runs[2]);
        WinReg::setOrderForTesting({});
        delete canvas;
    }
    PXMapView::setFramesPacedToScreen(true);
}

// With --passes, after the open: only layout passes that move nothing, many
// of them (for profiling).
bool g_passesOnly = false;
// With --edits, after the open: only the edit figures (for profiling).
bool g_editsOnly = false;

void runSize(int count, bool openOnly)
{
    const QString id = saveMap(count, 7u + quint32(count));
    std::printf("== %d nodes%s\n", count, g_unaligned ? " (stored without alignments and side lists)" : "");

    // Baseline: the model read alone.
    Timer t;
    PXMapModelPtr readOnly = readMap(id);
    PXNodeModelPtr readRoot = readOnly->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db());
    const double modelRead = t.ms();
    const double modelReadCpu = t.cpu();
    int nodes = readRoot ? int(readRoot->allSubNode().size()) : 0;
    std::printf("model read alone: %.1f ms (CPU %.1f; %d nodes)\n", modelRead, modelReadCpu, nodes);

    BenchCanvasWindow front(QSize(1200, 800));
    QWidget &window = front.window;
    PXMapView *canvas = front.canvas;

    // Open to first paint, source 1, with its parts.
    const double heapBefore = heapInUseMb();
    t.restart();
    PXMapModelPtr map = readMap(id);
    map->setRootNodeModel(map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db()));
    const double readPart = t.ms();
    // The heap readings inside the open are left out of its times.
    Timer reading;
    const double heapRead = heapInUseMb();
    double readingMs = reading.ms();
    double readingCpu = reading.cpu();
    Timer build;
    // In one store transaction, with one modify-time stamp, as the
    // canvas's load builds them.
    PXMapNode *built = nullptr;
    PXMapView::prepareHeapForNodeViews(*map->rootNodeModel());
    PXSqliteModelManager::dataSaveinTransaction([&] {
        const PXMapBaseModel::ModifyTimeBatch oneStamp;
        built = PXNodeSqliteModel::getNodeFromNodeModel(map->rootNodeModel());
    });
    const double buildPart = build.ms();
    const double buildCpu = build.cpu();
    reading.restart();
    const double heapBuilt = heapInUseMb();
    readingMs += reading.ms();
    readingCpu += reading.cpu();
    built->setParent(canvas);
    Timer load;
    canvas->loadDataWithMapModel(map, 1);
    const double loadPart = load.ms();
    // The work the load leaves to the event loop (the labels' draw passes,
    // the deferred subviews) runs before the window's first paint.
    Timer queued;
    QCoreApplication::sendPostedEvents();
    const double queuedPart = queued.ms();
    Timer paintTimer;
    paint(canvas->clipView()->viewport());
    const double paintPart = paintTimer.ms();
    const double open = t.ms() - readingMs;
    const double openCpu = t.cpu() - readingCpu;
    std::printf("open to first paint: %.1f ms, CPU %.1f (model read %.1f, view build %.1f [CPU %.1f], layout+display "
                "%.1f, queued work %.1f, paint %.1f)\n",
                open, openCpu, readPart, buildPart, buildCpu, loadPart, queuedPart, paintPart);
    const double heapOpened = heapInUseMb();
    std::printf("heap grown by the open: %.1f MB (model read %.1f, view build %.1f, the rest %.1f); view build "
                "%.1f KB a node, the whole open %.1f KB a node\n",
                heapOpened - heapBefore, heapRead - heapBefore, heapBuilt - heapRead, heapOpened - heapBuilt,
                (heapBuilt - heapRead) * 1024 / std::max(1, nodes), (heapOpened - heapBefore) * 1024 / std::max(1, nodes));
    if (openOnly) {
        WinReg::setOrderForTesting({});
        delete canvas;
        return;
    }
    Timer layoutTimer;
    updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), false);
    const double layoutPass = layoutTimer.ms();
    const double layoutPassCpu = layoutTimer.cpu();
    std::printf("layout pass alone: %.1f ms (CPU %.1f); canvas %.0f x %.0f\n", layoutPass, layoutPassCpu,
                canvas->ViewItem::size().width(), canvas->ViewItem::size().height());
    if (g_passesOnly) {
        Frames still, stillAnimated;
        for (int i = 0; i < 200; ++i) {
            Timer pass;
            updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), i % 2 == 1);
            (i % 2 == 1 ? stillAnimated : still).add(pass);
        }
        std::printf("layout passes, nothing moves: median %.2f ms (CPU %.2f); animated form %.2f ms (CPU %.2f)\n",
                    still.median(), still.cpuMedian(), stillAnimated.median(), stillAnimated.cpuMedian());
        WinReg::setOrderForTesting({});
        delete canvas;
        return;
    }

    if (g_editsOnly) {
        editFigures(canvas, id);
        WinReg::setOrderForTesting({});
        delete canvas;
        return;
    }

    for (const auto &[name, method] :
         {std::pair{"no index", QGraphicsScene::NoIndex}, std::pair{"BSP", QGraphicsScene::BspTreeIndex}}) {
        canvas->scene()->setItemIndexMethod(method);
        const Frames pan = panFrames(canvas->clipView(), 100);
        std::printf("pan frame (%s): median %.2f ms (CPU %.2f), worst %.2f ms\n", name, pan.median(), pan.cpuMedian(),
                    pan.worst());
    }
    canvas->scene()->setItemIndexMethod(QGraphicsScene::NoIndex);

    // A zoom step stores the scale in the user settings (held in memory and
    // written to the file a moment later) and runs a layout pass; the step
    // and the repaint are also given apart.
    Frames zoom, zoomCall, zoomPaint;
    for (int i = 0; i < 12; ++i) {
        Timer z;
        if (i % 2)
            canvas->zoomIn();
        else
            canvas->zoomOut();
        zoomCall.add(z);
        Timer p;
        paint(canvas->clipView()->viewport());
        zoomPaint.add(p);
        zoom.add(z);
    }
    std::printf("zoom step frame: median %.2f ms (CPU %.2f), worst %.2f ms (zoom call median %.2f [CPU %.2f], repaint "
                "median %.2f)\n",
                zoom.median(), zoom.cpuMedian(), zoom.worst(), zoomCall.median(), zoomCall.cpuMedian(),
                zoomPaint.median());

    editFigures(canvas, id);

    PXMapNode *parent = canvas->node()->subNodes.value(0);
    Timer select;
    canvas->setSelectedNodes({parent});
    paint(canvas->clipView()->viewport());
    std::printf("selection change: %.2f ms (CPU %.2f)\n", select.ms(), select.cpu());

    // Baseline: a plain scene of one rect and one path item per node.
    QGraphicsScene plain;
    plain.setItemIndexMethod(QGraphicsScene::NoIndex);
    QRandomGenerator random(3);
    const QSizeF size = canvas->ViewItem::size();
    for (int i = 0; i < nodes; ++i) {
        const QPointF p(random.bounded(size.width()), random.bounded(size.height()));
        plain.addRect(QRectF(p, QSizeF(80, 24)));
        QPainterPath path(p);
        path.cubicTo(p + QPointF(-30, 10), p + QPointF(-60, 30), p + QPointF(-90, 40));
        plain.addPath(path);
    }
    QGraphicsView plainView(&plain);
    plainView.resize(1200, 800);
    plainView.show();
    QApplication::processEvents();
    const Frames plainPan = panFrames(&plainView, 100);
    std::printf("plain scene pan frame: median %.2f ms (CPU %.2f), worst %.2f ms\n", plainPan.median(),
                plainPan.cpuMedian(), plainPan.worst());
    const Frames plainZoom = zoomFrames(&plainView, 12);
    std::printf("plain scene zoom step frame: median %.2f ms (CPU %.2f), worst %.2f ms\n", plainZoom.median(),
                plainZoom.cpuMedian(), plainZoom.worst());

    gestures(canvas, &window);
    insertFigures(canvas, &window, id);

    WinReg::setOrderForTesting({});
    delete canvas;
}

} // namespace

int canvasImageBench();   // canvas_image_bench.cpp: the map image figures

int main(int argc, char **argv)
{
    // As the application does at its start.
    HeapPages::adviseLargePages();
    QApplication app(argc, argv);
    const BenchCanvasHome home;
    if (argc > 1 && qstrcmp(argv[1], "--images") == 0)
        return canvasImageBench();
    // Map sizes from the command line (node counts), 1,000 and 10,000 without.
    // With --open, only the open figures (for profiling).
    std::vector<int> counts;
    bool openOnly = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--open") == 0)
            openOnly = true;
        else if (qstrcmp(argv[i], "--passes") == 0)
            g_passesOnly = true;
        else if (qstrcmp(argv[i], "--edits") == 0)
            g_editsOnly = true;
        else if (qstrcmp(argv[i], "--inserts") == 0)
            g_insertsOnly = true;
        else if (qstrcmp(argv[i], "--unaligned") == 0)
            g_unaligned = true;
        else if (qstrcmp(argv[i], "--chain") == 0)
            g_chain = true;
        else if (qstrcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            g_editRepeats = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--repeats") == 0)
            ++i;
        else if (const int n = QString::fromLocal8Bit(argv[i]).toInt(); n > 0)
            counts.push_back(n);
    if (counts.empty())
        counts = {1000, 10000};
    if (g_insertsOnly) {
        insertComparison(counts);
        return 0;
    }
    for (int count : counts)
        runSize(count, openOnly);
    return 0;
}
