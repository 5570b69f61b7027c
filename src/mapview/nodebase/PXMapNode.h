#pragma once

// The view of one node on a map, as the document model, the layout engines
// and the layout pass see it. The concrete node views derive from it; plain
// data lives in plain members, view behaviour in virtual functions.
//
// Geometry is the canvas's: x to the right, y upward, a rectangle's origin is
// its lower-left corner.

#include "model/PXNodeViewInterface.h"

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

class PXNodeSqliteModel;
class PXLayoutUtil;
class ShapeLayer;

// Ease-out timing of layout animations: the cubic Bézier (0, 0, 0.58, 1).
QEasingCurve pxEaseOutCurve();

// The collapse switch of a node. `hideSubNode` tells whether the node's
// children are collapsed; the engines set its frame and hidden state.
class PXNodeSwitch : public QObject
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
    QEasingCurve timing = pxEaseOutCurve();
    bool fillForwards = true;
    bool removedOnCompletion = false;
};

class PXMapNode : public PXNodeViewInterface
{
    Q_OBJECT
public:
    enum NodeType { Root = 0, Main = 1, Normal = 2, Annotation = 3, Picture = 4 };

    explicit PXMapNode(QObject *parent = nullptr);
    ~PXMapNode() override;

    // Node views are made by the view layer, which registers how: the record,
    // question-map mode, and whether picture, alignment and text load later.
    using NodeViewFactory =
        std::function<PXMapNode *(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap, bool deferred)>;
    static void setNodeViewFactory(NodeViewFactory factory);
    // A new node view bound to the record, without child views; null while
    // no view layer is registered.
    static PXMapNode *initWithNodeModel(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap);
    // The same, with picture, alignment and text loaded later on the main queue.
    static PXMapNode *initWithNodeModelAsyn(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap);

    // ---- tree and record ----------------------------------------------
    QPointer<PXMapNode> supNode;            // parent view; null at the root
    QList<PXMapNode *> subNodes;            // ordered children
    QList<PXMapNode *> leftNodes;           // root only: left side, in order
    QList<PXMapNode *> rightNodes;          // root only: right side, in order
    std::shared_ptr<PXNodeSqliteModel> nodeModel;
    QString text;
    int type = Normal;                      // NodeType code 0 to 4
    bool containedMap = false;              // the node links sub-maps

    virtual void setSubNodes(const QList<PXMapNode *> &nodes) { subNodes = nodes; }
    virtual void setLeftNodes(const QList<PXMapNode *> &nodes) { leftNodes = nodes; }
    virtual void setRightNodes(const QList<PXMapNode *> &nodes) { rightNodes = nodes; }
    virtual void setNodeModel(std::shared_ptr<PXNodeSqliteModel> model) { nodeModel = std::move(model); }
    // Sets the type and passes it on to the bound record (written through
    // when the record's and the store's switches are on); views restyle.
    virtual void setType(int nodeType);

    // ---- layout state --------------------------------------------------
    std::shared_ptr<PXLayoutUtil> layoutUtil;   // this node's engine
    std::shared_ptr<ShapeLayer> lineLayer;      // connector to the parent; null until made
    bool shouldUpdateLine = false;
    QSizeF totalSize;
    QSizeF subTotalSize;
    double gap = 0;
    QSizeF rightTotalSize;
    QSizeF leftTotalSize;
    QSizeF rightSubTotalSize;
    QSizeF leftSubTotalSize;
    double firstSubNodeHeight = 0;
    double lastSubNodeHeight = 0;
    double firstLeftSubNodeHeight = 0;
    double lastLeftSubNodeHeight = 0;
    bool enough = false;                        // cut off to a print page of its own
    int orientation = 0;                        // 2 right of the parent, 1 otherwise
    QPointF defaultPosition;                    // laid-out position
    QPointF sourcePosition;                     // origin when a drag started
    qint64 pageNum = 0;
    std::optional<PXNodeMoveAnimation> moveAnimation;   // pending, played by the canvas

    void setEnough(bool value) { enough = value; }

    // The frame of the last layout, each component truncated toward zero.
    QRectF newRect() const { return m_newRect; }
    virtual void setNewRect(const QRectF &rect, bool updateUI = false);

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
    // End of a recorded animation of the given "animationType".
    virtual void animationDidStop(const QString &animationType);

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
    QRectF m_frame;
    QRectF m_newRect;
    bool m_hidden = false;
    QPointer<QObject> m_superview;
    PXNodeSwitch *m_nodeSwitch = nullptr;
    std::optional<QRectF> m_moreBtnFrame;
};
