// File tree figures on a fresh home, offscreen:
//  - opening a stored project of 1,000 maps in 50 folders until the file
//    tree has painted (the store's read apart; then items, model reset,
//    expansion by the stored flags and the first paint), beside a plain
//    QTreeView over a QStandardItemModel of the same 1,000 names painted in
//    the same run;
//  - on 5,000 folders and maps six levels deep: item building with the
//    model reset, a file filter with 500 matches, the default-map walk;
//  - pasting a folder of 200 maps of 100 nodes.

#include "bench_project_window.h"
#include "bench_store.h"

#include "model/PXPasteboard.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes a copy to sort and returns the middle value, index 2 for five rounds. An even count gives
// the upper of the two middle values, and an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Reads the timer without stopping it and keeps the fraction, which elapsed() would cut to whole
// milliseconds.
double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    BenchStore::FreshHome home;
    QApplication app(argc, argv);
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();

    // ---- 1,000 maps in 50 folders ---------------------------------------------------------
    const PXWorkSpaceModelPtr project = BenchStore::newOnlyProject(QStringLiteral("Bench"));
    // Only map names are collected, not the folders', so the plain view used for comparison gets
    // exactly 1,000 rows.
    QStringList names;
    {
        const PXTreeNodePtr rootItem = PXTreeNode::initWithSpaceModel(project)->childNodes().first();
        for (int f = 0; f < 50; ++f) {
            const PXTreeNodePtr folder =
                rootItem->createNewChildNodeWithType(0, QStringLiteral("Folder %1").arg(f), 0, 0, 0, -1);
            folder->nodeModel()->setShouldUpdateData(true);
            // Even f gives 25 open folders, so 500 of the 1,000 maps lie under a folder stored
            // open.
            folder->nodeModel()->setExpanded(f % 2 == 0);   // half the folders stored open
            for (int m = 0; m < 20; ++m) {
                names << QStringLiteral("Map %1-%2").arg(f).arg(m);
                folder->createNewChildNodeWithType(1, names.last(), 0, 0, 0, -1);
            }
        }
    }
    std::vector<double> read, tree, plain;
    for (int r = 0; r < 5; ++r) {
        // Drops the tree loaded before, so the project does not hold on to it while the next read
        // is timed.
        project->setRootFileModel(nullptr);
        QElapsedTimer t;
        t.start();
        const PXMapModelPtr rootFolder = project->loadFileModelFromDB(manager->db());
        project->setRootFileModel(rootFolder);
        read.push_back(ms(t));

        BenchProjectWindow window;
        QWidget host;
        host.resize(260, 700);
        window.project = project;
        window.view = &host;
        // Restarted once the window and host exist, so the store read and the widget set-up stay
        // out of the tree figure.
        t.restart();
        window.root = PXTreeNode::initWithFileModel(rootFolder);
        PXMainControllerEvent event;
        event.setViewController(&window);    // model reset and stored expansion
        event.fileListView()->setParent(&host);
        event.fileListView()->resize(host.size());
        (void)event.fileListView()->grab();  // first paint
        tree.push_back(ms(t));

        // The plain view is timed in the same round and at the same size as the file list. The
        // model is declared before the view, so the view is destroyed first.
        t.restart();
        QStandardItemModel model;
        for (const QString &name : names)
            model.appendRow(new QStandardItem(name));
        QTreeView view(&host);
        view.setModel(&model);
        view.resize(host.size());
        (void)view.grab();
        plain.push_back(ms(t));
    }
    std::printf("open 1,000 maps in 50 folders: store read median %.1f ms\n", median(read));
    std::printf("  file tree (items, model reset, stored expansion, first paint): median %.1f ms\n", median(tree));
    std::printf("  plain QTreeView over QStandardItemModel, 1,000 names painted: median %.1f ms\n", median(plain));
    // The lower bound keeps the division defined if the plain median is 0.
    std::printf("  ratio %.2f (target <= 2)\n", median(tree) / std::max(0.001, median(plain)));

    // ---- 5,000 folders and maps six levels deep -----------------------------------------------
    const PXWorkSpaceModelPtr deep = BenchStore::newProject(QStringLiteral("Deep"));
    manager->setSpaceModels({project, deep});
    int made = 0;
    {
        const PXTreeNodePtr rootItem = PXTreeNode::initWithSpaceModel(deep)->childNodes().first();
        // Levels 1..5 are folders (5 x 5 x 5 x 5 x ...), maps fill the rest.
        std::vector<PXTreeNodePtr> level{rootItem};
        PXSqliteModelManager::dataSaveinTransaction([&] {
            // The levels hold 5, 25, 125, 625 and 2,500 items, 3,280 in all, so the sixth level
            // stops after 1,720 maps, when made reaches 5,000.
            for (int depth = 1; depth <= 6 && made < 5000; ++depth) {
                std::vector<PXTreeNodePtr> next;
                for (const PXTreeNodePtr &parent : level) {
                    for (int i = 0; i < 5 && made < 5000; ++i, ++made) {
                        // From level 4 on, the fifth child of each folder is a map, and level 6 is
                        // maps only. Level 4 therefore has 500 folders and 125 maps, and level 5
                        // has 2,000 folders and 500 maps, which are the matches the filter looks
                        // for.
                        const bool map = depth == 6 || (depth >= 4 && i == 4);
                        // The running number keeps names unique: level 5 starts at 780, so its
                        // first folder is "Folder 5-780" and its first map "Map 5-784".
                        const QString name = QStringLiteral("%1 %2-%3").arg(map ? "Map" : "Folder").arg(depth).arg(made);
                        const PXTreeNodePtr item = parent->createNewChildNodeWithType(map ? 1 : 0, name, 0, 0, 0, -1);
                        if (!map)
                            next.push_back(item);
                    }
                }
                // Only folders were put into next, so no map is ever used as a parent.
                level = next;
            }
        });
    }
    const PXMapModelPtr deepRoot = deep->rootFileModel();
    std::vector<double> build, filter, walk;
    BenchProjectWindow deepWindow;
    QWidget deepHost;
    deepWindow.project = deep;
    deepWindow.view = &deepHost;
    PXMainControllerEvent deepEvent;
    int matches = 0;
    for (int r = 0; r < 5; ++r) {
        QElapsedTimer t;
        t.start();
        // Each round builds a new item tree over the same stored models, and setViewController
        // then hands it to the same event object, so both steps count as the build.
        deepWindow.root = PXTreeNode::initWithFileModel(deepRoot);
        deepEvent.setViewController(&deepWindow);
        build.push_back(ms(t));

        // The maps of level 5: 500 matches.
        t.restart();
        // The search goes over the items first, then the model is switched to its filtered state
        // with the same text. The figure covers both steps.
        deepWindow.root->searchFileForKeyText(QStringLiteral("Map 5-"));
        deepEvent.fileTreeModel()->setFiltered(true, QStringLiteral("Map 5-"));
        filter.push_back(ms(t));
        matches = 0;
        // Counts the matched items after the filter time has been taken, so the walk costs the
        // figure nothing. The raw pointers stay valid because deepWindow.root holds the tree, and
        // the count starts from 0 in each round.
        QList<PXTreeNode *> stack{deepWindow.root.get()};
        while (!stack.isEmpty()) {
            PXTreeNode *x = stack.takeLast();
            matches += x->isMatched() ? 1 : 0;
            for (const PXTreeNodePtr &c : x->childNodes())
                stack.append(c.get());
        }
        // Switched off again so that the next round's build starts with an unfiltered model.
        deepEvent.fileTreeModel()->setFiltered(false);

        t.restart();
        (void)deepEvent.findDefaultMapWithModel(deepRoot);
        walk.push_back(ms(t));
    }
    std::printf("%d folders and maps six levels deep: items and model reset median %.1f ms (target <= 100)\n", made,
                median(build));
    std::printf("  file filter with %d matches: median %.1f ms (target <= 50)\n", matches, median(filter));
    std::printf("  default-map walk: median %.3f ms\n", median(walk));

    // ---- paste a folder of 200 maps of 100 nodes -----------------------------------------------------
    PXMapModelPtr folder;
    PXSqliteModelManager::dataSaveinTransaction([&] {
        const PXTreeNodePtr rootItem = PXTreeNode::initWithSpaceModel(project)->childNodes().first();
        const PXTreeNodePtr folderItem = rootItem->createNewChildNodeWithType(0, QStringLiteral("To copy"), 0, 0, 0, -1);
        // Kept outside the lambda because the folder's model is needed for the pasteboard after
        // the items made here are gone.
        folder = folderItem->nodeModel();
        for (int m = 0; m < 200; ++m) {
            const PXMapModelPtr map =
                folderItem->createNewChildNodeWithType(1, QStringLiteral("Copied %1").arg(m), 0, 0, 0, -1)->nodeModel();
            // 99 children and the map's root make 100 nodes, so the folder holds 20,000 nodes in
            // all.
            BenchStore::addRootChildren(map, 99);
        }
    });
    BenchProjectWindow pasteWindow;
    QWidget pasteHost;
    pasteHost.resize(260, 700);
    // The folder comes from the first project and is pasted into the deep one, whose tree already
    // has 5,000 items.
    pasteWindow.project = deep;
    pasteWindow.view = &pasteHost;
    pasteWindow.root = PXTreeNode::initWithFileModel(deepRoot);
    PXMainControllerEvent pasteEvent;
    pasteEvent.setViewController(&pasteWindow);
    PXPasteboard::shareBoard()->addMapModels({folder});
    // The pasteboard and the selected row are set before the clock starts, so pasteFile alone is
    // timed.
    pasteEvent.fileListView()->setRightSelectedIndex(0);
    QElapsedTimer t;
    t.start();
    pasteEvent.pasteFile();
    // A single run, unlike the medians above, since each paste would leave the target project
    // larger for the next.
    std::printf("paste a folder of 200 maps of 100 nodes: %.0f ms (target <= 2000)\n", ms(t));
    return 0;
}
