#pragma once

// What the layout engines, the layout pass and the navigation need of the
// canvas a node view lies on, and of the node records behind the views.
// The canvas implements LayoutCanvas; a node view's superview() is the
// canvas object.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>

class PXMapNode;
class QPainterPath;
class QRectF;
class ShapeLayerHost;

// The node as the engines see it is the node view base itself.
using LayoutNode = PXMapNode;

// Record operations reached from a node view (its bound node record and the
// map that holds it).
class LayoutRecords
{
public:
    virtual ~LayoutRecords() = default;
    // Whether the node's record has a parent record (false at the map's root).
    virtual bool hasParentModel(const PXMapNode &node) const = 0;
    // The record's stored collapsed flag.
    virtual bool hideSubNode(const PXMapNode &node) const = 0;
    virtual void setHideSubNode(PXMapNode &node, bool hide) = 0;
    // Connector style 0 to 3 of the map holding the node.
    virtual int lineType(const PXMapNode &node) const = 0;
    // Whether lineType reads the node's record (its link to the map): a
    // walk over many nodes then asks the memory for those ahead.
    virtual bool lineTypeReadsRecord() const { return false; }
    // Appends the child's record to the parent record's side list (stored).
    virtual void addRightSubNodeModel(PXMapNode &parent, PXMapNode &child) = 0;
    virtual void addLeftSubNodeModel(PXMapNode &parent, PXMapNode &child) = 0;
};

class LayoutCanvas
{
public:
    virtual ~LayoutCanvas() = default;

    virtual PXMapNode *node() const = 0;                 // root node view
    virtual PXMapNode *dragNode() const = 0;
    virtual bool isQuestionMap() const = 0;
    virtual void setNodeInsertEnable(bool enable) = 0;
    virtual bool disableFreshLayout() const = 0;
    virtual int layoutType() const = 0;                  // 0, 1, 2
    virtual bool printMode() const = 0;
    virtual QColor lineColor() const = 0;

    virtual QSizeF size() const = 0;                     // canvas width and height
    virtual QSizeF getContentSize() const = 0;           // visible area of the scroll view
    virtual void setNewSize(const QSizeF &size) = 0;     // resizes canvas and overlay
    virtual QObject *scrollView() const = 0;             // enclosing scroll view, or null

    virtual QList<PXMapNode *> selectedNodes() const = 0;
    virtual void setSelectedNodes(const QList<PXMapNode *> &nodes) = 0;
    virtual bool shareAddBtnVisible() const = 0;         // overlay's add-child button shown

    virtual PXMapNode *nearestNode() const = 0;
    virtual void setNearestNode(PXMapNode *node) = 0;
    virtual double nearestDistance() const = 0;
    virtual void setNearestDistance(double distance) = 0;

    virtual ShapeLayerHost &connectorLayer() = 0;        // beneath every node view
    virtual void beginAnimationGroup() = 0;
    virtual void commitAnimationGroup() = 0;
    // A slide of a layout pass's animation that the view could not show is
    // not played: the node view takes its frame, or the connector its path,
    // at once. The canvas answers whether it lands the slide so, and plays
    // it after all should the view come over its way before the animation
    // ends. A canvas that cannot tell plays every slide.
    // The slide of a node view from one frame to another.
    virtual bool landsNodeSlide(PXMapNode *node, const QRectF &from, const QRectF &to)
    {
        (void)node;
        (void)from;
        (void)to;
        return false;
    }
    // The slide of a node's connector from its path to `path`; true when
    // the canvas gave the connector `path`.
    virtual bool landsConnectorSlide(PXMapNode *node, const QPainterPath &path)
    {
        (void)node;
        (void)path;
        return false;
    }

    virtual LayoutRecords &records() = 0;
};

// The canvas a node view lies on, or null.
LayoutCanvas *layoutCanvasOf(const PXMapNode *node);

// The superview as a canvas of the given interface, or null. A pass asks
// once per node for the same canvas: the last answer is remembered while
// that object lives.
template <class Canvas>
Canvas *superviewAsCanvas(QObject *view)
{
    if (!view)
        return nullptr;
    thread_local QPointer<QObject> lastView;
    thread_local Canvas *lastCanvas = nullptr;
    if (lastView.data() == view)
        return lastCanvas;
    lastCanvas = dynamic_cast<Canvas *>(view);
    lastView = view;
    return lastCanvas;
}
