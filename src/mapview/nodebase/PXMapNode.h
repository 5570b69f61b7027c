#pragma once

// The view of one node on a map, as the document model, the layout engines
// and the layout pass see it. The concrete node views derive from it; plain
// data lives in plain members, view behaviour in virtual functions.
//
// Geometry is the canvas's: x to the right, y upward, a rectangle's origin is
// its lower-left corner.
//
// Ownership. Every node view has exactly one owner, so that closing a map
// frees every view once:
//  - A view with a parent view is owned by that parent. setSupNode() is the
//    one place where the parent link is made, and it makes the parent the
//    view's QObject parent at the same time. Attaching a view to another
//    parent moves it; detaching it from the parent's child lists (the
//    relation keeper's disconnect) leaves the link and so the ownership as
//    they are, so a detached view is still freed with its old parent.
//    setSupNode(nullptr) hands the view to the caller, which must keep or
//    delete it.
//  - A root view (no parent view) is owned by whoever opened the map: the
//    canvas holds it and deletes it when the map closes.
//  - Deleting a view deletes its whole subtree, deepest views first, with
//    work that does not recurse with the depth of the tree, and takes the
//    view off its parent's child and side lists.
//  - The QObject tree is the only owner. When node views become scene items,
//    the canvas's item tree takes this role instead: setSupNode() then sets
//    the parent item and no QObject parent, so a view never has two owners
//    that would each delete it.
//  Nobody else deletes a view that has a parent, and the child and side lists
//  never own what they hold.

#include "model/PXNodeViewInterface.h"
#include "platform/HeapOptional.h"

#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PXNodeSqliteModel;
class PXLayoutUtil;
class ShapeLayer;
class PXMapNode;

// Ease-out timing of layout animations: the cubic Bézier (0, 0, 0.58, 1).
QEasingCurve pxEaseOutCurve();

// That timing as a recorded animation holds it: free to make and copy (a
// layout pass records one animation per moved node and connector), the curve
// on request.
struct PXEaseOutTiming
{
    QEasingCurve curve() const { return pxEaseOutCurve(); }
    operator QEasingCurve() const { return curve(); }
    friend bool operator==(const PXEaseOutTiming &, const QEasingCurve &other) { return other == pxEaseOutCurve(); }
};

// The collapse switch of a node. `hideSubNode` tells whether the node's
// children are collapsed; the engines set its frame and hidden state. It
// starts on a cache line, which then holds all of it: a layout pass reads
// its frame and flags on one line.
class alignas(64) PXNodeSwitch : public QObject
{
    Q_OBJECT
public:
    explicit PXNodeSwitch(const QRectF &frame, QObject *parent = nullptr);

    virtual QRectF frame() const { return m_frame; }
    virtual void setFrame(const QRectF &frame) { m_frame = frame; }
    virtual bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden) { m_hidden = hidden; }
    virtual bool hideSubNode() const { return m_hideSubNode; }
    virtual void setHideSubNode(bool hide) { m_hideSubNode = hide; }

private:
    QRectF m_frame;
    bool m_hidden = false;
    bool m_hideSubNode = false;
};

// A recorded move animation of a node view (the canvas plays it): a
// "transform" animation from the identity to a translation.
struct PXNodeMoveAnimation
{
    QString keyPath = QStringLiteral("transform");
    QString animationType = QStringLiteral("nodeAnimation");
    QPointF translation;
    double duration = 0.3;
    PXEaseOutTiming timing;
    bool fillForwards = true;
    bool removedOnCompletion = false;

    // A pass records a move for every node it shifts, and the canvas drops
    // them all when the animation ends: their memory is kept on the thread
    // for the next pass instead of going back to the heap each time.
    static void *operator new(std::size_t size);
    static void operator delete(void *memory, std::size_t size) noexcept;
};

// What the layout engines measure and place for one node view, kept apart
// from the view itself. Sizes are the last measure's; positions the last
// placement's.
struct PXNodeLayoutState
{
    // What every pass reads and writes comes first.
    QSizeF totalSize;                   // the whole subtree
    QSizeF subTotalSize;                // the block of the children
    double gap = 0;                     // between the node and its children's block
    bool enough = false;                // cut off to a print page of its own
    bool shouldUpdateLine = false;      // the connector follows a running move
    int orientation = 0;                // 2 right of the parent, 1 otherwise
    QPointF defaultPosition;            // laid-out position
    double firstSubNodeHeight = 0;      // top of the children's block to the first child's centre line
    double lastSubNodeHeight = 0;       // bottom of that block to the last child's centre line
    QSizeF rightTotalSize;              // root, classical: right column with the root
    QSizeF leftTotalSize;               // root, classical: left column with the root
    QSizeF rightSubTotalSize;           // root, classical: right column alone
    QSizeF leftSubTotalSize;            // root, classical: left column alone
    double firstLeftSubNodeHeight = 0;  // root, classical: the same for the left column
    double lastLeftSubNodeHeight = 0;
    QPointF sourcePosition;             // origin when a drag started
    qint64 pageNum = 0;                 // page number of the paged print
};

// A connector layer's side of the link to the node view that keeps what the
// layer's path was made from (see PXKeptConnector): the layer clears the
// node's copy through it whenever its path, look or place changes.
struct PXConnectorKeeper
{
    PXMapNode *node = nullptr;
};

// What the connector layer of a node view was last made from and shows, kept
// in the node view itself so that a layout pass finds an unchanged connector
// from the node's own fields, without reading the layer. It holds while the
// layer it names (by its keeper link) is the node's layer and has changed in
// nothing since (the layer clears it): the path made by `engine` of the kind,
// line style, flags and constants from the rectangles the parent and the node
// had at the two stamps (see PXMapNode::rectStamp), none pending; the layer
// attached and shown, stroked in the colour of the engine's walk stamp and
// dashed as a node of `nodeType`.
struct PXKeptConnector
{
    PXConnectorKeeper *layer = nullptr;     // null: nothing kept
    const void *engine = nullptr;
    quint64 fromStamp = 0;
    quint64 toStamp = 0;
    double constants[2] = {0, 0};
    quint32 colourStamp = 0;
    qint8 engineType = 0;
    qint8 style = 0;
    qint8 flags = 0;
    qint8 nodeType = 0;
};

// A node view starts on a cache line: the runs of fields a layout pass
// reads of every view then lie on as few lines as their size allows, and a
// walk over a map too large for the cache waits for fewer lines per view.
class alignas(64) PXMapNode : public PXNodeViewInterface
{
    Q_OBJECT
    // A layout pass reads these of every node, then the type, connector,
    // child list, record, engine, kept connector and the start of the layout
    // state declared next: kept together at the start of the object, they
    // fill its first five cache lines and no more.
    PXMapNode *m_supNode = nullptr;
    QRectF m_frame;
    QRectF m_newRect;
    QPointer<QObject> m_superview;
    PXNodeSwitch *m_nodeSwitch = nullptr;
    bool m_hidden = false;

public:
    bool containedMap = false;              // the node links sub-maps
    int type = Normal;                      // NodeType code 0 to 4
    // The connector to its parent; null until made. Next to the type: the
    // placement reads the layer's address with the fields before it, on
    // the object's second cache line, and none of the child list, record
    // and engine after it, on the third.
    std::shared_ptr<ShapeLayer> lineLayer;

    enum NodeType { Root = 0, Main = 1, Normal = 2, Annotation = 3, Picture = 4 };

    explicit PXMapNode(QObject *parent = nullptr);
    // Deletes the subtree of views this view owns (see Ownership above) and
    // leaves the parent's lists.
    ~PXMapNode() override;

    // Node views are made by the view layer, which registers how: the record,
    // question-map mode, whether picture, alignment and text load later, and
    // whether the caller measures the view once its record is loaded whole
    // (then measures of a label without text yet may be left out).
    // A made view has no parent view; the caller owns it until it is given one.
    using NodeViewFactory = std::function<PXMapNode *(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap,
                                                      bool deferred, bool measuredLater)>;
    static void setNodeViewFactory(NodeViewFactory factory);
    // Told of each node view as it is destroyed (the canvas's animation
    // player holds plain pointers to the views it moves); null for none.
    using DestroyedObserver = void (*)(const PXMapNode *node);
    static void setDestroyedObserver(DestroyedObserver observer);
    // A new node view bound to the record, without child views; null while
    // no view layer is registered.
    static PXMapNode *initWithNodeModel(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap);
    // The same, with picture, alignment and text loaded later on the main queue.
    static PXMapNode *initWithNodeModelAsyn(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap);
    // The same as initWithNodeModel for a caller that measures the view once
    // its record is loaded whole (the load's tree builder, at the end of each
    // view). Measures of the view while the record loads, of a label that
    // has no text yet, may then be left out.
    static PXMapNode *initWithNodeModelMeasuredLater(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap);
    // Off: the load's tree builder takes none of its shortcuts (measures left
    // to it, one posted event for the blocks the build posts) and builds as
    // any caller would (for tests comparing both).
    static void setLoadShortcutsForTesting(bool enabled);
    static bool loadShortcuts();

    // ---- tree and record ----------------------------------------------
    // Parent view (weak: the parent owns this view); null at the root.
    PXMapNode *supNode() const { return m_supNode; }
    // Links the view under a parent view, which becomes its owner; null
    // unlinks it and hands it to the caller. The child lists are the
    // caller's to change.
    void setSupNode(PXMapNode *parent);

    QList<PXMapNode *> subNodes;            // ordered children
    std::shared_ptr<PXNodeSqliteModel> nodeModel;
    // type, containedMap and lineLayer: with the fields at the start above; leftNodes,
    // rightNodes and text: after the layout fields below.

    virtual void setSubNodes(const QList<PXMapNode *> &nodes) { subNodes = nodes; }
    virtual void setLeftNodes(const QList<PXMapNode *> &nodes) { leftNodes = nodes; }
    virtual void setRightNodes(const QList<PXMapNode *> &nodes) { rightNodes = nodes; }
    virtual void setNodeModel(std::shared_ptr<PXNodeSqliteModel> model) { nodeModel = std::move(model); }
    // Sets the type and passes it on to the bound record (written through
    // when the record's and the store's switches are on); views restyle.
    virtual void setType(int nodeType);

    // ---- layout --------------------------------------------------------
    std::shared_ptr<PXLayoutUtil> layoutUtil;   // this node's engine
    // lineLayer: with the type above.
private:
    // One cache line after the engine: the stamp of the layout rectangle and
    // the kept connector, read together by a pass's connector step.
    quint64 m_rectStamp = 0;
    PXKeptConnector m_keptConnector;

public:
    PXNodeLayoutState layoutState;              // sizes and positions of the last pass
    HeapOptional<PXNodeMoveAnimation> moveAnimation;    // pending, played by the canvas

    // Of the tree and record (declared here, after what every pass reads).
    QList<PXMapNode *> leftNodes;           // root only: left side, in order
    QList<PXMapNode *> rightNodes;          // root only: right side, in order
    QString text;

    bool enough() const { return layoutState.enough; }
    void setEnough(bool value) { layoutState.enough = value; }
    qint64 pageNum() const { return layoutState.pageNum; }
    void setPageNum(qint64 value) { layoutState.pageNum = value; }

    // The frame of the last layout, each component truncated toward zero.
    QRectF newRect() const { return m_newRect; }
    virtual void setNewRect(const QRectF &rect, bool updateUI = false);
    // Changes whenever newRect changes and is never the same for two node
    // views: an equal stamp means the same rectangle as when it was read.
    quint64 rectStamp() const { return m_rectStamp; }

    // The connector kept (see PXKeptConnector); `layer` null when none.
    const PXKeptConnector &keptConnector() const { return m_keptConnector; }
    // Keeps `kept`, linked with the layer's keeper (unlinking any earlier
    // link of either side).
    void keepConnector(const PXKeptConnector &kept);
    // Drops the kept connector and its link.
    void forgetKeptConnector();

    // ---- view --------------------------------------------------------------
    QRectF frame() const override { return m_frame; }
    std::shared_ptr<PXNodeSqliteModel> record() const override { return nodeModel; }
    virtual void setFrame(const QRectF &frame) { m_frame = frame; }
    virtual bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden) { m_hidden = hidden; }
    // The canvas the node view lies on, or null.
    virtual QObject *superview() const { return m_superview; }
    virtual void setSuperview(QObject *view) { m_superview = view; }

    // Size of the content view (text label or picture).
    virtual QSizeF contentViewSize() const = 0;
    // The other objects a layout pass reads of this node (switch, record,
    // connector, content and label views), as addresses for the walks to
    // ask the memory for ahead of time; null where there is none.
    static constexpr int kLayoutParts = 5;
    virtual void layoutParts(const void *(&parts)[kLayoutParts]) const;
    // Places the content view at the rectangle.
    virtual void configContentRect(const QRectF &rect) = 0;

    // Collapse switch; made by the engines on request.
    virtual PXNodeSwitch *nodeSwitch() const { return m_nodeSwitch; }
    virtual PXNodeSwitch *createNodeSwitch(const QRectF &frame);

    // The root's more button; may be absent.
    virtual bool hasMoreBtn() const { return m_moreBtnFrame.has_value(); }
    virtual QRectF moreBtnFrame() const { return m_moreBtnFrame.value_or(QRectF()); }
    virtual void setMoreBtnFrame(const QRectF &frame);

    // Moves to a frame; with animation the move is recorded and the frame is
    // set when the animation ends. An equal frame changes nothing.
    virtual void updateFrame(const QRectF &frame, bool animate);
    // Records a 0.3 s ease-out move by the offset, replacing any pending one.
    virtual void addAnimationWithPositon(const QPointF &offset);
    // Whether this node moves without animation even when asked to animate.
    virtual bool suppressesAnimation() const { return false; }
    // Whether the node's canvas lands its slide from one frame to another
    // (the view could not show it): the node then takes its frame at once,
    // as it would at the end of the slide.
    virtual bool landsSlide(const QRectF &from, const QRectF &to)
    {
        (void)from;
        (void)to;
        return false;
    }
    // End of a recorded animation of the given "animationType".
    virtual void animationDidStop(const QString &animationType);
    // Asks the memory ahead of time for what the end of a move reads of
    // the view: a walk over many moved views calls it some views ahead
    // with `parts` false (the view's own fields), and a few views ahead
    // again with `parts` true (the objects those fields point at). Only a
    // hint: nothing changes.
    virtual void prefetchForMove(bool parts) const;
    // Asks the memory ahead of time for what a child's layout step reads of
    // its parent: the parent link, the layout rectangle and its stamp. A
    // large map's walk reaches a parent's first child long after the
    // parent itself. Only a hint: nothing changes.
    void prefetchAsParent() const
    {
        prefetchLinkAndStamp();
        __builtin_prefetch(&m_newRect);
        __builtin_prefetch(reinterpret_cast<const char *>(&m_newRect) + sizeof(QRectF) - 1);
    }
    // The same for a child whose connector step reads only the parent's
    // link and stamp (a connector kept unchanged): those lines only.
    void prefetchLinkAndStamp() const
    {
        __builtin_prefetch(&m_supNode);
        __builtin_prefetch(&m_rectStamp);
    }
    // Asks the memory ahead of time for the fields of the view a layout
    // pass's measure reads (the parent link, frame, canvas, switch, type,
    // child list and engine; of a node with children, the print cut too,
    // which the walks ask for apart), and those its placement reads
    // and writes (the parent link, frame, layout rectangle, canvas, type,
    // connector, kept connector and stamp, and the layout state's sizes and
    // laid-out position): those lines only, as a walk over a map larger
    // than the cache is bounded by how many lines it waits for at once.
    // Only hints: nothing changes.
    void prefetchForMeasure() const
    {
        __builtin_prefetch(&m_frame);
        __builtin_prefetch(&m_superview);
        __builtin_prefetch(&type);
        __builtin_prefetch(&subNodes);
        __builtin_prefetch(&layoutUtil);
    }
    void prefetchForPlacement() const
    {
        __builtin_prefetch(&m_newRect);
        __builtin_prefetch(reinterpret_cast<const char *>(&m_newRect) + sizeof(QRectF) - 1);
        __builtin_prefetch(&type);
        __builtin_prefetch(&lineLayer);
        __builtin_prefetch(&m_rectStamp);
        __builtin_prefetch(reinterpret_cast<const char *>(&m_keptConnector) + sizeof(PXKeptConnector) - 1);
        __builtin_prefetch(&layoutState.totalSize, 1);
        __builtin_prefetch(&layoutState.defaultPosition, 1);
    }

    // Expands the node: the switch no longer collapses, children shown.
    virtual void showSubNodes() = 0;
    // Collapses the node: descendants and their connectors hidden.
    virtual void hideAllSubNodes() = 0;
    // Starts the overlay's hover buttons for this node.
    virtual void configShareBtn() = 0;
    // Re-applies a layout type (engine, content width, label gaps).
    virtual void refreshWithLayoutType(int layoutType) = 0;
    // Rebuilds the text drawing when asked, then recomputes the frame.
    virtual void displayRefresh(bool refresh, bool updateUI) = 0;
    // Records whether the node links sub-maps; views also show or hide the
    // sub-map sign.
    void setContainedMap(bool contained) override { containedMap = contained; }
    // Points the picture view at a picture file.
    void beImagePath(const QString &path) override = 0;

private:
    // Deletes the owned child views and their subtrees, deepest first.
    void deleteChildViews();

    HeapOptional<QRectF> m_moreBtnFrame;
};

// The node followed by its descendants, parents before children and
// children in order (collapsed ones included); empty for no node.
std::vector<PXMapNode *> nodesInPreorder(PXMapNode *root);
