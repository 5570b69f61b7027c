// How long the window waits while a large map opens: a map is opened on a
// canvas in a shown window (the load request of the file side, source 0)
// while a timer ticks every 10 ms, and the bench prints the longest gap
// between two ticks, the time to the shown map and the slices of the open.
// Each row runs the open in slices and the one-call open (the canvas's
// switch), by turns, several rounds; medians with the smallest and largest.
// Usage: open_bench [--rounds N] [--chain LEVELS] [--wide NODES]; without
// sizes a 30,000-level chain and a 10,000-node map of 3 to 8 children a node.

#include "bench_canvas.h"
#include "bench_spread.h"
#include "bench_store.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/HeapPages.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A stored map of `count` nodes below its root: a chain when `chain`, else
// 3 to 8 children a node, breadth first. Returns its identifier.
QString saveMap(const QString &id, int count, bool chain)
{
    QRandomGenerator random(7u + quint32(count));
    auto map = PXMapSqliteModel::modelWithIdentifier(id);
    map->PXMapBaseModel::setName(id);
    map->PXMapBaseModel::setType(1);
    int made = 0;
    auto make = [&](quint64 type) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("%1-%2").arg(id).arg(made++));
        node->PXNodeBaseModel::setNodeString(BenchStore::randomText(random));
        node->PXNodeBaseModel::setNodeType(type);
        node->PXNodeBaseModel::setAlignment(PXMapNodeView::defaultAlignmentForType(int(type)));
        node->PXNodeBaseModel::setMapIdentifier(id);
        node->setMapModelLink(map);
        return node;
    };
    auto root = make(0);
    map->setRootNodeModel(root);
    map->PXMapBaseModel::setRootNodeIdentifier(root->identifier());
    std::vector<PXNodeModelPtr> frontier{root};
    std::size_t next = 0;
    while (made <= count && next < frontier.size()) {
        const PXNodeModelPtr parent = frontier[next++];
        const int children = chain ? 1 : std::min(random.bounded(3, 9), count + 1 - made);
        QStringList ids;
        PXNodeModelList models;
        for (int i = 0; i < children; ++i) {
            auto child = make(parent == root ? 1 : 2);
            child->setParentNodeModel(parent);
            child->PXNodeBaseModel::setParentIdentifier(parent->identifier());
            ids.append(child->identifier());
            models.append(child);
            frontier.push_back(child);
        }
        parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
        parent->setSubNodeModels(models);
        parent->PXNodeBaseModel::setRightNodeIDs(ids);
    }
    PXSqliteModelManager::dataSaveinTransaction([&] {
        map->saveDataToLocal(ST_CREATE);
        root->saveDataToLocal(ST_CREATE);
    });
    return id;
}

struct Round
{
    double longestGapMs = 0;
    double shownMs = 0;
    int slices = 0;
};

// One open of the stored map on a new canvas in a shown window.
Round openOnce(const QString &id, bool inSlices)
{
    PXMapModelPtr map = PXMapSqliteModel::readModelDataFromDBWithIdentifier(id);
    map->setRootNodeModel(map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db()));

    BenchCanvasWindow front(QSize(1200, 800));
    PXMapView *canvas = front.canvas;

    PXMapView::setOpenInSlicesEnabled(inSlices);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start(10);
    canvas->loadDataWithMapModel(map, 0);
    // Until the map shows and the work its open queued is done (the labels
    // of the nodes out of view, added after the map shows).
    while (!canvas->node() || canvas->opening() || canvas->comingMapModel() || canvas->labelsLater() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 shown = clock.nsecsElapsed();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    ticker.stop();
    PXMapView::setOpenInSlicesEnabled(true);

    Round round;
    round.longestGapMs = double(longest) / 1e6;
    round.shownMs = double(shown) / 1e6;
    round.slices = canvas->openSlices();
    WinReg::setOrderForTesting({});
    delete canvas;
    return round;
}

void runRow(const char *name, const QString &id, int rounds)
{
    BenchSpread gap[2], shown[2];
    int slices = 0;
    for (int r = 0; r < rounds; ++r)
        for (int way = 0; way < 2; ++way) {
            // Turns change who goes first.
            const bool inSlices = (way + r) % 2 == 0;
            const Round round = openOnce(id, inSlices);
            gap[inSlices].values.push_back(round.longestGapMs);
            shown[inSlices].values.push_back(round.shownMs);
            if (inSlices)
                slices = round.slices;
        }
    for (int inSlices = 0; inSlices < 2; ++inSlices)
        std::printf("%s, %s: longest gap between events median %.1f ms [%.1f..%.1f]; shown after %.0f ms "
                    "[%.0f..%.0f]%s\n",
                    name, inSlices ? "in slices" : "one call ", gap[inSlices].median(), gap[inSlices].least(),
                    gap[inSlices].most(), shown[inSlices].median(), shown[inSlices].least(), shown[inSlices].most(),
                    inSlices ? qPrintable(QStringLiteral(" (%1 slices)").arg(slices)) : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    HeapPages::adviseLargePages();
    QApplication app(argc, argv);
    const BenchCanvasHome home;

    int rounds = 3;
    int chain = 30000;
    int wide = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = QString::fromLocal8Bit(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, value);
        else if (qstrcmp(argv[i], "--chain") == 0)
            chain = value;
        else if (qstrcmp(argv[i], "--wide") == 0)
            wide = value;
    }
    if (chain > 0)
        runRow(qPrintable(QStringLiteral("%1-level chain").arg(chain)),
               saveMap(QStringLiteral("CHAIN"), chain, true), rounds);
    if (wide > 0)
        runRow(qPrintable(QStringLiteral("%1-node map").arg(wide)), saveMap(QStringLiteral("WIDE"), wide, false),
               rounds);
    return 0;
}
