/*
 * Backs the test canvas with real node records and a real graphics scene, so layout code changes
 * the same models a test inspects. The constructor puts one container item into the scene, show
 * walks a view tree onto the canvas, and the destructor takes the views off again before the scene
 * goes.
 */
#include "NodeFakes.h"

#include "formulaassist/PXAssociateTextInfo.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"

namespace {
// The records side of a real map: the node records behind the views.
class ModelRecords : public LayoutRecords
{
public:
    bool hasParentModel(const PXMapNode &node) const override
    {
        return node.nodeModel && !node.nodeModel->parentIdentifier().isEmpty();
    }
    bool hideSubNode(const PXMapNode &node) const override { return node.nodeModel && node.nodeModel->hideSubNode(); }
    void setHideSubNode(PXMapNode &node, bool hide) override
    {
        // A view without a record drops the write, just as the readers above answer false for it.
        if (node.nodeModel)
            node.nodeModel->setHideSubNode(hide);
    }
    int lineType(const PXMapNode &) const override { return 0; }
    void addRightSubNodeModel(PXMapNode &parent, PXMapNode &child) override
    {
        if (parent.nodeModel && child.nodeModel)
            parent.nodeModel->addRightSubNodeModel(child.nodeModel);
    }
    void addLeftSubNodeModel(PXMapNode &parent, PXMapNode &child) override
    {
        if (parent.nodeModel && child.nodeModel)
            parent.nodeModel->addLeftSubNodeModel(child.nodeModel);
    }
};
} // namespace

RecordingCanvas::RecordingCanvas() : m_records(std::make_unique<ModelRecords>())
{
    container = new NodeContainer;
    container->setFrame(QRectF(QPointF(0, 0), canvasSize));
    scene.addItem(container);
    undo.setGroupsByEvent(false);
}

RecordingCanvas::~RecordingCanvas()
{
    // The views belong to the test; take them off the scene first.
    for (ViewItem *child : container->subviews())
        child->setParentItem(nullptr);
    // Detached children stay in the scene as top-level items, and a QGraphicsScene deletes the
    // items it still holds. The container is left in place so that the scene deletes it.
    for (QGraphicsItem *item : scene.items())
        if (!item->parentItem() && item != container)
            scene.removeItem(item);
}

void RecordingCanvas::setNewSize(const QSizeF &s)
{
    canvasSize = s;
    container->setFrame(QRectF(QPointF(0, 0), s));
}

LayoutRecords &RecordingCanvas::records()
{
    return *m_records;
}

void RecordingCanvas::undoGroupWithBlock(const std::function<void()> &task)
{
    undo.beginUndoGrouping();
    task();
    undo.endUndoGrouping();
}

void RecordingCanvas::progressAssociatekeyword(const PXAssociateTextInfo &info)
{
    associateTexts << info.associateText();
}

void RecordingCanvas::show(PXMapNode *rootView)
{
    root = rootView;
    // The walk follows subNodes without looking at the collapsed state. rootView must not be null,
    // because the first round dereferences it.
    QList<PXMapNode *> stack{rootView};
    while (!stack.isEmpty()) {
        PXMapNode *n = stack.takeLast();
        n->setSuperview(this);
        for (PXMapNode *c : n->subNodes)
            stack.append(c);
    }
}
