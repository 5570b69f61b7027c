// Loading and showing a map: load requests and the load proper, the map
// history, display, visibility, skins, preview mode and the record lookups.

#include "mapview/PXMapView.h"

#include "common/PXSkinIndex.h"
#include "common/PXSkinManager.h"
#include "mapview/Logging.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Dispatch.h"
#include "platform/HeapPages.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "store/PXSqliteModelManager.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <vector>

namespace {

// About what the node views of a tree take on the heap, for the tree below
// (and with) `root`: each view with its parts, label and laid-out text.
std::size_t heapForNodeViews(const PXNodeBaseModel &root)
{
    constexpr std::size_t kPerNodeView = 24 << 10;
    constexpr std::size_t kMaxVisits = 1 << 20;
    std::size_t count = 0;
    std::vector<const PXNodeBaseModel *> stack{&root};
    while (!stack.empty() && count < kMaxVisits) {
        const PXNodeBaseModel *model = stack.back();
        stack.pop_back();
        ++count;
        for (const PXNodeModelPtr &child : model->subNodeModels())
            if (child)
                stack.push_back(child.get());
    }
    return count * kPerNodeView;
}

// The undo steps of a map on the canvas, as many as it keeps.
std::shared_ptr<UndoManager> newMapUndoManager()
{
    auto undo = std::make_shared<UndoManager>();
    undo->setLevelsOfUndo(99);
    return undo;
}

quint64 monotonicNanoseconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint64(clock.nsecsElapsed());
}

} // namespace

void PXMapView::prepareHeapForNodeViews(const PXNodeBaseModel &root)
{
    // The open writes about 10 KB a node (the views, then the layout and the
    // first draw passes): that much of the room is made resident ahead.
    const std::size_t room = heapForNodeViews(root);
    HeapPages::adviseLargePages(room, room / 24 * 10);
}

namespace {
const QString kUnfinishedOpenKey = QStringLiteral("PXMapOpenUnfinished");
} // namespace

QString PXMapView::unfinishedOpen()
{
    return UserDefaults::standard().stringForKey(kUnfinishedOpenKey);
}

void PXMapView::forgetUnfinishedOpen()
{
    UserDefaults::standard().removeObjectForKey(kUnfinishedOpenKey);
}

void PXMapView::loadDataWithMapModel(const PXMapModelPtr &map, quint64 loadSource)
{
    loadDataWithMapModel(map, loadSource, nullptr);
}

void PXMapView::loadDataWithMapModel(const PXMapModelPtr &map, quint64 loadSource, const PXNodeModelPtr &selectedNode)
{
    if (!map)
        return;
    if (m_delegate && m_delegate->respondsTo(PXMapViewDelegate::StartLoad))
        m_delegate->mapViewStartLoad(this, map, loadSource);
    if (loadSource == 1) {
        m_coverView->showLoading(false);
        clearMap();
        loadDataWithMapModel(map, QStringLiteral("Function1"));
        selectWhenShown(selectedNode);
        runWhenMapShows();
        letKeysActOnShownMap();
        return;
    }
    clearMap();
    runOnMainSync([this] { showLoadingOperation(); });
    // Requests are never merged: each runs its own deferred half.
    m_lastRequestedMap = map;
    ++m_deferredLoads;
    QPointer<PXMapView> self(this);
    QTimer::singleShot(10, this, [self, map, selectedNode] {
        if (!self)
            return;
        --self->m_deferredLoads;
        self->loadDataWithOperation(map, selectedNode);
    });
}

PXMapModelPtr PXMapView::comingMapModel() const
{
    if (m_deferredLoads > 0)
        return m_lastRequestedMap.lock();
    return openingMapModel();
}

bool PXMapView::mapComing() const
{
    return m_deferredLoads > 0 || opening();
}

void PXMapView::letKeysActOnShownMap()
{
    if (m_editStartKeys && !mapComing())
        m_editStartKeys->mapSettled();
}

void PXMapView::loadDataWithOperation(const PXMapModelPtr &map, const PXNodeModelPtr &selectedNode)
{
    loadDataWithMapModel(map, QStringLiteral("Operation"));
    runOnMainSync([this] { hideLoadingOperation(); });
    selectWhenShown(selectedNode);
    runWhenMapShows();
    letKeysActOnShownMap();
}

void PXMapView::whenMapShows(const PXMapModelPtr &map, std::function<void()> work, std::function<void()> dropped)
{
    if (map && work && mapModel() == map && !mapComing()) {
        work();
        return;
    }
    if (map && work && comingMapModel() == map) {
        m_whenMapShows.push_back({map, std::move(work), std::move(dropped)});
        return;
    }
    if (dropped)
        dropped();
}

void PXMapView::runWhenMapShows()
{
    if (m_whenMapShows.empty())
        return;
    QPointer<PXMapView> self(this);
    whenOpenShows([self] {
        if (!self)
            return;
        std::vector<MapShowWork> waiting;
        waiting.swap(self->m_whenMapShows);
        const PXMapModelPtr shown = self->mapModel();
        const PXMapModelPtr coming = self->comingMapModel();
        std::vector<std::function<void()>> due;
        for (MapShowWork &entry : waiting) {
            const PXMapModelPtr map = entry.map.lock();
            if (map && map == coming)
                self->m_whenMapShows.push_back(std::move(entry));
            else if (map && map == shown && !coming)
                due.push_back(std::move(entry.work));
            else if (entry.dropped)
                due.push_back(std::move(entry.dropped));
        }
        for (const std::function<void()> &work : due)
            work();
    });
}

void PXMapView::selectWhenShown(const PXNodeModelPtr &selectedNode)
{
    if (!selectedNode)
        return;
    QPointer<PXMapView> self(this);
    whenOpenShows([self, selectedNode] {
        if (!self)
            return;
        if (PXMapNode *view = self->getMapNodeById(selectedNode->identifier())) {
            self->setSelectedNodes({view});
            self->showSelectedNode(view);
        }
    });
}

void PXMapView::showLoadingOperation()
{
    qCDebug(lcMapView) << "showLoadingOperation";
    m_coverView->showLoading(true);
}

void PXMapView::hideLoadingOperation()
{
    qCDebug(lcMapView) << "hideLoadingOperation";
    m_coverView->showLoading(false);
}

void PXMapView::loadDataWithMapModel(const PXMapModelPtr &map, const QString &log)
{
    // A map that left the project database (a load asked for before it went
    // to the trash) is not shown: its views would take edits that no stored
    // map holds.
    if (map && map->removedFromStore()) {
        qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\",%3) - no longer stored.")
                                           .arg(QString::fromLatin1(metaObject()->className()), map->name(), log);
        showNoMap();
        return;
    }
    // A new load ends an open still running in slices.
    abandonOpen();
    const quint64 start = monotonicNanoseconds();
    const QString mapName = map ? map->name() : QString();
    qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\",%3) - start.")
                                       .arg(QString::fromLatin1(metaObject()->className()), mapName, log);
    m_coverView->resetHover();
    configFileMGWithModel(map);
    m_mapModel = map;
    if (map) {
        m_themeType = map->themeType();
        m_lineType = map->lineType();
        m_layoutType = map->layoutType();
    }
    if (!map) {
        setSelectedNodes({});
        setNodeView(nullptr);
        update();
        return;
    }

    // Marked until the map shows: an open that never ends is not repeated
    // at the next start. The mark is in the file before the open's work
    // begins, whether the open runs in slices or in one step: a process
    // killed or stopped inside either leaves it there.
    UserDefaults::standard().setString(kUnfinishedOpenKey, map->identifier());
    UserDefaults::standard().synchronize();
    const std::shared_ptr<UndoManager> undo = newMapUndoManager();
    map->setUndoManager(undo);
    useUndoManager(undo);

    PXNodeModelPtr rootModel = map->rootNodeModel();
    if (!rootModel)
        rootModel = map->getNodeModelfromDB(nullptr);
    if (!rootModel)
        return;

    // A large tree is built in slices between the window's events. Its
    // heap is not made ready ahead (marking a large tree's room takes one
    // long step): it grows as the slices need it.
    if (!rootModel->node() && opensInSlices(*rootModel)) {
        beginOpenInSlices(map, rootModel, mapName, start);
        return;
    }
    if (!rootModel->node())
        prepareHeapForNodeViews(*rootModel);
    PXSqliteModelManager::dataSaveinTransaction([&] {
        auto *existing = qobject_cast<PXMapNode *>(rootModel->node());
        if (existing) {
            setNodeView(existing);
            m_isLoaded = true;
        } else {
            // The records loading writes (default alignments, repaired side
            // lists) stamp the map's modify time once, not once per record.
            const PXMapBaseModel::ModifyTimeBatch oneStamp;
            PXMapNode *built = PXNodeSqliteModel::getNodeFromNodeModel(rootModel);
            // Views live with the canvas, so a later load of the map reuses them.
            if (built && !built->parent())
                built->setParent(this);
            setNodeView(built);
            m_isLoaded = false;
        }
    });
    if (!node())
        return;
    showLoadedMap(mapName, start);
}

void PXMapView::showLoadedMap(const QString &mapName, quint64 start)
{
    displayNode();
    finishShowing(mapName, start);
}

void PXMapView::finishShowing(const QString &mapName, quint64 start)
{
    m_nodeOps->loadAllImageURL(node());
    setPreviewMode(m_previewMode);
    if (m_previewMode)
        removeRecoverLostNode();
    else
        addRecoverLostNode();
    forgetUnfinishedOpen();
    // The mark is gone from the file too: a kill from here on reopens the map.
    UserDefaults::standard().synchronize();

    const quint64 end = monotonicNanoseconds();
    qCInfo(lcMapView).noquote() << QStringLiteral("%1.loadDataWithMapModel(\"%2\") - finish:[%3,%4] spend:%5(ms).")
                                       .arg(QString::fromLatin1(metaObject()->className()), mapName)
                                       .arg(start)
                                       .arg(end)
                                       .arg((end - start) / 1000000);
}

void PXMapView::clearMap()
{
    abandonOpen();
    m_labelsLater.clear();
    m_labelsLaterDone = 0;
    if (m_editNode)
        m_nodeOps->endEditing(m_editNode);
    PXMapNode *root = node();
    if (!root)
        return;
    // Every view of the shown tree leaves the canvas with its connector.
    for (PXMapNode *n : nodesInPreorder(root)) {
        if (n->superview() != this)
            continue;
        if (n->lineLayer)
            m_connectors.removeSublayer(n->lineLayer.get());
        if (n->supNode() && n->supNode()->lineLayer)
            m_connectors.removeSublayer(n->supNode()->lineLayer.get());
    }
    m_nodeOps->remove(root);
    updateConnectors();
}

void PXMapView::showNoMap()
{
    clearMap();
    m_coverView->showLoading(false);
    m_coverView->resetHover();
    m_mapModel.reset();
    setSelectedNodes({});
    setNodeView(nullptr);
    // The undo steps were the last map's; none acts on an empty canvas.
    useUndoManager(newMapUndoManager());
    update();
    // Keys kept for a map that was on its way and now will not show go to
    // the empty canvas, not to whichever map shows next.
    letKeysActOnShownMap();
}

void PXMapView::configFileMGWithModel(const PXMapModelPtr &map)
{
    const PXMapModelPtr shown = mapModel();
    const PXMapModelPtr reference = map ? map : shown;
    if (!reference || !historyAccess())
        return;
    const std::optional<PXMapHistoryLists> history = historyAccess()(reference->workSpaceModel());
    if (!history)
        return;
    if (shown && shown != map && history->currentFile() != map) {
        PXMapModelList previous = history->previousFiles();
        previous.append(shown);
        if (previous.size() > 30) {
            const PXMapModelPtr oldest = previous.first();
            previous.removeAll(oldest);
        }
        history->setPreviousFiles(previous);
        if (!history->laterFiles().isEmpty())
            history->setLaterFiles({});
    }
    if (map)
        history->setCurrentFile(map);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("FileManagerUpdateNotification"));
}

void PXMapView::displayNode()
{
    displayWithoutSkin();
    displaySkinAndTell();
}

void PXMapView::displaySkinAndTell()
{
    if (node())
        m_nodeOps->setContentsScale(node(), m_zoomScale);
    update();
    const PXMapModelPtr map = mapModel();
    setAppearanceWithSkinIndex(getSkinIndex(map ? map->skinIndex() : 0), false);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("mapViewLoadedNotice"));
}

void PXMapView::displayWithoutSkin()
{
    PXMapNode *root = node();
    if (!root)
        return;
    const bool collapsed = root->nodeSwitch() && root->nodeSwitch()->hideSubNode();
    // The tree joins the canvas as showAtView puts it on, but stays out of
    // the container until it is laid out (as an open in slices does): the
    // pass then moves views the scene does not follow yet.
    std::vector<PXMapNode *> attached;
    m_nodeOps->attachTree(root, this, collapsed, attached);
    m_nodeOps->refreshFontWithSubNodeFresh(root, false);
    layoutFromRoot(false);
    // As a walk over moved views: the views some steps ahead, then what
    // they point at (the scene's record of each), are asked of the memory.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < attached.size(); ++i) {
        if (i + kAhead < attached.size())
            attached[i + kAhead]->prefetchForMove(false);
        if (i + kAhead / 2 < attached.size())
            attached[i + kAhead / 2]->prefetchForMove(true);
        m_nodeOps->addToContainer(attached[i], this);
    }
    selectAndScrollToOpenedRoot(root);
    if (!m_isLoaded)
        visibleNodeInRect(root, visibleRect());
}

void PXMapView::selectAndScrollToOpenedRoot(PXMapNode *root)
{
    setSelectedNodes({root});
    if (root->supNode() && root->lineLayer)
        m_connectors.removeSublayer(root->lineLayer.get());
    const PXMapModelPtr map = mapModel();
    m_nodeOps->setIsContentMapNode(root, map && map->sourceNodeModel());
    scrollToStartPoint();
}

void PXMapView::visibleNodeInRect(PXMapNode *root, const QRectF &rect)
{
    // Left and bottom edges inside, right and top outside.
    const auto contains = [&rect](const QPointF &p) {
        return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
    };
    for (PXMapNode *n : nodesInPreorder(root)) {
        const QRectF f = n->frame();
        const bool visible = contains(f.topLeft()) || contains(QPointF(f.right(), f.bottom()));
        m_nodeOps->showVisiableNode(n, visible);
    }
}

qint64 PXMapView::getSkinIndex(qint64 storedIndex)
{
    // The shared reader keeps the file's order: a later entry listing the
    // same number wins.
    return PXSkinIndex::gridPositionOfSkinNumber(storedIndex);
}

qint64 PXMapView::getOldSkinIndex(qint64 listIndex) const
{
    return PXSkinIndex::skinNumberOfGridPosition(listIndex);
}

void PXMapView::setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode)
{
    PXSqliteModelManager::dataSaveinTransaction([&] {
        PXSkinManager *skins = PXSkinManager::shareManager();
        if (skins->skinModels().isEmpty() && skins->classicalSkinModels().isEmpty())
            skins->initData();
        const QList<PXSkinModel> &list = m_layoutType == 2 ? skins->classicalSkinModels() : skins->skinModels();
        if (listIndex < 0 || listIndex >= list.size())
            return;
        if (const PXMapModelPtr map = mapModel()) {
            map->setShouldUpdateData(true);
            map->setSkinIndex(getOldSkinIndex(listIndex));
        }
        const PXSkinModel &skin = list[listIndex];
        if (!skin.backImage.isNull())
            setBackImage(skin.backImage);
        else
            setBackColor(skin.backColor ? skin.backColor->toQColor() : QColor(Qt::white));
        setLineColor(skin.lineColor ? skin.lineColor->toQColor() : QColor(Qt::black));
        if (alsoUpdateNode && node())
            m_nodeOps->resetPreferenceWithSkinModel(node(), int(listIndex));
        if (node())
            configLineNodeWithAnimate(*node(), false);
        updateConnectors();
    });
}

void PXMapView::viewDidMoveToWindow()
{
    m_coverView->viewDidMoveToWindow();
    const PXMapModelPtr map = mapModel();
    setAppearanceWithSkinIndex(getSkinIndex(map ? map->skinIndex() : 0), false);
}

UndoManager *PXMapView::undoMG()
{
    if (const PXMapModelPtr map = mapModel())
        if (map->undoManager())
            m_undoMG = map->undoManager();
    if (!m_undoMG)
        m_undoMG = newMapUndoManager();
    return m_undoMG.get();
}

void PXMapView::useUndoManager(std::shared_ptr<UndoManager> undo)
{
    if (m_inGrouping) {
        if (m_undoMG)
            m_undoMG->endUndoGrouping();
        m_inGrouping = false;
    }
    m_undoMG = std::move(undo);
    if (m_delegate && m_delegate->respondsTo(PXMapViewDelegate::DidChangeUndoManager))
        m_delegate->mapViewDidChangeUndoManager();
}

void PXMapView::setPreviewMode(bool on)
{
    m_previewMode = on;
    if (node())
        m_nodeOps->setPreviewMode(node(), on);
}

namespace {

// Appends the identifiers below the record, depth first, reading each child by
// identifier; `stopAt` is appended but not descended into. An identifier
// already on the path is skipped.
void collectSubNodes(const PXNodeModelPtr &start, const QString &stopAt, QStringList &out)
{
    struct Frame
    {
        PXNodeModelPtr model;
        QStringList children;
        qsizetype next = 0;
    };
    QSet<QString> path{start->identifier()};
    std::vector<Frame> stack;
    stack.push_back({start, start->subNodeIdentifiers().value_or(QStringList()), 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.children.size()) {
            path.remove(top.model->identifier());
            stack.pop_back();
            continue;
        }
        const QString id = top.children[top.next++];
        if (path.contains(id)) {
            qCWarning(lcMapView).noquote() << QStringLiteral("getAllSubNodes: %1 is its own ancestor; skipped").arg(id);
            continue;
        }
        out.append(id);
        if (!stopAt.isNull() && id == stopAt)
            continue;
        const PXNodeModelPtr child = PXNodeSqliteModel::loadModelWithID(id);
        if (!child)
            continue;
        path.insert(id);
        stack.push_back({child, child->subNodeIdentifiers().value_or(QStringList()), 0});
    }
}

} // namespace

void PXMapView::getAllSubNodes(const PXNodeModelPtr &model, QStringList &subNodes)
{
    if (model)
        collectSubNodes(model, QString(), subNodes);
}

void PXMapView::getSubNodesOutWithUncategorizeNode(const PXNodeModelPtr &node, const PXNodeModelPtr &root,
                                                   QStringList &subNodes)
{
    if (node && root)
        collectSubNodes(root, node->identifier(), subNodes);
}

PXNodeModelPtr PXMapView::loadWithIdentifier(const QString &identifier, const PXMapModelPtr &map)
{
    return PXNodeSqliteModel::loadWithIdentifier(identifier, map);
}

PXMapNode *PXMapView::getMapNodeById(const QString &identifier) const
{
    for (PXMapNode *n : nodesInPreorder(node()))
        if (n->nodeModel && n->nodeModel->identifier() == identifier)
            return n;
    return nullptr;
}

void PXMapView::showSelectedNode(PXMapNode *view)
{
    if (!view || !view->supNode())
        return;
    bool expanded = false;
    for (PXMapNode *up = view->supNode(); up; up = up->supNode()) {
        if (up->nodeModel && up->nodeModel->hideSubNode()) {
            up->showSubNodes();
            up->nodeModel->setHideSubNode(false);
            expanded = true;
        }
    }
    if (!expanded)
        return;
    const QRectF before = view->frame();
    layoutFromRoot(true);
    scrollToNewRect(view->newRect(), before);
}
