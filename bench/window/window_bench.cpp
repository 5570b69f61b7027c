// Project window figures on a fresh home, offscreen: a project of 1,000
// maps in 50 folders whose default map has 201 nodes; the controller's load,
// the project binding (folder tree read from the store) with the first map
// shown on the canvas as node views, the right panel's set-up with every
// installed font family, and what the key monitor of five open windows
// costs an event of another window, beside five do-nothing event filters in
// the same run.

#include "app/AppMain.h"
#include "app/PXMainViewController.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "app/PXWindow.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include "bench_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

struct NoFilter : QObject
{
    bool eventFilter(QObject *, QEvent *) override { return false; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Microseconds per key event sent to a window none of the monitors own.
double perForeignEvent(QWindow *target, int events)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < events; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    return double(t.nsecsElapsed()) / 1000.0 / events;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    installApplicationInterfaces();

    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    const PXWorkSpaceModelPtr project = PXWorkSpaceModel::modelWithIdentifier(PXStore::newIdentifier());
    project->initialDataWithSkinIndex(0, 0, 0);
    project->setName(QStringLiteral("Bench"));
    project->saveDataToLocal(7);
    manager->setSpaceModels({project});
    QElapsedTimer setup;
    setup.start();
    {
        const PXTreeNodePtr rootItem = PXTreeNode::initWithSpaceModel(project)->childNodes().first();
        for (int f = 0; f < 50; ++f) {
            const PXTreeNodePtr folder =
                rootItem->createNewChildNodeWithType(0, QStringLiteral("Folder %1").arg(f), 0, 0, 0, -1);
            for (int m = 0; m < 20; ++m)
                folder->createNewChildNodeWithType(1, QStringLiteral("Map %1-%2").arg(f).arg(m), 0, 0, 0, -1);
        }
    }
    // The default map: the root, 10 main topics of 19 children each.
    const int nodeCount = BenchStore::addTopicsAndPoints(project->rootFileModel()->childFileModels().first(), 10, 19, 1 << 30);
    std::printf("set-up: 1,000 maps in 50 folders and a default map of %d nodes stored in %lld ms\n", nodeCount,
                static_cast<long long>(setup.elapsed()));

    constexpr int kRounds = 5;
    std::vector<double> load, bind, firstMap, fonts, read;
    int shown = 0;
    const std::function<int(PXMapNode *)> countViews = [&countViews](PXMapNode *node) {
        int total = node ? 1 : 0;
        if (node)
            for (PXMapNode *child : node->subNodes)
                total += countViews(child);
        return total;
    };
    for (int r = 0; r < kRounds; ++r) {
        {
            QElapsedTimer t;
            t.start();
            (void)project->loadFileModelFromDB(manager->db());
            read.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        project->setRootFileModel(nullptr);  // read the folder tree again
        QElapsedTimer t;
        t.start();
        auto *controller = new PXMainViewController();
        load.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        controller->setSpaceModel(project);
        bind.push_back(double(t.nsecsElapsed()) / 1e6);
        // The canvas lays the map out on the main queue.
        t.restart();
        while (!controller->mapView()->rootNode() && t.elapsed() < 10000)
            QCoreApplication::processEvents();
        firstMap.push_back(double(t.nsecsElapsed()) / 1e6);
        shown = countViews(controller->mapView()->rootNode());
        t.restart();
        controller->configRightListMenu();
        fonts.push_back(double(t.nsecsElapsed()) / 1e6);
        delete controller;
    }
    std::printf("controller load (view and set-up): median %.1f ms\n", median(load));
    std::printf("binding (folder tree read, %lld maps): median %.1f ms\n", static_cast<long long>(1000), median(bind));
    std::printf("first map laid out and shown on the canvas (%d node views): median %.1f ms\n", shown,
                median(firstMap));
    std::printf("  of which the store's folder-tree read alone: median %.1f ms\n", median(read));
    std::printf("window total: median %.1f ms (target <= 300)\n", median(load) + median(bind) + median(firstMap));
    std::printf("right-panel set-up with %lld font families: median %.1f ms (target <= 100)\n",
                static_cast<long long>(QFontDatabase::families().size()), median(fonts));

    // Five open windows, each with its monitor; events of a sixth window.
    std::vector<PXWindow *> windows;
    for (int i = 0; i < 5; ++i) {
        auto *w = new PXWindow(new PXMainViewController());
        w->resize(900, 600);
        w->show();
        windows.push_back(w);
    }
    QWindow other;
    other.resize(100, 100);
    other.show();
    QCoreApplication::processEvents();
    constexpr int kEvents = 100000;
    const auto measure = [&]() {
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i)
            runs.push_back(perForeignEvent(&other, kEvents));
        return median(runs);
    };
    (void)perForeignEvent(&other, 2000);
    const double withMonitors = measure();
    for (PXWindow *w : windows)
        delete w;
    QCoreApplication::processEvents();
    const double bare = measure();
    std::vector<NoFilter *> filters;
    for (int i = 0; i < 5; ++i) {
        filters.push_back(new NoFilter);
        app.installEventFilter(filters.back());
    }
    const double withEmpty = measure();
    for (NoFilter *f : filters)
        delete f;
    std::printf("foreign key event (medians of 7 x %d): no filter %.3f us, five monitors %.3f us, five empty "
                "filters %.3f us\n",
                kEvents, bare, withMonitors, withEmpty);
    std::printf("an event of another window with five monitors costs %.2fx its cost with five empty filters "
                "(target <= 2)\n",
                withMonitors / withEmpty);
    return 0;
}
