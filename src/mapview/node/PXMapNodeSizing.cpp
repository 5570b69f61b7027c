// Node content sizing and the text label host: measuring, layout and font
// refreshes, per-layout widths, the width drag, picture resizes, the label
// callbacks and the stored form of text with formulas.
#include "mapview/node/PXMapNodeView.h"

#include "common/PXTrackerSink.h"
#include "formulaassist/PXAssociateTextInfo.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/EditWriteThrough.h"
#include "mapview/node/NodeCanvas.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/CachedCast.h"
#include "store/PXStoreSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {
constexpr double kHeightProbe = 9999999;
constexpr double kMaxDragWidth = 800;
} // namespace

// ---- measuring -----------------------------------------------------------------------

void PXMapNodeView::updateFrameWithContentWidth(double width, bool updateUI, bool withCallOnce)
{
    if (!m_functionLabel)
        return;
    if (width == 0)
        width = getDefaultWidth();
    const QSizeF measured = m_functionLabel->getRealSizeForFitSize(QSizeF(width, kHeightProbe));
    const double ob = layoutUtil ? layoutUtil->outBorder : 0;
    m_functionLabel->refreshFrame(QRectF(ob, ob, measured.width(), measured.height()));
    const QSizeF content = isPicture() ? getNodeImageSize() : m_functionLabel->bounds().size();
    setFrame(layoutUtil ? layoutUtil->nodeFrameForNode(this, content) : QRectF());
    if (updateUI && !withCallOnce)
        layoutMapWithoutAnimation();
}

double PXMapNodeView::contentWidthWithLayoutType(int layoutType) const
{
    const QString key = customWidthKey(layoutType);
    if (key.isEmpty() || !nodeModel || !nodeModel->customContentWidth())
        return 0;
    // Stored widths are read in single precision.
    return double(float(nodeModel->customContentWidth()->value(key).toDouble()));
}

void PXMapNodeView::configContentWidthWithLayoutType(int layoutType)
{
    m_contentWidth = contentWidthWithLayoutType(layoutType);
}

void PXMapNodeView::applyLevelGaps(int level)
{
    if (!layoutUtil)
        return;
    switch (level) {
    case 0:
        topGap = layoutUtil->rootLabelTopGap;
        leftGap = layoutUtil->rootLabelLeftGap;
        break;
    case 1:
        topGap = layoutUtil->mainLabelTopGap;
        leftGap = layoutUtil->mainLabelLeftGap;
        break;
    default:
        topGap = layoutUtil->normalLabelTopGap;
        leftGap = layoutUtil->normalLabelLeftGap;
        break;
    }
}

double PXMapNodeView::getFontSizeWithLayoutUtil(int nodeLevel)
{
    if (!layoutUtil || nodeLevel < 0 || nodeLevel > 2)
        return 0;
    applyLevelGaps(nodeLevel);
    const double preferred = nodeLevel < 2 ? layoutUtil->themePreferLabelWidth : layoutUtil->normalPreferLabelWidth;
    if (m_contentWidth < 25)
        m_contentWidth = preferred;
    switch (nodeLevel) {
    case 0: return layoutUtil->rootFontSize;
    case 1: return layoutUtil->mainFontSize;
    default: return layoutUtil->normalFontSize;
    }
}

void PXMapNodeView::refreshWithLayoutType(int layoutType)
{
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        node->refreshOneWithLayoutType(layoutType);
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            if (auto *child = cachedDynamicCast<PXMapNodeView>(*it))
                stack.append(child);
    }
}

void PXMapNodeView::refreshOneWithLayoutType(int layoutType)
{
    setLayoutUtilWithLayoutType(layoutType);
    configContentWidthWithLayoutType(layoutType);
    const int level = nodeLevelFromViews();
    applyLevelGaps(level);
    if (m_contentWidth < 25 && !isPicture() && layoutUtil)
        m_contentWidth = level < 2 ? layoutUtil->themePreferLabelWidth : layoutUtil->normalPreferLabelWidth;
    if (isPicture() && layoutUtil) {
        topGap = layoutUtil->normalImageTopGap;
        leftGap = layoutUtil->normalImageLeftGap;
    }
    // A node without a font of its own shows its level's font, as the next
    // open of the map gives it. A pasted node's view is made before it joins
    // its new parent, and a dragged one may change level: both take it here.
    if (!isPicture() && layoutUtil && nodeModel && !nodeModel->font()) {
        const FontRef levelFont = FontRef::systemFont(getFontSizeWithLayoutUtil(level));
        if (!(m_hasFont && m_font == levelFont)) {
            beFont(levelFont, false);
            if (m_functionLabel)
                m_functionLabel->generateDrawComponents();
        }
    }
    updateFrameWithContentWidth(m_contentWidth, false, false);
}

void PXMapNodeView::refreshFontsOfSubtree(bool subtree, bool updateFont, bool measure)
{
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        node->refreshOneFont(updateFont, measure);
        if (!subtree)
            continue;
        for (auto it = node->subNodes.crbegin(); it != node->subNodes.crend(); ++it)
            if (auto *child = cachedDynamicCast<PXMapNodeView>(*it))
                stack.append(child);
    }
}

void PXMapNodeView::refreshOneFont(bool updateFont, bool measure)
{
    const int layoutType = currentLayoutType();
    setLayoutUtilWithLayoutType(layoutType);
    minLabelSize = QSizeF(30, 12);
    configContentWidthWithLayoutType(layoutType);
    const double size = getFontSizeWithLayoutUtil(nodeLevelFromViews());
    if (isPicture()) {
        topGap = 0;
        leftGap = 5;
    }
    if (updateFont && !isPicture()) {
        const QString name = m_hasFont ? m_font.name : FontRef::systemFont(14).name;
        const std::optional<FontRef> named = FontRef::named(name, size);
        initFont(named ? *named : FontRef::systemFont(size));
    }
    if (!measure)
        return;
    if (m_functionLabel)
        m_functionLabel->generateDrawComponents();
    updateFrameWithContentWidth(m_contentWidth, false, false);
}

void PXMapNodeView::refreshFontWithSubNodeFresh(bool subtree, bool updateFont)
{
    refreshFontsOfSubtree(subtree, updateFont, true);
}

void PXMapNodeView::refreshFontWithSubNodeFresh2(bool subtree, bool updateFont)
{
    refreshFontsOfSubtree(subtree, updateFont, false);
}

void PXMapNodeView::changeSkinWithRefreshFontWithSubNodeFresh(bool subtree, bool updateFont)
{
    refreshFontWithSubNodeFresh(subtree, updateFont);
    layoutMapWithoutAnimation();
}

// ---- width drag --------------------------------------------------------------------------

void PXMapNodeView::mouseEntered()
{
    isResizing = true;
    letPartsPassTheFrame(true);
}

void PXMapNodeView::mouseExited()
{
    isResizing = false;
    letPartsPassTheFrame(false);
}

// A picture dragged by a handle may grow past the node's frame; the node
// takes its size only when the drag ends. Meanwhile an item that holds its
// children within its shape (the node, its group) would have the scene cut
// the picture's repaints at the frame and skip drawing it beyond, leaving
// its old outline and handles there.
void PXMapNodeView::letPartsPassTheFrame(bool pass)
{
    if (pass) {
        if (!m_partsHeldBy.empty())
            return;
        for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(this), parentItem()})
            if (item && (item->flags() & QGraphicsItem::ItemContainsChildrenInShape)) {
                item->setFlag(QGraphicsItem::ItemContainsChildrenInShape, false);
                m_partsHeldBy.push_back(item);
            }
        return;
    }
    // (The group is restored only while it still holds the node.)
    for (QGraphicsItem *item : m_partsHeldBy)
        if (item == this || item == parentItem())
            item->setFlag(QGraphicsItem::ItemContainsChildrenInShape, true);
    m_partsHeldBy.clear();
}

void PXMapNodeView::adjustWidthWithMaxWidth(double requested, bool isRight)
{
    // A width is an edit of the node.
    if (PXStore::refuseEdit())
        return;
    NodeCanvas *c = canvas();
    if (c)
        c->setIsResizing(true);
    inAdjustWidth = true;
    const double w = std::min(requested, kMaxDragWidth);
    if (minLabelSize.width() > w - 2 * leftGap || !m_functionLabel)
        return;
    const QSizeF measured = m_functionLabel->getRealSizeForFitSize(QSizeF(w, kHeightProbe));
    if (minLabelSize.width() <= measured.width()) {
        const double width = std::max({measured.width(), w, minLabelSize.width()});
        const double height = std::max(measured.height(), std::trunc(minLabelSize.height()));
        currentLabelSize = QSizeF(std::trunc(width), std::trunc(height));
    }
    lastLabelWidth = currentLabelSize.width();
    lastLabelSize = currentLabelSize;
    const double w0 = m_functionLabel->width();
    if (w0 == currentLabelSize.width())
        return;
    auto step = [this, isRight, w0] {
        const QSizeF size(std::trunc(currentLabelSize.width()), std::trunc(currentLabelSize.height()));
        m_functionLabel->setSize(size);
        const QRectF f = layoutUtil ? layoutUtil->nodeFrameForNode(this, m_functionLabel->size()) : QRectF();
        const double shift = isRight ? 0 : m_functionLabel->width() - w0;
        const QRectF current = frame();
        setNewRect(QRectF(current.x() - shift, current.y() + current.height() - f.height(), f.width(), f.height()),
                   true);
        if (NodeCanvas *canvasNow = canvas(); canvasNow && canvasNow->coverView()) {
            const QRectF content = m_contentView.frame();
            canvasNow->coverView()->setNodeMirrorViewWithNode(
                this, QRectF(x() + content.x(), y() + content.y(), content.width(), content.height()));
        }
    };
    if (QThread::currentThread() == thread())
        step();
    else
        QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
}

void PXMapNodeView::didFinishChangeWidthWithDisplayNeeds(bool needs)
{
    if (!inAdjustWidth)
        return;
    if (m_functionLabel)
        m_functionLabel->setAlphaValue(1);
    inAdjustWidth = false;
    NodeCanvas *c = canvas();
    if (c)
        c->setIsResizing(false);
    PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("节点宽度调节"));
    if (c && c->coverView())
        c->coverView()->hideMirrorView();
    if (needs && m_functionLabel)
        layoutWithContentWidth(qint64(std::trunc(m_functionLabel->width())));
}

void PXMapNodeView::layoutWithContentWidth(qint64 width)
{
    if (m_contentWidth == double(width))
        displayRefresh(false, true);
    else
        setContentWidth(double(width), true);
}

void PXMapNodeView::didFinishChangeSize(const QSizeF &size)
{
    if (size == m_imageSize)
        return;
    PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("调整图片节点大小"));
    setImageSize(size);
}

// ---- label host ------------------------------------------------------------------------

bool PXMapNodeView::respondsTo(Method) const
{
    return true;
}

void PXMapNodeView::functionLabel(PXFunctionLabel *, const QList<QRectF> &rects)
{
    selectRects = rects;
    update();
}

void PXMapNodeView::clearSelectionOfFunctionLabel(PXFunctionLabel *)
{
    selectRects.clear();
    update();
}

void PXMapNodeView::formulaTextDidChanged(PXFunctionLabel *)
{
    EditWriteThrough::textChanged(this);
    const double h0 = height();
    displayRefresh(false, false);
    const QRectF f = frame();
    // The node keeps its top edge while it grows or shrinks.
    setFrame(QRectF(f.x(), f.y() - (f.height() - h0), f.width(), f.height()));
    // Text typed past the edge of the visible map stays in sight.
    if (NodeCanvas *c = canvas(); c && m_isEditing)
        c->scrollRectToVisible(frame());
}

bool PXMapNodeView::functionLabelShouldBreakLineWithEnterAction(PXFunctionLabel *)
{
    return nodeModel && nodeModel->nodeType() == Annotation;
}

void PXMapNodeView::functionLabel(PXFunctionLabel *, const PXAssociateTextInfo &info)
{
    if (NodeCanvas *c = canvas())
        c->progressAssociatekeyword(info);
}

void PXMapNodeView::showLatexViewForFunctionLabel(PXFunctionLabel *)
{
    if (NodeCanvas *c = canvas(); c && c->coverView())
        c->coverView()->showLatexView();
}

void PXMapNodeView::hideLatexViewForFunctionLabel(PXFunctionLabel *)
{
    if (NodeCanvas *c = canvas(); c && c->coverView())
        c->coverView()->hideLatexView();
}

QString PXMapNodeView::formulaStringForLabel(const PXFunctionLabel &label)
{
    QJsonArray list;
    for (const PXFormulaData &formula : label.getFormulaDatas()) {
        QJsonObject record;
        record.insert(QStringLiteral("formulaLatex"), formula.latex());
        record.insert(QStringLiteral("formulaLocation"), QString::number(formula.location()));
        list.append(record);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

void PXMapNodeView::functionLabelEndEditing(PXFunctionLabel *label)
{
    EditWriteThrough::editEnded(this);
    NodeCanvas *c = canvas();
    if (c)
        c->setEditNode(nullptr);
    if (nodeModel)
        nodeModel->setShouldUpdateData(false);
    text = label ? label->text() : text;
    setIsEditing(false);
    const QString formulas = label ? formulaStringForLabel(*label) : QStringLiteral("[]");
    if (nodeModel) {
        nodeModel->setNodeString(text);
        nodeModel->setFormulaString(formulas);
        nodeModel->setShouldUpdateData(true);
        nodeModel->saveSelf(1);
        if (const PXMapModelPtr map = nodeModel->mapModel())
            map->refreshModifyTimeAndSave(true);
    }
    // The whole edit is one step of the map's undo: it puts back the text
    // and formulas the edit started from.
    if (m_interaction && m_interaction->contentAtEditStartKept
        && (text != m_interaction->textAtEditStart || formulas != m_interaction->formulasAtEditStart)) {
        const QString before = m_interaction->textAtEditStart;
        const QString formulasBefore = m_interaction->formulasAtEditStart;
        auto registerStep = [this, before, formulasBefore] {
            registerUndo([before, formulasBefore](PXMapNodeView &node) {
                node.setTextAndFormulas(before, formulasBefore);
            });
        };
        if (c)
            c->undoGroupWithBlock(registerStep);
        else
            registerStep();
    }
    if (m_interaction)
        m_interaction->contentAtEditStartKept = false;
    if (c) {
        if (PXMapNode *root = c->node())
            updateNodeLayoutWithAnimate(*root, true);
        // A node that grew past the edge of the visible map (under the
        // panel beside it) comes into view at its new place.
        c->scrollRectToVisible(newRect());
        c->progressAssociatekeyword(PXAssociateTextInfo::initWithAssociateText(QString(""), QString("")));
        // The symbol palette goes with the edit, whether or not a formula
        // was still active (a picked suggestion, or a formula left with
        // Escape, leaves none); the window keeps a pinned one.
        if (c->coverView())
            c->coverView()->hideLatexView();
    }
}

QMap<QString, QString> PXMapNodeView::formulaDataFromString(const QString &formulaText)
{
    // The one reader of stored lists (the print pages use it too): a
    // location written as a number counts as well as one written as text,
    // and a record that cannot be placed is skipped.
    return PXFormulaModel::locationMapFromJsonText(formulaText);
}

void PXMapNodeView::getAllLatexs(const QString &formulaText)
{
    if (m_functionLabel)
        m_functionLabel->setText(text, formulaDataFromString(formulaText));
}
