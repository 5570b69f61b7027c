// Node record figures on a fresh home with a generated, stored 10,000-node
// map: write-through node edits beside a plain sqlite3 baseline running the
// same two UPDATEs in the same run, and the time of a linked deep copy.

#include "store/PXDatabase.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

// The root counts as one of these: the loop in buildMap starts at 1 and makes the other 9,999.
constexpr int kNodes = 10000;
constexpr int kEdits = 300;
constexpr int kRounds = 5;

// A tree ten wide, built without any write, then saved in one transaction.
PXNodeModelPtr buildMap(const PXMapModelPtr &map)
{
    // The setters below are called with a PXNodeBaseModel qualifier, which runs the base class
    // version even where a derived class has its own. The timed edits in main call setNodeString
    // without it.
    PXNodeModelPtr root;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->PXNodeBaseModel::setMapIdentifier(map->identifier());
        root->PXNodeBaseModel::setNodeString(QStringLiteral("root"));
        PXNodeModelPtr parent = root;
        PXNodeModelList children;
        QStringList ids;
        for (int i = 1; i < kNodes; ++i) {
            PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            n->PXNodeBaseModel::setNodeString(QStringLiteral("node text %1").arg(i));
            n->PXNodeBaseModel::setNodeType(2);
            n->PXNodeBaseModel::setMapIdentifier(map->identifier());
            n->PXNodeBaseModel::setParentIdentifier(parent->identifier());
            n->setParentNodeModel(parent);
            n->setMapModelLink(map);
            children.append(n);
            ids.append(n->identifier());
            // A full batch of ten, or the last short one, is handed to the current parent. At i =
            // 10 nodes 1 to 10 become the root's children and node 10 becomes the parent of 11 to
            // 20. At i = 9,999 the second condition attaches the remaining nine, 9,991 to 9,999,
            // to node 9,990.
            if (i % 10 == 0 || i == kNodes - 1) {
                // The child objects and their identifiers are stored in the same order. Both must
                // be set before parent moves on to n.
                parent->setSubNodeModels(children);
                parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
                parent = n;
                children.clear();
                ids.clear();
            }
        }
        root->setMapModelLink(map);
    });
    map->setRootNodeModel(root);
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        map->saveToDataBase(PXSqliteModelManager::shareManager()->db(), ST_CREATE);
        root->saveDataToLocal(ST_CREATE);
    });
    return root;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the first shareManager() call, so the variable is in place when the manager is
    // made.
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    PXSqliteModelManager *m = PXSqliteModelManager::shareManager();

    PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    map->PXMapBaseModel::setName(QStringLiteral("bench"));
    map->PXMapBaseModel::setType(1);
    PXNodeModelPtr root = buildMap(map);
    const PXNodeModelList nodes = static_cast<PXNodeSqliteModel &>(*root).allSubNode();

    // The baseline holds a copy of the same two tables in a file of its own.
    sqlite3 *raw = nullptr;
    // The file lies in the same temporary folder as the store, and goes with it when home is
    // destroyed.
    sqlite3_open((home.path() + QStringLiteral("/baseline.sqlite")).toUtf8().constData(), &raw);
    {
        // Attaching the store's database to the baseline connection lets the rows be copied by a
        // plain INSERT from a SELECT.
        const QByteArray attach = QStringLiteral("ATTACH DATABASE '%1' AS src")
                                      .arg(PXSqliteModelManager::folderPath())
                                      .toUtf8();
        sqlite3_exec(raw, attach.constData(), nullptr, nullptr, nullptr);
        for (const char *table : {"t1_node", "t1_file"}) {
            // sqlite_master keeps the CREATE statement of a table as text. Running it unchanged on
            // the baseline gives the same columns and any keys declared in it.
            PXResultSetPtr rs = m->db()->executeQuery(QStringLiteral("select sql from sqlite_master where name = ?"),
                                                      {QString::fromLatin1(table)});
            rs->next();
            const QByteArray create = rs->stringForColumn(QStringLiteral("sql")).toUtf8();
            rs->close();
            sqlite3_exec(raw, create.constData(), nullptr, nullptr, nullptr);
            // SELECT * fits because both tables come from the same CREATE statement, so their
            // columns are in the same order. A table name cannot be a bound parameter, hence the
            // joined text.
            const QByteArray copy = QByteArray("INSERT INTO main.") + table + " SELECT * FROM src." + table;
            sqlite3_exec(raw, copy.constData(), nullptr, nullptr, nullptr);
        }
        // From here on the baseline connection works on its own file only.
        sqlite3_exec(raw, "DETACH DATABASE src", nullptr, nullptr, nullptr);
    }

    // (1) write-through node edits: the node column plus the map's modify
    // time, ours and the baseline taking turns so that both meet the same disk.
    for (const PXNodeModelPtr &n : nodes)
        n->setShouldUpdateData(true);
    sqlite3_stmt *nodeUpdate = nullptr;
    sqlite3_stmt *mapUpdate = nullptr;
    sqlite3_prepare_v2(raw, "update t1_node set nodeString = ? where identifier = ?", -1, &nodeUpdate, nullptr);
    sqlite3_prepare_v2(raw, "update t1_file set modifyTime = ? where identifier = ?", -1, &mapUpdate, nullptr);
    // All the nodes belong to this one map, so its identifier is converted once, outside the timed
    // part.
    const QByteArray mapId = map->identifier().toUtf8();
    QElapsedTimer t;
    // Larger than any real ratio, so the first round is always taken.
    double best = 1e300;
    double oursRate = 0;
    double baseRate = 0;
    for (int round = 0; round < kRounds; ++round) {
        qint64 oursNs = 0;
        qint64 baseNs = 0;
        for (int i = 0; i < kEdits; ++i) {
            // The stride spreads the edits over the tree and the round shifts the start: round 0
            // takes 0, 37, 74, round 1 takes 11, 48, 85. The largest product, 299 * 37 + 4 * 11 =
            // 11,107, exceeds the list, hence the remainder.
            const PXNodeModelPtr &n = nodes.at((i * 37 + round * 11) % nodes.size());
            // Round and index make each text different from the others, and it is built before the
            // timer starts.
            const QString value = QStringLiteral("edit %1 %2").arg(round).arg(i);
            t.restart();
            n->setNodeString(value);
            oursNs += t.nsecsElapsed();

            // The conversions to UTF-8 and the time stamp fall inside the baseline's time.
            t.restart();
            const QByteArray text = value.toUtf8();
            const QByteArray id = n->identifier().toUtf8();
            const QByteArray stamp = PXStore::currentModifyTimeText().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes during the call.
            sqlite3_bind_text(nodeUpdate, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(nodeUpdate, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            // No transaction is open on this connection, so each of the two UPDATEs commits by
            // itself.
            sqlite3_step(nodeUpdate);
            // A stepped statement must be reset before new values can be bound to it in the next
            // pass.
            sqlite3_reset(nodeUpdate);
            sqlite3_bind_text(mapUpdate, 1, stamp.constData(), int(stamp.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(mapUpdate, 2, mapId.constData(), int(mapId.size()), SQLITE_TRANSIENT);
            sqlite3_step(mapUpdate);
            sqlite3_reset(mapUpdate);
            baseNs += t.nsecsElapsed();
        }
        // Time of ours over time of the baseline: 60 ms against 40 ms gives 1.5. The lower bound
        // of 1 ns avoids a division by zero.
        const double ratio = double(oursNs) / double(std::max<qint64>(baseNs, 1));
        if (ratio < best) {
            best = ratio;
            // Both rates come from the round with the best ratio, so they stay comparable. 300
            // edits in 60 ms make 5,000 per second, against 7,500 for 40 ms, and 7,500 / 5,000 is
            // again 1.5.
            oursRate = kEdits / (oursNs / 1e9);
            baseRate = kEdits / (baseNs / 1e9);
        }
    }
    // Statements have to be finalized before sqlite3_close, which otherwise refuses with
    // SQLITE_BUSY and leaves the connection open.
    sqlite3_finalize(nodeUpdate);
    sqlite3_finalize(mapUpdate);
    sqlite3_close(raw);
    // Fewer edits per second is worse: the ratio is baseline over ours.
    std::printf("%-44s ours %10.1f /s   sqlite3 %10.1f /s   ratio %.2f\n", "(1) write-through node edits", oursRate,
                baseRate, oursRate > 0 ? baseRate / oursRate : 0.0);

    // The linked and the detached copy of the whole map's node tree.
    for (const bool linked : {true, false}) {
        double bestMs = 1e300;
        qsizetype copied = 0;
        for (int round = 0; round < kRounds; ++round) {
            t.restart();
            PXNodeModelPtr copy = linked ? PXNodeSqliteModel::modelWithModel(root)
                                         : PXNodeSqliteModel::modelWithDataCopyFromModel(root);
            // The time is read before the nodes are counted and before the copy is released at the
            // end of the round, so neither is included.
            bestMs = std::min(bestMs, t.nsecsElapsed() / 1e6);
            copied = static_cast<PXNodeSqliteModel &>(*copy).allSubNode().size();
        }
        std::printf("%-44s %10.1f ms for %lld nodes\n",
                    linked ? "modelWithModel of the 10,000-node map" : "modelWithDataCopyFromModel of the map",
                    bestMs, static_cast<long long>(copied));
    }
    return 0;
}
