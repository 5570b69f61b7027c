// Local trash figures on a fresh home, offscreen: a recycle bin of 500
// entries (maps of 50 nodes, folders of two such maps, projects); the
// background read of the bin, and the main-thread part of a load (list
// emptied, bin stored, items built, list reloaded and painted, its rows drawn
// by the row delegate), with 50 tabs laid out.

#include "bench_project_window.h"
#include "bench_store.h"

#include "model/PXDeleteItemModel.h"
#include "model/PXMapSqliteModel.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXLabelBar.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A map of 50 nodes under the item.
PXTreeNodePtr mapOf50(const PXTreeNodePtr &parent, const QString &name)
{
    const PXTreeNodePtr item = parent->createNewChildNodeWithType(1, name, 0, 0, 0, -1);
    BenchStore::addRootChildren(item->nodeModel(), 49);
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    BenchStore::FreshHome home;
    QApplication app(argc, argv);
    const PXWorkSpaceModelPtr project = BenchStore::newOnlyProject(QStringLiteral("Bench"));

    QElapsedTimer setup;
    setup.start();
    const PXTreeNodePtr rootItem = PXTreeNode::initWithSpaceModel(project)->childNodes().first();
    // 400 maps, 50 folders of two maps, 50 projects: 500 entries.
    for (int i = 0; i < 400; ++i) {
        PXSqliteModelManager::dataSaveinTransaction([&] {
            const PXTreeNodePtr map = mapOf50(rootItem, QStringLiteral("Trashed map %1").arg(i));
            map->nodeModel()->deleteModel();
            map->removeFromSupnodeWithLabelBar(nullptr);
        });
    }
    for (int i = 0; i < 50; ++i) {
        PXSqliteModelManager::dataSaveinTransaction([&] {
            const PXTreeNodePtr folder = rootItem->createNewChildNodeWithType(0, QStringLiteral("Trashed folder %1").arg(i), 0, 0, 0, -1);
            mapOf50(folder, QStringLiteral("Inner A %1").arg(i));
            mapOf50(folder, QStringLiteral("Inner B %1").arg(i));
            folder->nodeModel()->deleteModel();
            folder->removeFromSupnodeWithLabelBar(nullptr);
        });
    }
    for (int i = 0; i < 50; ++i) {
        const PXWorkSpaceModelPtr gone = BenchStore::newProject(QStringLiteral("Trashed project %1").arg(i));
        gone->deleteModel();
    }
    const qsizetype entries = PXDeleteItemModel::loadDeleteItems().size();
    std::printf("set-up: %lld recycle-bin entries in %lld ms\n", static_cast<long long>(entries),
                static_cast<long long>(setup.elapsed()));

    BenchProjectWindow window;
    QWidget host;
    host.resize(260, 800);
    window.project = project;
    window.view = &host;
    window.root = PXTreeNode::initWithFileModel(project->rootFileModel());
    auto *bar = new PXLabelBar(&host);
    bar->setGeometry(0, 0, 1200, 30);
    PXLabelBar::setAnimationsEnabled(false);
    window.bar = bar;
    PXMainControllerEvent event;
    event.setViewController(&window);
    event.wasteListView()->setParent(&host);
    event.wasteListView()->setGeometry(0, 30, 260, 770);
    host.show();
    for (int t = 0; t < 50; ++t)
        bar->addItem(PXMapSqliteModel::modelWithIdentifier(QStringLiteral("tab%1").arg(t)));

    std::vector<double> read, mainPart, itemsPart, paintPart, tabs;
    for (int r = 0; r < 5; ++r) {
        // A load as the pane runs it: the list emptied on the main thread,
        // the bin read on a pool thread (timed alone here), then on the main
        // thread the bin stored, the items built and the list reloaded, and
        // its first paint.
        QElapsedTimer t;
        t.start();
        event.clearWasteListData();
        const double cleared = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const PXWasteList list = PXSqliteModelManager::readWasteList();
        read.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        event.showLoadedWasteList(&list);
        itemsPart.push_back(double(t.nsecsElapsed()) / 1e6);
        QElapsedTimer part;
        part.start();
        const QPixmap shot = event.wasteListView()->grab();
        if (r == 0 && !qEnvironmentVariableIsEmpty("PLEXORA_BENCH_SHOT"))   // a look at the painted rows
            shot.save(qEnvironmentVariable("PLEXORA_BENCH_SHOT"));
        paintPart.push_back(double(part.nsecsElapsed()) / 1e6);
        mainPart.push_back(cleared + double(t.nsecsElapsed()) / 1e6);

        t.restart();
        bar->reloadData();
        tabs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("background read of %lld entries: median %.1f ms\n", static_cast<long long>(entries), median(read));
    std::printf("main thread: items, list reload and paint: median %.1f ms (target <= 50)\n",
                median(mainPart));
    std::printf("  parts: bin stored, items built and list reloaded %.1f ms, paint %.1f ms\n", median(itemsPart),
                median(paintPart));
    std::printf("50 tabs laid out: median %.2f ms\n", median(tabs));
    return 0;
}
