/*
 * Runs the file, trash and search lists of the project window and keeps tree items, map models,
 * open-map tabs and the canvas in step. A row selection arrives through selectedForOutlineView,
 * which hands it to the list's handler to load the map; tab changes and sub-map events mostly work
 * by selecting a row, so they end in that same path. Structural changes edit the map model and its
 * tree item together, then have the rows reloaded. Because a reload rebuilds rows, code that must
 * select a fresh item queues that step and looks its row up when it runs. Methods that touch the
 * project need setViewController to have been called first.
 */
#include "projects/PXMainControllerEvent.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/VUAlertPopover.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXNodeViewInterface.h"
#include "platform/NotificationCenter.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXLabelBarInterface.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// The function-local static is built on first use and shared by the whole process, so a chooser
// set once serves every controller. It stays empty until setFileChooser fills it.
PXMainControllerEvent::FileChooser &chooserSlot()
{
    static PXMainControllerEvent::FileChooser chooser;
    return chooser;
}

// Same pattern as chooserSlot: one shared presenter, empty until set, which showAlertAtRow reads
// as a request for the popover.
PXMainControllerEvent::AlertPresenter &presenterSlot()
{
    static PXMainControllerEvent::AlertPresenter presenter;
    return presenter;
}

} // namespace

// The models are children of this object, but the lists are created without a parent because the
// window places them later. The destructor depends on that difference.
PXMainControllerEvent::PXMainControllerEvent(QObject *parent) : QObject(parent)
{
    m_fileModel = new PXFileTreeModel(PXFileTreeModel::Kind::FileTree, this);
    m_wasteModel = new PXFileTreeModel(PXFileTreeModel::Kind::Trash, this);

    m_fileList = new PXOutlineView();
    m_fileList->setObjectName(QStringLiteral("fileListView"));
    m_fileList->setModel(m_fileModel);
    // Every file and trash row is 30 high: the view need not ask each row.
    m_fileList->setUniformRowHeights(true);
    m_fileList->setOutlineDelegate(this);
    m_fileList->setDragEnabled(true);
    m_fileList->setAcceptDrops(true);
    m_fileList->setDropIndicatorShown(true);
    m_fileList->setDragDropMode(QAbstractItemView::DragDrop);
    m_fileList->setDefaultDropAction(Qt::MoveAction);
    m_fileList->setDragDropOverwriteMode(false);
    // The model passes drops back here because a move has to change the map models, the tree items
    // and sometimes a node's link, not just rows.
    m_fileModel->setDropHandler(
        [this](const QString &text, PXTreeNode *target, int index) { return acceptDrop(text, target, index); });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would watch the one that was replaced.
    connect(m_fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectedForOutlineView(m_fileList); });
    // Expansion is written to the model as the user opens and closes rows, so expandTreeNode can
    // restore it after a reload.
    connect(m_fileList, &QTreeView::expanded, this, [this](const QModelIndex &i) { storeExpansion(i, true); });
    connect(m_fileList, &QTreeView::collapsed, this, [this](const QModelIndex &i) { storeExpansion(i, false); });
    connect(m_fileList, &QTreeView::doubleClicked, this, [this] { addFileToLabelBar(); });

    m_wasteList = new PXOutlineView();
    m_wasteList->setObjectName(QStringLiteral("wasteListView"));
    m_wasteList->setModel(m_wasteModel);
    m_wasteList->setUniformRowHeights(true);
    m_wasteList->setOutlineDelegate(this);
    m_wasteList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_wasteList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectedForOutlineView(m_wasteList); });

    m_searchModel = new PXFileTreeModel(PXFileTreeModel::Kind::SearchResults, this);
    m_searchList = new PXOutlineView();
    m_searchList->setObjectName(QStringLiteral("searchResultListView"));
    m_searchList->setModel(m_searchModel);
    m_searchList->setOutlineDelegate(this);
    m_searchList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_searchList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectedForOutlineView(m_searchList); });
    setUpWasteRows();
    registerLive(this, true);
}

PXMainControllerEvent::~PXMainControllerEvent()
{
    // Unregistering comes before the lists are deleted, so this object is off the live register
    // while it is being taken apart.
    registerLive(this, false);
    // The window owns the lists once it placed them.
    if (m_fileList && !m_fileList->parent())
        delete m_fileList;
    if (m_wasteList && !m_wasteList->parent())
        delete m_wasteList;
    if (m_searchList && !m_searchList->parent())
        delete m_searchList;
}

void PXMainControllerEvent::setViewController(PXProjectWindow *controller)
{
    // The pointer is set before the tree is rebuilt, since rootTreeNodeChanged reads the root item
    // through it. A null controller leaves the file model with a null root.
    m_viewController = controller;
    rootTreeNodeChanged();
}

void PXMainControllerEvent::setFileListMenu(QMenu *menu)
{
    m_fileList->setViewMenu(menu);
}

void PXMainControllerEvent::setWasteListMenu(QMenu *menu)
{
    m_wasteList->setViewMenu(menu);
}

void PXMainControllerEvent::rootTreeNodeChanged()
{
    // A rename still open belongs to a row that is about to disappear, so it ends before the root
    // changes.
    abortRename();
    m_fileModel->setRootTreeNode(m_viewController ? m_viewController->rootItem() : nullptr);
    expandTreeNode(nullptr);
}

std::shared_ptr<PXTreeNode> PXMainControllerEvent::itemAtFileRow(int row) const
{
    return m_fileList->treeNodeAtRow(row);
}

PXMapModelList PXMainControllerEvent::maps() const
{
    PXMapModelList out;
    const PXWorkSpaceModelPtr project = m_viewController ? m_viewController->spaceModel() : nullptr;
    if (!project || !project->rootFileModel())
        return out;
    // Depth-first walk with an explicit stack, giving maps in tree order. Children go on in
    // reverse because the last entry is taken first: for children A, B the stack gets B then A,
    // and A with its subtree comes out before B.
    PXMapModelList stack{project->rootFileModel()};
    while (!stack.isEmpty()) {
        const PXMapModelPtr m = stack.takeLast();
        const PXMapModelList &children = m->childFileModels();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.append(*it);
        // The root and models of type 0 are walked through for their children but are not listed
        // themselves.
        if (m != project->rootFileModel() && m->type() != 0)
            out.append(m);
    }
    return out;
}

// Expands the items below `item` whose models carry the expanded flag.
void PXMainControllerEvent::expandTreeNode(PXTreeNode *item)
{
    const std::shared_ptr<PXTreeNode> root = m_viewController ? m_viewController->rootItem() : nullptr;
    if (!item)
        item = root.get();
    if (!item)
        return;
    // Parents are handled before their children, and the walk also enters collapsed items, so an
    // expanded folder inside a closed one is still open when the outer one is opened.
    QList<PXTreeNode *> stack{item};
    QSignalBlocker block(m_fileList); // restoring stored state stores nothing
    while (!stack.isEmpty()) {
        PXTreeNode *x = stack.takeLast();
        if (x != root.get() && x->nodeModel() && x->nodeModel()->expanded())
            m_fileList->expandItem(x);
        for (const PXTreeNodePtr &child : x->childNodes())
            stack.append(child.get());
    }
}

void PXMainControllerEvent::storeExpansion(const QModelIndex &index, bool expanded)
{
    // While the list is filtered or searched, rows open and close for the sake of the results;
    // storing that would overwrite the state of the full tree.
    if (m_fileModel->isFiltered() || m_fileList->isSearching())
        return;
    PXTreeNode *item = m_fileModel->treeNodeOf(index);
    if (!item || !item->nodeModel())
        return;
    // The model is flagged for update before its value changes, the same order acceptDrop uses for
    // the models it edits.
    item->nodeModel()->setShouldUpdateData(true);
    item->nodeModel()->setExpanded(expanded);
}

// ---- selection -----------------------------------------------------------------------

void PXMainControllerEvent::selectedForOutlineView(PXOutlineView *view)
{
    if (!m_viewController)
        return;
    // The file list leaves preview mode and the trash list enters it before their handlers load a
    // map. The search list leaves the mode as it is.
    if (view == m_fileList) {
        if (m_viewController->windowPreviewMode())
            m_viewController->setWindowPreviewMode(false);
        fileListSelectedChange();
    } else if (view == m_wasteList) {
        m_viewController->setWindowPreviewMode(true);
        wasteListSelectedChange();
    } else if (view == m_searchList) {
        searchResultListSelectedChange();
    }
}

// Picking the row that is already selected changes nothing in the selection model, so no
// selectionChanged comes; this call runs the same handling for that case.
void PXMainControllerEvent::outlineViewDidSelectedSameRow(PXOutlineView *view, int)
{
    selectedForOutlineView(view);
}

void PXMainControllerEvent::fileListSelectedChange()
{
    const int row = m_fileList->selectedRow();
    if (row < 0) {
        // An unset set means no selection is being tracked, which is different from an empty one:
        // reloadFileListView refreshes the set only when it exists.
        m_multiSelectedIndexSet.reset();
        return;
    }
    m_fileList->setRightSelectedIndex(row);
    const std::shared_ptr<PXTreeNode> item = m_fileList->treeNodeAtRow(row);
    // Ordinary handling of one row. The item is remembered even when it is a folder, but only a
    // map reaches the canvas, and a map already shown there is not loaded again.
    auto plainSelection = [this, &item] {
        if (!item)
            return;
        m_selectTreeNode = item;
        if (item->type() != PXTreeNode::Map || !item->nodeModel())
            return;
        const PXMapModelPtr map = item->nodeModel();
        m_viewController->setSelectedMapModel(map);
        if (m_viewController->canvasMapModel() != map) {
            m_viewController->loadMapOnCanvas(map, 0);
            labelBarSelectItem(map);
        }
    };
    // In multi-selection a further row extends the set and leaves the canvas alone. A plain click
    // on row 2 leaves the set as {2}; with the state on, choosing row 5 gives {2, 5} while the map
    // of row 2 stays on the canvas.
    if (m_isMultiSelectedState) {
        if (!m_multiSelectedIndexSet) {
            // With no earlier selection to extend, the first row is also handled as a plain one,
            // so its map gets loaded.
            m_multiSelectedIndexSet = QList<int>();
            plainSelection();
        }
        if (!m_multiSelectedIndexSet->contains(row))
            m_multiSelectedIndexSet->append(row);
        std::sort(m_multiSelectedIndexSet->begin(), m_multiSelectedIndexSet->end());
        m_fileList->showRowsSelected(*m_multiSelectedIndexSet);
        return;
    }
    m_multiSelectedIndexSet = m_fileList->selectedRows();
    plainSelection();
}

void PXMainControllerEvent::wasteListSelectedChange()
{
    const int row = m_wasteList->selectedRow();
    if (row < 0) {
        m_multiSelectedIndexSet.reset();
        return;
    }
    m_wasteList->setRightSelectedIndex(row);
    const std::shared_ptr<PXTreeNode> item = m_wasteList->treeNodeAtRow(row);
    if (!item || item->type() != PXTreeNode::Map || !item->nodeModel())
        return;
    // A map already on the canvas needs neither a load nor a new title.
    if (m_viewController->canvasMapModel() == item->nodeModel())
        return;
    m_viewController->loadMapOnCanvas(item->nodeModel(), 0);
    // Passing both texts to one arg call fills the two places in a single pass, so a map name that
    // contains a percent sign and digit is not taken for a placeholder.
    m_viewController->setWindowTitleText(
        QStringLiteral("%1-%2").arg(PXWidgetResources::localizedString(QStringLiteral("plexra.local recycle container"),
                                                                       QStringLiteral("PXLocalize1_6"),
                                                                       QStringLiteral("Local trash")),
                                    item->name()));
}

void PXMainControllerEvent::labelBarSelectItem(const PXMapModelPtr &mapModel)
{
    PXLabelBarInterface *bar = m_viewController ? m_viewController->tabBar() : nullptr;
    if (!bar)
        return;
    // Selects an existing tab but does not open one. When the map has no tab, other tabs lose
    // their selection through a null item; an empty bar is left untouched.
    if (bar->items().contains(mapModel))
        bar->selectedItem(mapModel);
    else if (!bar->items().isEmpty())
        bar->selectedItem(nullptr);
}

void PXMainControllerEvent::labelBarDidChangeSelectedItemAtIndex(PXLabelBar *bar, qint64 index)
{
    if (!bar || index < 0 || index >= bar->items().size())
        return;
    PXTrackerSink::logEventWithCategory(QStringLiteral("标签栏"), QStringLiteral("切换文件"));
    const PXMapModelPtr map = bar->items()[index];
    // The usual route is through the file list: selecting the row triggers fileListSelectedChange,
    // which loads the map, so tab and tree end on the same item.
    const std::shared_ptr<PXTreeNode> item = map->node();
    const int row = item ? m_fileList->rowForTreeNode(item.get()) : -1;
    if (row < 0) {
        // Not shown in the tree (collapsed or filtered): select and load it.
        initialSelectedWithModel(map);
        // Covers a map that initialSelectedWithModel could not handle, such as one without a tree
        // item, where that method returns before loading.
        if (m_viewController && m_viewController->canvasMapModel() != map)
            m_viewController->loadMapOnCanvas(map, 0);
        return;
    }
    // Selecting the same row again would emit no signal, so with m_isQuestionLableBar set the
    // handler is called directly. Without that flag a tab whose row is already selected needs
    // nothing.
    const int selected = m_fileList->selectedRow();
    if (m_isQuestionLableBar && row == selected)
        fileListSelectedChange();
    else if (row != selected)
        m_fileList->selectRowIndexes({row}, false);
}

// ---- reloading ------------------------------------------------------------------------

void PXMainControllerEvent::reloadFileListView()
{
    abortRename();
    // A reload keeps the list's selection: the selected items stay selected
    // where they still show, without running the selection's handling again
    // (a map that was renamed keeps its row). Whether Command is held when
    // the reload comes (a paste typed with it) does not matter.
    QList<std::shared_ptr<PXTreeNode>> selected;
    // Items are remembered rather than row numbers, since rows shift in a reload: an item at row 4
    // is at row 6 once two rows appear above it.
    for (const int row : m_fileList->selectedRows())
        if (std::shared_ptr<PXTreeNode> item = m_fileList->treeNodeAtRow(row))
            selected.append(item);
    m_fileModel->reloadData();
    // Expansion is restored before rows are looked up; an item below a closed parent has no row
    // and would drop out of the selection.
    expandTreeNode(nullptr);
    QList<int> rows;
    for (const std::shared_ptr<PXTreeNode> &item : selected)
        if (const int row = m_fileList->rowForTreeNode(item.get()); row >= 0)
            rows.append(row);
    if (!rows.isEmpty()) {
        std::sort(rows.begin(), rows.end());
        m_fileList->showRowsSelected(rows);
        // The set holds row numbers, so it has to take the new ones or the next multi-selection
        // would extend stale rows. An unset set stays unset.
        if (m_multiSelectedIndexSet)
            m_multiSelectedIndexSet = rows;
    }
    emit fileTreeReloaded();
}

// ---- adding a model to the tree ---------------------------------------------------------

void PXMainControllerEvent::loadTreeNodeFromModel(const PXMapModelPtr &model,
                                                  const std::shared_ptr<PXTreeNode> &parentNode, bool submapForbidden)
{
    if (!model || !m_viewController)
        return;
    const PXWorkSpaceModelPtr project = m_viewController->spaceModel();
    const std::shared_ptr<PXTreeNode> root = m_viewController->rootItem();
    // Has to be worked out before the model takes over the parent's workspace identifier below,
    // which would erase where it came from. A model without an identifier counts as belonging to
    // this project.
    const bool ownProject = model->workSpaceIdentifier().isEmpty()
        || (project && model->workSpaceIdentifier() == project->identifier());
    std::shared_ptr<PXTreeNode> parent = parentNode;
    // Falls back to the root when no parent is given, or when sub-maps are forbidden and the
    // parent is not a folder.
    if (!parent || (submapForbidden && parent->type() != PXTreeNode::Folder))
        parent = root;
    else if (ownProject && parent != root && !m_fileList->isItemExpanded(parent.get()))
        m_fileList->expandItem(parent.get());
    if (!parent || !parent->nodeModel())
        return;
    const PXMapModelPtr parentModel = parent->nodeModel();
    model->setShouldUpdateData(true);
    // Workspace and identifier both come from the parent model, so the new model agrees with the
    // branch it joins.
    model->setWorkSpaceModel(parentModel->workSpaceModel());
    model->setWorkSpaceIdentifier(parentModel->workSpaceIdentifier());
    parentModel->addSubModel(model);
    const std::shared_ptr<PXTreeNode> item = PXTreeNode::initWithFileModel(model);
    parent->addSubNode(item);
    reloadFileListView();
    // The reload restores expansion from the stored flags, and storeExpansion skips storing while
    // the list is filtered, so the parent may be closed again at this point.
    if (parent != root && ownProject && !m_fileList->isItemExpanded(parent.get()))
        m_fileList->expandItem(parent.get());
    // A model that came from another project is added to the tree but does not end the search or
    // take the selection.
    if (!ownProject)
        return;
    m_viewController->endFileSearch();
    selectNewItemLater(item, nullptr);
}

void PXMainControllerEvent::selectNewItemLater(const std::shared_ptr<PXTreeNode> &item, std::function<void()> then)
{
    // The work is queued until control returns to the event loop. Either object may be gone by
    // then, so the controller is held by a guarded pointer and the item by a weak one; if either
    // has died, the callback does not run either.
    QPointer<PXMainControllerEvent> self(this);
    std::weak_ptr<PXTreeNode> weak = item;
    QMetaObject::invokeMethod(
        this,
        [self, weak, then] {
            const std::shared_ptr<PXTreeNode> it = weak.lock();
            if (!self || !it)
                return;
            // The row is looked up now, not when the call was queued, as reloads in between may
            // have moved it. An item without a row skips the selection, but the callback still
            // runs.
            const int row = self->m_fileList->rowForTreeNode(it.get());
            if (row >= 0) {
                self->m_fileList->selectRowIndexes({row}, false);
                self->m_fileList->scrollTo(self->m_fileList->indexOfRow(row));
                self->m_fileList->setRightSelectedIndex(row);
            }
            if (then)
                then();
        },
        Qt::QueuedConnection);
}

// ---- drag and drop ---------------------------------------------------------------------

bool PXMainControllerEvent::acceptDrop(const QString &text, PXTreeNode *targetItem, int childIndex)
{
    // Positions in a filtered or searched list do not match child positions in the full tree, so
    // drops are refused there, as they are when editing is refused.
    if (!m_viewController || m_fileModel->isFiltered() || m_fileList->isSearching() || PXStore::refuseEdit())
        return false;
    PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("文件列表中文件顺序拖拽"));
    // The drag text carries two words separated by a space; the lookup takes the second word
    // first. Text with fewer words is not a drag this list can accept.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 2)
        return false;
    const std::shared_ptr<PXTreeNode> dragged = PXTreeNode::searchNodeWithFileModelIdentifier(parts[1], parts[0]);
    // A drop that lands on no item goes to the root.
    const std::shared_ptr<PXTreeNode> target = targetItem ? targetItem->shared_from_this() : m_viewController->rootItem();
    if (!dragged || !target || !target->nodeModel() || !dragged->nodeModel())
        return false;
    // The last check before anything is edited: past this point the models and the tree are
    // changed step by step with no way back.
    if (!target->canAddChild(dragged))
        return false;
    const PXMapModelPtr model = dragged->nodeModel();
    const PXMapModelPtr targetModel = target->nodeModel();
    // Puts the dragged map at the same position in the model's list and in the tree item's list,
    // which must keep the same order. An index at or past the end appends. The dragged item has to
    // be out of its old place before this is called.
    auto insertInto = [&](qsizetype index) {
        PXTreeNodeList children = target->childNodes();
        if (index < qsizetype(children.size())) {
            targetModel->insertSubModel(model, index);
            children.insert(index, dragged);
        } else {
            targetModel->addSubModel(model);
            children.append(dragged);
        }
        target->setChildNodes(children);
        dragged->setSupNode(target);
    };
    qsizetype index = childIndex;
    if (target->childNodes().contains(dragged)) {
        const qsizetype k = target->childNodes().indexOf(dragged);
        // Taking the item out moves later siblings up by one. Dragging A from A B C D to index 2
        // gives index 1, so the remaining B C D becomes B A C D. An index equal to the child count
        // is left alone, because insertInto then appends.
        if (index < target->childNodes().size() && k < index)
            --index;
        targetModel->setShouldUpdateData(true);
        targetModel->removeSubModel(model);
        PXTreeNodeList children = target->childNodes();
        children.removeAt(k);
        target->setChildNodes(children);
        insertInto(index);
    } else {
        if (const PXMapModelPtr oldParent = model->parentFileModel()) {
            oldParent->setShouldUpdateData(true);
            oldParent->removeSubModel(model);
        }
        // A map can also be linked from a node of another map. Moving it to a different parent
        // cuts that link on both sides: the node loses the identifier and the model, and the map
        // loses its source node.
        if (const PXNodeModelPtr source = model->sourceNodeModel()) {
            QStringList links = source->contentMapIdentifiers().value_or(QStringList());
            links.removeAll(model->identifier());
            source->setShouldUpdateData(true);
            source->setContentMapIdentifiers(links);
            PXMapModelList linked = source->contentMapModels();
            linked.removeAll(model);
            source->setContentMapModels(linked);
            // The node's view drops its contained-map mark only when the last link is gone; a node
            // without a view has nothing to update.
            if (links.isEmpty())
                if (PXNodeViewInterface *view = source->node())
                    view->setContainedMap(false);
            model->setSourceNodeModel(nullptr);
            if (const PXNodeModelPtr root = model->rootNodeModel())
                m_viewController->setCanvasContentMapRoot(root, false);
        }
        // The tree item leaves its old parent separately from the model, since both structures
        // keep their own child lists; otherwise it would show in two places.
        if (const std::shared_ptr<PXTreeNode> oldParentItem = dragged->supNode()) {
            PXTreeNodeList siblings = oldParentItem->childNodes();
            siblings.removeAll(dragged);
            oldParentItem->setChildNodes(siblings);
        }
        model->setShouldUpdateData(true);
        targetModel->setShouldUpdateData(true);
        insertInto(index);
        // The workspace changes only when the map lands in a different project; a move within one
        // project skips this.
        if (model->workSpaceIdentifier() != targetModel->workSpaceIdentifier())
            if (auto *sqlite = model.get())
                sqlite->changeWorkSpace(targetModel->workSpaceModel());
    }
    // The rows still show the old order here; rebuilding them is left to whoever observes this
    // notification.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXOutLineViewReloadNotification"));
    return true;
}

// ---- sub-map events -----------------------------------------------------------------------

void PXMainControllerEvent::mapViewDidSelectedMapModel(const PXMapModelPtr &map, const PXNodeModelPtr &selectedNode)
{
    if (!map || !map->node() || !m_viewController)
        return;
    // Stepping between a map and its direct parent or child reuses the current tab. With A shown,
    // entering its sub-map B turns tab A into B, and going back turns it into A again. If the
    // target already has a tab, no tab is replaced.
    if (PXLabelBarInterface *bar = m_viewController->tabBar()) {
        const PXMapModelList tabs = bar->items();
        const qint64 selected = bar->selectedIndex();
        if (!tabs.contains(map) && selected >= 0 && selected < tabs.size()) {
            const PXMapModelPtr shown = tabs[selected];
            if (map->parentFileModel() == shown || shown->parentFileModel() == map)
                bar->replaceItem(shown, map);
        }
    }
    // Comes after the tab was replaced, because selecting the row leads to labelBarSelectItem,
    // which clears the tab selection when the map has no tab.
    initialSelectedWithModel(map);
    // The node can be selected only once its map is on the canvas and it has a view.
    if (selectedNode && selectedNode->node())
        m_viewController->selectCanvasNode(selectedNode);
}

void PXMainControllerEvent::openDefaultMapWhenNoTab()
{
    // Callers must have checked m_viewController already. With tabs still open nothing is opened
    // here.
    PXLabelBarInterface *bar = m_viewController->tabBar();
    if (bar && !bar->items().isEmpty())
        return;
    const PXWorkSpaceModelPtr project = m_viewController->spaceModel();
    if (const PXMapModelPtr def = findDefaultMapWithModel(project ? project->rootFileModel() : nullptr))
        initialSelectedWithModel(def);
}

void PXMainControllerEvent::showAnotherMapForOneThatLeft(const PXMapModelPtr &left)
{
    // Nothing to do while the canvas shows a map or one is on its way.
    if (!m_viewController || m_viewController->canvasMapModel() || m_viewController->canvasComingMapModel())
        return;
    // A map of this project's tree that the store keeps.
    const auto kept = [](const PXMapModelPtr &map) {
        return map && map->type() != 0 && !map->removedFromStore() && map->node();
    };
    // Candidates are tried in order: the map that left, the selected tab, the first tab that is
    // kept, then the default map. With tabs A, B and A selected but removed from the store, the
    // first two choices fail and the loop picks B.
    PXMapModelPtr next = kept(left) ? left : nullptr;
    PXLabelBarInterface *bar = m_viewController->tabBar();
    const PXMapModelList tabs = bar ? bar->items() : PXMapModelList();
    if (!next && bar && bar->selectedIndex() >= 0 && bar->selectedIndex() < tabs.size() && kept(tabs[bar->selectedIndex()]))
        next = tabs[bar->selectedIndex()];
    for (qsizetype i = 0; !next && i < tabs.size(); ++i)
        if (kept(tabs[i]))
            next = tabs[i];
    if (!next) {
        const PXWorkSpaceModelPtr project = m_viewController->spaceModel();
        // The default map has to pass the same test, since the search that finds it checks the
        // type alone.
        if (const PXMapModelPtr def = findDefaultMapWithModel(project ? project->rootFileModel() : nullptr); kept(def))
            next = def;
    }
    if (!next) {
        m_viewController->setSelectedMapModel(nullptr);
        return;
    }
    // The tab is selected first, then the tree row and the canvas follow through
    // initialSelectedWithModel.
    if (bar && tabs.contains(next))
        bar->selectedItem(next);
    initialSelectedWithModel(next);
}

void PXMainControllerEvent::mapViewDeleteMapModel(const PXMapModelPtr &map)
{
    if (!map || !m_viewController)
        return;
    const std::shared_ptr<PXTreeNode> item = map->node();
    // A map without a tree item has no row or parent item to clean up, so removing the model is
    // enough.
    if (!item) {
        map->removeModel();
        return;
    }
    PXLabelBarInterface *bar = m_viewController->tabBar();
    // The tab goes before the item and the model, while the bar can still find the map among its
    // items.
    if (bar && bar->items().contains(map))
        bar->removeItem(map);
    item->removeFromSupnodeWithLabelBar(bar);
    map->removeModel();
    reloadFileListView();
    // Runs after the map has left the tree, so the search for a default looks at what remains.
    openDefaultMapWhenNoTab();
}

void PXMainControllerEvent::mapViewDidAddMapModel(const PXMapModelPtr &map)
{
    if (!map || !m_viewController)
        return;
    std::shared_ptr<PXTreeNode> item = map->node();
    if (!item)
        item = PXTreeNode::initWithFileModel(map);
    // Detaches the item from its current parent before it is hung elsewhere, so it is not listed
    // under two parents.
    if (const std::shared_ptr<PXTreeNode> parent = item->supNode()) {
        PXTreeNodeList siblings = parent->childNodes();
        siblings.removeAll(item);
        parent->setChildNodes(siblings);
    }
    const PXMapModelPtr shown = m_viewController->canvasMapModel();
    if (const std::shared_ptr<PXTreeNode> shownItem = shown ? shown->node() : nullptr; shownItem && shownItem != item)
        shownItem->addSubNode(item);
    // Maps linked from nodes below the new map's root now belong under it. They are gathered into
    // a list first, so re-parenting them does not disturb the walk. Links on the root node itself
    // are not gathered.
    if (const PXNodeModelPtr root = map->rootNodeModel()) {
        PXMapModelList collected;
        for (const PXNodeModelPtr &child : root->subNodeModels())
            collected += child->subNodeContentMaps();
        for (const PXMapModelPtr &sub : collected) {
            // Model and tree item are checked separately as one may already be in place. If S was
            // under P and its node is now in map M, S leaves the sub-models of P for those of M,
            // and its item moves the same way below.
            if (sub->parentFileModel() != map) {
                if (const PXMapModelPtr oldParent = sub->parentFileModel()) {
                    oldParent->setShouldUpdateData(true);
                    oldParent->removeSubModel(sub);
                }
                map->setShouldUpdateData(true);
                map->addSubModel(sub);
            }
            std::shared_ptr<PXTreeNode> subItem = sub->node();
            if (!subItem)
                subItem = PXTreeNode::initWithFileModel(sub);
            const std::shared_ptr<PXTreeNode> subParent = subItem->supNode();
            if (subParent == item)
                continue;
            if (subParent && !subParent->childNodes().isEmpty()) {
                PXTreeNodeList siblings = subParent->childNodes();
                siblings.removeAll(subItem);
                subParent->setChildNodes(siblings);
            }
            item->addSubNode(subItem);
        }
    }
    reloadFileListView();
}

void PXMainControllerEvent::mapViewDidCreateMapModel(const PXMapModelPtr &map)
{
    if (!map || !m_viewController)
        return;
    std::shared_ptr<PXTreeNode> item = map->node();
    if (!item)
        item = PXTreeNode::initWithFileModel(map);
    const PXMapModelPtr shown = m_viewController->canvasMapModel();
    const std::shared_ptr<PXTreeNode> shownItem = shown ? shown->node() : nullptr;
    // (A map is never hung under itself.)
    if (shownItem && shownItem != item)
        shownItem->addSubNode(item);
    abortRename();
    reloadFileListView();
    // As in selectNewItemLater, the rest is queued with guarded references, since the controller
    // or the items may be gone when it runs.
    QPointer<PXMainControllerEvent> self(this);
    std::weak_ptr<PXTreeNode> weakShown = shownItem;
    std::weak_ptr<PXTreeNode> weakItem = item;
    QMetaObject::invokeMethod(
        this,
        [self, weakShown, weakItem] {
            if (!self)
                return;
            // The parent opens first; inside a closed parent the new item has no row and the
            // rename would be dropped.
            if (const auto s = weakShown.lock())
                self->m_fileList->expandItem(s.get());
            const auto it = weakItem.lock();
            const int row = it ? self->m_fileList->rowForTreeNode(it.get()) : -1;
            if (row < 0)
                return;
            self->m_fileList->selectRowIndexes({row}, false);
            self->m_fileList->scrollTo(self->m_fileList->indexOfRow(row));
            self->m_fileList->setRightSelectedIndex(row);
            // Renaming starts last, when the row is selected and scrolled into view.
            self->rename();
        },
        Qt::QueuedConnection);
}

// ---- default map ---------------------------------------------------------------------------

PXMapModelPtr PXMainControllerEvent::findDefaultMapWithModel(const PXMapModelPtr &model)
{
    PXMapModelPtr current = model;
    // Returns the first model in tree order whose type is not 0. For a root holding an empty
    // folder F and then a map M, it goes root, F, finds no children, steps to F's sibling and
    // returns M.
    while (current) {
        if (current->type() != 0)
            return current;
        if (!current->childFileModels().isEmpty()) {
            current = current->childFileModels().first();
            continue;
        }
        // The next sibling, climbing until an ancestor has one.
        PXMapModelPtr next;
        // The climb uses its own variable; it stops at a model without a parent, which leaves next
        // null and ends the search.
        PXMapModelPtr node = current;
        while (!next && node) {
            const PXMapModelPtr parent = node->parentFileModel();
            if (!parent)
                break;
            const PXMapModelList &siblings = parent->childFileModels();
            const qsizetype i = siblings.indexOf(node);
            if (i >= 0 && i + 1 < siblings.size())
                next = siblings[i + 1];
            else
                node = parent;
        }
        current = next;
    }
    // A failed search also clears the window's selected map, so callers get that effect along with
    // the null result.
    if (m_viewController)
        m_viewController->setSelectedMapModel(nullptr);
    return nullptr;
}

void PXMainControllerEvent::initialSelectedWithModel(const PXMapModelPtr &model)
{
    if (!model || !m_viewController)
        return;
    const std::shared_ptr<PXTreeNode> item = model->node();
    if (!item)
        return;
    // Ordered from the outermost ancestor inwards, so each one already has its row when it is
    // expanded. An item in G inside F gives root, F, G.
    QList<PXTreeNode *> ancestors;
    for (std::shared_ptr<PXTreeNode> p = item->supNode(); p; p = p->supNode())
        ancestors.prepend(p.get());
    for (PXTreeNode *a : ancestors)
        if (!m_fileList->isItemExpanded(a))
            m_fileList->expandItem(a);
    const int row = m_fileList->rowForTreeNode(item.get());
    if (row >= 0)
        m_fileList->selectRowIndexes({row}, false);
    m_viewController->setSelectedMapModel(model);
    // Selecting the row may already have loaded the map through fileListSelectedChange. This
    // covers the cases where it did not: the item has no row, or its row was selected before and
    // no signal came.
    if (m_viewController->canvasMapModel() != model)
        m_viewController->loadMapOnCanvas(model, 0);
}

// ---- panels -----------------------------------------------------------------------------------

void PXMainControllerEvent::setFileChooser(FileChooser chooser)
{
    // Replaces the chooser for all controllers; an empty function brings back the built-in dialog.
    chooserSlot() = std::move(chooser);
}

PXMainControllerEvent::FileChooser PXMainControllerEvent::fileChooser()
{
    if (chooserSlot())
        return chooserSlot();
    // The built-in chooser does not block: it opens a window-modal dialog that deletes itself on
    // closing, and the path arrives later through the callback.
    return [](QWidget *window, bool save, const QString &suggestedName, const QStringList &filters,
              std::function<void(const QString &)> answer) {
        auto *dialog = new QFileDialog(window);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!filters.isEmpty())
            dialog->setNameFilters(filters);
        if (save)
            dialog->selectFile(suggestedName);
        // Shared by both handlers so that the callback runs once per dialog: with the path when a
        // file is chosen, or with an empty string when the dialog closes without one. It relies on
        // fileSelected coming before finished.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString &path) {
            *answered = true;
            answer(path);
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, answered](int) {
            if (!*answered)
                answer(QString());
        });
        dialog->open();
    };
}

void PXMainControllerEvent::setAlertPresenter(AlertPresenter presenter)
{
    presenterSlot() = std::move(presenter);
}

PXMainControllerEvent::AlertPresenter PXMainControllerEvent::alertPresenter()
{
    // May be empty, unlike the result of fileChooser, which falls back to a built-in one.
    return presenterSlot();
}

void PXMainControllerEvent::showAlertAtRow(Alert *alert, int row, std::function<void(qint64)> answer)
{
    // The alert points at the given row; a negative row anchors it to the whole visible area of
    // the list.
    QRect anchor;
    if (row >= 0) {
        anchor = m_fileList->rectOfRow(row);
        // A row scrolled out of view shows no alert.
        if (anchor.isEmpty() || !m_fileList->viewport()->rect().intersects(anchor)) {
            // The alert is disposed of here and the answer callback is not called, so callers must
            // not wait for it.
            alert->deleteLater();
            return;
        }
    } else {
        anchor = m_fileList->viewport()->rect();
    }
    // A presenter that was set takes over completely, receiving the alert, the anchor and the
    // callback; the popover is skipped.
    if (presenterSlot()) {
        presenterSlot()(alert, m_fileList->viewport(), anchor, std::move(answer));
        return;
    }
    VUAlertPopover::showWithAlert(alert, std::move(answer), QRectF(anchor), m_fileList->viewport(),
                                  PXPopover::Edge::MaxX);
}
