// Opening and closing a map's node-view tree: builds the views of a
// 10,000-node record tree and deletes them again, a hundred times, and prints
// the resident size of the process before, after the first round and after
// the last (it stays flat when closing frees every view), with the time of
// one open and one close.

#include "mapview/nodebase/PXMapNode.h"
#include "mapview/nodebase/PXNodeRelationCharger.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kNodes = 10000;
constexpr int kRounds = 100;

int g_alive = 0;

// A node view with a fixed content size, counting the views alive.
class BenchNodeView : public PXMapNode
{
public:
    BenchNodeView() { ++g_alive; }
    ~BenchNodeView() override { --g_alive; }
    QSizeF contentViewSize() const override { return {80, 20}; }
    void configContentRect(const QRectF &) override {}
    void showSubNodes() override {}
    void hideAllSubNodes() override {}
    void configShareBtn() override {}
    void refreshWithLayoutType(int) override {}
    void displayRefresh(bool, bool) override {}
    void beImagePath(const QString &) override {}
};

// Resident size in kB, from /proc/self/status.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Ten children per parent, every tenth node the parent of the next ten: a
// tree 1,000 levels deep and ten wide; side lists already in order so that
// building the views writes nothing.
PXNodeModelPtr buildRecords()
{
    PXNodeModelPtr root;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->PXNodeBaseModel::setNodeString(QStringLiteral("root"));
        root->PXNodeBaseModel::setNodeType(0);
        PXNodeModelPtr parent = root;
        PXNodeModelList children;
        QStringList ids;
        for (int i = 1; i < kNodes; ++i) {
            PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            n->PXNodeBaseModel::setNodeString(QStringLiteral("node text %1").arg(i));
            n->PXNodeBaseModel::setNodeType(2);
            n->setParentNodeModel(parent);
            children.append(n);
            ids.append(n->identifier());
            if (i % 10 == 0 || i == kNodes - 1) {
                parent->setSubNodeModels(children);
                parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
                parent->PXNodeBaseModel::setRightNodeIDs(ids);
                parent->PXNodeBaseModel::setLeftNodeIDs(QStringList());
                parent = n;
                children.clear();
                ids.clear();
            }
        }
    });
    return root;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    PXSqliteModelManager::shareManager();

    PXMapNode::setNodeViewFactory([](std::shared_ptr<PXNodeSqliteModel> model, bool, bool, bool) -> PXMapNode * {
        auto *view = new BenchNodeView;
        view->nodeModel = model;
        view->text = model->nodeString();
        view->type = int(model->nodeType());
        view->createNodeSwitch(QRectF(0, 0, 15, 15));
        return view;
    });

    const PXNodeModelPtr root = buildRecords();
    const long before = residentKb();
    long afterFirst = 0;
    double openMs = 1e300;
    double closeMs = 1e300;
    int viewsPerOpen = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        PXMapNode *tree = PXNodeViewTree::getNodeFromNodeModel(root);
        openMs = std::min(openMs, timer.nsecsElapsed() / 1e6);
        viewsPerOpen = g_alive;
        timer.restart();
        delete tree;
        closeMs = std::min(closeMs, timer.nsecsElapsed() / 1e6);
        if (round == 0)
            afterFirst = residentKb();
    }
    const long after = residentKb();

    std::printf("view tree of %d nodes, opened and closed %d times\n", kNodes, kRounds);
    std::printf("  views per open          %8d\n", viewsPerOpen);
    std::printf("  views alive after close %8d\n", g_alive);
    std::printf("  open (best)             %8.2f ms\n", openMs);
    std::printf("  close (best)            %8.2f ms\n", closeMs);
    std::printf("  VmRSS before            %8ld kB\n", before);
    std::printf("  VmRSS after round 1     %8ld kB\n", afterFirst);
    std::printf("  VmRSS after round %-3d   %8ld kB   (%+ld kB since round 1)\n", kRounds, after,
                after - afterFirst);
    PXMapNode::setNodeViewFactory({});
    return g_alive == 0 ? 0 : 1;
}
