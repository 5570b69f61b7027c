/*
 * Holds what the layout engines have in common: their constants, the sharing of one engine among
 * the views of a map, and the steps of measuring, page cutting and drawing connectors. The flat
 * measure reads the tree breadth first into an array, sums the sizes from the leaves back to the
 * top, and writes them into the views. The connector walk draws a curve from the parent's
 * rectangle to the node's own, and skips work where the copy kept by the node still matches
 * engine, colour and rectangle stamps. Steps with no common answer return empty values or false,
 * and false sends the caller to the plain walks.
 */
#include "mapview/layout/PXLayoutUtil.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/PXClassicalLayoutUtil.h"
#include "mapview/layout/PXHorizentalLayoutUtil.h"
#include "mapview/layout/PXVerticalLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

QPointF rectCenterPoint(const QRectF &rect)
{
    return QPointF(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}

LayoutCanvas *layoutCanvasOf(const PXMapNode *node)
{
    return node ? superviewAsCanvas<LayoutCanvas>(node->superview()) : nullptr;
}

namespace {

// Whether the node keeps a copy of the layer's connector (see PXKeptConnector).
bool keepsConnectorOf(const PXMapNode *node, const ShapeLayer *layer)
{
    return node->keptConnector().layer == layer->keeper();
}

} // namespace

// Inside a canvas scope the answer for the last superview is remembered, so a run of nodes on one
// view looks its canvas up once. Outside a scope each call looks it up, as the cache knows the
// view by its address alone.
LayoutCanvas *PXLayoutUtil::canvasOf(const PXMapNode *node)
{
    if (m_canvasScopes == 0 || !node)
        return layoutCanvasOf(node);
    const QObject *view = node->superview();
    if (view != m_canvasView) {
        m_canvasOfView = superviewAsCanvas<LayoutCanvas>(const_cast<QObject *>(view));
        m_canvasView = view;
    }
    return m_canvasOfView;
}

namespace {

// The geometric constants of the engines, by layout type: vertical,
// horizontal, classical.
struct EngineConstant
{
    double PXLayoutUtil::*field;
    double byType[3];
};
// setConstantsOfType writes just the fields listed here, so a new constant needs a row with a
// value for each of the three types.
const EngineConstant kEngineConstants[] = {
    {&PXLayoutUtil::rootLabelTopGap, {8, 10, 10}},
    {&PXLayoutUtil::rootLabelLeftGap, {8, 10, 10}},
    {&PXLayoutUtil::mainLabelTopGap, {5, 5, 5}},
    {&PXLayoutUtil::mainLabelLeftGap, {5, 5, 5}},
    {&PXLayoutUtil::normalLabelTopGap, {5, 2, 0}},
    {&PXLayoutUtil::normalLabelLeftGap, {5, 10, 5}},
    {&PXLayoutUtil::normalImageTopGap, {5, 5, 5}},
    {&PXLayoutUtil::normalImageLeftGap, {5, 5, 5}},
    {&PXLayoutUtil::outBorder, {4, 3, 3}},
    {&PXLayoutUtil::addSize, {15, 15, 0}},
    {&PXLayoutUtil::moreSize, {15, 15, 15}},
    {&PXLayoutUtil::rootFontSize, {14, 14, 16}},
    {&PXLayoutUtil::mainFontSize, {14, 14, 14}},
    {&PXLayoutUtil::normalFontSize, {14, 13, 13}},
    {&PXLayoutUtil::themePreferLabelWidth, {150, 150, 150}},
    {&PXLayoutUtil::normalPreferLabelWidth, {150, 400, 400}},
    {&PXLayoutUtil::nodeGap, {0, 0, 6}},
};

} // namespace

PXLayoutUtil::PXLayoutUtil() = default;
PXLayoutUtil::~PXLayoutUtil() = default;

// The type picks a column of the table and must be 0, 1 or 2. For type 2, for example, nodeGap
// becomes 6 and addSize 0.
void PXLayoutUtil::setConstantsOfType(unsigned layoutType)
{
    for (const EngineConstant &constant : kEngineConstants)
        this->*constant.field = constant.byType[layoutType];
    type = layoutType;
    logDebug = false;
}

std::shared_ptr<PXLayoutUtil> PXLayoutUtil::layoutUtilForType(int layoutType)
{
    switch (layoutType) {
    case 0:
        return PXVerticalLayoutUtil::layoutUtil();
    case 1:
        return PXHorizentalLayoutUtil::layoutUtil();
    case 2:
        return PXClassicalLayoutUtil::layoutUtil();
    default:
        return nullptr;
    }
}

namespace {

// Compares the control blocks, not the addresses. This also works for a map that has gone, and a
// new map at a reused address is not taken for the old one.
bool sameOwner(const std::weak_ptr<const void> &a, const std::shared_ptr<const void> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

std::shared_ptr<PXLayoutUtil> PXLayoutUtil::sharedForType(int layoutType, const std::shared_ptr<const void> &map)
{
    if (layoutType < 0 || layoutType > 2)
        return nullptr;
    // Few maps are open at once: a short list, its dead entries dropped on
    // the way. The engines are the views'; the list only finds them.
    struct Entry
    {
        // The list does not keep an engine alive: it goes with the last view that holds it, and
        // its entry is dropped on a later call.
        std::weak_ptr<PXLayoutUtil> engine;
        std::weak_ptr<const void> map;
        // Tells an entry made for no map from one whose map has died, as both would lock to null.
        bool noMap;
        int type;
    };
    // Each thread has its own list, so an engine found here was made on the calling thread.
    thread_local std::vector<Entry> shared;
    std::erase_if(shared, [](const Entry &entry) {
        return entry.engine.expired() || (!entry.noMap && entry.map.expired());
    });
    for (const Entry &entry : shared) {
        // Type and map must both match; an entry of no map serves only callers without one.
        if (entry.type != layoutType || entry.noMap != !map || (map && !sameOwner(entry.map, map)))
            continue;
        if (std::shared_ptr<PXLayoutUtil> engine = entry.engine.lock())
            return engine;
    }
    std::shared_ptr<PXLayoutUtil> engine = layoutUtilForType(layoutType);
    // Set here and not by the factory functions, so an engine made directly by layoutUtilForType
    // does not pass for a shared one in isSharedFor.
    engine->m_shared = true;
    engine->m_sharedMap = map;
    shared.push_back(Entry{engine, map, !map, layoutType});
    return engine;
}

bool PXLayoutUtil::isSharedFor(const std::shared_ptr<const void> &map) const
{
    if (!m_shared)
        return false;
    // Without a map the engine must have been shared for none. An expired map does not match,
    // since its weak pointer still owns a control block and orders differently from an empty one.
    if (!map)
        return !m_sharedMap.owner_before(std::weak_ptr<const void>())
            && !std::weak_ptr<const void>().owner_before(m_sharedMap);
    return sameOwner(m_sharedMap, map);
}

QSizeF PXLayoutUtil::nodeSizeWithContentViewFrame(const QRectF &)
{
    return QSizeF(0, 0);
}

QRectF PXLayoutUtil::nodeFrameForNode(PXMapNode *, const QSizeF &)
{
    return QRectF();
}

QSizeF PXLayoutUtil::getTotalSizeForNode(PXMapNode *, bool)
{
    return QSizeF(0, 0);
}

void PXLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &)
{
    // A root is never shown collapsed (outside question maps).
    LayoutCanvas *canvas = canvasOf(node);
    if (!canvas)
        return;
    LayoutRecords &records = canvas->records();
    // The record is cleared along with showing the views, so what is stored and what is on screen
    // agree.
    if (!records.hasParentModel(*node) && !canvas->isQuestionMap() && records.hideSubNode(*node)) {
        records.setHideSubNode(*node, false);
        node->showSubNodes();
    }
}

void PXLayoutUtil::mapNodeLayoutWithOrigin(PXMapNode *node, const QPointF &origin, bool animate)
{
    // Null for the walk means that the nodes are placed and no connector is drawn.
    placeSubtree(node, origin, animate, nullptr);
}

void PXLayoutUtil::mapNodeCreateLineWithColor(PXMapNode *top, const QColor &color, LayoutCanvas *mapView,
                                              bool animate)
{
    if (!mapView || !top)
        return;
    const ConnectorWalk lines = makeConnectorWalk(mapView, color, animate);
    // Pre-order with an explicit stack, children in order.
    std::vector<PXMapNode *> stack{top};
    while (!stack.empty()) {
        PXMapNode *node = stack.back();
        stack.pop_back();
        // False leaves out the whole subtree: the node is being dragged, is collapsed, or is cut
        // off to another page.
        if (!connectNode(node, lines))
            continue;
        // Last to first, so the first child is on top of the stack and taken next.
        for (qsizetype i = node->subNodes.size() - 1; i >= 0; --i) {
            prefetchNode(node->subNodes[i]);
            stack.push_back(node->subNodes[i]);
        }
    }
}

void PXLayoutUtil::mapNodeLayoutAndLinesWithOrigin(PXMapNode *node, const QPointF &origin, bool animate,
                                                   const QColor &color, LayoutCanvas *mapView)
{
    // Bounds kept by an earlier placement must not be taken for those of this one.
    m_placedBounds.reset();
    std::optional<ConnectorWalk> lines;
    if (mapView && node)
        lines = makeConnectorWalk(mapView, color, animate);
    // An engine that can place and draw in one walk is done here. Otherwise two walks follow, with
    // the placement first, because the connectors read the rectangles it sets.
    if (placeSubtree(node, origin, animate, lines ? &*lines : nullptr))
        return;
    mapNodeLayoutWithOrigin(node, origin, animate);
    mapNodeCreateLineWithColor(node, color, mapView, animate);
}

bool PXLayoutUtil::placeSubtree(PXMapNode *, const QPointF &, bool, const ConnectorWalk *)
{
    return false;
}

PXLayoutUtil::PlacedBounds::PlacedBounds(const QRectF &start)
    : m_left(start.left()), m_right(start.right()), m_bottom(start.top()), m_top(start.bottom())
{
    // y up: Qt's top() is the lower edge.
}

// Unlike QRectF::united, this also counts a rectangle without size, as a point.
void PXLayoutUtil::PlacedBounds::add(const QRectF &r)
{
    m_left = std::min(m_left, r.left());
    m_right = std::max(m_right, r.right());
    m_bottom = std::min(m_bottom, r.top());
    m_top = std::max(m_top, r.bottom());
}

void PXLayoutUtil::PlacedBounds::addNode(const PXMapNode *node)
{
    add(node->newRect());
    const ShapeLayer *layer = node->lineLayer.get();
    if (!layer || layer->isHidden())
        return;
    // The bounds of a path on show are kept by its layer.
    if (const auto &animation = layer->pathAnimation()) {
        // For a connector on the move, the path it ends at counts, not the one showing now. An
        // empty path is left out because its rectangle lies at the origin and would stretch the
        // bounds to there. controlPointRect holds the whole curve and costs less than its exact
        // bounds.
        if (!animation->endValue.isEmpty())
            add(animation->endValue.controlPointRect());
    } else if (!layer->pathIsEmpty()) {
        add(layer->pathBounds());
    }
}

QRectF PXLayoutUtil::PlacedBounds::rect() const
{
    return QRectF(m_left, m_bottom, m_right - m_left, m_top - m_bottom);
}

bool PXLayoutUtil::measureAndPlaceTree(PXMapNode *, const std::function<void()> &, bool, const QColor &, LayoutCanvas *)
{
    // Sends the caller to the separate measure and placement.
    return false;
}

// Measures without recursion. Totals of the children are summed in the direction `along` and the
// largest is taken in the direction `across`; `sizes` turns both, with the node's own need, into
// its total, its children's total and its gap.
QSizeF PXLayoutUtil::flatMeasureRowTree(PXMapNode *top, const QSizeF &nonRootRoom, qreal (QSizeF::*along)() const,
                                        qreal (QSizeF::*across)() const, RowSizesFn sizes)
{
    const BusyScope busy(m_flatBusy);
    const CanvasScope canvases(*this);
    // Breadth first: each node takes its frame, as the walked measure's
    // enterRowMeasure does, and its children join the end of the array.
    m_flat.clear();
    m_flatCanvases.clear();
    m_flatManyCanvases = false;
    m_flat.emplace_back(top, false);
    // The array grows while it is read, so the loop goes by index and asks for the size again each
    // time.
    for (size_t i = 0; i < m_flat.size(); ++i) {
        prefetchFlatAhead(i, FlatWalk::Measure);
        // This pointer holds only until the children are appended below, since that can move the
        // array. Everything written through it has to come before.
        FlatNode *entry = &m_flat[i];
        PXMapNode *node = entry->node;
        LayoutCanvas *canvas = nullptr;
        entry->canvasRoot = beginTreeMeasure(node, &canvas);
        noteFlatCanvas(canvas);
        // Read after beginTreeMeasure, which has just set the frame from the content size.
        entry->size = node->frame().size();
        entry->root = node->type == PXMapNode::Root;
        // A collapsed or cut node adds no children to the array and counts as a leaf in the sums.
        if (!goesIntoChildren(node, entry->canvasRoot))
            continue;
        const QList<PXMapNode *> &children = node->subNodes;
        entry->count = qint32(children.size());
        bool firstChild = true;
        for (PXMapNode *child : children) {
            m_flat.emplace_back(child, firstChild);
            firstChild = false;
        }
    }
    // Backwards: children before their parents; the children of the nodes
    // after a node come after its own.
    const bool alongWidth = along == &QSizeF::width && across == &QSizeF::height;
    Q_ASSERT(alongWidth || (along == &QSizeF::height && across == &QSizeF::width));
    m_flatPlaces.resize(m_flat.size());
    m_flatRows.resize(m_flat.size());
    FlatPlace *const places = m_flatPlaces.data();
    size_t end = m_flat.size();
    for (size_t i = m_flat.size(); i-- > 0;) {
        const FlatNode &entry = m_flat[i];
        // After this step, `end` is where the node's children start. For a root with children A
        // and B, where A has C and D, the array is root, A, B, C, D with counts 2, 2, 0, 0, 0.
        // `end` stays 5 down to B, is 3 at A (children 3 and 4) and 1 at the root (children 1 and
        // 2).
        end -= size_t(entry.count);
        double sum = 0;
        double max = 0;
        for (qint32 c = 0; c < entry.count; ++c) {
            const QSizeF &childTotal = places[end + size_t(c)].total;
            sum += alongWidth ? childTotal.width() : childTotal.height();
            max = std::max(alongWidth ? childTotal.height() : childTotal.width(), max);
        }
        QSizeF need = entry.size;
        // The root takes just its own size; other nodes add the room the engine keeps around them.
        if (!entry.root)
            need += nonRootRoom;
        const RowSizes rowSizes = sizes(entry.size, need, entry.count > 0, sum, max);
        places[i].total = rowSizes.total;
        m_flatRows[i] = FlatRow{rowSizes.subTotal, rowSizes.gap};
    }
    // Forwards, as the views were read: each view's sizes written once.
    if (!m_flatStoreLater) {
        for (size_t i = 0; i < m_flat.size(); ++i) {
            prefetchFlatAhead(i, FlatWalk::Store);
            storeRowSizes(m_flat[i].node, flatRowSizes(i));
        }
    }
    // The top is the first entry, so its total covers the whole tree.
    return m_flatPlaces.front().total;
}

void PXLayoutUtil::storeRowSizes(PXMapNode *node, const RowSizes &sizes)
{
    PXNodeLayoutState &state = node->layoutState;
    state.totalSize = sizes.total;
    state.subTotalSize = sizes.subTotal;
    state.gap = sizes.gap;
}

// Only hints to the processor: no result depends on them. A node is asked for 16 entries ahead,
// and what it points to 8 entries ahead, when the node itself should have arrived and its pointers
// can be read without a wait.
void PXLayoutUtil::prefetchFlatAhead(size_t i, FlatWalk walk) const
{
    constexpr size_t kAhead = 16;
    // What the connector walk reads of a connector layer whose path stays
    // and that its node does not keep a copy of lies within its first
    // kLayerBytes.
    constexpr std::uintptr_t kLayerBytes = 192;
    if (walk == FlatWalk::Store) {
        // Writing the layout state.
        if (i + kAhead < m_flat.size()) {
            const PXNodeLayoutState *state = &m_flat[i + kAhead].node->layoutState;
            // The sizes stored lead the state: both ends of their span.
            const auto address = reinterpret_cast<std::uintptr_t>(state);
            __builtin_prefetch(reinterpret_cast<const void *>(address), 1);
            __builtin_prefetch(reinterpret_cast<const void *>(address + offsetof(PXNodeLayoutState, gap)), 1);
        }
        return;
    }
    if (i + kAhead < m_flat.size()) {
        const PXMapNode *ahead = m_flat[i + kAhead].node;
        if (walk == FlatWalk::Place) {
            ahead->prefetchForPlacement();
            // A node that lands at once takes its frame in the walk.
            ahead->prefetchForMove(false);
            if (m_keyReadsRecord)
                __builtin_prefetch(&ahead->nodeModel);
        } else {
            ahead->prefetchForMeasure();
        }
    }
    if (i + kAhead / 2 >= m_flat.size())
        return;
    const PXMapNode *node = m_flat[i + kAhead / 2].node;
    if (walk == FlatWalk::Place) {
        // The first of a parent's children reads the parent, placed long
        // before (siblings lie next to each other in the array): its link
        // and stamp for the connector, and its rectangle too where the
        // connector is drawn again.
        const ShapeLayer *layer = node->lineLayer.get();
        const bool kept = layer && keepsConnectorOf(node, layer);
        if (m_flat[i + kAhead / 2].firstChild) {
            if (const PXMapNode *parent = node->supNode()) {
                // A kept connector is confirmed by the parent's stamp alone, so its rectangle is
                // not fetched in that case.
                if (kept)
                    parent->prefetchLinkAndStamp();
                else
                    parent->prefetchAsParent();
            }
        }
        if (layer && !kept)
            prefetchBytes(layer, kLayerBytes);
        node->prefetchForMove(true);
        if (m_keyReadsRecord)
            if (const PXNodeSqliteModel *record = node->nodeModel.get())
                record->prefetchMapLink();
        return;
    }
    const void *parts[PXMapNode::kLayoutParts];
    node->layoutParts(parts);
    prefetchBytes(parts[0], 64);     // the switch
    if (!node->subNodes.isEmpty()) {
        // Only a node with children is asked whether it is cut off to a
        // print page of its own.
        __builtin_prefetch(&node->layoutState.enough);
        prefetchBytes(node->subNodes.constData(), std::uintptr_t(node->subNodes.size()) * sizeof(PXMapNode *));
    }
    prefetchContentPart(parts[3]);
    prefetchBytes(parts[4], 128);
}

std::optional<PXLayoutUtil::ConnectorWalk> PXLayoutUtil::connectorWalk(LayoutCanvas *mapView, const QColor &color,
                                                                       bool animate)
{
    if (!mapView)
        return std::nullopt;
    return makeConnectorWalk(mapView, color, animate);
}

PXLayoutUtil::ConnectorWalk PXLayoutUtil::makeConnectorWalk(LayoutCanvas *mapView, const QColor &color, bool animate)
{
    // Root, dragged node and colour stamp are read once for the walk, so the nodes do not have to
    // ask the canvas again.
    return ConnectorWalk{mapView, mapView->node(), color, animate, mapView->dragNode(), walkColourStamp(color)};
}

// Lets a node compare a number in place of a colour. The stamp rises whenever the colour differs
// from the last walk's: red, red, blue, red gives 1, 1, 2, 3. Going back to red thus renews the
// connectors kept under 1.
quint32 PXLayoutUtil::walkColourStamp(const QColor &color)
{
    // Stamp 0 is never a walk's: a connector kept before any walk (none is)
    // would otherwise match.
    if (m_walkColourStamp == 0 || color != m_walkColour) {
        m_walkColour = color;
        ++m_walkColourStamp;
        if (m_walkColourStamp == 0)
            ++m_walkColourStamp;
    }
    return m_walkColourStamp;
}

PXMapNode *PXLayoutUtil::dragNodeOf(LayoutCanvas *canvas)
{
    return canvas ? canvas->dragNode() : nullptr;
}

bool PXLayoutUtil::keptByLayer(const PXMapNode *node)
{
    const ShapeLayer *layer = node->lineLayer.get();
    return layer && keepsConnectorOf(node, layer);
}

// Tells without changing anything whether drawConnector would insert a layer for the node. The
// conditions mirror those there, so the two have to change together.
bool PXLayoutUtil::needsNewLayer(const PXMapNode *node, const ConnectorWalk &lines)
{
    if (!node->supNode() || node == lines.root)
        return false;
    const ShapeLayer *layer = node->lineLayer.get();
    // A kept connector's layer is attached.
    if (layer && keepsConnectorOf(node, layer))
        return false;
    return !layer || (!layer->superlayer() && !node->isHidden());
}

// The counterpart of frameAtOrigin for the flat walk: the size comes from the array, so the view's
// frame is not read.
QRectF PXLayoutUtil::flatFrameAtOrigin(const FlatNode &entry, const QPointF &origin)
{
    entry.node->layoutState.defaultPosition = QPointF(std::trunc(origin.x()), std::trunc(origin.y()));
    return QRectF(origin.x(), origin.y(), std::trunc(entry.size.width()), std::trunc(entry.size.height()));
}

bool PXLayoutUtil::connectNode(PXMapNode *node, const ConnectorWalk &lines, const QRectF *parentRect)
{
    // The node's own connector is drawn before the checks below, so a collapsed or cut node is
    // still joined to its parent while its children get no connectors.
    if (!drawConnector(node, lines, parentRect))
        return false;
    if (switchHidesSubNodes(node))
        return false;
    // The canvas's own node is passed through although it is marked, since it heads the page on
    // show.
    return !(node->layoutState.enough && node != lines.root);
}

bool PXLayoutUtil::drawConnector(PXMapNode *node, const ConnectorWalk &lines, const QRectF *parentRect)
{
    LayoutCanvas *mapView = lines.mapView;
    if (node->supNode() && node != lines.root) {
        ShapeLayer *layer = node->lineLayer.get();
        // A kept connector's layer is attached, shown and in this walk's
        // colour: nothing to do but the drag check and the path.
        const PXKeptConnector &kept = node->keptConnector();
        // The copy must come from this engine and this colour stamp as well, or the layer goes
        // through the full setup below.
        const bool keptLook =
            layer && keepsConnectorOf(node, layer) && kept.engine == this && kept.colourStamp == lines.colourStamp;
        if (!keptLook) {
            if (layer) {
                // A detached layer goes back on the canvas only for a node that is visible itself.
                if (!layer->superlayer() && !node->isHidden())
                    mapView->connectorLayer().insertSublayer(node->lineLayer);
            } else {
                node->lineLayer = std::make_shared<ShapeLayer>();
                layer = node->lineLayer.get();
                mapView->connectorLayer().insertSublayer(node->lineLayer);
            }
        }
        // Hides the connector of the dragged node and, by answering false, keeps the walk out of
        // its subtree.
        if (node == lines.dragNode) {
            layer->setHidden(true);
            return false;
        }
        if (!keptLook) {
            layer->setHidden(false);
            layer->setStrokeColor(lines.color);
        }
        // A caller that has the parent's rectangle at hand passes it in, which saves reading the
        // parent.
        mapNodeConfigLineNode(node, layer, parentRect ? *parentRect : node->supNode()->newRect(), node->newRect(),
                              lines.animate);
        // Kept anew unless the copy held as it was.
        const PXKeptConnector &now = node->keptConnector();
        // The copy is looked at again because the call above may have given the layer a new path.
        // A stamp that differs from the node's or the parent's means that a rectangle changed
        // since the copy was made.
        if (!keptLook || now.layer != layer->keeper() || now.fromStamp != node->supNode()->rectStamp()
            || now.toStamp != node->rectStamp())
            keepConnectorOf(node, layer, lines);
    }
    return true;
}

void PXLayoutUtil::mapNodeConfigLineNode(PXMapNode *, ShapeLayer *, const QRectF &, const QRectF &, bool)
{
}

void PXLayoutUtil::configInertSignViewPositionForNode(PXMapNode *, const QPointF &)
{
}

std::optional<PXNodeIndex> PXLayoutUtil::mapNodeGetInsertIndex(PXMapNode *, const QPointF &, const QPointF &)
{
    return std::nullopt;
}

void PXLayoutUtil::addLineAnimationToNode(PXMapNode *node, const QPainterPath &path)
{
    if (!node || !node->lineLayer)
        return;
    // Removing what still runs leaves the new path animation as the only one on the layer.
    node->lineLayer->removeAllAnimations();
    node->lineLayer->addPathAnimationTo(path, node);
}

// How many A4 pages, 595 by 842 points, the size fills along its tighter side, with the page
// turned to landscape for a wide tree. 1684 x 700 gives the larger of 700 / 595 = 1.18 and 1684 /
// 842 = 2, so 2. A square counts as portrait.
double PXLayoutUtil::scaleToA4PageForSize(const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    if (w > h)
        return std::max(h / 595.0, w / 842.0);
    return std::max(w / 595.0, h / 842.0);
}

void PXLayoutUtil::recordParts(const PXMapNode *node, const void *(&parts)[5])
{
    // The signature spells out the array length, so a change in the number of parts has to stop
    // the build here.
    static_assert(PXMapNode::kLayoutParts == 5);
    node->layoutParts(parts);
}

const QList<PXMapNode *> &PXLayoutUtil::childrenOf(const PXMapNode *node)
{
    return node->subNodes;
}

bool PXLayoutUtil::hasChildren(const PXMapNode *node)
{
    return !node->subNodes.isEmpty();
}

PXNodeSwitch *PXLayoutUtil::nodeSwitchOrCreate(PXMapNode *node, const QRectF &initialFrame)
{
    // The initial frame is for a new switch; one that exists keeps the frame it has.
    if (PXNodeSwitch *nodeSwitch = node->nodeSwitch())
        return nodeSwitch;
    return node->createNodeSwitch(initialFrame);
}

// Answers whether the node needs a switch, which is so for a node with a parent and children.
// `topReserve` is the room for the button of a root, and 0 for other nodes.
bool PXLayoutUtil::configTreeNodeFrame(PXMapNode *node, const QRectF &frame, double &topReserve)
{
    // Named with its class so that the common step runs here, not an engine's own version of it.
    PXLayoutUtil::configNodeFrameForNode(node, frame);
    const bool root = !node->supNode();
    topReserve = root ? moreSize : 0;
    placeRootMoreButton(node, frame);
    return !root && hasChildren(node);
}

double PXLayoutUtil::placeTreeNodeSwitch(PXMapNode *node, const QRectF &initial, const QRectF &switchFrame)
{
    nodeSwitchOrCreate(node, initial)->setFrame(switchFrame);
    // The caller gets the room taken up by the switch.
    return moreSize;
}

// A node cut off to another page counts as a leaf, except where it is the canvas's own node: there
// its subtree is what the page shows.
bool PXLayoutUtil::goesIntoChildren(const PXMapNode *node, bool canvasRoot)
{
    return hasChildren(node) && !switchHidesSubNodes(node) && (!node->layoutState.enough || canvasRoot);
}

// The stored position and the size lose their fractions towards zero, while the rectangle keeps
// the exact origin. Origin (10.7, -3.2) with a size of 120.9 x 30.5 stores (10, -3) and gives a
// 120 x 30 rectangle at (10.7, -3.2).
QRectF PXLayoutUtil::frameAtOrigin(PXMapNode *node, const QPointF &origin)
{
    node->layoutState.defaultPosition = QPointF(std::trunc(origin.x()), std::trunc(origin.y()));
    const QRectF current = node->frame();
    return QRectF(origin.x(), origin.y(), std::trunc(current.width()), std::trunc(current.height()));
}

void PXLayoutUtil::placeRootMoreButton(PXMapNode *node, const QRectF &frame) const
{
    // Centred at the top edge, as y points up. A frame of 100 x 40 with a button of 15 puts it at
    // x = trunc(42.5) = 42 and y = 25.
    if (!node->supNode() && node->hasMoreBtn())
        node->setMoreBtnFrame(QRectF(std::trunc((frame.width() - moreSize) / 2), std::trunc(frame.height() - moreSize),
                                     moreSize, moreSize));
}

bool PXLayoutUtil::switchHidesSubNodes(const PXMapNode *node)
{
    const PXNodeSwitch *nodeSwitch = node->nodeSwitch();
    return nodeSwitch && nodeSwitch->hideSubNode();
}

bool PXLayoutUtil::isCanvasRoot(const PXMapNode *node, const LayoutCanvas *canvas)
{
    return canvas && canvas->node() == node;
}

// 0 for a node without a parent, 1 for its children, 2 for any deeper level.
int PXLayoutUtil::depthClass(const PXMapNode *node)
{
    if (!node->supNode())
        return 0;
    return node->supNode()->supNode() ? 2 : 1;
}

QRectF PXLayoutUtil::parentRect(const PXMapNode *node)
{
    return node->supNode() ? node->supNode()->newRect() : QRectF();
}

bool PXLayoutUtil::rectContainsPoint(const QRectF &rect, const QPointF &point)
{
    // The far edges do not count, unlike in QRectF::contains, so a point on the border of two
    // adjoining rectangles lies in one of them only.
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width()
        && point.y() >= rect.y() && point.y() < rect.y() + rect.height();
}

// The mark on the node, the list and the flag go together: the mark keeps later measures out of
// the subtree, and getTotalSize uses the list to undo a cut.
void PXLayoutUtil::cutNode(PXMapNode *node)
{
    node->setEnough(true);
    enoughNodes.append(node);
    stop = true;
}

bool PXLayoutUtil::beginTreeMeasure(PXMapNode *node, LayoutCanvas **canvasOut)
{
    LayoutCanvas *canvas = canvasOf(node);
    if (canvasOut)
        *canvasOut = canvas;
    const bool canvasRoot = isCanvasRoot(node, canvas);
    if (!node->supNode() || canvasRoot) {
        // A new measure from the top starts without the stop that a cut in the round before has
        // set.
        if (printMode)
            stop = false;
        // The root's switch shows only while there are children to hide.
        if (PXNodeSwitch *nodeSwitch = node->nodeSwitch())
            nodeSwitch->setHidden(!hasChildren(node));
    }
    // The frame is set before anything else is measured, since sizes here and in the placement are
    // read back from it.
    node->setFrame(nodeFrameForNode(node, node->contentViewSize()));
    return canvasRoot;
}

void PXLayoutUtil::enterRowMeasure(RowMeasureFrame &f, const QSizeF &nonRootRoom)
{
    PXMapNode *node = f.node;
    f.canvasRoot = beginTreeMeasure(node);
    f.frame = node->frame();
    f.need = f.frame.size();
    if (node->type != PXMapNode::Root)
        f.need += nonRootRoom;
    // The list is set only when the walk goes below, so a collapsed or cut node is measured by its
    // own size.
    if (goesIntoChildren(node, f.canvasRoot))
        f.lists[0] = &node->subNodes;
}

QSizeF PXLayoutUtil::cutRowMeasure(RowMeasureFrame &f, bool shouldCut)
{
    const QSizeF total = f.node->layoutState.totalSize;
    // Zero tells the caller that a child has just been cut off and the total no longer holds;
    // getTotalSize measures again on it.
    if (applyPageCut(f.node, total, shouldCut))
        return QSizeF(0, 0);
    return total;
}

// Decides by page scale: up to 1.3 nothing is cut, from there to below 2.1 the node itself is, and
// from 2.1 on its first child larger than 0.8 of a page. The answer is true only when a child was
// cut, because the node's total still includes that child. A node cut itself keeps a valid total.
bool PXLayoutUtil::applyPageCut(PXMapNode *node, const QSizeF &total, bool shouldCut)
{
    // A node already marked is left alone, so it does not enter the list of cuts twice.
    if (!shouldCut || !printMode || node->layoutState.enough)
        return false;
    const double scale = scaleToA4PageForSize(total);
    if (scale <= 1.3)
        return false;
    if (scale < 2.1) {
        cutNode(node);
        return false;
    }
    // One child per call: the sizes are out of date after the first cut, and the next round
    // decides on new ones. If no child is large enough, the node itself is cut.
    for (PXMapNode *child : std::as_const(node->subNodes)) {
        if (scaleToA4PageForSize(child->layoutState.totalSize) > 0.8) {
            cutNode(child);
            return true;
        }
    }
    cutNode(node);
    return false;
}

namespace {

// Both patterns are built once and handed out by reference, so asking for each connector makes no
// new list.
const QVector<qreal> &connectorDash(const PXMapNode *node)
{
    static const QVector<qreal> dashed{5, 8};
    static const QVector<qreal> solid;
    return node->type == PXMapNode::Annotation ? dashed : solid;
}

} // namespace

// Gathers what a path is made from. Equal inputs count as an equal path and the layer then keeps
// the one it has, so whatever else shapes an engine's curve must go into style, flags or the two
// constants.
ShapeLayerPathInputs PXLayoutUtil::connectorInputs(int style, int flags, const QRectF &from, const QRectF &to,
                                                  double constant0, double constant1) const
{
    ShapeLayerPathInputs inputs;
    inputs.engine = this;
    inputs.engineType = int(type);
    inputs.style = style;
    inputs.flags = flags;
    inputs.from = from;
    inputs.to = to;
    inputs.constants[0] = constant0;
    inputs.constants[1] = constant1;
    return inputs;
}

bool PXLayoutUtil::keptConnectorShows(const PXMapNode *node, const ShapeLayer *layer,
                                      const ShapeLayerPathInputs &inputs)
{
    const PXKeptConnector &kept = node->keptConnector();
    if (!keepsConnectorOf(node, layer) || kept.engine != inputs.engine
        || kept.engineType != inputs.engineType || kept.style != inputs.style || kept.flags != inputs.flags
        || kept.nodeType != node->type || kept.constants[0] != inputs.constants[0]
        || kept.constants[1] != inputs.constants[1])
        return false;
    // The rectangles are the two nodes' own, unchanged since the path was made.
    const PXMapNode *parent = node->supNode();
    // The stamps show that neither node has changed its rectangle since; the exact comparison
    // shows that the caller is asking about those same rectangles and not others.
    return parent && kept.fromStamp == parent->rectStamp() && kept.toStamp == node->rectStamp()
        && sameRectExactly(inputs.from, parent->newRect()) && sameRectExactly(inputs.to, node->newRect());
}

// A copy vouches for the layer on later walks without the layer being read, so it is made only
// when everything it stands for holds now. In any other case the old copy is dropped and the next
// walk checks in full.
void PXLayoutUtil::keepConnectorOf(PXMapNode *node, ShapeLayer *layer, const ConnectorWalk &lines) const
{
    const std::optional<ShapeLayerPathInputs> &inputs = layer->pathInputs();
    const PXMapNode *parent = node->supNode();
    // The copy stores these numbers in eight bits. A larger value would be cut short and could
    // match a different one later, so it is not kept.
    const auto small = [](int value) { return value >= -128 && value <= 127; };
    if (!inputs || !layer->hasPath() || layer->pathAnimation() || !layer->superlayer() || layer->isHidden()
        || layer->strokeColor() != lines.color || layer->lineDashPattern() != connectorDash(node)
        || layer->lineDashPhase() != 0 || inputs->engine != this || !parent || !sameRectExactly(inputs->from, parent->newRect())
        || !sameRectExactly(inputs->to, node->newRect()) || !small(inputs->engineType) || !small(inputs->style)
        || !small(inputs->flags) || !small(node->type)) {
        node->forgetKeptConnector();
        return;
    }
    PXKeptConnector kept;
    kept.layer = layer->keeper();
    kept.engine = this;
    kept.fromStamp = parent->rectStamp();
    kept.toStamp = node->rectStamp();
    kept.constants[0] = inputs->constants[0];
    kept.constants[1] = inputs->constants[1];
    kept.colourStamp = lines.colourStamp;
    kept.engineType = qint8(inputs->engineType);
    kept.style = qint8(inputs->style);
    kept.flags = qint8(inputs->flags);
    kept.nodeType = qint8(node->type);
    node->keepConnector(kept);
}

bool PXLayoutUtil::keepsConnectorPath(PXMapNode *node, ShapeLayer *layer, const ShapeLayerPathInputs &inputs)
{
    // The node's own copy answers without reading the layer.
    if (layer && keptConnectorShows(node, layer, inputs))
        return true;
    // The second way asks the layer which inputs its path was made from, and also works for a node
    // without a copy. The dash has to be set again then, since it follows the node's type, which
    // is not among the inputs.
    if (!layer || !layer->pathMadeFrom(inputs))
        return false;
    // What applyConnectorPath does with the path the layer shows already.
    layer->setLineDashPattern(connectorDash(node), 0);
    return true;
}

void PXLayoutUtil::applyConnectorPath(PXMapNode *node, ShapeLayer *layer, const QPainterPath &path,
                                      const QPointF &start, bool animate, const ShapeLayerPathInputs *inputs)
{
    if (!layer)
        return;
    layer->setLineDashPattern(connectorDash(node), 0);
    if (!animate) {
        layer->setPath(path);
        if (inputs)
            layer->notePathMadeFrom(*inputs);
        return;
    }
    // A connector already showing, or already going to, its new path has
    // nothing to animate.
    const auto &pending = layer->pathAnimation();
    if (layer->hasPath() && (pending ? pending->endValue == path : layer->path() == path)) {
        // Noted only when no animation is pending: until it ends, the layer does not show the path
        // made from these inputs.
        if (!pending && inputs)
            layer->notePathMadeFrom(*inputs);
        return;
    }
    // Nor has one whose move the view could not show: it takes its path now.
    if (!pending && layer->hasPath() && node->lineLayer.get() == layer) {
        LayoutCanvas *canvas = canvasOf(node);
        if (canvas && canvas->landsConnectorSlide(node, path)) {
            if (inputs)
                layer->notePathMadeFrom(*inputs);
            return;
        }
    }
    // An animation needs a path to start from, so a new connector begins as a 1 x 1 square at
    // `start` and grows out of it.
    if (!layer->hasPath()) {
        QPainterPath seed;
        seed.addRect(QRectF(start.x(), start.y(), 1, 1));
        layer->setPath(seed);
    }
    // The inputs are not noted on this way, because the layer is still showing its old path.
    addLineAnimationToNode(node, path);
}

// One path is shared by all callers, so the reference is good for one connector at a time: the
// next call clears it.
QPainterPath &PXLayoutUtil::scratchPath()
{
    // Cleared in place: its storage is reused unless a layer took the last
    // path (then clearing makes a fresh copy first). Connectors that keep
    // their path take nothing, so a pass that moves nothing allocates no path.
    m_scratchPath.clear();
    return m_scratchPath;
}

// The stack is taken from its end, so adding the children in reverse brings the first one out
// first. `children` itself is left as it is.
void PXLayoutUtil::pushInOrder(std::vector<Placement> &stack, std::vector<Placement> &children)
{
    stack.insert(stack.end(), children.rbegin(), children.rend());
}

// Each index is -1 where the node is not in that list, and all three are -1 without a parent.
PXNodeIndex PXLayoutUtil::positionsInParent(const PXMapNode *node)
{
    PXNodeIndex index(-1, -1, -1);
    const PXMapNode *parent = node->supNode();
    if (!parent)
        return index;
    PXMapNode *self = const_cast<PXMapNode *>(node);
    index.setTotalIndex(parent->subNodes.indexOf(self));
    index.setLeftIndex(parent->leftNodes.indexOf(self));
    index.setRightIndex(parent->rightNodes.indexOf(self));
    return index;
}

// Finds the place among the siblings where a dragged node goes. The left and right indexes report
// its present places; the total index stays -1 when no sibling passes the test. It counts in the
// list that still holds the node.
PXNodeIndex PXLayoutUtil::rowInsertIndex(PXMapNode *node, bool movedBack, const SiblingTest &passedBefore,
                                         const SiblingTest &passedAfter)
{
    PXNodeIndex index(-1, -1, -1);
    PXMapNode *parent = node->supNode();
    if (!parent)
        return index;
    index.setLeftIndex(parent->leftNodes.indexOf(node));
    index.setRightIndex(parent->rightNodes.indexOf(node));

    const QList<PXMapNode *> &list = parent->subNodes;
    const qsizetype k = list.indexOf(node);
    if (movedBack) {
        // From the front, so the earliest passed sibling wins. With A, B, C, D and D dragged back
        // to between A and B, A fails and B passes, which gives 1.
        for (qsizetype i = 0; i < k; ++i) {
            if (passedBefore(list[i], list[i]->newRect())) {
                index.setTotalIndex(i);
                break;
            }
        }
    } else if (k != list.size() - 1) {
        // From the end, so the farthest passed sibling wins: A dragged past C but not D gives 2.
        // The scan goes down to the node's own place, and the lower bound of 0 covers a node
        // missing from the list, where k is -1.
        for (qsizetype i = list.size() - 1; i >= std::max<qsizetype>(k, 0); --i) {
            if (passedAfter(list[i], list[i]->newRect())) {
                index.setTotalIndex(i);
                break;
            }
        }
    }
    return index;
}
