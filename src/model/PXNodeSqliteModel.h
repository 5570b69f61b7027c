#pragma once

// The stored node record: every node record the document model makes. Its
// write-through setters override the stored-field setters of the base: each
// compares, stores, and while the record's own switch is on writes its one
// column of the t1_node row and stamps the map's modify time.

#include "model/PXNodeBaseModel.h"
#include "model/PXNodeIndex.h"

class PXDatabaseQueue;
class PXMapNode;

class PXNodeSqliteModel : public PXNodeBaseModel
{
public:
    PXNodeSqliteModel() = default;

    // A record with a fresh identifier's defaults (source type all bits set).
    static PXNodeModelPtr modelWithIdentifier(const QString &identifier);
    // A record read from a t1_node row.
    static PXNodeModelPtr modelWithResult(const PXResultSet &rs);
    static PXNodeModelPtr modelWithResult(const PXResultSet &rs, const RowColumns &columns);

    bool checkContentIdentifierValidateForIdentifiers(const QVariantList &identifiers) const override;
    QString className() const override { return QStringLiteral("PXNodeSqliteModel"); }

    // ---- write-through setters --------------------------------------------
    // An absent current value always counts as changed.
    void setFont(const std::optional<FontRef> &v) override;
    void setNodeType(quint64 v) override;
    void setTextColor(const std::optional<Color> &v) override;
    void setHideSubNode(bool v) override;
    // Always written, even when the list is the current one.
    void setContentMapIdentifiers(const std::optional<QStringList> &v) override;
    void setNodeString(const QString &v) override;
    void setFormulaString(const QString &v) override;
    // Stored and compared only; the archived column is not written.
    void setMaskImage(const QImage &v) override;
    void setBorderColor(const std::optional<Color> &v) override;
    void setContentColor(const std::optional<Color> &v) override;
    void setSubNodeIdentifiers(const std::optional<QStringList> &v) override;
    void setRightNodeIDs(const std::optional<QStringList> &v) override;
    void setLeftNodeIDs(const std::optional<QStringList> &v) override;
    void setParentIdentifier(const QString &v) override;
    // With write-through on, the whole subtree follows.
    void setMapIdentifier(const QString &v) override;
    void setAlignment(quint64 v) override;
    // Picture nodes (type 4) only.
    void setImageSize(const QSizeF &v) override;
    // Compares identity: an equal but separate dictionary counts as changed.
    void setCustomContentWidth(std::shared_ptr<const QVariantMap> v) override;
    // Picture nodes only; tells the node view to show the picture file on a
    // later turn of the main loop. Writes no column.
    void setContentImage(const QImage &v) override;

    // ---- loading and existence --------------------------------------------
    // The bare record of the project database row, or none.
    static PXNodeModelPtr loadModelWithID(const QString &identifier);
    bool existInDataBase(PXDatabase *db) const;
    bool existInLocalDB() const;
    bool existInDeleteDB() const;
    static bool existInLocalDB(const QString &identifier);
    // Lookups kept for completeness of the interface.
    static PXNodeModelPtr loadModelFromFBQueue(const std::shared_ptr<PXDatabaseQueue> &queue,
                                               const QString &identifier);
    static PXNodeModelPtr loadWithIdentifier(const QString &identifier, const PXMapModelPtr &map);
    static PXNodeModelPtr findNodeFromNodes(const PXNodeModelList *nodes, const QString &nodeID,
                                            const PXMapModelPtr &mapModel);

    // ---- content maps ------------------------------------------------------
    void addContentMapModel(const PXMapModelPtr &map);
    void removeContentMapModel(const PXMapModelPtr &map);

    // ---- searches over the subtree (pre-order, each node once) -----------
    PXNodeModelList searchResultForNodeWithKey(const QString &key);
    PXNodeModelList searchResultForNodeWithIdentfier(const QString &identifier);

    // ---- export of the subtree --------------------------------------------
    // A new stand-alone map whose root is a detached copy of this subtree.
    PXMapModelPtr exportOut();
    // Re-types this subtree (root the given type, then one more per level up
    // to 2; annotations and pictures keep theirs) and re-homes it in the map.
    void exportToFileWithType(quint64 type, const PXMapModelPtr &fileModel);

    // ---- tree edits with undo ----------------------------------------------
    // Both forms act on the parent and child given; this record is only the
    // target of the undo action they register.
    // Detach: removes the child from the parent's lists and its data (rows
    // only when removeFromDB) and registers the attach at the old place.
    void parentModel(const PXNodeModelPtr &parent, const PXNodeModelPtr &deleteSubModel, UndoManager *undoManager,
                     bool removeFromDB);
    // Attach: writes the child's rows, inserts it at the position and
    // registers the detach (rows deleted).
    void parentModel(const PXNodeModelPtr &parent, const PXNodeModelPtr &addSubModel, const PXNodeIndex &nodeIndex,
                     UndoManager *undoManager);

    // ---- relations -----------------------------------------------------------
    void buildRelationship();
    void checkConnectionWithContentMap();
    PXMapModelList subNodeContentMaps();
    // This node first, then its descendants in pre-order; each node once.
    PXNodeModelList allSubNode();

    // Re-attaches stored rows that lost their place in their parent's child
    // list, below the node with the identifier; true when anything changed.
    static bool findLossNodeModelByIdentifier(const QString &identifier);

    // Purges this subtree's rows from the recycle database, and the picture
    // files of nodes that have no row in the project database.
    void removeFromDeleteDB();

    // ---- constructors and a search kept for completeness ------------------
    static PXNodeModelPtr isContainSubNodeString(const QString &text, const PXNodeModelPtr &parent);
    static PXNodeModelPtr creatNewNodeoModel(const QString &text, quint64 nodeType);
    static PXNodeModelPtr creatNewNodeoModel(const QString &text, quint64 nodeType, const QString &uuid);
    static PXNodeModelPtr creatMainNodeSqlite(const QString &text, const QString &uuid);

    // ---- deep copies ---------------------------------------------------------
    // Detached: fresh identifiers, write-through off, linked to no map.
    static PXNodeModelPtr modelWithDataCopyFromModel(const PXNodeModelPtr &source);
    // Linked: fresh identifiers, children carry their parent's identifier,
    // write-through on; sub-map copies join the source's map.
    static PXNodeModelPtr modelWithModel(const PXNodeModelPtr &source);

    // ---- types ---------------------------------------------------------------
    // Stores the type without writing through and re-levels the subtree:
    // children that are neither annotations nor pictures take type 1 under
    // a root, else 2.
    void refreshNodeType(quint64 type);

private:
    void writeColumn(const QString &column, const QVariant &value);
    std::shared_ptr<PXNodeSqliteModel> sqliteSelf();

public:
    // ---- node views ----------------------------------------------------------
    // The node view of the record with the views of its subtree, repairing
    // the stored side lists, and the question-map template of a node. These
    // are the node-view base's work and defined there (PXNodeRelationCharger);
    // a caller links that library.
    static PXMapNode *getNodeFromNodeModel(const PXNodeModelPtr &model);
    static PXMapNode *getNodeFromNodeModelAsyn(const PXNodeModelPtr &model);
    static PXMapNode *getNewLayoutNodeMode(const PXNodeModelPtr &model, const PXNodeModelList &subNodes,
                                           qint64 level, quint64 nodeType);
    // A partial copy of the record: a fresh identifier, write-through off, the
    // given type unless the record's type is above 2; text, formulas, mask
    // image, picture, picture size, alignment, collapse flag and picture
    // address. No font, colours, style fields, children or linked maps.
    static PXNodeModelPtr creatNewLayoutNode(const PXNodeModelPtr &model, quint64 nodeType);
};
