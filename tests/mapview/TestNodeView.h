#pragma once

// Node views of the canvas tests and the render program: scene items with a
// content box as wide as their text. They stand in for the node views of the
// view layer, which the canvas tests do not depend on.

#include "RecordingNodeOps.h"

#include "common/widgets/ViewItem.h"
#include "mapview/CanvasNodeOps.h"
#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QPainter>

#include <algorithm>

// A node view for the canvas tests: a scene item with a fixed-height content
// box as wide as its text. Stands in for the node views of the view layer.
class TestNodeView : public PXMapNode, public ViewItem
{
public:
    using PXMapNode::frame;
    using PXMapNode::superview;
    using PXMapNode::type;

    QSizeF contentViewSize() const override
    {
        if (type == Picture)
            return {80, 50};
        return {std::max(30.0, 7.0 * text.size()), 18};
    }
    void configContentRect(const QRectF &rect) override { contentRect = rect; }
    void setFrame(const QRectF &frame) override
    {
        PXMapNode::setFrame(frame);
        ViewItem::setFrame(frame);
    }
    bool isHidden() const override { return PXMapNode::isHidden(); }
    void setHidden(bool hidden) override
    {
        PXMapNode::setHidden(hidden);
        ViewItem::setHidden(hidden);
    }
    void showSubNodes() override
    {
        ++showSubNodesCalls;
        if (nodeSwitch())
            nodeSwitch()->setHideSubNode(false);
    }
    void hideAllSubNodes() override
    {
        ++hideAllSubNodesCalls;
        if (nodeSwitch())
            nodeSwitch()->setHideSubNode(true);
    }
    // As the node views of the view layer: the canvas lands the slides it
    // could not show.
    bool landsSlide(const QRectF &from, const QRectF &to) override
    {
        LayoutCanvas *canvas = layoutCanvasOf(this);
        return canvas && canvas->landsNodeSlide(this, from, to);
    }
    void configShareBtn() override {}
    void refreshWithLayoutType(int layoutType) override { setLayoutUtilWithLayoutType(*this, layoutType); }
    void displayRefresh(bool, bool) override {}
    void beImagePath(const QString &) override {}

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF box = rectToQt(contentRect.isNull() ? bounds() : contentRect);
        const bool selected = selectedLook;
        painter->setRenderHint(QPainter::Antialiasing, true);
        QColor fill = type == Root ? QColor(60, 110, 190) : type == Main ? QColor(200, 220, 245) : QColor(250, 250, 250);
        if (type == Annotation)
            fill = QColor(255, 245, 200);
        if (type == Picture)
            fill = QColor(210, 235, 210);
        painter->setBrush(fill);
        painter->setPen(QPen(selected ? QColor(240, 120, 0) : QColor(80, 80, 80), selected ? 2.5 : 1));
        painter->drawRoundedRect(box, 4, 4);
        painter->setPen(type == Root ? Qt::white : Qt::black);
        QFont font = painter->font();
        font.setPixelSize(11);
        painter->setFont(font);
        painter->drawText(box, Qt::AlignCenter, type == Picture ? QStringLiteral("[picture]") : text);
        if (nodeSwitch() && !nodeSwitch()->isHidden() && nodeSwitch()->hideSubNode()) {
            const QRectF s = rectToQt(nodeSwitch()->frame());
            painter->setBrush(Qt::white);
            painter->setPen(QColor(80, 80, 80));
            painter->drawEllipse(s);
            painter->drawText(s, Qt::AlignCenter, QStringLiteral("+"));
        }
    }

    QRectF contentRect;
    bool selectedLook = false;
    int showSubNodesCalls = 0;
    int hideAllSubNodesCalls = 0;
};

// Node operations that record, and mirror the selected flag into the
// test views' look.
class TestNodeOps : public RecordingNodeOps
{
public:
    void setSelected(PXMapNode *node, bool isSelected) override
    {
        RecordingNodeOps::setSelected(node, isSelected);
        if (auto *view = dynamic_cast<TestNodeView *>(node)) {
            view->selectedLook = isSelected;
            view->ViewItem::update();
        }
    }
};

