/*
 * Builds small node trees on a stub canvas so that the layout code can run without real views or a
 * database. StubMap creates the root, links further nodes under it and starts a layout pass from
 * there; StubNode passes its frames on to the layout engine, and StubRecords notes which children
 * were added to which side. The engine is chosen from the canvas type, so that type has to be set
 * before the first node is made.
 */
#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"

bool StubRecords::hasParentModel(const PXMapNode &node) const
{
    const auto it = parentModel.constFind(&node);
    // An entry in parentModel overrides the answer, even with false. Nodes without one count as
    // having a parent model when they have a parent node.
    return it != parentModel.cend() ? it.value() : node.supNode() != nullptr;
}

void StubRecords::addRightSubNodeModel(PXMapNode &, PXMapNode &child)
{
    rightAdded.append(&child);
}

void StubRecords::addLeftSubNodeModel(PXMapNode &, PXMapNode &child)
{
    leftAdded.append(&child);
}

void StubNode::setFrame(const QRectF &frame)
{
    PXMapNode::setFrame(frame);
    // A node has no engine until make() assigns one, so a frame set before that is only stored.
    if (layoutUtil)
        layoutUtil->configNodeFrameForNode(this, frame);
}

void StubNode::showSubNodes()
{
    ++showSubNodesCalls;
    if (PXNodeSwitch *nodeSwitch = this->nodeSwitch())
        nodeSwitch->setHideSubNode(false);
    // Only the direct children are shown here, whereas hideAllSubNodes() goes through the whole
    // subtree and its lines.
    for (PXMapNode *child : std::as_const(subNodes))
        child->setHidden(false);
}

void StubNode::hideAllSubNodes()
{
    PXNodeSwitch *nodeSwitch = this->nodeSwitch();
    // A node that never had a switch gets one here, since the collapsed state is kept in it.
    if (!nodeSwitch)
        nodeSwitch = createNodeSwitch(QRectF(0, 0, 15, 15));
    nodeSwitch->setHideSubNode(true);
    QList<PXMapNode *> pending = subNodes;
    while (!pending.isEmpty()) {
        PXMapNode *node = pending.takeLast();
        node->setHidden(true);
        if (node->lineLayer)
            node->lineLayer->setHidden(true);
        pending.append(node->subNodes);
    }
}

void StubNode::refreshWithLayoutType(int layoutType)
{
    setLayoutUtilWithLayoutType(*this, layoutType);
}

StubMap::StubMap(int layoutType)
{
    // make() reads the type while m_root is still null, which is how the root gets an engine of
    // its own.
    canvas.type = layoutType;
    m_root.reset(make(QSizeF(80, 24), PXMapNode::Root));
    canvas.root = m_root.get();
}

StubNode *StubMap::make(const QSizeF &content, int type)
{
    auto *node = new StubNode(content);
    node->type = type;
    // The views of a map share the root's engine.
    node->layoutUtil = m_root ? m_root->layoutUtil : PXLayoutUtil::layoutUtilForType(canvas.type);
    node->setSuperview(&canvas);
    return node;
}

StubNode *StubMap::add(PXMapNode *parent, const QSizeF &content, int type)
{
    if (type < 0)
        type = parent->supNode() ? PXMapNode::Normal : PXMapNode::Main;
    StubNode *node = make(content, type);
    node->setSupNode(parent);
    parent->subNodes.append(node);
    return node;
}

void StubMap::setLayoutType(int layoutType)
{
    canvas.type = layoutType;
    QList<PXMapNode *> pending{m_root.get()};
    while (!pending.isEmpty()) {
        PXMapNode *node = pending.takeLast();
        node->refreshWithLayoutType(layoutType);
        pending.append(node->subNodes);
    }
}

void StubMap::collapse(StubNode *node)
{
    node->hideAllSubNodes();
}

void StubMap::layout(bool animate)
{
    updateLayoutWithOrigin(*m_root, QPointF(0, 0), animate);
}

void finishAnimations(PXMapNode *node)
{
    QList<PXMapNode *> pending{node};
    while (!pending.isEmpty()) {
        PXMapNode *current = pending.takeLast();
        // Ends a running move at once through the node's own stop handler. Children are collected
        // afterwards, so the walk follows the tree as the handler leaves it.
        if (current->moveAnimation)
            current->animationDidStop(current->moveAnimation->animationType);
        if (current->lineLayer)
            current->lineLayer->finishAnimation();
        pending.append(current->subNodes);
    }
}

void buildThirtyNodeMap(StubMap &map)
{
    StubNode *root = map.root();
    root->text = QStringLiteral("Loaded map");
    const int children[] = {3, 2, 4, 3, 2, 3};
    int made = 1;
    for (int m = 0; m < 6; ++m) {
        // The remainders vary the sizes in a repeatable way: m = 5 gives a width of 70 + 45 % 40 =
        // 75 and a height of 22 + 14 = 36.
        StubNode *main = map.add(root, QSizeF(70 + m * 9 % 40, 22 + m % 2 * 14));
        main->text = QStringLiteral("Main %1").arg(m + 1);
        ++made;
        for (int c = 0; c < children[m]; ++c) {
            StubNode *child = map.add(main, QSizeF(40 + (m + c) * 13 % 70, 18 + c % 3 * 10));
            child->text = QStringLiteral("%1.%2").arg(m + 1).arg(c + 1);
            ++made;
            // Six grandchildren: under the first child of every main node.
            if (c == 0) {
                StubNode *grandChild = map.add(child, QSizeF(50, 20));
                grandChild->text = QStringLiteral("%1.%2.1").arg(m + 1).arg(c + 1);
                ++made;
            }
        }
    }
    // One root, 6 main nodes, 17 children and 6 grandchildren make 30. Changing the children table
    // breaks this sum.
    Q_ASSERT(made == 30);
    (void)made;
}
