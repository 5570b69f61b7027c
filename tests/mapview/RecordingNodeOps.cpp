/*
 * Carries out node operations for canvas tests by logging them, doing real work only where later
 * steps depend on it. Showing and removing a node change the superviews, canvas items and hidden
 * flags of its whole subtree, and a skin change passes on the layout type. Selection and
 * visibility are kept in plain lists that a test can read. Many other operations leave nothing but
 * their log entry.
 */
#include "RecordingNodeOps.h"

#include "mapview/PXMapView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"

#include <QGraphicsScene>

#include <vector>

// A node with the text "Root" gives "paste:Root"; a null node gives just "paste", so calls without
// a node show up in the log too.
void RecordingNodeOps::note(const QString &operation, const PXMapNode *node)
{
    calls.append(node ? operation + QLatin1Char(':') + node->text : operation);
}

void RecordingNodeOps::showAtView(PXMapNode *node, PXMapView *canvas, bool hidden)
{
    note(QStringLiteral("showAtView"), node);
    if (!node)
        return;
    // Without a canvas the nodes only get a null superview: no layout type is set and nothing is
    // added.
    for (PXMapNode *n : nodesInPreorder(node)) {
        n->setSuperview(canvas);
        if (canvas)
            setLayoutUtilWithLayoutType(*n, canvas->layoutType());
        // A PXMapNode need not be a ViewItem, and only those that are can be placed on the canvas.
        if (auto *item = dynamic_cast<ViewItem *>(n); item && canvas)
            canvas->addSubview(item);
        // The hidden argument applies to the descendants; the node itself keeps its own flag.
        if (n != node)
            n->setHidden(hidden);
    }
    // Below a collapsed record the subtree stays hidden.
    for (PXMapNode *n : nodesInPreorder(node)) {
        // This needs a second pass, because the first one sets the flag on every descendant. With
        // hidden false, root > A (collapsed) > B first shows B, then hides it again here, while A
        // stays visible.
        if (!n->nodeModel || !n->nodeModel->hideSubNode())
            continue;
        n->createNodeSwitch(QRectF())->setHideSubNode(true);
        for (PXMapNode *below : nodesInPreorder(n))
            if (below != n)
                below->setHidden(true);
    }
}

void RecordingNodeOps::remove(PXMapNode *node)
{
    note(QStringLiteral("remove"), node);
    if (!node)
        return;
    // Takes the whole subtree off the canvas but deletes nothing, so the nodes can be shown again
    // later.
    for (PXMapNode *n : nodesInPreorder(node)) {
        // The line layer is only detached from its parent layer; the node goes on owning it.
        if (n->lineLayer && n->lineLayer->superlayer())
            n->lineLayer->superlayer()->removeSublayer(n->lineLayer.get());
        if (auto *item = dynamic_cast<ViewItem *>(n)) {
            item->removeFromSuperview();
            // The item may have left its scene already, and removeItem must be called only on the
            // scene that holds the item.
            if (item->scene())
                item->scene()->removeItem(item);
        }
        n->setSuperview(nullptr);
    }
}

void RecordingNodeOps::removeFromSuperNode(PXMapNode *node)
{
    note(QStringLiteral("removeFromSuperNode"), node);
}

void RecordingNodeOps::paste(PXMapNode *node)
{
    note(QStringLiteral("paste"), node);
}

void RecordingNodeOps::hideAllChild(PXMapNode *node)
{
    note(QStringLiteral("hideAllChild"), node);
}

void RecordingNodeOps::showAllChild(PXMapNode *node)
{
    note(QStringLiteral("showAllChild"), node);
}

void RecordingNodeOps::findLossNode(PXMapNode *node)
{
    note(QStringLiteral("findLossNode"), node);
}

void RecordingNodeOps::endEditing(PXMapNode *node)
{
    note(QStringLiteral("endEditing"), node);
}

void RecordingNodeOps::setSelected(PXMapNode *node, bool isSelected)
{
    note(isSelected ? QStringLiteral("select") : QStringLiteral("deselect"), node);
    // Removing first keeps each node in the list at most once and moves a reselected one to the
    // end: selecting a, b, a leaves b, a. Deselecting a node that isn't listed changes nothing.
    selected.removeAll(node);
    if (isSelected)
        selected.append(node);
}

bool RecordingNodeOps::isSelected(const PXMapNode *node) const
{
    // The list holds non-const pointers, so the cast is needed for the lookup; only the address is
    // compared.
    return selected.contains(const_cast<PXMapNode *>(node));
}

bool RecordingNodeOps::labelHidden(const PXMapNode *node) const
{
    // No operation here changes hiddenLabels, so the answer depends on what was put there from
    // outside.
    return hiddenLabels.contains(const_cast<PXMapNode *>(node));
}

bool RecordingNodeOps::contentContains(const PXMapNode *node, const QPointF &canvasPoint) const
{
    // Tests the whole frame rectangle, not the drawn shape; a null node contains nothing.
    return node && node->frame().contains(canvasPoint);
}

void RecordingNodeOps::restoreLabelOpacity(PXMapNode *node)
{
    note(QStringLiteral("restoreLabelOpacity"), node);
}

void RecordingNodeOps::refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont)
{
    note(updateFont ? QStringLiteral("refreshFont+size") : QStringLiteral("refreshFont"), root);
}

void RecordingNodeOps::changeSkinWithRefreshFont(PXMapNode *root, bool updateFont)
{
    note(updateFont ? QStringLiteral("changeSkin+size") : QStringLiteral("changeSkin"), root);
    // The restyle takes the canvas's layout type.
    if (LayoutCanvas *canvas = layoutCanvasOf(root))
        for (PXMapNode *n : nodesInPreorder(root))
            n->refreshWithLayoutType(canvas->layoutType());
}

void RecordingNodeOps::resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex)
{
    // The index is joined to the name without a colon: index 3 on "Root" gives
    // "resetPreference3:Root".
    note(QStringLiteral("resetPreference%1").arg(skinListIndex), root);
}

void RecordingNodeOps::loadAllImageURL(PXMapNode *root)
{
    note(QStringLiteral("loadAllImageURL"), root);
}

void RecordingNodeOps::setPreviewMode(PXMapNode *root, bool preview)
{
    note(preview ? QStringLiteral("preview") : QStringLiteral("edit"), root);
}

void RecordingNodeOps::showVisiableNode(PXMapNode *node, bool visible)
{
    // Unlike selection, this leaves no entry in calls. Removing first avoids duplicates when a
    // node is reported visible twice.
    visibleNodes.removeAll(node);
    if (visible)
        visibleNodes.append(node);
}

void RecordingNodeOps::setIsContentMapNode(PXMapNode *root, bool contentMap)
{
    note(contentMap ? QStringLiteral("contentMap") : QStringLiteral("notContentMap"), root);
}

void RecordingNodeOps::setContentsScale(PXMapNode *root, double scale)
{
    note(QStringLiteral("contentsScale%1").arg(scale), root);
}

bool RecordingNodeOps::labelUndo(PXMapNode *node, bool redo)
{
    note(redo ? QStringLiteral("labelRedo") : QStringLiteral("labelUndo"), node);
    // Always reports success, whatever the node or direction, and labelCanUndo likewise always
    // says yes.
    return true;
}

bool RecordingNodeOps::labelCanUndo(const PXMapNode *, bool) const
{
    return true;
}

void RecordingNodeOps::finishDrag(PXMapNode *node)
{
    note(QStringLiteral("finishDrag"), node);
}

void RecordingNodeOps::insertLatex(PXMapNode *node, const QString &latex, qint64 moves, const QString &originText,
                                   bool picked)
{
    // For example, "insertLatex(x+1,2,ab,picked):Root" when picked is true, with "symbol" in the
    // last place otherwise.
    note(QStringLiteral("insertLatex(%1,%2,%3,%4)")
             .arg(latex)
             .arg(moves)
             .arg(originText, picked ? QStringLiteral("picked") : QStringLiteral("symbol")),
         node);
}
