#pragma once

// The record of one folder (type 0) or map (type 1): one row of t1_file.
// Children and the root node are owned; every link upward is weak.

#include "model/PXNodeBaseModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class PXDatabase;
class PXDeleteItemModel;
class PXResultSet;
class PXTreeNode;
class PXWorkSpaceModel;
class UndoManager;

class PXMapBaseModel : public std::enable_shared_from_this<PXMapBaseModel>
{
public:
    static constexpr quint64 kSourceTypeNew = std::numeric_limits<quint64>::max();

    // The plain constructor: an empty record with source type 0.
    PXMapBaseModel();
    virtual ~PXMapBaseModel();

    void initWithIdentifier(const QString &identifier);
    void initWithResult(const PXResultSet &rs);

    static const QString &insertOrReplaceSqlString();
    static const QString &columnSqlString();
    // The fifteen values of the row, in statement order.
    QVariantList rowValues() const;

    // ---- existence ---------------------------------------------------------
    bool existInDataBase(PXDatabase *db) const;
    bool existInLocalDB() const;
    bool existInDeleteDB() const;

    // ---- row writes --------------------------------------------------------
    void saveToDataBase(PXDatabase *db, quint64 saveType);
    void save(quint64 saveType);
    void saveDataToLocal(quint64 saveType);
    void saveDataToDelete();

    // Rows of the whole subtree, node trees only of the record with the
    // identifier and of the records below it.
    void saveDataToLocalWithMapID(const QString &identifier, quint64 saveType);
    // Whether the record with the identifier is this record's parent or one
    // of its ancestors.
    bool isChildFile(const QString &identifier) const;

    // ---- modify time -------------------------------------------------------
    // Stamps the current time in memory; with the flag also writes it.
    void refreshModifyTimeAndSave(bool save);
    // Sets the time and writes its column (only the store-wide switch counts).
    void changeModifyTimeTo(const QString &time);
    // While one lives (main thread), refreshModifyTimeAndSave(true) only
    // marks the map; when the outermost closes, each marked map that still
    // exists is stamped and written once. The rows end as with a write per
    // call: the time of the last stamp. For loads that write many records of
    // one map in one transaction.
    class ModifyTimeBatch
    {
    public:
        ModifyTimeBatch();
        ~ModifyTimeBatch();
        ModifyTimeBatch(const ModifyTimeBatch &) = delete;
        ModifyTimeBatch &operator=(const ModifyTimeBatch &) = delete;
    };

    // ---- recycle bin and removal -------------------------------------------
    // Moves this record and its subtree into the local recycle bin: a copy
    // under new identifiers and its entry are written in one recycle
    // transaction; only after it commits is the record removed here. On
    // failure nothing is rolled out of the project and false is returned.
    bool deleteModel();
    PXDeleteItemModel deleteItemWithIdentifier(const QString &identifier) const;
    // Removes the record, its subtree and their node rows from the project
    // database and from the model tree.
    void removeModel();
    // Whether the record's row was removed from the project database (and
    // not written again, nor put back into a project): its node rows are
    // then not written either.
    bool removedFromStore() const { return m_removedFromStore; }
    // Posted (synchronously, object: none) just before records leave the
    // project database, with the identifiers of the record and of every
    // record below it under "identifiers": a window showing one of them
    // lets it go while its rows are still there.
    static const QString kWillLeaveStoreNotice;
    void removeAllNodeFromDB();
    // Purges a recycled record chosen in the recycle bin.
    void deleteFromWasteBox();

    // ---- child lists -------------------------------------------------------
    void addSubModel(const PXMapModelPtr &child);
    void insertSubModel(const PXMapModelPtr &child, qint64 index);
    void removeSubModel(const PXMapModelPtr &child);

    // Display settings onto another record, through its setters.
    void copyTo(PXMapBaseModel *target) const;

    // ---- other queries -----------------------------------------------------
    bool sameForLocalData() const;
    PXMapModelPtr getSubModel(const QString &identifier) { return searchMapModelWithMapIdentifier(identifier); }
    // This record followed by every descendant, pre-order.
    PXMapModelList getAllSubModel();

    // ---- lookups -----------------------------------------------------------
    // This record or the first descendant (depth first) with the identifier.
    PXMapModelPtr searchMapModelWithMapIdentifier(const QString &identifier);
    PXMapModelPtr getChildFileModel(const QString &identifier) { return searchMapModelWithMapIdentifier(identifier); }

    // ---- plain fields ------------------------------------------------------
    bool shouldUpdateData() const { return m_shouldUpdateData; }
    void setShouldUpdateData(bool on) { m_shouldUpdateData = on; }
    bool isFreelayout() const { return m_isFreelayout; }
    void setIsFreelayout(bool v) { m_isFreelayout = v; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool v) { m_logDebug = v; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { m_identifier = v; }
    QString modifyTime() const { return m_modifyTime; }
    void setModifyTime(const QString &v) { m_modifyTime = v; }
    QString backColor() const { return m_backColor; }
    void setBackColor(const QString &v) { m_backColor = v; }
    quint64 sourceType() const { return m_sourceType; }
    void setSourceType(quint64 v) { m_sourceType = v; }

    PXNodeModelPtr sourceNodeModel() const { return m_sourceNodeModel.lock(); }
    void setSourceNodeModel(const PXNodeModelPtr &node) { m_sourceNodeModel = node; }
    const PXMapModelList &childFileModels() const { return m_childFileModels; }
    void setChildFileModels(const PXMapModelList &v) { m_childFileModels = v; }
    PXNodeModelPtr rootNodeModel() const { return m_rootNodeModel; }
    void setRootNodeModel(const PXNodeModelPtr &v) { m_rootNodeModel = v; }
    PXMapModelPtr parentFileModel() const { return m_parentFileModel.lock(); }
    void setParentFileModel(const PXMapModelPtr &v) { m_parentFileModel = v; }
    std::shared_ptr<UndoManager> undoManager() const { return m_undoManager; }
    void setUndoManager(std::shared_ptr<UndoManager> v) { m_undoManager = std::move(v); }
    std::shared_ptr<PXTreeNode> node() const { return m_node.lock(); }
    void setNode(const std::shared_ptr<PXTreeNode> &v) { m_node = v; }
    // Adds an item for the map below a shown folder's sidebar item. The
    // sidebar registers how when it makes its first item; until then no item
    // exists to add to, and nothing happens.
    using SidebarItemMaker =
        std::function<void(const std::shared_ptr<PXTreeNode> &parentItem, const PXMapModelPtr &map)>;
    static void setSidebarItemMaker(SidebarItemMaker maker);
    static void addSidebarItem(const std::shared_ptr<PXTreeNode> &parentItem, const PXMapModelPtr &map);

    // ---- fields whose setters the stored subclass writes through ----------
    bool expanded() const { return m_expanded; }
    virtual void setExpanded(bool v) { m_expanded = v; }
    QString name() const { return m_name; }
    virtual void setName(const QString &v) { m_name = v; }
    quint64 type() const { return m_type; }
    virtual void setType(quint64 v) { m_type = v; }
    quint64 lineType() const { return m_lineType; }
    virtual void setLineType(quint64 v) { m_lineType = v; }
    quint64 themeType() const { return m_themeType; }
    virtual void setThemeType(quint64 v) { m_themeType = v; }
    quint64 layoutType() const { return m_layoutType; }
    virtual void setLayoutType(quint64 v) { m_layoutType = v; }
    qint64 skinIndex() const { return m_skinIndex; }
    virtual void setSkinIndex(qint64 v) { m_skinIndex = v; }
    QString parentIdentifier() const { return m_parentIdentifier; }
    virtual void setParentIdentifier(const QString &v) { m_parentIdentifier = v; }
    QString workSpaceIdentifier() const { return m_workSpaceIdentifier; }
    virtual void setWorkSpaceIdentifier(const QString &v) { m_workSpaceIdentifier = v; }
    const std::optional<QStringList> &childsIdentifiers() const { return m_childsIdentifiers; }
    virtual void setChildsIdentifiers(const std::optional<QStringList> &v) { m_childsIdentifiers = v; }
    QString rootNodeIdentifier() const { return m_rootNodeIdentifier; }
    virtual void setRootNodeIdentifier(const QString &v) { m_rootNodeIdentifier = v; }
    std::shared_ptr<PXWorkSpaceModel> workSpaceModel() const { return m_workSpaceModel.lock(); }
    // A record put into a project again is one the store keeps.
    virtual void setWorkSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &v)
    {
        m_workSpaceModel = v;
        if (v)
            m_removedFromStore = false;
    }

    virtual QString className() const { return QStringLiteral("PXMapBaseModel"); }

protected:
    PXMapModelPtr selfPtr();

    // Detaches this record from its parent's lists and from the node that
    // links it (steps shared by removal and purging).
    void detachFromParentFileModel();
    void detachFromSourceNodeModel();

private:
    void saveDataToLocalVisit(quint64 saveType, QSet<const PXMapBaseModel *> &path);
    void saveWithMapIDVisit(const QString &identifier, quint64 saveType, QSet<const PXMapBaseModel *> &path);
    void removeModelVisit(QSet<const PXMapBaseModel *> &path);
    void getAllSubModelVisit(PXMapModelList &out, QSet<const PXMapBaseModel *> &path);
    void announceLeavingStore();
    void saveDataToDeleteVisit(QSet<const PXMapBaseModel *> &path);
    PXMapModelPtr searchVisit(const QString &identifier, QSet<const PXMapBaseModel *> &path);

    bool m_expanded = false;
    bool m_shouldUpdateData = false;
    bool m_isFreelayout = false;
    bool m_logDebug = false;
    bool m_removedFromStore = false;
    QString m_identifier;
    QString m_parentIdentifier;
    std::optional<QStringList> m_childsIdentifiers;
    QString m_rootNodeIdentifier;
    QString m_workSpaceIdentifier;
    QString m_name;
    quint64 m_type = 0;
    quint64 m_lineType = 0;
    quint64 m_themeType = 0;
    quint64 m_layoutType = 0;
    std::weak_ptr<PXNodeSqliteModel> m_sourceNodeModel;
    QString m_modifyTime;
    PXMapModelList m_childFileModels;
    PXNodeModelPtr m_rootNodeModel;
    std::weak_ptr<PXMapSqliteModel> m_parentFileModel;
    std::weak_ptr<PXWorkSpaceModel> m_workSpaceModel;
    std::shared_ptr<UndoManager> m_undoManager;
    std::weak_ptr<PXTreeNode> m_node;
    qint64 m_skinIndex = 0;
    QString m_backColor;
    quint64 m_sourceType = 0;
};
