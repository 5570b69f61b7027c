// Local store figures on a fresh home with a generated 10,000-node map, each
// beside a plain sqlite3 baseline doing the same row work in the same run.

#include "store/PXDatabase.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts the root as well: buildMap adds 9,999 nodes below it.
constexpr int kNodes = 10000;
constexpr int kUpdates = 300;
// Figures (1) and (2) are the best of several rounds.
constexpr int kRounds = 5;

// Builds the tree in memory only. Identifiers come from the map's identifier and the node's index,
// so they are the same on every run and differ between maps: map "A" gets "NODE-ROOT-A",
// "NODE-A-000001" and so on.
PXNodeModelPtr buildMap(const QString &mapId, int nodes = kNodes)
{
    auto root = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NODE-ROOT-%1").arg(mapId));
    root->setMapIdentifier(mapId);
    PXNodeModelPtr parent = root;
    for (int i = 1; i < nodes; ++i) {
        auto n = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NODE-%1-%2").arg(mapId).arg(i, 6, 10, QLatin1Char('0')));
        n->setNodeString(QStringLiteral("node text %1").arg(i));
        n->setNodeType(2);
        n->setTextColor(Color::rgb(0.2, 0.4, 0.6));
        n->setFont(FontRef{QStringLiteral("Serif"), 13});
        parent->addSubNodeModel(n);
        // Only every tenth node gets children, so the tree is narrow and deep: nodes 1 to 10 hang
        // under the root, 11 to 20 under node 10. 10,000 nodes reach 1,000 levels below the root,
        // 1,000 nodes reach 100, so a recursive walk goes just as deep.
        if (i % 10 == 0)
            parent = n; // a tree ten wide
    }
    return root;
}

// A map record holding a generated node tree.
PXMapModelPtr buildMapRecord(const QString &mapId, int nodes)
{
    auto map = PXMapSqliteModel::modelWithIdentifier(mapId);
    map->setName(QStringLiteral("map ") + mapId);
    map->setType(1);
    map->setWorkSpaceIdentifier(QStringLiteral("WS"));
    PXNodeModelPtr root = buildMap(mapId, nodes);
    map->setRootNodeModel(root);
    // The record holds the root both as an object and by identifier; figure (5) passes only the
    // identifier on to the record it loads into.
    map->setRootNodeIdentifier(root->identifier());
    root->setMapModel(map);
    return map;
}

// Binds one row of values the way the records' statements bind them.
void bindRow(sqlite3_stmt *stmt, const QVariantList &row)
{
    // SQLite numbers parameters from 1, hence i + 1. sqlite3_reset keeps old bindings, so each
    // value has to be bound again for every row, nulls included, or the previous row's value would
    // remain.
    for (int i = 0; i < row.size(); ++i) {
        const QVariant &v = row.at(i);
        // A null QString becomes SQL NULL, while an empty but non-null one is stored as empty
        // text.
        if (v.typeId() == QMetaType::QString && !v.toString().isNull()) {
            const QByteArray utf8 = v.toString().toUtf8();
            // The UTF-8 buffer ends with this block, before the statement is stepped;
            // SQLITE_TRANSIENT makes SQLite take its own copy.
            sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::QString || !v.isValid()) {
            sqlite3_bind_null(stmt, i + 1);
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, i + 1, v.toDouble());
        } else {
            // Whatever is neither text, null nor double goes in as a 64-bit integer.
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        }
    }
}

// For figures where less is better: a ratio above 1 means ours took longer, for instance 30 ms
// against 20 ms gives 1.50. A baseline of 0 prints 0.00 and avoids the division.
void report(const char *what, double ours, double baseline, const char *unit)
{
    std::printf("%-44s ours %10.1f %s   sqlite3 %10.1f %s   ratio %.2f\n", what, ours, unit, baseline, unit,
                baseline > 0 ? ours / baseline : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the first shareManager() call, so that the store is made in the temporary home.
    qputenv("PLEXORA_HOME", home.path().toUtf8());
    qputenv("QT_LOGGING_RULES", "*.info=false");
    PXSqliteModelManager *m = PXSqliteModelManager::shareManager();
    PXNodeModelPtr root = buildMap(QStringLiteral("A"));

    // (1) whole-row saves in one transaction.
    QElapsedTimer t;
    // Larger than any real timing, so the first round always replaces it.
    double oursSave = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        t.restart();
        PXSqliteModelManager::dataSaveinTransaction([&]() { root->saveDataToLocal(ST_EDIT); });
        oursSave = std::min(oursSave, t.nsecsElapsed() / 1e6);
    }

    // The baseline writes the same table in a file of its own.
    sqlite3 *raw = nullptr;
    // The file lies in the temporary home and goes with it. The connection stays open through
    // figure (4), which adds a second table to it.
    sqlite3_open((home.path() + QStringLiteral("/baseline.sqlite")).toUtf8().constData(), &raw);
    {
        // The CREATE text is read from the store's own schema, so the baseline table has the same
        // columns without repeating them here.
        PXResultSetPtr rs = m->db()->executeQuery(QStringLiteral("select sql from sqlite_master where name = 't1_node'"));
        rs->next();
        const QByteArray create = rs->stringForColumn(QStringLiteral("sql")).toUtf8();
        sqlite3_exec(raw, create.constData(), nullptr, nullptr, nullptr);
        // SQLite refuses to add a column that the table already has. Such a statement changes
        // nothing, and its result is not read.
        for (const auto &[column, type] : PXSqliteModelManager::nodeAdd20201015())
            sqlite3_exec(raw, QStringLiteral("ALTER TABLE t1_node ADD %1 %2").arg(column, type).toUtf8().constData(),
                         nullptr, nullptr, nullptr);
    }
    // Values prepared in advance, as the records hold them.
    QList<QVariantList> rows;
    rows.reserve(kNodes);
    {
        // Walks the tree with a stack of its own, so the depth of 1,000 levels costs no recursion.
        // The root comes out first and is row 0. The order of the rest does not matter for the
        // inserts, but later figures pick their rows from this list by index.
        QList<PXNodeModelPtr> stack{root};
        while (!stack.isEmpty()) {
            PXNodeModelPtr n = stack.takeLast();
            rows.append(n->rowValues());
            for (const auto &c : n->subNodeModels())
                stack.append(c);
        }
    }
    sqlite3_stmt *insert = nullptr;
    // Kept as a variable because figure (4) prepares the same statement again.
    const QByteArray insertSql = PXNodeBaseModel::insertOrReplaceSqlString().toUtf8();
    // Prepared once, outside the clock; the rounds time binding, stepping and the transaction.
    sqlite3_prepare_v2(raw, insertSql.constData(), -1, &insert, nullptr);
    double baseSave = 1e300;
    // The first round fills an empty table, while the later ones replace rows with the same
    // identifiers. The best round is kept.
    for (int round = 0; round < kRounds; ++round) {
    t.restart();
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (const QVariantList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &v = row.at(i);
            if (v.typeId() == QMetaType::QString && !v.toString().isNull()) {
                const QByteArray utf8 = v.toString().toUtf8();
                sqlite3_bind_text(insert, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::QString || !v.isValid()) {
                sqlite3_bind_null(insert, i + 1);
            } else {
                sqlite3_bind_int64(insert, i + 1, v.toLongLong());
            }
        }
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the cost of making the rows durable is included.
    baseSave = std::min(baseSave, t.nsecsElapsed() / 1e6);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so each
    // one is finalized after its last use.
    sqlite3_finalize(insert);
    report("(1) 10,000 whole-row saves in a transaction", oursSave, baseSave, "ms");

    // (2) reading the rows into records.
    double oursRead = 1e300;
    int read = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Made anew in each round, with its space reserved before the clock starts. The records
        // are freed at the end of the round, after the time has been taken.
        std::vector<PXNodeModelPtr> loaded;
        loaded.reserve(kNodes);
        t.restart();
        {
            // The inner block ends the result set before the clock is read, as the baseline
            // finalizes its statement within its own timing.
            PXResultSetPtr rs = m->db()->executeQuery(
                QStringLiteral("select * from t1_node where mapIdentifier = ?"), {QStringLiteral("A")});
            while (rs->next())
                loaded.push_back(PXNodeSqliteModel::modelWithResult(*rs));
        }
        oursRead = std::min(oursRead, t.nsecsElapsed() / 1e6);
        read = int(loaded.size());
    }
    double baseRead = 1e300;
    int stepped = 0;
    for (int round = 0; round < kRounds; ++round) {
        t.restart();
        stepped = 0;
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(raw, "select * from t1_node where mapIdentifier = ?", -1, &select, nullptr);
        // SQLITE_STATIC makes no copy, which is right for a literal that lives as long as the
        // program.
        sqlite3_bind_text(select, 1, "A", 1, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Asking for every column as text makes SQLite fetch and convert each value; stepping
            // alone would leave much of the row unread.
            const int n = sqlite3_column_count(select);
            for (int i = 0; i < n; ++i)
                sqlite3_column_text(select, i);
            ++stepped;
        }
        sqlite3_finalize(select);
        baseRead = std::min(baseRead, t.nsecsElapsed() / 1e6);
    }
    report("(2) reading 10,000 rows into records", oursRead, baseRead, "ms");
    // The times compare only if both sides saw the same number of rows; a difference is printed
    // but does not stop the bench.
    if (read != stepped)
        std::printf("    rows differ: %d against %d\n", read, stepped);

    // (3) single-column updates outside a transaction, ours and the
    // baseline taking turns so that both meet the same disk.
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(raw, "update t1_node set nodeString = ? where identifier = ?", -1, &update, nullptr);
    // Here the times are summed over all updates, not taken from a best round.
    qint64 oursNs = 0;
    qint64 baseNs = 0;
    for (int i = 0; i < kUpdates; ++i) {
        // Column 0 of a row is its identifier. 300 updates over 10,000 rows never wrap around, so
        // each one hits a different row, and both sides change the same one.
        const QString id = rows.at(i % rows.size()).at(0).toString();
        const QString value = QStringLiteral("edit %1").arg(i);
        t.restart();
        PXSqliteModelManager::updateTable(QStringLiteral("t1_node"), QStringLiteral("nodeString"), value, id);
        oursNs += t.nsecsElapsed();
        // Restarted before the conversions to UTF-8, so the baseline pays for them as part of its
        // update.
        t.restart();
        const QByteArray text = value.toUtf8();
        const QByteArray rawId = id.toUtf8();
        sqlite3_bind_text(update, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, rawId.constData(), int(rawId.size()), SQLITE_TRANSIENT);
        // No transaction is open on this connection, so SQLite commits each update by itself.
        sqlite3_step(update);
        sqlite3_reset(update);
        baseNs += t.nsecsElapsed();
    }
    sqlite3_finalize(update);
    // Turns the summed nanoseconds into updates per second: 300 updates in 30 ms make 10,000 per
    // second.
    const double oursUpdate = kUpdates / (oursNs / 1e9);
    const double baseUpdate = kUpdates / (baseNs / 1e9);
    // Fewer updates per second is worse: the ratio is baseline over ours.
    std::printf("%-44s ours %10.1f /s   sqlite3 %10.1f /s   ratio %.2f\n", "(3) single-column updates", oursUpdate,
                baseUpdate, oursUpdate > 0 ? baseUpdate / oursUpdate : 0.0);

    // (4) saving a whole 10,000-node map in one transaction, against the same
    // INSERT OR REPLACE rows (one map row, the node rows) in the baseline file.
    {
        PXResultSetPtr rs = m->db()->executeQuery(QStringLiteral("select sql from sqlite_master where name = 't1_file'"));
        rs->next();
        const QByteArray create = rs->stringForColumn(QStringLiteral("sql")).toUtf8();
        sqlite3_exec(raw, create.constData(), nullptr, nullptr, nullptr);
    }
    // Another map identifier gives other node identifiers, so these rows do not replace those of
    // map "A" in either file.
    PXMapModelPtr saved = buildMapRecord(QStringLiteral("MAP-SAVE"), kNodes);
    QList<QVariantList> mapRows;
    // Row values are taken once, ahead of the rounds, so the baseline time holds no work on the
    // records.
    for (const PXNodeModelPtr &n : saved->getAllModels())
        mapRows.append(n->rowValues());
    const QVariantList mapRow = saved->rowValues();
    sqlite3_stmt *insertNode = nullptr;
    sqlite3_stmt *insertFile = nullptr;
    sqlite3_prepare_v2(raw, insertSql.constData(), -1, &insertNode, nullptr);
    const QByteArray fileSql = PXMapBaseModel::insertOrReplaceSqlString().toUtf8();
    sqlite3_prepare_v2(raw, fileSql.constData(), -1, &insertFile, nullptr);
    // Ours and the baseline take turns, so that both meet the same disk.
    double oursMapSave = 1e300;
    double baseMapSave = 1e300;
    // The first round adds the rows, the later ones meet them already stored, on both sides alike.
    for (int round = 0; round < kRounds; ++round) {
        t.restart();
        PXSqliteModelManager::dataSaveinTransaction([&]() { saved->saveDataToLocal(ST_EDIT); });
        oursMapSave = std::min(oursMapSave, t.nsecsElapsed() / 1e6);
        t.restart();
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        bindRow(insertFile, mapRow);
        sqlite3_step(insertFile);
        sqlite3_reset(insertFile);
        for (const QVariantList &row : mapRows) {
            bindRow(insertNode, row);
            sqlite3_step(insertNode);
            sqlite3_reset(insertNode);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        baseMapSave = std::min(baseMapSave, t.nsecsElapsed() / 1e6);
    }
    sqlite3_finalize(insertNode);
    sqlite3_finalize(insertFile);
    report("(4) saving a 10,000-node map (saveDataToLocal)", oursMapSave, baseMapSave, "ms");

    // (5) loading a map's node tree (tree, side lists, data check) against
    // stepping the same SELECT on the same file, at two sizes.
    sqlite3 *reader = nullptr;
    // A second, read-only connection to the store's own database file: folderPath() is used here
    // as the file name. Both sides thus read the same stored rows.
    sqlite3_open_v2(PXSqliteModelManager::folderPath().toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr);
    // Two sizes ten times apart show how the load time grows with the number of nodes.
    for (const int size : {1000, kNodes}) {
        const QString mapId = QStringLiteral("MAP-LOAD-%1").arg(size);
        PXMapModelPtr source = buildMapRecord(mapId, size);
        // The save is finished before the first load, so the other connection can see the rows.
        PXSqliteModelManager::dataSaveinTransaction([&]() { source->saveDataToLocal(ST_EDIT); });
        double oursLoad = 1e300;
        int loadedCount = 0;
        for (int round = 0; round < kRounds; ++round) {
            // A new record in each round, given only its identifier and that of its root, so no
            // tree from an earlier round can shorten the load.
            PXMapModelPtr target = PXMapSqliteModel::modelWithIdentifier(mapId);
            target->setRootNodeIdentifier(source->rootNodeIdentifier());
            t.restart();
            PXNodeModelPtr root = target->getNodeModelfromDB(m->db());
            oursLoad = std::min(oursLoad, t.nsecsElapsed() / 1e6);
            // Counted after the clock has been read. A load without a result counts as 0 and shows
            // up in the comparison below.
            loadedCount = root ? int(target->getAllModels().size()) : 0;
        }
        double baseLoad = 1e300;
        int steppedRows = 0;
        const QByteArray rawId = mapId.toUtf8();
        for (int round = 0; round < kRounds; ++round) {
            t.restart();
            steppedRows = 0;
            sqlite3_stmt *select = nullptr;
            sqlite3_prepare_v2(reader, "select * from t1_node where mapIdentifier = ?", -1, &select, nullptr);
            // No copy is needed: rawId is declared outside the loop and outlives the statement.
            sqlite3_bind_text(select, 1, rawId.constData(), int(rawId.size()), SQLITE_STATIC);
            while (sqlite3_step(select) == SQLITE_ROW) {
                const int n = sqlite3_column_count(select);
                for (int i = 0; i < n; ++i)
                    sqlite3_column_text(select, i);
                ++steppedRows;
            }
            sqlite3_finalize(select);
            baseLoad = std::min(baseLoad, t.nsecsElapsed() / 1e6);
        }
        // Held in a variable so that the buffer behind constData() is still there while report()
        // prints it.
        const QByteArray label = QStringLiteral("(5) loading a %1-node map (getNodeModelfromDB)").arg(size).toUtf8();
        report(label.constData(), oursLoad, baseLoad, "ms");
        // The left side counts the nodes reached in the built tree, the right side the rows stored
        // for the map, so a row that did not end up in the tree shows as a difference.
        if (loadedCount != steppedRows)
            std::printf("    nodes differ: %d in the tree against %d rows\n", loadedCount, steppedRows);
    }
    sqlite3_close(reader);

    // (6) a complete copy of the 10,000-node map under new identifiers.
    double oursCopy = 1e300;
    // Each copy is dropped at the end of its round, after the time has been taken, so freeing it
    // is not counted. There is no baseline for this figure.
    for (int round = 0; round < kRounds; ++round) {
        t.restart();
        PXMapModelPtr copy = PXMapSqliteModel::modelWithModel(saved);
        oursCopy = std::min(oursCopy, t.nsecsElapsed() / 1e6);
    }
    std::printf("%-44s ours %10.1f ms\n", "(6) copying a 10,000-node map (modelWithModel)", oursCopy);

    // (7) single-column write-through edits outside a transaction, each its
    // own commit, as a user's edits reach the store: ours (write-ahead log,
    // synchronous=NORMAL) against bare SQLite in the rollback journal the
    // store used before (journal_mode=DELETE, synchronous=FULL), on a copy of
    // the same table and rows.
    {
        sqlite3 *old = nullptr;
        sqlite3_open((home.path() + QStringLiteral("/old-journal.sqlite")).toUtf8().constData(), &old);
        // Both settings are made before the table is created and the edits run on this same
        // connection, which matters because synchronous is not stored in the file.
        sqlite3_exec(old, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_exec(old, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        {
            PXResultSetPtr rs =
                m->db()->executeQuery(QStringLiteral("select sql from sqlite_master where name = 't1_node'"));
            rs->next();
            const QByteArray create = rs->stringForColumn(QStringLiteral("sql")).toUtf8();
            sqlite3_exec(old, create.constData(), nullptr, nullptr, nullptr);
        }
        sqlite3_stmt *seed = nullptr;
        // Only the identifier and a one-letter text are written; the identifier is what the edits
        // below look rows up by.
        sqlite3_prepare_v2(old, "insert into t1_node (identifier, nodeString) values (?, 'x')", -1, &seed, nullptr);
        // One transaction for the whole seeding spares a synced commit for each of the 10,000
        // rows. It is not timed.
        sqlite3_exec(old, "BEGIN", nullptr, nullptr, nullptr);
        for (const QVariantList &row : rows) {
            const QByteArray id = row.at(0).toString().toUtf8();
            sqlite3_bind_text(seed, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_step(seed);
            sqlite3_reset(seed);
        }
        sqlite3_exec(old, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(seed);

        // The two sides make different numbers of edits, so only the rates can be compared, not
        // the times.
        constexpr int kOurEdits = 5000;
        constexpr int kOldEdits = 500;
        // Taken just before the edits, so that only failures among them are reported at the end.
        const quint64 failedBefore = m->db()->failedUpdateCount();
        t.restart();
        // Steps through the rows seven at a time: 0, 7, 14, ... 9,996, then 3, 10 and so on. As 7
        // and 10,000 share no factor, the 5,000 edits hit 5,000 different rows.
        for (int i = 0; i < kOurEdits; ++i)
            PXSqliteModelManager::updateTable(QStringLiteral("t1_node"), QStringLiteral("nodeString"),
                                              QStringLiteral("write-through %1").arg(i),
                                              rows.at((i * 7) % rows.size()).at(0).toString());
        const double oursRate = kOurEdits / (t.nsecsElapsed() / 1e9);
        sqlite3_stmt *edit = nullptr;
        sqlite3_prepare_v2(old, "update t1_node set nodeString = ? where identifier = ?", -1, &edit, nullptr);
        t.restart();
        // The same sequence of rows as above, cut off after 500 edits, which ends at row 3,493.
        for (int i = 0; i < kOldEdits; ++i) {
            const QByteArray text = QStringLiteral("write-through %1").arg(i).toUtf8();
            const QByteArray id = rows.at((i * 7) % rows.size()).at(0).toString().toUtf8();
            sqlite3_bind_text(edit, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(edit, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_step(edit);
            sqlite3_reset(edit);
        }
        const double oldRate = kOldEdits / (t.nsecsElapsed() / 1e9);
        sqlite3_finalize(edit);
        sqlite3_close(old);
        // Here the ratio is ours over the old journal, so higher is better, the other way round
        // from figure (3).
        std::printf("%-44s ours %10.1f /s   old journal %8.1f /s   x%.1f (target x10)\n",
                    "(7) write-through edits, no transaction", oursRate, oldRate,
                    oldRate > 0 ? oursRate / oldRate : 0.0);
        if (m->db()->failedUpdateCount() != failedBefore)
            std::printf("    %llu edits failed\n", (unsigned long long)(m->db()->failedUpdateCount() - failedBefore));
    }

    // Every statement prepared on this connection has been finalized by now, so the close can go
    // through.
    sqlite3_close(raw);
    return 0;
}
