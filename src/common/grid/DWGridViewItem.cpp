/*
 * Draws one grid cell: a picture, a title, overlays for the selected and hovered states and a
 * delete button, on a background filled from the current layout. A change of state picks the
 * current layout, then relayout() places the child widgets and update() repaints the background.
 * Both the placement and the background start from contentRect(), the item's bounds less the
 * layout's inset. The child widgets must exist before the content setters run, so the constructor
 * creates them itself. A click on the delete button ends at the delegate.
 */
#include "common/grid/DWGridViewItem.h"

#include "common/widgets/ViewGeometry.h"
#include "platform/Bundle.h"

#include <QApplication>
#include <QPainter>

#include <cmath>

// ---- DWGridImageView ------------------------------------------------------

DWGridImageView::DWGridImageView(QWidget* parent) : QWidget(parent)
{
    // Lets clicks and pointer moves reach the item beneath, so a picture or overlay covering the
    // cell does not swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DWGridImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void DWGridImageView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled down proportionally to fit, never up; centred.
    QSizeF size = m_image.size();
    // A 200x100 image in a 100x100 view shrinks to 100x50 and is drawn at y 25; a 40x40 image
    // keeps its size and sits at (30, 30).
    if (size.width() > width() || size.height() > height())
        size.scale(width(), height(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2.0, (height() - size.height()) / 2.0,
                        size.width(), size.height());
    p.drawImage(target, m_image);
}

// ---- DWGridImageButton ----------------------------------------------------

DWGridImageButton::DWGridImageButton(QWidget* parent) : QAbstractButton(parent)
{
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void DWGridImageButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void DWGridImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_image.isNull()) {
        // Without its picture the button still shows what it does: a grey
        // disc with a white cross.
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the smoothed edge of the disc inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 128));
        p.drawEllipse(r);
        QPen pen(Qt::white);
        pen.setWidthF(std::max(1.0, r.width() / 8));
        p.setPen(pen);
        const QRectF c = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_image);  // fills both axes independently
}

// ---- DWGridViewItem -------------------------------------------------------

DWGridViewItem::DWGridViewItem(DWGridViewItemLayoutPtr layout, const QString& reuseIdentifier,
                               QWidget* parent)
    : DWGridViewItemBase(parent)
{
    NSView::setFlipped(this, true);
    // relayout() tells the two apart with isNull(): in picture mode an empty title keeps the label
    // shown, a null one hides it.
    m_itemTitle = QString(0, QChar());  // the empty title, not "no title"
    m_defaultLayout = DWGridViewItemLayout::defaultLayout();
    m_hoverLayout = DWGridViewItemLayout::defaultLayout();
    m_selectionLayout = DWGridViewItemLayout::defaultLayout();
    // A missing layout keeps the fresh defaults rather than leaving the item
    // without any look.
    if (layout) {
        // All three states share this one object, so changing its fields changes every state until
        // a setter replaces one of the pointers.
        m_defaultLayout = layout;
        m_hoverLayout = layout;
        m_selectionLayout = layout;
    }
    m_isDeleteLatex = false;
    m_currentLayout = m_defaultLayout;
    m_isSkin = true;
    setReuseIdentifier(reuseIdentifier);
    // Comes after the title is set, because the label takes its first text from m_itemTitle.
    createSubviews();
}

DWGridViewItem::~DWGridViewItem() = default;

// The order of creation is the stacking order: picture, selected overlay, title, hovered overlay.
// The hovered overlay therefore covers the title, while the selected one lies below it.
void DWGridViewItem::createSubviews()
{
    if (!m_itemImageView) {
        m_itemImageView = new DWGridImageView(this);
        NSView::setFlipped(m_itemImageView, true);
    }
    if (!m_selectedImageView) {
        m_selectedImageView = new DWGridImageView(this);
        m_selectedImageView->hide();
    }
    if (!m_contentLabel) {
        m_contentLabel = new QLabel(this);
        m_contentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_contentLabel->setAlignment(Qt::AlignCenter);
        m_contentLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        m_contentLabel->setAutoFillBackground(false);
        QFont font = QApplication::font();
        font.setPointSizeF(14.0);
        m_contentLabel->setFont(font);
        QPalette pal = m_contentLabel->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgbF(152 / 255.0f, 152 / 255.0f, 152 / 255.0f, 1.0f));
        m_contentLabel->setPalette(pal);
        m_contentLabel->setText(m_itemTitle);
    }
    if (!m_hoveredImageView) {
        m_hoveredImageView = new DWGridImageView(this);
        m_hoveredImageView->hide();
    }
    if (!m_deleteLatexBtn) {
        m_deleteLatexBtn = new DWGridImageButton(m_itemImageView);
        m_deleteLatexBtn->setImage(Bundle::image(QStringLiteral("formula__delete_icon")));
        m_deleteLatexBtn->hide();
        connect(m_deleteLatexBtn, &QAbstractButton::clicked, this, [this] { deleteItem(); });
    }
}

void DWGridViewItem::setItemImage(const QImage& image)
{
    m_itemImage = image;
    m_itemImageView->setImage(image);
}

void DWGridViewItem::setItemTitle(const QString& title)
{
    m_itemTitle = title;
    m_contentLabel->setText(title);
    relayout();
}

// The new layout becomes current at once, whatever the hover or selection state. With a null
// layout, relayout() and paintEvent() do nothing.
void DWGridViewItem::setDefaultLayout(DWGridViewItemLayoutPtr layout)
{
    m_defaultLayout = std::move(layout);
    m_currentLayout = m_defaultLayout;
    relayout();
    update();
}

void DWGridViewItem::setIsDeleteLatex(bool show)
{
    m_isDeleteLatex = show;
    m_deleteLatexBtn->setVisible(show);
}

void DWGridViewItem::setImgViewColor(const std::optional<QColor>& color)
{
    m_imgViewColor = color;
    NSView::setBackgroundColor(m_itemImageView, color);
}

// A null image makes the button fall back to its drawn disc and cross.
void DWGridViewItem::setDeleteLatexImage(const QImage& image)
{
    m_deleteLatexImage = image;
    m_deleteLatexBtn->setImage(image);
}

// Hover wins over selection; when it ends, the item returns to the selection layout if still
// selected, otherwise to the default one.
void DWGridViewItem::setHovered(bool hovered)
{
    DWGridViewItemBase::setHovered(hovered);
    if (hovered)
        m_currentLayout = m_hoverLayout;
    else if (selected())
        m_currentLayout = m_selectionLayout;
    else
        m_currentLayout = m_defaultLayout;
    if (m_hoveredImageView) {
        // setHoveredImage() only stores the image, so it reaches the overlay here.
        m_hoveredImageView->setImage(m_hoveredImage);
        // relayout() does not place this overlay, so it takes its frame from the picture.
        NSView::setFrame(m_hoveredImageView, NSView::frame(m_itemImageView));
        m_hoveredImageView->setVisible(hovered);
    }
    relayout();
    update();
}

void DWGridViewItem::setSelected(bool selected)
{
    DWGridViewItemBase::setSelected(selected);
    // Deselecting goes straight to the default layout, even while the item is hovered.
    m_currentLayout = selected ? m_selectionLayout : m_defaultLayout;
    if (m_selectedImageView) {
        m_selectedImageView->setImage(m_selectedImage);
        NSView::setFrame(m_selectedImageView, NSView::frame(m_itemImageView));
        m_selectedImageView->setVisible(selected);
    }
    relayout();
    update();
}

void DWGridViewItem::prepareForReuse()
{
    // The base resets the flags through the virtual setters, which also hides both overlays and
    // brings back the default layout. The layouts, overlay images and delegate stay as they were.
    DWGridViewItemBase::prepareForReuse();
    setItemImage(QImage());
    setItemTitle(QString(0, QChar()));
}

void DWGridViewItem::deleteItem()
{
    if (m_delegate)
        m_delegate->deleteDWGridViewItem(this);
}

// Truncates each value towards zero. A 310x225 item with inset 3 gives (3, 3, 304, 219); without a
// layout the inset is 0. An item narrower than twice the inset gets a negative width.
DWGridViewItem::ContentRect DWGridViewItem::contentRect() const
{
    const double n = m_currentLayout ? double(m_currentLayout->contentInset) : 0.0;
    const QSizeF bounds = NSView::size(this);
    return {std::trunc(0.0 + n), std::trunc(0.0 + n), std::trunc(bounds.width() - 2 * n),
            std::trunc(bounds.height() - 2 * n)};
}

// Continuing that example, the filled area is (11, 10, 288, 205).
QRectF DWGridViewItem::backgroundRect() const
{
    const ContentRect c = contentRect();
    return QRectF(c.x + 8, c.y + 7, c.w - 16, c.h - 14);
}

void DWGridViewItem::relayout()
{
    if (!m_currentLayout || !m_itemImageView)
        return;
    const ContentRect c = contentRect();
    const int mask = m_currentLayout->visibleContentMask & 3;
    // Both bits or neither: the child widgets keep their present frames and visibility.
    if (mask == 3 || mask == 0)
        return;
    if (mask == 1) {
        // With a skin the picture follows the cell, (8, 8, 294, 209) for a 310x225 item with inset
        // 3; without one it has a fixed size and place.
        const QRectF picture = m_isSkin ? QRectF(c.x + 5, c.y + 5, c.w - 10, c.h - 10)
                                        : QRectF(5, 2.5, 52, 33);
        NSView::setFrame(m_itemImageView, picture);
        NSView::setFrame(m_selectedImageView, picture);
        if (!m_itemTitle.isNull()) {
            // The title sits at h - 50: measured from the content height, not
            // from its bottom edge.
            NSView::setFrame(m_contentLabel, QRectF(c.x + 5, c.h - 50, c.w - 10, 30));
            m_contentLabel->show();
        } else {
            m_contentLabel->hide();
        }
        // The button starts as a child of the picture, whose mouse transparency also covers its
        // children, so it can be clicked only once it belongs to the item. setParent() hides a
        // widget, hence the visibility is set again.
        if (m_deleteLatexBtn->parentWidget() != this) {
            m_deleteLatexBtn->setParent(this);
            m_deleteLatexBtn->setVisible(m_isDeleteLatex);
        }
        // Computed from the picture's size alone: a 294x209 picture puts the button at (284, 199).
        NSView::setFrame(m_deleteLatexBtn, QRectF(picture.width() - 10, picture.height() - 10, 12, 12));
        // Keeps the button above the overlays, which would otherwise cover it.
        m_deleteLatexBtn->raise();
    } else if (mask == 2) {
        // With a null title the picture stays visible, as there is nothing to show in its place.
        if (!m_itemTitle.isNull()) {
            NSView::setFrame(m_contentLabel, QRectF(5, 3, c.w - 10, 19));
            m_contentLabel->show();
            m_itemImageView->hide();
        }
    }
}

void DWGridViewItem::paintEvent(QPaintEvent*)
{
    if (!m_currentLayout)
        return;
    QPainter p(this);
    p.fillRect(backgroundRect(), m_currentLayout->backgroundColor);
}

void DWGridViewItem::resizeEvent(QResizeEvent* event)
{
    DWGridViewItemBase::resizeEvent(event);
    // The frames are computed by hand and no Qt layout manages them, so each resize must place the
    // children again.
    relayout();
}

void DWGridViewItem::showEvent(QShowEvent* event)
{
    DWGridViewItemBase::showEvent(event);
    relayout();
}
