#pragma once
// The collapse switch of a node on the canvas: the switch record the
// engines use, shown as a small image button. It shows "shrink" while the
// children are shown and "enlarge" while they are collapsed. Presses on it
// fall through to its node, which runs the collapse command.
#include "common/widgets/ViewItem.h"
#include "mapview/nodebase/PXMapNode.h"

#include <QImage>

#include <functional>

class PXNodeSwitchView : public PXNodeSwitch, public ViewItem
{
    Q_OBJECT
public:
    explicit PXNodeSwitchView(const QRectF &frame, QGraphicsItem *parent = nullptr);

    QRectF frame() const override { return ViewItem::frame(); }
    void setFrame(const QRectF &frame) override { ViewItem::setFrame(frame); }
    bool isHidden() const override { return ViewItem::isHidden(); }
    void setHidden(bool hidden) override { ViewItem::setHidden(hidden); }
    bool hideSubNode() const override { return m_hideSubNodeState; }
    // Asks the memory ahead of time for what the checks of a node's parts
    // read of its switch: the collapsed state and the item's visibility
    // (a hint only).
    void prefetchState() const
    {
        __builtin_prefetch(&m_hideSubNodeState);
        __builtin_prefetch(static_cast<const QGraphicsItem *>(this));
    }
    // The same as setIsSelected.
    void setHideSubNode(bool hide) override { setIsSelected(hide); }

    // The button's side (the image-button contract).
    bool isSelected() const { return m_isSelected; }
    // Stores the state and shows the selected or the default image; the
    // collapsed state follows.
    void setIsSelected(bool selected);
    QImage defaultImage() const { return m_defaultImage; }
    QImage selectedImage() const { return m_selectedImage; }
    void setDefaultImage(const QImage &image);
    void setSelectedImage(const QImage &image);
    // The image on show and its resource name.
    QImage currentImage() const { return m_current; }
    QString currentImageName() const { return m_currentName; }

    // Called on a click (set by the node).
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    void performClick();

    // Presses fall through to the node, which runs the switch action.
    bool acceptsMouseDown() const override { return false; }
    void mouseDown(const ViewEvent &event) override;
    void mouseDragged(const ViewEvent &event) override;
    void mouseUp(const ViewEvent &event) override;

protected:
    void drawRect(QPainter &painter) override;

private:
    void showImage();

    bool m_isSelected = false;
    bool m_hideSubNodeState = false;
    bool m_pressed = false;
    QImage m_defaultImage;
    QImage m_selectedImage;
    QImage m_current;
    QString m_currentName;
    std::function<void()> m_action;
};
