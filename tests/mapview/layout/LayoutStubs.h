#pragma once

// Stand-ins for node views, the canvas and the node records, with fixed
// content sizes, for the layout tests, the render program and the bench.

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QHash>
#include <QObject>

#include <memory>

class StubRecords : public LayoutRecords
{
public:
    bool hasParentModel(const PXMapNode &node) const override;
    bool hideSubNode(const PXMapNode &node) const override { return hidden.value(&node, false); }
    void setHideSubNode(PXMapNode &node, bool hide) override { hidden[&node] = hide; }
    int lineType(const PXMapNode &) const override { return mapLineType; }
    void addRightSubNodeModel(PXMapNode &parent, PXMapNode &child) override;
    void addLeftSubNodeModel(PXMapNode &parent, PXMapNode &child) override;

    int mapLineType = 0;
    QHash<const PXMapNode *, bool> hidden;
    QHash<const PXMapNode *, bool> parentModel;     // overrides "has a parent view"
    QList<PXMapNode *> rightAdded;
    QList<PXMapNode *> leftAdded;
};

class StubCanvas : public QObject, public LayoutCanvas
{
    Q_OBJECT
public:
    PXMapNode *node() const override { return root; }
    PXMapNode *dragNode() const override { return dragged; }
    bool isQuestionMap() const override { return questionMap; }
    void setNodeInsertEnable(bool enable) override { nodeInsertEnable = enable; }
    bool disableFreshLayout() const override { return freshLayoutDisabled; }
    int layoutType() const override { return type; }
    bool printMode() const override { return printing; }
    QColor lineColor() const override { return color; }
    QSizeF size() const override { return canvasSize; }
    QSizeF getContentSize() const override { return visibleSize; }
    void setNewSize(const QSizeF &size) override { canvasSize = size; ++newSizeCalls; }
    QObject *scrollView() const override { return scroll; }
    QList<PXMapNode *> selectedNodes() const override { return selection; }
    void setSelectedNodes(const QList<PXMapNode *> &nodes) override { selection = nodes; }
    bool shareAddBtnVisible() const override { return addButtonShown; }
    PXMapNode *nearestNode() const override { return nearest; }
    void setNearestNode(PXMapNode *node) override { nearest = node; }
    double nearestDistance() const override { return nearestDist; }
    void setNearestDistance(double distance) override { nearestDist = distance; }
    ShapeLayerHost &connectorLayer() override { return layers; }
    void beginAnimationGroup() override { ++groupsBegun; }
    void commitAnimationGroup() override { ++groupsCommitted; }
    LayoutRecords &records() override { return stubRecords; }

    PXMapNode *root = nullptr;
    PXMapNode *dragged = nullptr;
    bool questionMap = false;
    bool nodeInsertEnable = false;
    bool freshLayoutDisabled = false;
    int type = 0;
    bool printing = false;
    QColor color = QColor(40, 90, 160);
    QSizeF canvasSize = QSizeF(1000, 800);
    QSizeF visibleSize = QSizeF(600, 400);
    int newSizeCalls = 0;
    QObject *scroll = nullptr;
    QList<PXMapNode *> selection;
    bool addButtonShown = false;
    PXMapNode *nearest = nullptr;
    double nearestDist = 0;
    ShapeLayerHost layers;
    int groupsBegun = 0;
    int groupsCommitted = 0;
    StubRecords stubRecords;
};

class StubNode : public PXMapNode
{
    Q_OBJECT
public:
    explicit StubNode(const QSizeF &content) : content(content) {}

    // The frame setter lays out the node's inside, as a node view does.
    void setFrame(const QRectF &frame) override;
    QSizeF contentViewSize() const override { return content; }
    // The content size is a part a pass reads, as a node view's content view.
    void layoutParts(const void *(&parts)[kLayoutParts]) const override
    {
        PXMapNode::layoutParts(parts);
        parts[3] = &content;
    }
    void configContentRect(const QRectF &rect) override { contentRect = rect; }
    void showSubNodes() override;
    void hideAllSubNodes() override;
    void configShareBtn() override { ++shareBtnCalls; }
    void refreshWithLayoutType(int layoutType) override;
    void displayRefresh(bool, bool) override {}
    void setContainedMap(bool contained) override { containedMap = contained; }
    void beImagePath(const QString &path) override { imagePath = path; }

    QSizeF content;
    QRectF contentRect;
    int shareBtnCalls = 0;
    int showSubNodesCalls = 0;
    bool containedMap = false;
    QString imagePath;
};

// A map of stub nodes on a stub canvas. The map owns the root view, every
// other view is owned by its parent view; all live as long as the map.
class StubMap
{
public:
    explicit StubMap(int layoutType = 0);

    StubNode *root() const { return m_root.get(); }
    // Adds a child; the type defaults by depth (main under the root, normal deeper).
    StubNode *add(PXMapNode *parent, const QSizeF &content, int type = -1);
    // Sets a new layout type on the canvas and every node's engine.
    void setLayoutType(int layoutType);
    // Collapses a node through its switch.
    void collapse(StubNode *node);
    void layout(bool animate = false);

    StubCanvas canvas;

private:
    StubNode *make(const QSizeF &content, int type);

    std::unique_ptr<StubNode> m_root;
};

// Applies the end values of every recorded animation in the subtree.
void finishAnimations(PXMapNode *node);

// A 30-node map as it comes from loading: fresh views, no frames, no
// switches yet; six main nodes with 2 to 4 children of varied sizes, the
// first child of each with a child of its own.
void buildThirtyNodeMap(StubMap &map);
