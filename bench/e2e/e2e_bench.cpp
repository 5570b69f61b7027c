// The student's road, timed on the running application (offscreen): a
// project window whose map has 200 nodes, one node being edited.
//  - key press to repainted frame: a letter (then Backspace, not timed)
//    sent to the window as the keyboard sends it, until the canvas's view
//    has painted the change;
//  - palette click to repainted formula: the palette's click on a symbol
//    tile (its grid's click handler, the path a tile press takes inside the
//    palette), with a formula of the edited node active, until the canvas's
//    view has painted the formula (the inserted symbol is then removed with
//    Backspace, not timed).
// Prints median and p99 of each (target: median <= 8 ms, p99 <= 16 ms).

#include "app/AppMain.h"
#include "app/PXMainViewController.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXWindow.h"
#include "common/grid/DWGridView.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include "bench_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Notes the canvas view's paints.
struct PaintWatch : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void sendKey(QWindow *window, int key, const QString &text, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, m, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, m, text);
    QCoreApplication::sendEvent(window, &release);
}

// Milliseconds from running `act` until the view has painted, at most 1 s.
double untilPainted(PaintWatch &watch, const std::function<void()> &act)
{
    QCoreApplication::processEvents();
    const int before = watch.paints;
    QElapsedTimer t;
    t.start();
    act();
    while (watch.paints == before && t.elapsed() < 1000)
        QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PLEXORA_RESOURCES"))
        qputenv("PLEXORA_RESOURCES", PLEXORA_BUILD_RESOURCES);
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    installApplicationInterfaces();

    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    const PXWorkSpaceModelPtr project = BenchStore::newProject(QStringLiteral("Bench"));
    manager->setSpaceModels({project});

    // The map: the root, 10 main topics and their points, 200 nodes.
    BenchStore::addTopicsAndPoints(project->rootFileModel()->childFileModels().first(), 10, 19, 200);

    auto *controller = new PXMainViewController();
    auto *window = new PXWindow(controller);
    window->resize(1280, 800);
    controller->setSpaceModel(project);
    window->show();
    window->activateWindow();
    QElapsedTimer wait;
    wait.start();
    while (!controller->mapView()->rootNode() && wait.elapsed() < 10000)
        QCoreApplication::processEvents();
    settle(300);
    auto *adapter = dynamic_cast<PXMapViewAdapter *>(controller->mapView());
    PXMapNode *root = controller->mapView()->rootNode();
    if (!adapter || !root || root->subNodes.isEmpty()) {
        std::printf("the map did not open\n");
        return 1;
    }
    int views = 0;
    const std::function<void(PXMapNode *)> count = [&](PXMapNode *n) {
        ++views;
        for (PXMapNode *c : n->subNodes)
            count(c);
    };
    count(root);
    QWidget *viewport = adapter->canvas()->clipView()->viewport();
    PaintWatch watch;
    viewport->installEventFilter(&watch);
    QWindow *qwindow = window->windowHandle();

    // Edit a point of the first topic: select it, Space.
    PXMapNode *point = root->subNodes.first()->subNodes.first();
    auto *node = dynamic_cast<PXMapNodeView *>(point);
    controller->mapView()->setSelectedNodes({point});
    sendKey(qwindow, Qt::Key_Space, QStringLiteral(" "));
    settle(100);
    if (!node || !node->isEditing()) {
        std::printf("the node did not start editing\n");
        return 1;
    }
    sendKey(qwindow, Qt::Key_End, QString());
    settle(50);

    constexpr int kRounds = 200;
    std::vector<double> keys;
    for (int i = 0; i < kRounds; ++i) {
        const char letter = char('a' + i % 26);
        keys.push_back(untilPainted(watch, [&] { sendKey(qwindow, Qt::Key_A + i % 26, QString(QChar(letter))); }));
        untilPainted(watch, [&] { sendKey(qwindow, Qt::Key_Backspace, QString()); });
    }
    std::printf("map of %d node views, one node edited\n", views);
    std::printf("key press to repainted frame (%d keys): median %.2f ms, p99 %.2f ms (target median <= 8, p99 <= 16)\n",
                kRounds, percentile(keys, 0.5), percentile(keys, 0.99));

    // A formula in the edited node (Ctrl+1 opens it with the palette).
    sendKey(qwindow, Qt::Key_1, QStringLiteral("1"), Qt::ControlModifier);
    settle(100);
    PXFunctionLabel *label = node->functionLabel();
    auto *palette = window->findChild<PXLatexNewView *>();
    if (!label->activeEditor() || !palette || !palette->latexListView()) {
        std::printf("no active formula or no palette: palette timing skipped\n");
        return 0;
    }
    const qint64 tiles = palette->gridViewNumberOfItemsInSection(palette->latexListView(), 0);
    std::vector<double> clicks;
    int inserted = 0;
    for (int i = 0; i < kRounds && tiles > 1; ++i) {
        const QString before = label->getFormulaDatas().value(0).latex();
        const qint64 tile = 1 + i % (tiles - 1);
        clicks.push_back(untilPainted(watch, [&] {
            palette->gridViewDidClickItemAtIndex(palette->latexListView(), tile, 0);
        }));
        settle(1);
        if (label->getFormulaDatas().value(0).latex() != before)
            ++inserted;
        while (label->activeEditor() && label->getFormulaDatas().value(0).latex() != before &&
               label->getFormulaDatas().value(0).latex().size() > 0) {
            const qsizetype size = label->getFormulaDatas().value(0).latex().size();
            untilPainted(watch, [&] { sendKey(qwindow, Qt::Key_Backspace, QString()); });
            if (label->getFormulaDatas().value(0).latex().size() >= size)
                break;
        }
    }
    std::printf("palette tile click to repainted formula (%zu clicks over %lld tiles, %d inserted): median %.2f ms, "
                "p99 %.2f ms (target median <= 8, p99 <= 16)\n",
                clicks.size(), static_cast<long long>(tiles - 1), inserted, percentile(clicks, 0.5),
                percentile(clicks, 0.99));

    // One press and release on a tile through the window, as a user's click
    // arrives (the window's own mouse handling sees it first): does it insert?
    if (tiles > 1 && label->activeEditor()) {
        DWGridView *grid = palette->latexListView();
        const QString before = label->getFormulaDatas().value(0).latex();
        const QPointF inGrid = grid->rectForItemAtIndex(1).center();
        const QPointF inWindow = grid->mapTo(window, inGrid.toPoint());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, inWindow, inWindow, grid->mapToGlobal(inGrid.toPoint()), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(qwindow, &e);
        }
        settle(100);
        const bool stillEditing = node->isEditing();
        const bool changed = label->getFormulaDatas().value(0).latex() != before;
        std::printf("a click on a tile through the window: %s (the node %s)\n",
                    changed ? "inserts its symbol" : "inserts nothing", stillEditing ? "stays edited" : "ends its edit");
    }
    delete window;
    return 0;
}
