/*
 * Stores maps and nodes as rows, links nodes in memory, and reads or overwrites single columns
 * behind the models' backs. A test usually stores a map, stores nodes that point to it, links
 * them, runs an edit and compares rows with objects. Linking alone writes nothing, so the stored
 * lists stay as they were until something saves the nodes. The fake view stands in for a real one
 * and keeps the calls it receives.
 */
#pragma once

// Shared pieces of the node editing tests: a map with stored nodes, raw
// column reads and writes, and a node view that records what it was told.

#include "store_fixture.h"

#include "model/PXNodeViewInterface.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QCoreApplication>

// Both lists grow by one entry per call, in call order and with repeats, so a test can check how
// often the view was told as well as what. It has no record behind it and a fixed frame.
class NodeEditFakeView : public PXNodeViewInterface
{
public:
    QList<bool> containedMap;
    QStringList imagePaths;

    QRectF frame() const override { return QRectF(0, 0, 10, 10); }
    std::shared_ptr<PXNodeSqliteModel> record() const override { return nullptr; }
    void setContainedMap(bool contained) override { containedMap.append(contained); }
    void beImagePath(const QString &path) override { imagePaths.append(path); }
};

class NodeEditTest : public StoreTest
{
protected:
    // A stored map row whose modify time reads "OLD".
    PXMapModelPtr storedMap(const QString &id = QStringLiteral("MAP-1"))
    {
        PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(id);
        map->PXMapBaseModel::setName(QStringLiteral("map ") + id);
        map->PXMapBaseModel::setType(1);
        // "OLD" is no real time, so a test can tell an untouched modify time from a rewritten one.
        map->setModifyTime(QStringLiteral("OLD"));
        map->saveToDataBase(db(), 0);
        return map;
    }

    // A node with a row in the project database; write-through as given.
    PXNodeModelPtr storedNode(const QString &id, const PXMapModelPtr &map, quint64 type = 2,
                              const QString &text = QStringLiteral("text"))
    {
        PXNodeModelPtr node = PXNodeSqliteModel::modelWithIdentifier(id);
        node->PXNodeBaseModel::setNodeType(type);
        node->PXNodeBaseModel::setNodeString(text);
        // With a null map the node is stored without a map link or map identifier. Both are set
        // before the save so that the row can carry the identifier.
        if (map) {
            node->setMapModelLink(map);
            node->PXNodeBaseModel::setMapIdentifier(map->identifier());
        }
        node->saveToDataBase(db(), ST_EDIT);
        return node;
    }

    // Links the children under the parent in memory and in their fields
    // (no rows written).
    static void link(const PXNodeModelPtr &parent, const PXNodeModelList &children)
    {
        // The list starts empty, so a second call for the same parent replaces its children
        // instead of adding to them. Children dropped that way still point to the parent.
        QStringList ids;
        for (const PXNodeModelPtr &c : children) {
            c->setParentNodeModel(parent);
            c->PXNodeBaseModel::setParentIdentifier(parent->identifier());
            ids.append(c->identifier());
        }
        parent->setSubNodeModels(children);
        parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
    }

    QVariant nodeColumn(const QString &id, const QString &column, PXDatabase *database = nullptr)
    {
        return scalar(database ? database : db(),
                      QStringLiteral("select %1 as v from t1_node where identifier = ?").arg(column), {id});
    }
    QVariant mapColumn(const QString &id, const QString &column)
    {
        return scalar(db(), QStringLiteral("select %1 as v from t1_file where identifier = ?").arg(column), {id});
    }
    // Changes only the row; a node object already in memory keeps its old value. ASSERT_TRUE
    // leaves just this helper on failure, so the calling test is marked failed but runs on.
    void pokeNode(const QString &id, const QString &column, const QVariant &value)
    {
        ASSERT_TRUE(db()->executeUpdate(QStringLiteral("update t1_node set %1 = ? where identifier = ?").arg(column),
                                        {value, id}));
    }
    bool nodeRowExists(const QString &id, PXDatabase *database = nullptr)
    {
        return scalar(database ? database : db(), QStringLiteral("select count(*) as v from t1_node where identifier = ?"),
                      {id})
                   .toInt()
            > 0;
    }
    QStringList storedList(const QString &id, const QString &column)
    {
        // Text that does not parse to an array gives an empty list, the same result as a stored
        // empty array.
        const auto list = PXSqliteModelManager::jsonStringToArray(nodeColumn(id, column).toString());
        QStringList out;
        for (const QVariant &v : list.value_or(QVariantList()))
            out.append(v.toString());
        return out;
    }

    static QStringList ids(const PXNodeModelList &nodes)
    {
        QStringList out;
        // A null entry keeps its place as "<null>", so a comparison shows where it sits.
        for (const PXNodeModelPtr &n : nodes)
            out.append(n ? n->identifier() : QStringLiteral("<null>"));
        return out;
    }

    static void drainMainQueue()
    {
        // The second pass handles events that the first one queued and left waiting.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};
