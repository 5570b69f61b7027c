/*
 * Draws a small two-state button and runs a stored action when it is clicked. The selected flag
 * picks one of two images, and drawRect paints whichever was picked last. A click needs a press
 * followed by a release inside the bounds; it leaves the flag alone, so changing state is up to
 * the action or another caller of setIsSelected.
 */
#include "mapview/node/PXNodeSwitchView.h"

#include "common/widgets/PartPainting.h"
#include "mapview/node/NodeImages.h"

#include <QPainter>

PXNodeSwitchView::PXNodeSwitchView(const QRectF &frame, QGraphicsItem *parent)
    : PXNodeSwitch(frame), ViewItem(parent)
{
    ViewItem::setFrame(frame);
    const QSize size(15, 15);
    m_defaultImage = NodeImages::image(QStringLiteral("shrink"), size);
    m_selectedImage = NodeImages::image(QStringLiteral("enlarge"), size);
    // Runs after both images are loaded, because it picks the first one to draw.
    setIsSelected(false);
}

void PXNodeSwitchView::setDefaultImage(const QImage &image)
{
    m_defaultImage = image;
    showImage();
}

void PXNodeSwitchView::setSelectedImage(const QImage &image)
{
    m_selectedImage = image;
    showImage();
}

void PXNodeSwitchView::setIsSelected(bool selected)
{
    // Set before showImage, which reads it.
    m_isSelected = selected;
    showImage();
    m_hideSubNodeState = selected;
}

void PXNodeSwitchView::showImage()
{
    // Without a selected image the button keeps what it shows.
    if (m_selectedImage.isNull() && m_isSelected)
        return;
    m_current = m_isSelected ? m_selectedImage : m_defaultImage;
    m_currentName = m_isSelected ? QStringLiteral("enlarge") : QStringLiteral("shrink");
    update();
}

void PXNodeSwitchView::performClick()
{
    if (m_action)
        m_action();
}

void PXNodeSwitchView::mouseDown(const ViewEvent &)
{
    m_pressed = true;
}

// Dragging leaves m_pressed set, so leaving the button and returning before release still clicks.
void PXNodeSwitchView::mouseDragged(const ViewEvent &) {}

void PXNodeSwitchView::mouseUp(const ViewEvent &event)
{
    const bool wasPressed = m_pressed;
    // Cleared on every release, inside or not, and before the action runs.
    m_pressed = false;
    if (wasPressed && bounds().contains(convertEventLocation(event)))
        performClick();
}

void PXNodeSwitchView::drawRect(QPainter &painter)
{
    if (m_current.isNull())
        return;
    // The painter counts y upwards; an image is drawn upright.
    painter.save();
    painter.translate(0, height());
    painter.scale(1, -1);
    drawScaledImage(painter, QRectF(0, 0, width(), height()), m_current);
    painter.restore();
}
