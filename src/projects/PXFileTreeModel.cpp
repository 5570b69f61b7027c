/*
 * Presents three kinds of content as a one-column item model: a file tree, a list of trashed
 * items, or search results with their matching nodes. For the two tree kinds an index carries a
 * raw PXTreeNode pointer, and rows are derived from childOfItem and shownParent, which must stay
 * inverse to each other. For search results the index carries a number instead, so the kind has to
 * be checked before the internal data is read. Changes of content go through a full model reset.
 * Drops are not carried out here but passed to the drop handler.
 */
#include "projects/PXFileTreeModel.h"

#include "common/PXStringUtil.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSearchResult.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QFontMetrics>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>

PXFileTreeModel::PXFileTreeModel(Kind kind, QObject *parent) : QAbstractItemModel(parent), m_kind(kind) {}

void PXFileTreeModel::setRootTreeNode(const std::shared_ptr<PXTreeNode> &root)
{
    // Indexes hold raw pointers into the old tree; the reset tells the views to discard them
    // before the old root can be released.
    beginResetModel();
    m_root = root;
    endResetModel();
}

void PXFileTreeModel::setTreeNodes(const QList<std::shared_ptr<PXTreeNode>> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void PXFileTreeModel::setResults(const QList<std::shared_ptr<PXSearchResult>> &results)
{
    beginResetModel();
    m_results = results;
    endResetModel();
}

void PXFileTreeModel::setFiltered(bool on, const QString &keyText)
{
    beginResetModel();
    // Filtering takes effect for the file tree alone, but the key text is kept for every kind,
    // since search results use it for highlighting and row heights.
    m_filtered = on && m_kind == Kind::FileTree;
    m_keyText = keyText;
    endResetModel();
}

void PXFileTreeModel::reloadData()
{
    // Nothing is changed between the two calls; the reset makes the views ask for all rows again
    // after nodes were altered outside the model.
    beginResetModel();
    endResetModel();
}

// ---- rows ---------------------------------------------------------------------

const PXTreeNode *PXFileTreeModel::childSource(const PXTreeNode *item) const
{
    // A trashed project is shown with the children of its first child, its root folder, and that
    // folder gets no row of its own. shownParent takes the same step in reverse.
    if (m_kind == Kind::Trash && item && item->type() == PXTreeNode::Project && !item->childNodes().isEmpty())
        return item->childNodes().first().get();
    return item;
}

// A null item stands for the top level, which is a list of its own for the trash and the search
// results and the root's children for the file tree.
int PXFileTreeModel::numberOfChildrenOfItem(const PXTreeNode *item) const
{
    if (!item) {
        if (m_kind == Kind::Trash)
            return int(m_items.size());
        if (m_kind == Kind::SearchResults)
            return int(m_results.size());
        item = m_root.get();
        if (!item)
            return 0;
    }
    if (m_kind == Kind::SearchResults)
        return 0;
    const PXTreeNode *source = childSource(item);
    // This count has to equal the number of children for which shouldShow() is true, because
    // childOfItem finds filtered rows by that test.
    if (m_filtered)
        return int(source->subCount());
    return int(source->childNodes().size());
}

PXTreeNode *PXFileTreeModel::childOfItem(const PXTreeNode *item, int i) const
{
    if (i < 0)
        return nullptr;
    if (!item) {
        if (m_kind == Kind::Trash)
            return i < m_items.size() ? m_items[i].get() : nullptr;
        item = m_root.get();
        if (!item || m_kind == Kind::SearchResults)
            return nullptr;
    }
    const PXTreeNodeList &children = childSource(item)->childNodes();
    if (!m_filtered)
        return i < children.size() ? children[i].get() : nullptr;
    // Counts shown children until the wanted row is reached. With children shown, hidden, shown,
    // row 1 skips the second child and returns the third; past the last shown child the result is
    // null.
    int shown = 0;
    for (const PXTreeNodePtr &child : children) {
        if (!child->shouldShow())
            continue;
        if (shown++ == i)
            return child.get();
    }
    return nullptr;
}

bool PXFileTreeModel::isItemExpandable(const PXTreeNode *item) const
{
    // A folder can be expanded even when it is empty; other items need at least one child.
    return item && (item->type() == PXTreeNode::Folder || !childSource(item)->childNodes().isEmpty());
}

const PXTreeNode *PXFileTreeModel::shownParent(const PXTreeNode *item) const
{
    // An item listed at the top of the trash has no shown parent, even if supNode() still gives
    // one.
    if (m_kind == Kind::Trash) {
        for (const auto &top : m_items)
            if (top.get() == item)
                return nullptr;
    }
    const PXTreeNodePtr parent = item->supNode();
    // The root has no row, so its children count as top-level items.
    if (!parent || parent.get() == m_root.get())
        return nullptr;
    if (m_kind == Kind::Trash) {
        // The root folder of a deleted project is shown as the project.
        const PXTreeNodePtr grand = parent->supNode();
        // For an item X in root folder F of project P, the parent is F and the grandparent P; as F
        // is P's first child, P is returned.
        if (grand && grand->type() == PXTreeNode::Project && !grand->childNodes().isEmpty()
            && grand->childNodes().first() == parent)
            return grand.get();
    }
    return parent.get();
}

// Gives the row under the shown parent, or -1 when the item is not found there, for example
// because the filter hides it. The row is searched for on each call, so the cost grows with the
// number of siblings.
int PXFileTreeModel::rowInParent(const PXTreeNode *item) const
{
    const PXTreeNode *parent = shownParent(item);
    const int n = numberOfChildrenOfItem(parent);
    if (!m_filtered) {
        if (!parent && m_kind == Kind::Trash) {
            for (int i = 0; i < m_items.size(); ++i)
                if (m_items[i].get() == item)
                    return i;
            return -1;
        }
        const PXTreeNode *source = parent ? childSource(parent) : m_root.get();
        if (!source)
            return -1;
        const PXTreeNodeList &children = source->childNodes();
        for (int i = 0; i < children.size(); ++i)
            if (children[i].get() == item)
                return i;
        return -1;
    }
    // Filtered rows count shown children, so the position in childNodes() cannot be used; asking
    // childOfItem keeps both directions in agreement.
    for (int i = 0; i < n; ++i)
        if (childOfItem(parent, i) == item)
            return i;
    return -1;
}

QModelIndex PXFileTreeModel::indexOfTreeNode(const PXTreeNode *item) const
{
    // The root maps to the invalid index, which is how Qt names the top level.
    if (!item || m_kind == Kind::SearchResults || item == m_root.get())
        return {};
    const int row = rowInParent(item);
    if (row < 0)
        return {};
    return createIndex(row, 0, const_cast<PXTreeNode *>(item));
}

PXTreeNode *PXFileTreeModel::treeNodeOf(const QModelIndex &index) const
{
    // In search results the internal data is a number and must not be read as a pointer. The null
    // returned for an invalid index is what childOfItem takes as the top level.
    if (!index.isValid() || m_kind == Kind::SearchResults)
        return nullptr;
    return static_cast<PXTreeNode *>(index.internalPointer());
}

std::shared_ptr<PXTreeNode> PXFileTreeModel::sharedTreeNodeOf(const QModelIndex &index) const
{
    PXTreeNode *item = treeNodeOf(index);
    return item ? item->shared_from_this() : nullptr;
}

PXSearchResult *PXFileTreeModel::resultOf(const QModelIndex &index) const
{
    // Internal id 0 marks a result row; a node row carries its result's row plus 1.
    if (!index.isValid() || m_kind != Kind::SearchResults || index.internalId() != 0)
        return nullptr;
    return index.row() < m_results.size() ? m_results[index.row()].get() : nullptr;
}

PXNodeModelPtr PXFileTreeModel::nodeModelOf(const QModelIndex &index) const
{
    if (!index.isValid() || m_kind != Kind::SearchResults || index.internalId() == 0)
        return nullptr;
    // Undoes the offset: id 3 means the nodes of result 2.
    const qsizetype r = qsizetype(index.internalId()) - 1;
    if (r >= m_results.size())
        return nullptr;
    const PXNodeModelList &nodes = m_results[r]->nodeModels();
    return index.row() < nodes.size() ? nodes[index.row()] : nullptr;
}

QModelIndex PXFileTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (m_kind == Kind::SearchResults) {
        if (!parent.isValid())
            return row < m_results.size() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
        // Node rows are leaves, so nothing can be placed under them.
        if (parent.internalId() != 0 || parent.row() >= m_results.size())
            return {};
        if (row >= m_results[parent.row()]->nodeModels().size())
            return {};
        // The plus 1 keeps the nodes of result 0 apart from the result rows, whose id is 0.
        return createIndex(row, 0, quintptr(parent.row() + 1));
    }
    PXTreeNode *child = childOfItem(treeNodeOf(parent), row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex PXFileTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    if (m_kind == Kind::SearchResults) {
        if (child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    const PXTreeNode *parent = shownParent(treeNodeOf(child));
    if (!parent)
        return {};
    // An index needs the parent's own row among its siblings, not the row of the child.
    const int row = rowInParent(parent);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<PXTreeNode *>(parent));
}

int PXFileTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (m_kind == Kind::SearchResults) {
        if (!parent.isValid())
            return int(m_results.size());
        if (parent.internalId() == 0 && parent.row() < m_results.size())
            return int(m_results[parent.row()]->nodeModels().size());
        return 0;
    }
    if (!parent.isValid())
        return numberOfChildrenOfItem(nullptr);
    return numberOfChildrenOfItem(treeNodeOf(parent));
}

int PXFileTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool PXFileTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    // Every result row reports children without counting them, so one with no nodes also counts as
    // expandable.
    if (m_kind == Kind::SearchResults)
        return parent.internalId() == 0;
    return isItemExpandable(treeNodeOf(parent));
}

// Besides returning the name, this fills in an empty one: from the map model if that has a name,
// otherwise with a single space, which is also written to the model. As data() calls it,
// displaying a row can change the node. Later calls find a name that is no longer empty and leave
// it alone.
QString PXFileTreeModel::rowName(PXTreeNode *item)
{
    if (!item)
        return {};
    if (item->name().isEmpty()) {
        const PXMapModelPtr model = item->nodeModel();
        if (model && !model->name().isEmpty()) {
            item->setName(model->name());
        } else {
            item->setName(QStringLiteral(" "));
            if (model)
                model->setName(QStringLiteral(" "));
        }
    }
    return item->name();
}

QVariant PXFileTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (m_kind == Kind::SearchResults) {
        if (PXSearchResult *result = resultOf(index)) {
            const PXMapModelPtr map = result->mapModel();
            if (role == Qt::DisplayRole)
                return map ? map->name() : QString();
            if (role == Qt::DecorationRole)
                return PXTreeNodeImageAS::shareAsset()->itemImage();
        } else if (PXNodeModelPtr node = nodeModelOf(index)) {
            if (role == Qt::DisplayRole)
                return node->nodeString();
            if (role == Qt::DecorationRole)
                return PXTreeNodeImageAS::shareAsset()->nodeIcon();
            if (role == KeyTextRole)
                return m_keyText;
        }
        return {};
    }
    PXTreeNode *item = treeNodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return rowName(item);
    case Qt::DecorationRole:
        return item->nodeIcon();
    case KeyTextRole:
        // Without a filter the key text is empty, even if an older one is still stored.
        return m_filtered ? m_keyText : QString();
    case ItemTypeRole:
        return item->type();
    default:
        return {};
    }
}

int PXFileTreeModel::heightOfRow(const QModelIndex &index, int listWidth) const
{
    if (m_kind != Kind::SearchResults)
        return 30;
    if (resultOf(index))
        return 25;
    const PXNodeModelPtr node = nodeModelOf(index);
    if (!node)
        return 0;
    // Node text wraps, so its height depends on the list's width. The text gets the list width
    // less 26, at least 1, and a practically unlimited height: a list 226 wide wraps at 200, and a
    // text measuring 45 high gives a row of 55. The default font is used for measuring.
    const QFontMetrics fm{QFont()};
    const QRect r = fm.boundingRect(QRect(0, 0, qMax(1, listWidth - 26), 9999999), Qt::TextWordWrap, PXStringUtil::preHighlighted(node->nodeString(), m_keyText));
    return r.height() + 10;
}

Qt::ItemFlags PXFileTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The invalid index also accepts drops, which lets a drop on empty space reach the model, but
    // only real rows can be dragged. While filtered both are off; rows then skip hidden children
    // and would not match positions in childNodes().
    if (m_kind == Kind::FileTree && !m_filtered) {
        f |= Qt::ItemIsDropEnabled;
        if (index.isValid())
            f |= Qt::ItemIsDragEnabled;
    }
    return f;
}

Qt::DropActions PXFileTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions PXFileTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList PXFileTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData *PXFileTreeModel::mimeData(const QModelIndexList &indexes) const
{
    if (m_kind != Kind::FileTree || m_filtered || indexes.isEmpty())
        return nullptr;
    // Only the first index is carried, so a drag moves one item even when several are selected.
    PXTreeNode *item = treeNodeOf(indexes.first());
    if (!item || item == m_root.get() || !item->nodeModel())
        return nullptr;
    auto *data = new QMimeData;
    const PXMapModelPtr model = item->nodeModel();
    // The two identifiers are joined by a space; dropMimeData hands this text to the drop handler
    // unchanged.
    data->setText(QStringLiteral("%1 %2").arg(model->workSpaceIdentifier(), model->identifier()));
    return data;
}

// A drop directly on a row arrives as row -1 with a valid parent and is refused.
bool PXFileTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                      const QModelIndex &parent) const
{
    if (m_kind != Kind::FileTree || m_filtered || !data || !data->hasText() || action != Qt::MoveAction)
        return false;
    // Between rows (row >= 0), or on empty space (no parent): the top level's end.
    return row >= 0 || !parent.isValid();
}

bool PXFileTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent) || !m_dropHandler)
        return false;
    PXTreeNode *target = parent.isValid() ? treeNodeOf(parent) : m_root.get();
    // A drop on empty space goes after the last top-level item: with three of them the index is 3.
    // The target is then the root, which is null if none was set.
    const int childIndex = row >= 0 ? row : numberOfChildrenOfItem(parent.isValid() ? target : nullptr);
    return m_dropHandler(data->text(), target, childIndex);
}

bool PXFileTreeModel::removeRows(int, int, const QModelIndex &)
{
    // The drop handler moved the items; the view removes nothing after a move.
    return false;
}
