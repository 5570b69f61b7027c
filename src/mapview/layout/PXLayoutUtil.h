#pragma once

// Base of the three layout engines of a map. An engine holds the geometric
// constants of its layout and measures, places, frames and connects node
// views; it also carries the state of the print-page cut and of the walks.
// The node views of one map share one engine per layout type (a node of no
// map shares the one of all such nodes); a layout pass runs on the root's
// engine for the whole tree.
//
// Coordinates are the canvas's: x to the right, y upward.

#include "model/PXNodeIndex.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PXMapNode;
class PXNodeSwitch;
class ShapeLayer;
struct ShapeLayerPathInputs;
class LayoutCanvas;

// Centre (x + width/2, y + height/2) of a rectangle.
QPointF rectCenterPoint(const QRectF &rect);

class PXLayoutUtil
{
public:
    PXLayoutUtil();
    virtual ~PXLayoutUtil();

    // A new engine of the given layout type (0 vertical, 1 horizontal,
    // 2 classical); null for any other code.
    static std::shared_ptr<PXLayoutUtil> layoutUtilForType(int layoutType);
    // The engine of the layout type that the node views of `map` share
    // (made on first request, kept while a view holds it); with no map, the
    // one every view of no map shares. Null for any other type code.
    static std::shared_ptr<PXLayoutUtil> sharedForType(int layoutType, const std::shared_ptr<const void> &map);
    // Whether this is the engine sharedForType gives for `map` (null: for
    // views of no map).
    bool isSharedFor(const std::shared_ptr<const void> &map) const;

    bool printMode = false;
    bool logDebug = false;
    // The constants a node's frame setter reads first (one cache line with
    // the object's start).
    double outBorder = 0;
    double addSize = 0;
    double moreSize = 0;
    double rootLabelTopGap = 0, rootLabelLeftGap = 0;
    double mainLabelTopGap = 0, mainLabelLeftGap = 0;
    double normalLabelTopGap = 0, normalLabelLeftGap = 0;
    double normalImageTopGap = 0, normalImageLeftGap = 0;
    double rootFontSize = 0, mainFontSize = 0, normalFontSize = 0;
    double themePreferLabelWidth = 0, normalPreferLabelWidth = 0;
    double nodeGap = 0;
    unsigned type = 0;
    QList<PXMapNode *> enoughNodes;     // nodes cut off to print pages of their own
    bool stop = false;                  // the engine's: a page cut was made in the current measure

    // Walks in slices (a large map laid out between the window's events):
    // while `timeUp` is set, the outermost measure walk and placement walk
    // ask it every few nodes and, when it answers true, stop and keep where
    // they are; the next walk of the same kind with `timeUp` set goes on from
    // there (nothing may change the tree in between). A walk without it runs
    // whole and drops what a stopped walk kept.
    std::function<bool()> timeUp;
    bool measureStopped() const { return m_stoppedMeasure != nullptr; }
    bool placementStopped() const { return m_stoppedPlace != nullptr; }

    // 1. Node size for a content rectangle.
    virtual QSizeF nodeSizeWithContentViewFrame(const QRectF &contentFrame);
    // 2. Node frame for a content size.
    virtual QRectF nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize);
    // 3. Size of the node's whole subtree.
    virtual QSizeF getTotalSizeForNode(PXMapNode *node, bool shouldCut);
    // 4. Frame layout inside a node whose frame was just set.
    virtual void configNodeFrameForNode(PXMapNode *node, const QRectF &frame);
    // Whether that layout may depend on the side of its parent the node
    // lies on (its left or right): if not, a node placed on the other side
    // of its parent keeps its parts where they are.
    virtual bool placesPartsBySide() const { return true; }
    // 5. Places a node and its subtree (the engine's placeSubtree, without
    // connectors).
    virtual void mapNodeLayoutWithOrigin(PXMapNode *node, const QPointF &origin, bool animate);
    // 6. Connector layers of the subtree.
    void mapNodeCreateLineWithColor(PXMapNode *node, const QColor &color, LayoutCanvas *mapView, bool animate);
    // 5 and 6 together: places the subtree and draws its connectors, each
    // node's connector as soon as the node is placed (every step the same
    // as placing the whole subtree first and drawing the connectors after).
    void mapNodeLayoutAndLinesWithOrigin(PXMapNode *node, const QPointF &origin, bool animate, const QColor &color,
                                         LayoutCanvas *mapView);
    // 7. Connector path of one node.
    virtual void mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &betweenNodeRect,
                                       const QRectF &withSubNodeRect, bool animate);
    // 8. Drop zone test at a drag step.
    virtual void configInertSignViewPositionForNode(PXMapNode *node, const QPointF &point);
    // 9. Insertion index at a drag step; empty means the node stays.
    virtual std::optional<PXNodeIndex> mapNodeGetInsertIndex(PXMapNode *node, const QPointF &currentPoint,
                                                             const QPointF &sourcePoint);
    // The full layout pass's measure and placement of a root outside print
    // mode, each node read once into a flat array: measures the tree,
    // answers `sizeCanvas` (which sizes the canvas from the root's measure),
    // then places the tree and draws its connectors, every step the same as
    // getTotalSizeForNode followed by mapNodeLayoutAndLinesWithOrigin.
    // Answers false, doing nothing, where the engine has no such pass.
    virtual bool measureAndPlaceTree(PXMapNode *root, const std::function<void()> &sizeCanvas, bool animate,
                                     const QColor &color, LayoutCanvas *mapView);
    // The sizes the row and column layouts give a node: `need` is its frame
    // plus the room a non-root node takes; `sum` and `max` are its
    // children's sizes along and across the row, when it went into them.
    struct RowSizes
    {
        QSizeF total;
        QSizeF subTotal;
        double gap = 30;
    };
    // The rectangle holding what the last placement with connectors placed
    // and drew (every node below its top but the dragged one, with its
    // connector, down to collapsed nodes), where that placement kept it;
    // taken once.
    std::optional<QRectF> takePlacedBounds() { return std::exchange(m_placedBounds, std::nullopt); }
    // Grows a rectangle (canvas coordinates, y up) to hold placed nodes and
    // their connectors.
    class PlacedBounds
    {
    public:
        explicit PlacedBounds(const QRectF &start);
        void add(const QRectF &rect);
        // Adds the node's rectangle and the path its shown connector shows
        // or is going to.
        void addNode(const PXMapNode *node);
        QRectF rect() const;

    private:
        double m_left, m_right, m_bottom, m_top;
    };
    // 10. Animates the node's connector layer to a path.
    void addLineAnimationToNode(PXMapNode *node, const QPainterPath &path);
    // 11. Scale of a size against an A4 page in its better orientation.
    double scaleToA4PageForSize(const QSizeF &size) const;

protected:
    // Sets the constants of the engine of the layout type (0, 1 or 2).
    void setConstantsOfType(unsigned layoutType);

    // The canvas a node view lies on (layoutCanvasOf). Within a walk (while
    // a CanvasScope lives) the answer for the last superview asked about
    // is remembered: the nodes of a tree mostly share one.
    LayoutCanvas *canvasOf(const PXMapNode *node);
    class CanvasScope
    {
    public:
        explicit CanvasScope(PXLayoutUtil &engine) : m_engine(engine)
        {
            if (m_engine.m_canvasScopes++ == 0)
                m_engine.forgetCanvas();
        }
        ~CanvasScope()
        {
            if (--m_engine.m_canvasScopes == 0)
                m_engine.forgetCanvas();
        }
        CanvasScope(const CanvasScope &) = delete;
        CanvasScope &operator=(const CanvasScope &) = delete;

    private:
        PXLayoutUtil &m_engine;
    };

    // Raises a flag (a flat array in use) for a scope and lowers it at its end.
    class BusyScope
    {
    public:
        explicit BusyScope(bool &busy) : m_busy(busy) { m_busy = true; }
        ~BusyScope() { m_busy = false; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        bool &m_busy;
    };

    // Frames of the measure stack kept between measures at most.
    static constexpr size_t kKeptMeasureFrames = 1 << 16;

    // The nodes a walk of one kind visited last time, in order: the next
    // walk of that kind asks the memory for the node a few steps ahead of
    // the one it visits, as walks mostly visit the same nodes in the same
    // order. Addresses are only prefetched, never read: a node gone since
    // costs a wasted request and nothing else.
    class WalkOrder
    {
    public:
        // Starts a walk; null while a walk of this kind runs (a walk started
        // inside it goes without).
        WalkOrder *start()
        {
            if (m_busy)
                return nullptr;
            m_busy = true;
            m_next.clear();
            // Walks mostly visit as many nodes as the last one: room for
            // them at once instead of growing (and copying) step by step.
            m_next.reserve(m_last.size());
            m_index = 0;
            return this;
        }
        // Records a visit; asks for the node some visits ahead, and for the
        // other objects of the node half as far ahead (addresses recorded
        // at the last walk). Answers whether the last walk reaches that far.
        bool visit(const PXMapNode *node)
        {
            Visit &visit = m_next.emplace_back();
            visit.node = node;
            recordParts(node, visit.parts);
            const size_t index = m_index++;
            if (index + kVisitsAhead / 2 < m_last.size()) {
                const Visit &ahead = m_last[index + kVisitsAhead / 2];
                for (int i = 0; i < kParts; ++i)
                    prefetchBytes(ahead.parts[i], i == kRecordPart ? kPrefetchedRecordBytes : kPrefetchedPartBytes);
            }
            if (index + kVisitsAhead >= m_last.size())
                return false;
            prefetchNode(m_last[index + kVisitsAhead].node);
            return true;
        }
        void finish()
        {
            m_last.swap(m_next);
            if (m_next.capacity() > kKeptMeasureFrames)
                std::vector<Visit>().swap(m_next);
            m_busy = false;
        }

    private:
        static constexpr size_t kVisitsAhead = 8;
        static constexpr int kParts = 5;
        static constexpr int kRecordPart = 1;     // the node's record
        // The fields a pass reads of a record lie within its first 704
        // bytes, those of the other parts within their first 128.
        static constexpr std::uintptr_t kPrefetchedRecordBytes = 704;
        static constexpr std::uintptr_t kPrefetchedPartBytes = 128;
        struct Visit
        {
            const PXMapNode *node;
            const void *parts[kParts];
        };
        std::vector<Visit> m_last;
        std::vector<Visit> m_next;
        size_t m_index = 0;
        bool m_busy = false;
    };
    // A walk's use of its order, ended with the walk.
    class WalkOrderScope
    {
    public:
        explicit WalkOrderScope(WalkOrder *order) : m_order(order ? order->start() : nullptr) {}
        ~WalkOrderScope()
        {
            if (m_order)
                m_order->finish();
        }
        WalkOrderScope(const WalkOrderScope &) = delete;
        WalkOrderScope &operator=(const WalkOrderScope &) = delete;
        // Whether the node a few visits ahead was asked for.
        bool visit(const PXMapNode *node) { return m_order && m_order->visit(node); }

    private:
        WalkOrder *m_order;
    };
    WalkOrder m_measureOrder;
    WalkOrder m_placeOrder;
    // The stack of a stopped walk (see timeUp), and how often a sliced walk
    // asks whether its time is up.
    std::shared_ptr<void> m_stoppedMeasure;
    std::shared_ptr<void> m_stoppedPlace;
    const PXMapNode *m_stoppedMeasureTop = nullptr;     // the top each was started from
    const PXMapNode *m_stoppedPlaceTop = nullptr;
    static constexpr unsigned kVisitsPerTimeCheck = 16;

    // One node of a measure walked with an explicit stack: the node and the
    // child lists still to measure (up to two, walked in order). The engines
    // derive their frames from it and add what they sum up over the children.
    struct MeasureFrame
    {
        PXMapNode *node = nullptr;
        const QList<PXMapNode *> *lists[2] = {nullptr, nullptr};
        int list = 0;           // the list being walked
        qsizetype next = 0;     // its next child; after a child: that child's index + 1

        // The list and position of the child measured last.
        const QList<PXMapNode *> &currentList() const { return *lists[list]; }
        qsizetype currentIndex() const { return next - 1; }
    };

    // Measures the subtree of `top` in post-order without recursion, so the
    // depth of a tree costs heap, not stack. `enter(frame)` starts a node and
    // sets the lists of children to measure; `afterChild(frame, size)` takes
    // the size of the child just measured and answers false to end the whole
    // measure at once with (0, 0); `leave(frame)` finishes a node and answers
    // its result.
    template <class Frame, class Enter, class AfterChild, class Leave>
    QSizeF measureTree(PXMapNode *top, Enter &&enter, AfterChild &&afterChild, Leave &&leave)
    {
        const CanvasScope canvases(*this);
        WalkOrderScope order(&m_measureOrder);
        // The stack is kept from measure to measure (a measure started from
        // inside one takes its own): a deep tree's stack is large, and giving
        // it back to the system after every pass costs more than the walk.
        thread_local std::vector<Frame> kept;
        thread_local bool keptInUse = false;
        std::vector<Frame> own;
        const bool useKept = !keptInUse;
        std::vector<Frame> &stack = useKept ? kept : own;
        struct Release
        {
            std::vector<Frame> &stack;
            bool kept;
            bool &keptInUse;
            ~Release()
            {
                stack.clear();
                if (!kept)
                    return;
                if (stack.capacity() > kKeptMeasureFrames)
                    std::vector<Frame>().swap(stack);
                keptInUse = false;
            }
        } release{stack, useKept, keptInUse};
        keptInUse = true;
        // Only the outermost measure goes in slices.
        const bool sliced = timeUp && useKept;
        // (A walk from another top, on another tree sharing the engine,
        // starts afresh.)
        std::shared_ptr<void> resumed = sliced && m_stoppedMeasureTop == top ? std::move(m_stoppedMeasure) : nullptr;
        m_stoppedMeasure.reset();
        if (resumed) {
            stack = std::move(*static_cast<std::vector<Frame> *>(resumed.get()));
        } else {
            stack.emplace_back();
            stack.back().node = top;
            const bool ahead = order.visit(top);
            enter(stack.back());
            if (!ahead)
                prefetchChildren(stack.back().lists);
        }
        unsigned visits = 0;
        for (;;) {
            if (sliced && ++visits % kVisitsPerTimeCheck == 0 && timeUp()) {
                m_stoppedMeasure = std::make_shared<std::vector<Frame>>(std::move(stack));
                m_stoppedMeasureTop = top;
                return QSizeF(0, 0);
            }
            Frame &frame = stack.back();
            PXMapNode *child = nullptr;
            while (frame.list < 2) {
                const QList<PXMapNode *> *list = frame.lists[frame.list];
                if (list && frame.next < list->size()) {
                    child = (*list)[frame.next++];
                    break;
                }
                if (frame.list == 1 || !frame.lists[1])
                    break;
                ++frame.list;
                frame.next = 0;
            }
            if (child) {
                Frame &childFrame = stack.emplace_back();
                childFrame.node = child;
                const bool childAhead = order.visit(child);
                enter(childFrame);
                if (!childAhead)
                    prefetchChildren(childFrame.lists);
                continue;
            }
            const QSizeF size = leave(frame);
            stack.pop_back();
            if (stack.empty())
                return size;
            if (!afterChild(stack.back(), size))
                return QSizeF(0, 0);
        }
    }

    // The measure of the layouts whose children stand in one row or one
    // column: a node takes the frame of its content; its children, unless
    // collapsed or cut off below the canvas's root, are measured in order,
    // their sizes summed along the row (`along`: QSizeF::width or height)
    // and the largest kept across it. A node alone needs its frame, plus
    // `nonRootRoom` below the root. `finish(frame)` stores the node's sizes
    // in its layout state; the page cut follows, and the node answers its
    // total size.
    struct RowMeasureFrame : MeasureFrame
    {
        bool canvasRoot = false;
        QRectF frame;
        QSizeF need;
        double sum = 0;     // along the row
        double max = 0;     // across it
    };
    void enterRowMeasure(RowMeasureFrame &f, const QSizeF &nonRootRoom);
    // The layout state of a node given its row sizes.
    static void storeRowSizes(PXMapNode *node, const RowSizes &sizes);
    // The page cut after `finish`; the node's answer.
    QSizeF cutRowMeasure(RowMeasureFrame &f, bool shouldCut);
    template <class Finish>
    QSizeF measureRowTree(PXMapNode *top, bool shouldCut, const QSizeF &nonRootRoom, qreal (QSizeF::*along)() const,
                          qreal (QSizeF::*across)() const, Finish &&finish)
    {
        const auto enter = [&](RowMeasureFrame &f) { enterRowMeasure(f, nonRootRoom); };
        const auto afterChild = [&](RowMeasureFrame &f, const QSizeF &childSize) {
            if (stop && printMode)
                return false;
            f.sum += (childSize.*along)();
            f.max = std::max((childSize.*across)(), f.max);
            return true;
        };
        const auto leave = [&](RowMeasureFrame &f) {
            finish(f);
            return cutRowMeasure(f, shouldCut);
        };
        return measureTree<RowMeasureFrame>(top, enter, afterChild, leave);
    }

    // Asks the memory for the node objects of the listed children ahead of
    // their visit: a walk of a large tree waits on each node's first read
    // otherwise, one after another.
    static void prefetchChildren(const QList<PXMapNode *> *const (&lists)[2])
    {
        for (const QList<PXMapNode *> *list : lists)
            if (list)
                for (const PXMapNode *child : *list)
                    prefetchNode(child);
    }
    // The other objects a walk reads of a node (PXMapNode::layoutParts).
    static void recordParts(const PXMapNode *node, const void *(&parts)[5]);
    // Asks the memory for the first bytes of an object (a hint: it reads
    // nothing, and an address gone stale or a span past the object's end
    // is harmless).
    static void prefetchBytes(const void *object, std::uintptr_t bytes)
    {
        if (!object)
            return;
        // Addresses as integers: the span may reach past the object's end.
        const auto address = reinterpret_cast<std::uintptr_t>(object);
        for (std::uintptr_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(reinterpret_cast<const void *>(address + offset));
    }
    static void prefetchNode(const PXMapNode *node) { prefetchBytes(node, kPrefetchedNodeBytes); }
    // Asks the memory for what a measure reads of a node's content part
    // (PXMapNode::layoutParts): its frame, or its size and the rectangle
    // set for it, within its first kContentBytes.
    static void prefetchContentPart(const void *content)
    {
        constexpr std::uintptr_t kContentBytes = 48;
        if (!content)
            return;
        __builtin_prefetch(content);
        __builtin_prefetch(static_cast<const char *>(content) + kContentBytes - 1);
    }
    // A node view's fields that a pass reads lie within its first 1,600 bytes
    // (a prefetch past an object's end is harmless).
    static constexpr std::uintptr_t kPrefetchedNodeBytes = 1600;

    // A node to place with its origin, for the placements walked with an
    // explicit stack.
    using Placement = std::pair<PXMapNode *, QPointF>;
    // Pushes the placements so that they are taken from the stack in the
    // given order.
    static void pushInOrder(std::vector<Placement> &stack, std::vector<Placement> &children);

    // What the connector walk of a subtree draws with: the canvas (its root
    // has no connector), the line colour and whether paths animate.
    struct ConnectorWalk
    {
        LayoutCanvas *mapView = nullptr;
        PXMapNode *root = nullptr;
        QColor color;
        bool animate = false;
        PXMapNode *dragNode = nullptr;  // the canvas's, asked once for the walk
        quint32 colourStamp = 0;        // of `color` (see walkColourStamp)
    };
    // The walk on the canvas with the colour, for this engine.
    ConnectorWalk makeConnectorWalk(LayoutCanvas *mapView, const QColor &color, bool animate);
    // Stays the same from walk to walk of this engine while the walks'
    // colour does: a connector kept at a stamp is stroked in the colour of
    // a walk with the same stamp.
    quint32 walkColourStamp(const QColor &color);
    // The connector walk's step at one node: attaches, shows or hides its
    // connector layer and sets its path. Answers whether the walk goes on
    // into the node's children.
    // The parent's rectangle is its newRect unless given.
    bool connectNode(PXMapNode *node, const ConnectorWalk &lines, const QRectF *parentRect = nullptr);
    // The same without asking whether to go on into the children: answers
    // false only for the dragged node, whose connector it hides.
    bool drawConnector(PXMapNode *node, const ConnectorWalk &lines, const QRectF *parentRect = nullptr);
    // What an engine makes a node's connector path from besides the two
    // rectangles (see connectorInputs).
    struct ConnectorKey
    {
        int style = 0;
        int flags = 0;
        double constants[2] = {0, 0};
    };
    // Whether the connector walk's step (drawConnector with the parent's
    // rectangle) would change nothing at the node: it has no connector (no
    // parent, or the walk's root), or it keeps a copy of its layer's
    // connector made by this engine from `key` and the two rectangles the
    // nodes still have, shown in the walk's colour, and it is not dragged.
    // (`Node` is PXMapNode, whose definition this header does not see.)
    template <class Node, class Key>
    bool keptConnectorStays(Node *node, const ConnectorWalk &lines, Key &&key) const
    {
        const Node *parent = node->supNode();
        if (!parent || node == lines.root)
            return true;
        const auto &kept = node->keptConnector();
        if (!kept.layer || kept.engine != this || kept.colourStamp != lines.colourStamp || node == lines.dragNode
            || kept.fromStamp != parent->rectStamp() || kept.toStamp != node->rectStamp()
            || kept.nodeType != node->type || kept.engineType != int(type) || !keptByLayer(node))
            return false;
        const ConnectorKey k = key(node);
        return kept.style == k.style && kept.flags == k.flags && kept.constants[0] == k.constants[0]
            && kept.constants[1] == k.constants[1];
    }
    // Whether the node's kept connector names its layer.
    static bool keptByLayer(const PXMapNode *node);

    // One node of a tree read into a flat array, breadth first: a node's
    // children lie next to each other, after their parent, so a measure
    // runs backwards over the array and a placement forwards, without a
    // stack and without reading a node view twice for its sizes.
    // An entry holds what the read of the tree writes and the measure
    // reads, in half a cache line: a node's children follow those of the
    // nodes before it, so where they start is counted along the walks. What
    // the measure and the placement add lies at the same index in arrays of
    // their own (the total size and origin in m_flatPlaces, the rest of the
    // row sizes in m_flatRows): on a tree larger than the cache, the read
    // moves half as many lines of the array as with all of an entry in one,
    // and the measure fewer.
    struct alignas(32) FlatNode
    {
        FlatNode(PXMapNode *node, bool firstChild) : node(node), firstChild(firstChild) {}

        PXMapNode *node;
        qint32 count = 0;           // children measured (0: the measure did not go into them)
        bool canvasRoot = false;
        bool root = false;          // a root node (type 0)
        bool reached = false;       // the placement goes to it
        bool firstChild;            // the first of its parent's children
        QSizeF size;                // its frame's, as the read set it
    };
    // The measure's total size of an entry and where the placement puts it.
    struct alignas(32) FlatPlace
    {
        QSizeF total;
        QPointF origin;
    };
    // The rest of an entry's row sizes.
    struct FlatRow
    {
        QSizeF subTotal;
        double gap = 0;
    };
    // A placed node's children in the flat tree, for the engine's step.
    struct FlatChildren
    {
        const FlatNode *nodes;
        FlatPlace *places;
        const QSizeF &size(qsizetype i) const { return nodes[i].size; }
        const QSizeF &total(qsizetype i) const { return places[i].total; }
        void setOrigin(qsizetype i, const QPointF &at) const { places[i].origin = at; }
    };
    using RowSizesFn = RowSizes (*)(const QSizeF &frame, const QSizeF &need, bool children, double sum, double max);
    // The flat tree of this engine's last flat measure (storage kept from
    // pass to pass); busy while a flat measure or placement uses it (one
    // started inside it takes the walked path instead).
    std::vector<FlatNode> m_flat;
    std::vector<FlatPlace> m_flatPlaces;
    std::vector<FlatRow> m_flatRows;
    RowSizes flatRowSizes(size_t i) const { return flatRowSizes(m_flatPlaces.data(), m_flatRows.data(), i); }
    // The same from the arrays' storage, which a walk takes once.
    static RowSizes flatRowSizes(const FlatPlace *places, const FlatRow *rows, size_t i)
    {
        return RowSizes{places[i].total, rows[i].subTotal, rows[i].gap};
    }
    std::optional<QRectF> m_placedBounds;
    bool m_flatBusy = false;
    // The flat measure leaves the sizes to the placement that follows it,
    // which stores them.
    bool m_flatStoreLater = false;
    // Whether the engine's connector key reads the node's record (the
    // map's line style), as the last full pass found its canvas: the flat
    // placement then asks the memory for the record's link to its map
    // ahead (a hint: a stale answer costs a line or a wait, nothing more).
    bool m_keyReadsRecord = false;
    bool m_flatStorePending = false;
    // The row and column measure over a flat array outside print mode (no
    // page cut can happen): each node takes its frame as in enterRowMeasure,
    // the sizes come from `sizes` and go to the node's layout state.
    // Answers the top's total size.
    QSizeF flatMeasureRowTree(PXMapNode *top, const QSizeF &nonRootRoom, qreal (QSizeF::*along)() const,
                              qreal (QSizeF::*across)() const, RowSizesFn sizes);
    // Places the flat tree from its top (at `topOrigin`) forwards and, with
    // `lines`, draws each connector right after its node is placed.
    // `place(entry, origin, sizes, children)` places one node, to be put at
    // `origin`, whose row sizes are `sizes`, and, to go on into its
    // `children`, sets their origins and answers true. A connector layer
    // that has to join the canvas is drawn last, at the end of the stack;
    // when more than one has to, the connectors are drawn in their walk of
    // the child lists afterwards instead, so that new layers stack in that
    // walk's order.
    //
    // `key(node)` answers what the engine makes the node's connector from
    // besides the two rectangles (see ConnectorKey): a connector the node
    // keeps from the same, with both rectangles unchanged, is left as it is
    // without the connector walk's step.
    template <class Place, class Key>
    void placeFlatTree(const QPointF &topOrigin, const ConnectorWalk *lines, Place &&place, Key &&key)
    {
        bool linesInline = lines != nullptr;
        bool linesAfter = false;
        // The one node met whose connector layer joins the canvas (a new
        // node's): its layer goes to the end of the stack, where the
        // connector walk would put it, so it is drawn after the others.
        PXMapNode *joining = nullptr;
        m_flatDragCanvas = nullptr;
        m_flatDragNode = nullptr;
        m_flatDragNodes.clear();
        for (LayoutCanvas *canvas : m_flatCanvases)
            if (const PXMapNode *dragged = dragNodeOf(canvas))
                m_flatDragNodes.push_back(dragged);
        // The arrays stay as they are while the placement runs (busy: a
        // measure started inside it walks).
        FlatNode *const flat = m_flat.data();
        FlatPlace *const places = m_flatPlaces.data();
        const FlatRow *const rows = m_flatRows.data();
        const size_t count = m_flat.size();
        places[0].origin = topOrigin;
        flat[0].reached = true;
        const bool store = m_flatStorePending;
        m_flatStorePending = false;
        size_t first = 1;
        for (size_t i = 0; i < count; ++i) {
            prefetchFlatAhead(i, FlatWalk::Place);
            FlatNode &entry = flat[i];
            FlatNode *const childNodes = flat + first;
            const FlatChildren children{childNodes, places + first};
            first += size_t(entry.count);
            if (!store && !entry.reached)
                continue;
            const RowSizes sizes = flatRowSizes(places, rows, i);
            if (store)
                storeRowSizes(entry.node, sizes);
            if (!entry.reached)
                continue;
            const bool goOn = place(entry, places[i].origin, sizes, children);
            if (linesInline && !keptConnectorStays(entry.node, *lines, key)) {
                if (!needsNewLayer(entry.node, *lines)) {
                    drawConnector(entry.node, *lines);
                } else if (!joining) {
                    joining = entry.node;
                } else {
                    linesInline = false;
                    linesAfter = true;
                }
            }
            if (goOn)
                for (qint32 c = 0; c < entry.count; ++c)
                    childNodes[c].reached = true;
        }
        if (linesAfter)
            mapNodeCreateLineWithColor(flat[0].node, lines->color, lines->mapView, lines->animate);
        else if (joining)
            drawConnector(joining, *lines);
    }
    // Asks the memory for what a walk over the flat tree reads of the node
    // views a few entries ahead of entry `i` (in the walk's direction): the
    // node view, and, at half the distance, the objects it points to that
    // the walk reads (a hint only: nothing is read that the walk would not
    // read itself).
    enum class FlatWalk { Measure, Store, Place };
    void prefetchFlatAhead(size_t i, FlatWalk walk) const;
    // The node dragged on a canvas (none without one), asked once per
    // canvas in a flat placement.
    PXMapNode *flatDragNodeOf(LayoutCanvas *canvas)
    {
        if (canvas != m_flatDragCanvas) {
            m_flatDragCanvas = canvas;
            m_flatDragNode = dragNodeOf(canvas);
        }
        return m_flatDragNode;
    }
    static PXMapNode *dragNodeOf(LayoutCanvas *canvas);
    LayoutCanvas *m_flatDragCanvas = nullptr;
    PXMapNode *m_flatDragNode = nullptr;
    // The canvases the nodes of the last flat measure lie on (few: while
    // there are more than kFlatCanvases, none are listed and
    // m_flatManyCanvases is set), and the nodes dragged on them, asked at
    // the start of a flat placement.
    static constexpr size_t kFlatCanvases = 16;
    std::vector<LayoutCanvas *> m_flatCanvases;
    bool m_flatManyCanvases = false;
    std::vector<const PXMapNode *> m_flatDragNodes;
    // Notes the canvas of a node the flat measure reads.
    void noteFlatCanvas(LayoutCanvas *canvas)
    {
        if (!canvas || m_flatManyCanvases || (!m_flatCanvases.empty() && m_flatCanvases.back() == canvas))
            return;
        if (std::find(m_flatCanvases.begin(), m_flatCanvases.end(), canvas) != m_flatCanvases.end())
            return;
        if (m_flatCanvases.size() == kFlatCanvases) {
            m_flatManyCanvases = true;
            m_flatCanvases.clear();
            return;
        }
        m_flatCanvases.push_back(canvas);
    }
    // Whether a flat node is the node dragged on its canvas, which the
    // placement leaves where it is. Only a node dragged on one of the
    // measure's canvases is asked its canvas.
    bool flatDragged(const PXMapNode *node)
    {
        if (!m_flatManyCanvases
            && std::find(m_flatDragNodes.begin(), m_flatDragNodes.end(), node) == m_flatDragNodes.end())
            return false;
        LayoutCanvas *canvas = canvasOf(node);
        return canvas && flatDragNodeOf(canvas) == node;
    }
    // What a connector walk on the canvas draws with; none without a canvas.
    std::optional<ConnectorWalk> connectorWalk(LayoutCanvas *mapView, const QColor &color, bool animate);
    // Whether the connector walk would add the node's layer to the canvas.
    static bool needsNewLayer(const PXMapNode *node, const ConnectorWalk &lines);
    // The frame of a flat node placed at `origin` (frameAtOrigin).
    static QRectF flatFrameAtOrigin(const FlatNode &entry, const QPointF &origin);
    // The engine's measure and placement of the flat tree, for
    // measureAndPlaceTree of the row and column layouts.
    template <class Place, class Key>
    bool measureAndPlaceRowTree(PXMapNode *root, const std::function<void()> &sizeCanvas, bool animate,
                                const QColor &color, LayoutCanvas *mapView, Place &&place, Key &&key)
    {
        if (m_flatBusy || printMode || !root)
            return false;
        const CanvasScope canvases(*this);
        // The sizes go to the node views as the placement reaches them (the
        // root's at once, for the canvas size): each view is written once.
        m_flatStoreLater = true;
        getTotalSizeForNode(root, true);
        m_flatStoreLater = false;
        m_flatStorePending = true;
        storeRowSizes(root, flatRowSizes(0));
        const BusyScope busy(m_flatBusy);
        sizeCanvas();
        const std::optional<ConnectorWalk> lines = connectorWalk(mapView, color, animate);
        placeFlatTree(QPointF(0, 0), lines ? &*lines : nullptr, place, key);
        return true;
    }

    // Places the subtree of `top` in pre-order, children in order, and with
    // `lines` draws each node's connector right after the node is placed
    // (one walk instead of two, each step the same). `place(node, origin,
    // children)` places one node and fills `children` with every child and
    // its origin, in order, or leaves it empty when the placement does not
    // go on into them.
    template <class Place>
    void placeTree(PXMapNode *top, const QPointF &topOrigin, const ConnectorWalk *lines, Place &&place)
    {
        struct Step
        {
            PXMapNode *node;
            QPointF origin;
            bool place;
            bool connect;
        };
        const CanvasScope canvases(*this);
        WalkOrderScope order(&m_placeOrder);
        // Only the outermost placement goes in slices.
        thread_local int depth = 0;
        struct Depth
        {
            int &depth;
            ~Depth() { --depth; }
        } inWalk{++depth};
        const bool sliced = timeUp && depth == 1;
        std::shared_ptr<void> resumed = sliced && m_stoppedPlaceTop == top ? std::move(m_stoppedPlace) : nullptr;
        m_stoppedPlace.reset();
        std::vector<Step> stack;
        if (resumed)
            stack = std::move(*static_cast<std::vector<Step> *>(resumed.get()));
        else
            stack.push_back({top, topOrigin, true, lines != nullptr});
        std::vector<Placement> children;
        unsigned visits = 0;
        while (!stack.empty()) {
            if (sliced && ++visits % kVisitsPerTimeCheck == 0 && timeUp()) {
                m_stoppedPlace = std::make_shared<std::vector<Step>>(std::move(stack));
                m_stoppedPlaceTop = top;
                return;
            }
            const Step step = stack.back();
            stack.pop_back();
            PXMapNode *node = step.node;
            const bool ahead = order.visit(node);
            children.clear();
            if (step.place)
                place(node, step.origin, children);
            const bool placeChildren = !children.empty();
            const bool connectChildren = step.connect && connectNode(node, *lines);
            if (!placeChildren && !connectChildren)
                continue;
            const QList<PXMapNode *> &subNodes = childrenOf(node);
            for (qsizetype i = subNodes.size() - 1; i >= 0; --i) {
                if (!placeChildren && !ahead)
                    prefetchNode(subNodes[i]);
                stack.push_back({subNodes[i], placeChildren ? children[size_t(i)].second : QPointF(), placeChildren,
                                 connectChildren});
            }
        }
    }
    static const QList<PXMapNode *> &childrenOf(const PXMapNode *node);
    // Places the subtree (operation 5) and, with `lines`, draws each
    // connector in the same walk; answers false, doing nothing, where the
    // engine draws connectors in a walk of their own (the base places
    // nothing).
    virtual bool placeSubtree(PXMapNode *top, const QPointF &origin, bool animate, const ConnectorWalk *lines);

    // Shared helpers of the engines.
    static bool hasChildren(const PXMapNode *node);
    static bool switchHidesSubNodes(const PXMapNode *node);
    static bool isCanvasRoot(const PXMapNode *node, const LayoutCanvas *canvas);
    // The node's expand switch, made at the initial frame when it has none.
    static PXNodeSwitch *nodeSwitchOrCreate(PXMapNode *node, const QRectF &initialFrame);
    // The part of operation 4 the row and column layouts share: the base
    // rule, the root's more button (`topReserve` becomes the room it takes).
    // Answers whether the node shows a switch (a non-root node with
    // children), which the engine then places with placeTreeNodeSwitch.
    bool configTreeNodeFrame(PXMapNode *node, const QRectF &frame, double &topReserve);
    // The switch of such a node, made at `initial` when missing, moved to
    // `switchFrame`. Answers the room the switch takes: `moreSize`.
    double placeTreeNodeSwitch(PXMapNode *node, const QRectF &initial, const QRectF &switchFrame);
    // Whether the row and column layouts go on into a node's children: it
    // has some, they are not collapsed, and it is not cut off to a page of
    // its own (the canvas's root never is).
    static bool goesIntoChildren(const PXMapNode *node, bool canvasRoot);
    // The frame of a node placed at `origin` in the row and column layouts,
    // recorded as its laid-out position (`defaultPosition`).
    static QRectF frameAtOrigin(PXMapNode *node, const QPointF &origin);
    // A root's more button sits at the bottom centre of its frame.
    void placeRootMoreButton(PXMapNode *node, const QRectF &frame) const;
    // 0 for a node without parent, 1 for a main node, 2 for deeper ones.
    static int depthClass(const PXMapNode *node);
    static QRectF parentRect(const PXMapNode *node);
    // Point in rectangle, bottom and left edges inside, top and right outside.
    static bool rectContainsPoint(const QRectF &rect, const QPointF &point);
    // Marks a node as cut off to its own page.
    void cutNode(PXMapNode *node);
    // The page cut shared by the engines; returns true when the measure must
    // answer the zero size because a child was cut.
    bool applyPageCut(PXMapNode *node, const QSizeF &total, bool shouldCut);
    // The start of measuring a node in the row and column layouts: at the
    // top of the measure (a root, or the canvas's root) the print cut `stop`
    // restarts and the switch shows only over children; the node takes its
    // frame for its content. Returns whether the node is the canvas's root.
    // The node's canvas goes to `canvas` when given.
    bool beginTreeMeasure(PXMapNode *node, LayoutCanvas **canvas = nullptr);
    // What this engine makes a connector path from, with the line style,
    // the node's flags, the two rectangles and two of its constants.
    ShapeLayerPathInputs connectorInputs(int style, int flags, const QRectF &from, const QRectF &to, double constant0,
                                         double constant1) const;
    // Sets the path of a connector layer, dashed for annotations, animated
    // from a 1 x 1 start rectangle when the layer has no path yet.
    // With `inputs` (what the engine made the path from), the layer keeps
    // them while it shows that path.
    void applyConnectorPath(PXMapNode *node, ShapeLayer *layer, const QPainterPath &path, const QPointF &start,
                            bool animate, const ShapeLayerPathInputs *inputs = nullptr);
    // Whether the layer shows the path made from `inputs` already, none
    // pending: applyConnectorPath would then change nothing but the dash,
    // which is set here, and the path need not be made.
    static bool keepsConnectorPath(PXMapNode *node, ShapeLayer *layer, const ShapeLayerPathInputs &inputs);
    // Position of the node in its parent's child list and side lists.
    static PXNodeIndex positionsInParent(const PXMapNode *node);
    // Insertion index at a drag step in the row and column layouts, for a
    // dragged node N: the side indexes are N's positions in its parent's side
    // lists (all -1 without parent); the total index is the position of the
    // first sibling before N that `passedBefore` when N moved back, else,
    // unless N is the last child, of the first from the last child back to N
    // that `passedAfter`; -1 where there is none.
    using SiblingTest = std::function<bool(const PXMapNode *sibling, const QRectF &rect)>;
    static PXNodeIndex rowInsertIndex(PXMapNode *node, bool movedBack, const SiblingTest &passedBefore,
                                      const SiblingTest &passedAfter);
    // An empty path to build one connector in; its storage is reused.
    QPainterPath &scratchPath();

private:
    // The connector of the node, kept in the node view while its layer
    // shows what `inputs` make, for keepsConnectorPath; nothing otherwise.
    void keepConnectorOf(PXMapNode *node, ShapeLayer *layer, const ConnectorWalk &lines) const;
    // Whether the node's kept connector shows the path made from `inputs`.
    static bool keptConnectorShows(const PXMapNode *node, const ShapeLayer *layer, const ShapeLayerPathInputs &inputs);

    void forgetCanvas()
    {
        m_canvasView = nullptr;
        m_canvasOfView = nullptr;
    }

    int m_canvasScopes = 0;
    const QObject *m_canvasView = nullptr;
    LayoutCanvas *m_canvasOfView = nullptr;
    QPainterPath m_scratchPath;
    QColor m_walkColour;
    quint32 m_walkColourStamp = 0;
    // The map whose views share this engine (see sharedForType).
    std::weak_ptr<const void> m_sharedMap;
    bool m_shared = false;
};

// What every engine class declares: its class-level `layoutUtil` (a new
// engine with the constants of its layout type, every call), and its
// own form of operations 1 to 4 and 7 to 9 and of the placement (operation 5,
// through placeSubtree).
#define PX_LAYOUT_ENGINE(Engine, layoutType)                                                                       \
public:                                                                                                            \
    static std::shared_ptr<Engine> layoutUtil()                                                                    \
    {                                                                                                              \
        auto util = std::make_shared<Engine>();                                                                    \
        util->setConstantsOfType(layoutType);                                                                      \
        return util;                                                                                               \
    }                                                                                                              \
    QSizeF nodeSizeWithContentViewFrame(const QRectF &contentFrame) override;                                      \
    QRectF nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize) override;                                  \
    QSizeF getTotalSizeForNode(PXMapNode *node, bool shouldCut) override;                                          \
    void configNodeFrameForNode(PXMapNode *node, const QRectF &frame) override;                                    \
    void mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &betweenNodeRect,                  \
                               const QRectF &withSubNodeRect, bool animate) override;                              \
    void configInertSignViewPositionForNode(PXMapNode *node, const QPointF &point) override;                       \
    std::optional<PXNodeIndex> mapNodeGetInsertIndex(PXMapNode *node, const QPointF &currentPoint,                 \
                                                     const QPointF &sourcePoint) override;                         \
                                                                                                                   \
protected:                                                                                                         \
    bool placeSubtree(PXMapNode *top, const QPointF &origin, bool animate, const ConnectorWalk *lines) override;   \
                                                                                                                   \
public:                                                                                                            \
    bool measureAndPlaceTree(PXMapNode *root, const std::function<void()> &sizeCanvas, bool animate,               \
                             const QColor &color, LayoutCanvas *mapView) override;                                 \
                                                                                                                   \
private:
