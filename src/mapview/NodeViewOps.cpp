#include "mapview/NodeViewOps.h"

#include "common/PXSkinManager.h"
#include "mapview/layout/LayoutCanvas.h"
#include "mapview/node/PXMapNodeView.h"
#include "richtext/label/PXFunctionLabel.h"

#include <vector>

namespace {

PXMapNodeView *viewOf(const PXMapNode *node)
{
    return dynamic_cast<PXMapNodeView *>(const_cast<PXMapNode *>(node));
}

std::vector<PXMapNode *> subtree(PXMapNode *root)
{
    std::vector<PXMapNode *> out;
    std::vector<PXMapNode *> stack{root};
    while (!stack.empty()) {
        PXMapNode *n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (auto it = n->subNodes.rbegin(); it != n->subNodes.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

} // namespace

void NodeViewOps::setSelected(PXMapNode *node, bool selected)
{
    RecordingNodeOps::setSelected(node, selected);
    if (PXMapNodeView *view = viewOf(node))
        view->isSelected(selected);
}

bool NodeViewOps::labelHidden(const PXMapNode *node) const
{
    if (PXMapNodeView *view = viewOf(node))
        return !view->functionLabel() || view->functionLabel()->isHidden();
    return RecordingNodeOps::labelHidden(node);
}

bool NodeViewOps::contentContains(const PXMapNode *node, const QPointF &canvasPoint) const
{
    PXMapNodeView *view = viewOf(node);
    if (!view || !view->contentView())
        return RecordingNodeOps::contentContains(node, canvasPoint);
    const QRectF content = view->contentView()->frame().translated(view->frame().topLeft());
    return content.contains(canvasPoint);
}

void NodeViewOps::restoreLabelOpacity(PXMapNode *node)
{
    RecordingNodeOps::restoreLabelOpacity(node);
    if (PXMapNodeView *view = viewOf(node))
        if (view->functionLabel())
            view->functionLabel()->setAlphaValue(1.0);
}

void NodeViewOps::refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont)
{
    if (PXMapNodeView *view = viewOf(root))
        view->refreshFontWithSubNodeFresh2(true, updateFont);
    else
        RecordingNodeOps::refreshFontWithSubNodeFresh(root, updateFont);
}

void NodeViewOps::changeSkinWithRefreshFont(PXMapNode *root, bool updateFont)
{
    if (PXMapNodeView *view = viewOf(root))
        view->changeSkinWithRefreshFontWithSubNodeFresh(true, updateFont);
    else
        RecordingNodeOps::changeSkinWithRefreshFont(root, updateFont);
}

void NodeViewOps::resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex)
{
    PXMapNodeView *view = viewOf(root);
    LayoutCanvas *canvas = layoutCanvasOf(root);
    if (!view || !canvas) {
        RecordingNodeOps::resetPreferenceWithSkinModel(root, skinListIndex);
        return;
    }
    const QList<PXSkinModel> &list = PXSkinManager::shareManager()->skinModelsForLayoutType(canvas->layoutType());
    if (skinListIndex >= 0 && skinListIndex < list.size())
        view->resetPreferenceWithSkinModel(list[skinListIndex]);
}

void NodeViewOps::loadAllImageURL(PXMapNode *root)
{
    if (PXMapNodeView *view = viewOf(root))
        view->loadAllImageURL();
    else
        RecordingNodeOps::loadAllImageURL(root);
}

void NodeViewOps::setPreviewMode(PXMapNode *root, bool preview)
{
    RecordingNodeOps::setPreviewMode(root, preview);
    for (PXMapNode *n : subtree(root))
        if (PXMapNodeView *view = viewOf(n))
            view->setPreviewMode(preview);
}

void NodeViewOps::showVisiableNode(PXMapNode *node, bool visible)
{
    RecordingNodeOps::showVisiableNode(node, visible);
    if (PXMapNodeView *view = viewOf(node))
        view->showVisiableNode(visible);
}

void NodeViewOps::setIsContentMapNode(PXMapNode *root, bool contentMap)
{
    RecordingNodeOps::setIsContentMapNode(root, contentMap);
    if (PXMapNodeView *view = viewOf(root))
        view->setIsContentMapNode(contentMap);
}

bool NodeViewOps::labelUndo(PXMapNode *node, bool redo)
{
    PXMapNodeView *view = viewOf(node);
    if (!view)
        return RecordingNodeOps::labelUndo(node, redo);
    PXFunctionLabel *label = view->functionLabel();
    if (!label)
        return false;
    if (redo)
        label->redo();
    else
        label->undo();
    return true;
}

bool NodeViewOps::labelCanUndo(const PXMapNode *node, bool redo) const
{
    PXMapNodeView *view = viewOf(node);
    if (!view)
        return RecordingNodeOps::labelCanUndo(node, redo);
    PXFunctionLabel *label = view->functionLabel();
    if (!label)
        return false;
    return redo ? label->canRedo() : label->canUndo();
}
