#pragma once

// The rows of the project window's lists: the file tree (a tree item's
// children, filtered while the file search runs), the trash list (a deleted
// project shows its root folder's children) and the node search results
// (a result with its matching nodes). Internal pointers are the tree items
// (PXTreeNode), or for search results the result (top rows) and its node.
//
// Drag and drop (file tree only, not while filtered): an item is written
// as "text/plain" "<project identifier> <file identifier>"; drops are taken
// only between rows or on empty space, as a move, and handed to the drop
// handler, which moves the items itself.

#include "model/PXNodeBaseModel.h"

#include <QAbstractItemModel>
#include <QImage>

#include <functional>
#include <memory>

class PXSearchResult;
class PXTreeNode;

class PXFileTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum class Kind { FileTree, Trash, SearchResults };
    enum Roles { KeyTextRole = Qt::UserRole + 1, ItemTypeRole };

    explicit PXFileTreeModel(Kind kind, QObject *parent = nullptr);
    Kind kind() const { return m_kind; }

    // File tree: the root item (never a row); its children are the top rows.
    void setRootTreeNode(const std::shared_ptr<PXTreeNode> &root);
    std::shared_ptr<PXTreeNode> rootTreeNode() const { return m_root; }
    // Trash: the top-level entries.
    void setTreeNodes(const QList<std::shared_ptr<PXTreeNode>> &items);
    const QList<std::shared_ptr<PXTreeNode>> &treeNodes() const { return m_items; }
    // Search results.
    void setResults(const QList<std::shared_ptr<PXSearchResult>> &results);
    const QList<std::shared_ptr<PXSearchResult>> &results() const { return m_results; }

    // The file search filter: counts and children follow the items' marks.
    bool isFiltered() const { return m_filtered; }
    void setFiltered(bool on, const QString &keyText = {});
    QString keyText() const { return m_keyText; }
    // Rebuilds every row from the items (the lists' reloadData).
    void reloadData();

    // ---- rows of each list ------------------------------------------------------
    // The children shown under an item (none = the top level).
    int numberOfChildrenOfItem(const PXTreeNode *item) const;
    PXTreeNode *childOfItem(const PXTreeNode *item, int i) const;
    bool isItemExpandable(const PXTreeNode *item) const;
    // The item's index, invalid when it is not a row of this list.
    QModelIndex indexOfTreeNode(const PXTreeNode *item) const;
    PXTreeNode *treeNodeOf(const QModelIndex &index) const;
    std::shared_ptr<PXTreeNode> sharedTreeNodeOf(const QModelIndex &index) const;
    PXSearchResult *resultOf(const QModelIndex &index) const;
    PXNodeModelPtr nodeModelOf(const QModelIndex &index) const;
    // The name a row shows: the item's, else its model's; when both are
    // empty both become " ".
    static QString rowName(PXTreeNode *item);
    // Row heights: 30 for files and trash; 25 for a result, the text height
    // at the width less 26 plus 10 for a node row.
    int heightOfRow(const QModelIndex &index, int listWidth) const;

    // ---- drag and drop ------------------------------------------------------------
    using DropHandler = std::function<bool(const QString &text, PXTreeNode *target, int childIndex)>;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

private:
    // The item whose children a list row's children are (a trash project
    // shows its root folder's children).
    const PXTreeNode *childSource(const PXTreeNode *item) const;
    int rowInParent(const PXTreeNode *item) const;
    const PXTreeNode *shownParent(const PXTreeNode *item) const;

    Kind m_kind;
    std::shared_ptr<PXTreeNode> m_root;
    QList<std::shared_ptr<PXTreeNode>> m_items;
    QList<std::shared_ptr<PXSearchResult>> m_results;
    bool m_filtered = false;
    QString m_keyText;
    DropHandler m_dropHandler;
};
