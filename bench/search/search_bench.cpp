// Search and template figures on a fresh home, offscreen: the node search
// of the model over a project of 100 maps of 200 nodes, the file-name
// filter of the file tree over 5,000 items, and a new project made from a
// template (built, saved with its rows, listed first, menus rebuilt), also
// with its project window opened.

#include "app/AppDelegate.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSearchResult.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. The middle is the element at
// index size / 2: the fourth smallest of seven timings, the fifth of nine, the third of five. An
// even count would give the upper of the two middle values, and no values give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ties parent and child in both directions: the child gets the parent and its identifier, and the
// parent's child list is read, extended by the new model and set back. The set at the end is what
// makes the child reachable from the parent. A null parent leaves the model unattached, which is
// how the two roots are made.
PXMapModelPtr newFileModel(quint64 type, const QString &name, const PXMapModelPtr &parent)
{
    PXMapModelPtr model = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    model->setType(type);
    model->setName(name);
    if (parent) {
        model->setParentFileModel(parent);
        model->setParentIdentifier(parent->identifier());
        PXMapModelList children = parent->childFileModels();
        children.append(model);
        parent->setChildFileModels(children);
    }
    return model;
}

// A map of `count` nodes: the root with ten main nodes, each holding the
// rest in turn.
void fillMap(const PXMapModelPtr &map, int mapNumber, int count)
{
    PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    // The qualified call runs the PXNodeBaseModel setter itself and bypasses any override in
    // PXNodeSqliteModel.
    root->PXNodeBaseModel::setNodeString(QStringLiteral("Chapter %1").arg(mapNumber));
    root->setNodeType(0);
    root->setMapModelLink(map);
    map->setRootNodeModel(root);
    PXNodeModelList mains;
    for (int m = 0; m < 10; ++m) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        node->PXNodeBaseModel::setNodeString(QStringLiteral("Topic %1.%2").arg(mapNumber).arg(m));
        node->setNodeType(1);
        node->setMapModelLink(map);
        node->setParentNodeModel(root);
        mains.append(node);
    }
    root->setSubNodeModels(mains);
    QList<PXNodeModelList> below(10);
    // Counting starts at 11 because the root and the ten main nodes are already there; with count
    // = 200 this adds 189 more. The last digit of n picks the main node, so 11, 21, ... 191 go
    // under main node 1, and main node 0 gets 20, 30, ... 190.
    for (int n = 11; n < count; ++n) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        // Every 50th node holds the searched word.
        const QString word = n % 50 == 0 ? QStringLiteral("entropy") : QStringLiteral("energy");
        // With 200 nodes the word falls on n = 50, 100 and 150, so three nodes in each map hold
        // it, 300 over the 100 maps. They all lie under main node 0, since each is a multiple of
        // ten.
        node->PXNodeBaseModel::setNodeString(QStringLiteral("Note %1 on %2 of map %3").arg(n).arg(word).arg(mapNumber));
        node->setNodeType(2);
        node->setMapModelLink(map);
        node->setParentNodeModel(mains[n % 10]);
        below[n % 10].append(node);
    }
    // Children are gathered per main node first, so each main node receives its full list in a
    // single call.
    for (int m = 0; m < 10; ++m)
        mains[m]->setSubNodeModels(below[m]);
}

// Opens no window: the figure without the window is the project's own.
class NoWindowDelegate : public AppDelegate
{
public:
    void openNewWindowWithNodeModel(const PXWorkSpaceModelPtr &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application object, so it is destroyed after it, and the directory stays
    // in place until the application is gone.
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();

    // ---- node search: 100 maps of 200 nodes -----------------------------
    PXMapModelPtr root;
    // The lambda fills root by reference and the search uses it right after, so the call has to
    // have run the lambda by the time it returns.
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        root = newFileModel(0, QStringLiteral("Physics"), nullptr);
        // Ten folders of ten maps; f * 10 + m numbers them 0 to 99 without repeats, so map 4 of
        // folder 3 is number 34.
        for (int f = 0; f < 10; ++f) {
            const PXMapModelPtr folder = newFileModel(0, QStringLiteral("Unit %1").arg(f), root);
            for (int m = 0; m < 10; ++m)
                fillMap(newFileModel(1, QStringLiteral("Map %1").arg(f * 10 + m), folder), f * 10 + m, 200);
        }
    });
    std::vector<double> search;
    qsizetype found = 0;
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        const auto results = root->searchResultForNodeWithKey(QStringLiteral("entropy"));
        // The clock is read before the matches are counted, so the counting below is not part of
        // the figure.
        search.push_back(double(t.nsecsElapsed()) / 1e6);
        // Reset in each round, so the printed count is that of one search and not the sum of
        // seven.
        found = 0;
        for (const auto &result : results)
            found += result->nodeModels().size();
    }
    std::printf("node search over 100 maps of 200 nodes (%lld matches): median %.1f ms (target <= 150)\n",
                static_cast<long long>(found), median(search));

    // ---- file filter: 5,000 items ---------------------------------------
    PXMapModelPtr filesRoot;
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        filesRoot = newFileModel(0, QStringLiteral("Library"), nullptr);
        int made = 0;
        // A folder counts as an item, as does each file in it, so a full folder makes 100 items
        // and 50 folders reach 5,000. The root is not counted. The inner loop tests the total too,
        // so it cannot overshoot.
        for (int f = 0; made < 5000; ++f) {
            const PXMapModelPtr folder = newFileModel(0, QStringLiteral("Folder %1").arg(f), filesRoot);
            ++made;
            for (int m = 0; m < 99 && made < 5000; ++m, ++made)
                newFileModel(1, QStringLiteral("Lecture %1-%2").arg(f).arg(m), folder);
        }
    });
    // Built once, ahead of the clock: the rounds time the filter alone.
    const PXTreeNodePtr tree = PXTreeNode::initWithFileModel(filesRoot);
    std::vector<double> filter;
    for (int r = 0; r < 7; ++r) {
        QElapsedTimer t;
        t.start();
        // Apart from upper and lower case, the key occurs in eleven of the names: "Lecture 3-4"
        // and "Lecture 3-40" to "Lecture 3-49".
        tree->searchFileForKeyText(QStringLiteral("lecture 3-4"));
        filter.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("file filter over 5,000 items: median %.2f ms\n", median(filter));

    // ---- a project from a template --------------------------------------
    std::vector<double> create, withWindow;
    {
        // Each delegate has its own block, so this one is destroyed before the plain AppDelegate
        // is made. Both work on the same store, and nothing here removes projects between rounds.
        NoWindowDelegate delegate;
        for (int r = 0; r < 9; ++r) {
            QElapsedTimer t;
            t.start();
            delegate.createProjectDataWithSkinIndex(4, 2, 0);
            create.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    {
        AppDelegate delegate;
        for (int r = 0; r < 5; ++r) {
            QElapsedTimer t;
            t.start();
            delegate.createProjectDataWithSkinIndex(4, 2, 0);
            // Still inside the timed part, so events already queued by the opening of the window
            // are handled before the clock is read.
            QCoreApplication::processEvents();
            withWindow.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("project from a template (built, saved, listed, menus): median %.1f ms (target <= 100)\n",
                median(create));
    std::printf("  the same with its project window opened: median %.1f ms\n", median(withWindow));
    qint64 storedProjects = 0;
    // Counts the rows in the table itself, so that the projects held by the manager can be
    // compared with those written. If the query gives no row, the figure stays 0.
    manager->queue()->inDatabase([&](PXDatabase *db) {
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select count(*) as n from t1_workspace"), {});
        if (rs && rs->next())
            storedProjects = rs->longLongIntForColumn(QStringLiteral("n"));
    });
    std::printf("projects listed: %lld, stored: %lld\n", static_cast<long long>(manager->spaceModels().size()),
                static_cast<long long>(storedProjects));
    return 0;
}
