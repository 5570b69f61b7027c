/*
 * Carries the canvas's node commands over to the node views. Each method casts its PXMapNode to a
 * PXMapNodeView through viewOf and forwards to that view; when the cast gives null, commands do
 * nothing and queries return a fixed answer. The class holds no state, so the work and its effects
 * live in the node views. The calls that put nodes on the canvas first hand the canvas's layout
 * type to the views, because the views measure with it.
 */
#include "mapview/NodeViewOps.h"

#include "common/PXSkinManager.h"
#include "mapview/PXMapView.h"
#include "mapview/layout/LayoutCanvas.h"
#include "mapview/node/PXMapNodeView.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/CachedCast.h"

#include <vector>

namespace {

// Drops const so that the const queries and the commands can share one lookup. The result may be
// null, so callers test it before use.
PXMapNodeView *viewOf(const PXMapNode *node)
{
    return cachedDynamicCast<PXMapNodeView>(const_cast<PXMapNode *>(node));
}

} // namespace

namespace {

// The layout pass measures with the canvas's layout type.
void setLayoutTypeOfSubtree(PXMapNode *node, const PXMapView *canvas)
{
    // Without a canvas there is no layout type to take, so the views keep the one they have. Nodes
    // in the subtree that are not node views are passed over, but the walk still reaches the nodes
    // below them.
    if (canvas)
        for (PXMapNode *n : nodesInPreorder(node))
            if (PXMapNodeView *v = viewOf(n))
                v->setLayoutUtilWithLayoutType(canvas->layoutType());
}

} // namespace

void NodeViewOps::showAtView(PXMapNode *node, PXMapView *canvas, bool hidden)
{
    PXMapNodeView *view = viewOf(node);
    if (!view)
        return;
    // This has to come before the view's own showAtView: the layout done there would otherwise
    // measure with the type left from earlier.
    setLayoutTypeOfSubtree(node, canvas);
    view->showAtView(canvas, hidden);
}

void NodeViewOps::attachTree(PXMapNode *node, PXMapView *canvas, bool hidden, std::vector<PXMapNode *> &attached)
{
    PXMapNodeView *view = viewOf(node);
    if (!view)
        return;
    // Same preparation as in showAtView, for the whole subtree, since attachTree also handles
    // every level in one call.
    setLayoutTypeOfSubtree(node, canvas);
    view->attachTree(canvas, hidden, attached);
}

bool NodeViewOps::attachAtView(PXMapNode *node, PXMapView *canvas, bool hidden, bool hideSelf, bool &childrenHidden)
{
    PXMapNodeView *view = viewOf(node);
    // Set before the null test so that the caller reads a defined value even when the node has no
    // view.
    childrenHidden = hidden;
    if (!view)
        return false;
    // Only this node gets the layout type, not its subtree: the children are attached by later
    // calls, which set it for themselves.
    if (canvas)
        view->setLayoutUtilWithLayoutType(canvas->layoutType());
    const bool children = view->attachAtView(canvas, false, hidden, childrenHidden);
    // hidden concerns the children and hideSelf the node itself, so the node is hidden separately,
    // once it has been attached.
    if (hideSelf)
        view->setHidden(true);
    return children;
}

void NodeViewOps::addToContainer(PXMapNode *node, PXMapView *canvas)
{
    if (PXMapNodeView *view = viewOf(node))
        view->addToContainer(canvas);
}

void NodeViewOps::refreshOneFont(PXMapNode *node, bool updateFont)
{
    // The first argument, false, keeps the refresh to this node; refreshFontWithSubNodeFresh
    // passes true to include the nodes below. Without this override the base class would refresh
    // the whole subtree.
    if (PXMapNodeView *view = viewOf(node))
        view->refreshFontWithSubNodeFresh2(false, updateFont);
}

void NodeViewOps::remove(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->remove();
}

void NodeViewOps::removeFromSuperNode(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->removeFromSuperNode();
}

void NodeViewOps::paste(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->paste();
}

void NodeViewOps::hideAllChild(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->hideAllChild();
}

void NodeViewOps::showAllChild(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->showAllChild();
}

void NodeViewOps::findLossNode(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->findLossNode();
}

void NodeViewOps::endEditing(PXMapNode *node)
{
    if (PXMapNodeView *view = viewOf(node))
        view->endEditing();
}

void NodeViewOps::setSelected(PXMapNode *node, bool selected)
{
    if (PXMapNodeView *view = viewOf(node))
        view->isSelected(selected);
}

bool NodeViewOps::isSelected(const PXMapNode *node) const
{
    PXMapNodeView *view = viewOf(node);
    // A node without a view counts as not selected.
    return view && view->isSelectedState();
}

bool NodeViewOps::labelHidden(const PXMapNode *node) const
{
    PXMapNodeView *view = viewOf(node);
    // A missing view or label counts as hidden, so a caller that gets false may rely on a label
    // being there.
    return !view || !view->functionLabel() || view->functionLabel()->isHidden();
}

bool NodeViewOps::contentContains(const PXMapNode *node, const QPointF &canvasPoint) const
{
    PXMapNodeView *view = viewOf(node);
    // Without a content view the node's whole frame is the hit area; a null node contains nothing.
    if (!view || !view->contentView())
        return node && node->frame().contains(canvasPoint);
    // The content view's frame is relative to the node, so it is moved by the node's origin to
    // reach canvas space. With a node at (100, 50) and content at (5, 10) sized 80 by 20, the
    // tested area runs from (105, 60) to (185, 80).
    const QRectF content = view->contentView()->frame().translated(view->frame().topLeft());
    return content.contains(canvasPoint);
}

void NodeViewOps::restoreLabelOpacity(PXMapNode *node)
{
    // Undoes the fade to 0.05 that PXCoverView::setNodeMirrorViewWithNode puts on the label of a
    // dragged node.
    if (PXMapNodeView *view = viewOf(node))
        if (view->functionLabel())
            view->functionLabel()->setAlphaValue(1.0);
}

void NodeViewOps::refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont)
{
    if (PXMapNodeView *view = viewOf(root))
        view->refreshFontWithSubNodeFresh2(true, updateFont);
}

void NodeViewOps::changeSkinWithRefreshFont(PXMapNode *root, bool updateFont)
{
    if (PXMapNodeView *view = viewOf(root))
        view->changeSkinWithRefreshFontWithSubNodeFresh(true, updateFont);
}

void NodeViewOps::resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex)
{
    PXMapNodeView *view = viewOf(root);
    // The skin list depends on the layout type, which comes from the canvas the root sits on. A
    // root that is on no canvas is left unchanged.
    LayoutCanvas *canvas = layoutCanvasOf(root);
    if (!view || !canvas)
        return;
    const QList<PXSkinModel> &list = PXSkinManager::shareManager()->skinModelsForLayoutType(canvas->layoutType());
    // An index outside the list, such as -1 or the list's size, leaves the current skin in place.
    if (skinListIndex >= 0 && skinListIndex < list.size())
        view->resetPreferenceWithSkinModel(list[skinListIndex]);
}

void NodeViewOps::loadAllImageURL(PXMapNode *root)
{
    if (PXMapNodeView *view = viewOf(root))
        view->loadAllImageURL();
}

void NodeViewOps::setPreviewMode(PXMapNode *root, bool preview)
{
    // The view sets its whole subtree: once from the top, not once a level
    // (which costs the square of a deep tree's depth).
    if (PXMapNodeView *view = viewOf(root))
        view->setPreviewMode(preview);
}

void NodeViewOps::showVisiableNode(PXMapNode *node, bool visible)
{
    if (PXMapNodeView *view = viewOf(node))
        view->showVisiableNode(visible);
}

void NodeViewOps::setIsContentMapNode(PXMapNode *root, bool contentMap)
{
    if (PXMapNodeView *view = viewOf(root))
        view->setIsContentMapNode(contentMap);
}

void NodeViewOps::setContentsScale(PXMapNode *, double)
{
    // Scene items are painted at the viewing widget's device pixel ratio
    // and zoom; a node view keeps no backing store of its own to rescale.
}

void NodeViewOps::finishDrag(PXMapNode *node)
{
    PXMapNodeView *view = viewOf(node);
    if (!view)
        return;
    view->dragging = false;
    view->setAlphaValue(1.0);
    PXFunctionLabel *label = view->functionLabel();
    if (label)
        label->setAlphaValue(1.0);
    // Applies the look again for the selection state the view already has; the state itself does
    // not change.
    view->configSelectedAppearanceForState(view->isSelectedState());
    // The root has no supNode, so its label is not made resizable here. A label being edited is
    // also left as it is.
    if (view->supNode() && label && view->type != PXMapNode::Picture && !view->isEditing())
        label->setResizable(true);
}

void NodeViewOps::insertLatex(PXMapNode *node, const QString &latex, qint64 moves, const QString &originText,
                              bool picked)
{
    PXMapNodeView *view = viewOf(node);
    PXFunctionLabel *label = view ? view->functionLabel() : nullptr;
    if (!label)
        return;
    // originText matters only for a picked suggestion, where it names the text to replace; for a
    // palette symbol it is ignored.
    if (picked)
        label->insertLatex(latex, moves, originText);
    else
        label->insertLatex(latex, moves);
}

bool NodeViewOps::labelUndo(PXMapNode *node, bool redo)
{
    PXMapNodeView *view = viewOf(node);
    PXFunctionLabel *label = view ? view->functionLabel() : nullptr;
    if (!label)
        return false;
    if (redo)
        label->redo();
    else
        label->undo();
    // True says that the label exists and was asked, not that there was a step to undo or redo.
    // Use labelCanUndo to learn that.
    return true;
}

bool NodeViewOps::labelCanUndo(const PXMapNode *node, bool redo) const
{
    PXMapNodeView *view = viewOf(node);
    PXFunctionLabel *label = view ? view->functionLabel() : nullptr;
    if (!label)
        return false;
    // One flag serves both directions: redo true asks about redo, false about undo.
    return redo ? label->canRedo() : label->canUndo();
}
