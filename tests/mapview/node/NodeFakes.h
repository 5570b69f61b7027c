/*
 * Lets a test drive node views and then read back what they asked for. Settings such as the hover
 * flag, the layout type and the visible rectangle are public members that a test fills in; the
 * getters answer from them, and many setters write them back, so the code under test sees its own
 * changes. The canvas holds its overlay, undo manager and layer host by value, so they live as
 * long as it does. Overlay, delegate and canvas each keep their own log, so call order can be
 * compared within one log but not across them.
 */
#pragma once

// Recording stand-ins for the canvas and its overlay that node views lie
// on, grown from the layout tests' stub canvas: plain state plus a log of
// the calls node views make.

#include "common/widgets/ViewItem.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/node/NodeCanvas.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"

#include <QGraphicsScene>
#include <QObject>
#include <QStringList>

#include <memory>

// Flags are logged as 0 or 1, so setInHover(true) leaves "setInHover:1". The setters for origins,
// rectangles and sign visibility keep the latest value and add nothing to the log.
class RecordingOverlay : public NodeOverlay
{
public:
    // The sizes are fixed, so a test can work out the expected button origins by hand.
    QSizeF shareAddBtnSize() const override { return QSizeF(15, 15); }
    QSizeF shareLabelBtnSize() const override { return QSizeF(15, 15); }
    void setShareAddBtnOrigin(const QPointF &o) override { addOrigin = o; }
    void setShareLabelBtnOrigin(const QPointF &o) override { moreOrigin = o; }
    bool inHover() const override { return hover; }
    // The canvas answers shareAddBtnVisible from this same flag, so a change here shows there at
    // once.
    void setInHover(bool h) override { hover = h; calls << QStringLiteral("setInHover:%1").arg(h); }
    void setShareBtnHidden(bool h) override { calls << QStringLiteral("setShareBtnHidden:%1").arg(h); }
    void setHoverRect(const QRectF &r) override { hoverRect = r; }
    void setHoverContentRect(const QRectF &r) override { hoverContentRect = r; }
    // The argument is logged as passed, and it means hidden: "showHoverView:0" is a request to
    // show the view.
    void showHoverView(bool hidden) override { calls << QStringLiteral("showHoverView:%1").arg(hidden); }
    QSizeF shareSubSignSize() const override { return QSizeF(20, 10); }
    void setShareSubSignFrame(const QRectF &f) override { subSignFrame = f; }
    void setShareSubSignHidden(bool h) override { subSignHidden = h; }
    void setShareInsertSignHidden(bool h) override { insertSignHidden = h; }
    void finishUserGuide() override { calls << QStringLiteral("finishUserGuide"); }
    void startUserGuideAtShareBtnStep() override { calls << QStringLiteral("startUserGuide"); }
    void guideForImageNode(PXMapNode *, const ViewEvent &) override { calls << QStringLiteral("guideForImageNode"); }
    // The node is not recorded, so a test can check the rectangle but not which node was mirrored.
    void setNodeMirrorViewWithNode(PXMapNode *, const QRectF &rect) override
    {
        mirrorRect = rect;
        mirrorShown = true;
        calls << QStringLiteral("mirror");
    }
    void hideMirrorView() override
    {
        // mirrorRect keeps its last value after hiding; check mirrorShown to learn whether the
        // mirror is up.
        mirrorShown = false;
        calls << QStringLiteral("hideMirror");
    }
    void showFormulaBtnAboveNode(PXMapNode *) override { calls << QStringLiteral("showFormulaBtn"); }
    void setShareFormulaBtnHidden(bool h) override { calls << QStringLiteral("formulaBtnHidden:%1").arg(h); }
    void showLatexView() override { calls << QStringLiteral("showLatexView"); }
    void hideLatexView() override { calls << QStringLiteral("hideLatexView"); }

    QPointF addOrigin, moreOrigin;
    QRectF hoverRect, hoverContentRect, subSignFrame, mirrorRect;
    bool hover = false, subSignHidden = true, insertSignHidden = true, mirrorShown = false;
    QStringList calls;
};

class RecordingDelegate : public NodeCanvasDelegate
{
public:
    // Names go to their own list and do not appear in calls.
    void didChangeName(const QString &name) override { names << name; }
    void didChangeUndoManager() override
    {
        ++undoChanges;
        calls << QStringLiteral("didChangeUndoManager");
    }
    void didSelectedMapModel(const PXMapModelPtr &map, const PXNodeModelPtr &node) override
    {
        // Null arguments are accepted: a map named "m" with no node logs
        // "didSelectedMapModel:m:-". Passing both strings to one arg call keeps a "%2" inside a
        // map name from being replaced.
        calls << QStringLiteral("didSelectedMapModel:%1:%2").arg(map ? map->name() : QString(),
                                                                node ? node->identifier() : QStringLiteral("-"));
    }
    // Unlike the selection callback, this one and the next two dereference the map, so it must not
    // be null.
    void didCreateMapModel(const PXMapModelPtr &map) override { calls << QStringLiteral("didCreateMapModel:") + map->name(); }
    void didAddMapModel(const PXMapModelPtr &map) override { calls << QStringLiteral("didAddMapModel:") + map->name(); }
    void deleteMapModel(const PXMapModelPtr &map) override { calls << QStringLiteral("deleteMapModel:") + map->name(); }
    void changeRightMenuState() override { calls << QStringLiteral("changeRightMenuState"); }
    QStringList names;
    QStringList calls;
    int undoChanges = 0;
};

// Gives the views a parent whose coordinates are not flipped, matching the y-up frames used in the
// tests.
class NodeContainer : public ViewItem
{
public:
    bool isFlipped() const override { return false; }
};

// Views, maps and the delegate are held as the test supplies them; the destructor detaches views
// without deleting them. Tests can subclass this to record further requests, such as pictures of
// the canvas.
class RecordingCanvas : public QObject, public NodeCanvas
{
    Q_OBJECT
public:
    RecordingCanvas();
    ~RecordingCanvas() override;

    // ---- LayoutCanvas
    PXMapNode *node() const override { return root; }
    PXMapNode *dragNode() const override { return dragged; }
    bool isQuestionMap() const override { return false; }
    void setNodeInsertEnable(bool) override {}
    bool disableFreshLayout() const override { return false; }
    int layoutType() const override { return type; }
    bool printMode() const override { return false; }
    QColor lineColor() const override { return QColor(40, 90, 160); }
    QSizeF size() const override { return canvasSize; }
    // Comes from visible, not canvasSize. Both start at 2000 by 1500, but setNewSize changes
    // canvasSize alone, so a test that needs a new content size must set visible too.
    QSizeF getContentSize() const override { return visible.size(); }
    void setNewSize(const QSizeF &s) override;
    QObject *scrollView() const override { return nullptr; }
    QList<PXMapNode *> selectedNodes() const override { return selection; }
    // Counts each call, even one that passes the same nodes again. A test that assigns selection
    // directly leaves the counter alone.
    void setSelectedNodes(const QList<PXMapNode *> &nodes) override { selection = nodes; ++selectionChanges; }
    bool shareAddBtnVisible() const override { return overlay.hover; }
    PXMapNode *nearestNode() const override { return nearest; }
    void setNearestNode(PXMapNode *n) override { nearest = n; }
    double nearestDistance() const override { return nearestDist; }
    void setNearestDistance(double d) override { nearestDist = d; }
    ShapeLayerHost &connectorLayer() override { return layers; }
    void beginAnimationGroup() override {}
    void commitAnimationGroup() override {}
    LayoutRecords &records() override;

    // ---- NodeCanvas
    PXMapModelPtr mapModel() const override { return map; }
    NodeCanvasDelegate *canvasDelegate() const override { return delegate; }
    QColor backColor() const override { return back; }
    // The getter is const but callers need to change the overlay, hence the cast. This is valid as
    // long as the canvas object itself is not declared const.
    NodeOverlay *coverView() const override { return const_cast<RecordingOverlay *>(&overlay); }
    UndoManager *undoMG() override { return &undo; }
    void undoGroupWithBlock(const std::function<void()> &task) override;
    PXMapNode *editNode() const override { return edited; }
    void setEditNode(PXMapNode *n) override { edited = n; }
    PXMapNode *hoverNode() const override { return hovered; }
    void setHoverNode(PXMapNode *n) override { hovered = n; }
    void setDragNode(PXMapNode *n) override { dragged = n; }
    PXMapNode *preDragEndNode() const override { return preDragEnd; }
    void setPreDragEndNode(PXMapNode *n) override { preDragEnd = n; }
    bool canMultiSelected() const override { return multi; }
    bool nodeTouched() const override { return touched; }
    void setNodeTouched(bool t) override { touched = t; }
    QRectF selectedRect() const override { return marquee; }
    bool isResizing() const override { return resizing; }
    void setIsResizing(bool r) override { resizing = r; calls << QStringLiteral("setIsResizing:%1").arg(r); }
    // Only noted: the node stays in its tree, and a node passed twice is listed twice.
    void addPreDeleteNode(PXMapNode *n) override { preDeleted << n; }
    QRectF visibleRect() const override { return visible; }
    // Cover and map coordinates coincide here, so overlay positions can be compared with node
    // frames directly.
    YUpPoint convertToCoverViewForMapPoint(YUpPoint p) const override { return p; }
    void scrollToNewRect(const QRectF &, const QRectF &) override { calls << QStringLiteral("scrollToNewRect"); }
    // Logs the source but leaves map untouched, so mapModel keeps returning what the test
    // assigned.
    void loadDataWithMapModel(const PXMapModelPtr &, int source) override
    {
        calls << QStringLiteral("loadData:%1").arg(source);
    }
    void progressAssociatekeyword(const PXAssociateTextInfo &info) override;
    void deleteNodes() override { calls << QStringLiteral("deleteNodes"); }
    void copyNodes() override { calls << QStringLiteral("copyNodes"); }
    void cut() override { calls << QStringLiteral("cut"); }
    void mapNodeAddSubNodes(PXMapNode *parent, const QList<PXMapNode *> &children) override
    {
        calls << QStringLiteral("addSubNodes");
        // The views are not attached to the parent; a later call replaces both recorded values.
        addedParent = parent;
        added = children;
    }
    void canvasMouseDown(const ViewEvent &) override { calls << QStringLiteral("mouseDown"); }
    void canvasMouseDragged(const ViewEvent &) override { calls << QStringLiteral("mouseDragged"); }
    void canvasMouseUp(const ViewEvent &) override { calls << QStringLiteral("mouseUp"); }
    ViewItem *nodeContainer() const override { return container; }

    // Puts a view tree on the canvas: every view a child of the container.
    void show(PXMapNode *rootView);

    PXMapNode *root = nullptr;
    PXMapNode *addedParent = nullptr;
    QList<PXMapNode *> added;
    PXMapNode *dragged = nullptr;
    PXMapNode *edited = nullptr;
    PXMapNode *hovered = nullptr;
    PXMapNode *preDragEnd = nullptr;
    PXMapNode *nearest = nullptr;
    double nearestDist = 0;
    int type = 0;
    QSizeF canvasSize = QSizeF(2000, 1500);
    QRectF visible = QRectF(0, 0, 2000, 1500);
    QRectF marquee;
    QColor back = Qt::white;
    bool multi = false, touched = false, resizing = false;
    int selectionChanges = 0;
    QList<PXMapNode *> selection;
    QList<PXMapNode *> preDeleted;
    QStringList calls;
    QStringList associateTexts;
    PXMapModelPtr map;
    RecordingOverlay overlay;
    // Stays null until a test assigns one, and canvasDelegate then returns null.
    NodeCanvasDelegate *delegate = nullptr;
    UndoManager undo;
    ShapeLayerHost layers;
    QGraphicsScene scene;
    // Owned by the scene once the constructor has added it, so it must not be deleted separately.
    NodeContainer *container = nullptr;

private:
    // Held through the interface, which lets the concrete class stay private to the source file.
    std::unique_ptr<LayoutRecords> m_records;
};
