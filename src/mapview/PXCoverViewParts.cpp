/*
 * Supplies the small pieces the overlay is assembled from: image buttons, text labels, coloured
 * signs, the drag mirror and the group-name prompt. Buttons turn mouse events into delegate
 * notices and a stored action, while labels, signs and the mirror accept no presses. Images and
 * text are painted in a y-up space, so both drawing methods flip the painter first. The prompt
 * combines these buttons and labels with a line edit and sends both button clicks through one
 * handler, which passes the result to its callbacks.
 */
#include "mapview/PXCoverViewParts.h"

#include "common/widgets/TrackingArea.h"
#include "common/widgets/WidgetResources.h"
#include "mapview/node/NodeImages.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QFontMetricsF>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {

QFont coverSystemFont(double points)
{
    QFont font;
    font.setPointSizeF(points);
    return font;
}

} // namespace

// ---- PXHitTestView ---------------------------------------------------------------

PXHitTestView::PXHitTestView()
{
    // Presses go to sub-items only; the box itself lets them through.
    setAcceptedMouseButtons(Qt::NoButton);
}

// ---- PXCoverButton ---------------------------------------------------------------

PXCoverButton::PXCoverButton(const QString &imageName, const QString &signText)
    : m_signText(signText)
{
    // An empty name leaves the image null and drawRect then paints nothing; the group prompt's
    // buttons use this to show just their layer and caption.
    if (!imageName.isEmpty())
        m_image = NodeImages::image(imageName, QSize(30, 30));
    setFrame(QRectF(0, 0, 15, 15));
    m_area = std::make_shared<TrackingArea>(QRectF(), TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways
                                                            | TrackingArea::InVisibleRect,
                                            this);
    addTrackingArea(m_area);
}

PXCoverButton::~PXCoverButton() = default;

void PXCoverButton::setButtonHidden(bool hidden)
{
    // The delegate hears of real changes only, and after the new state is set. Calling setHidden
    // directly would skip the notice.
    if (isHidden() == hidden)
        return;
    setHidden(hidden);
    if (m_delegate)
        m_delegate->buttonIsHidden(this, hidden);
}

void PXCoverButton::mouseDown(const ViewEvent &)
{
    m_pressed = true;
}

void PXCoverButton::mouseUp(const ViewEvent &event)
{
    // The press flag is copied and cleared before the action runs. A release outside the bounds,
    // or one without a press, therefore does nothing and leaves no stale press behind.
    const bool inside = bounds().contains(convertEventLocation(event));
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && inside)
        performClick();
}

void PXCoverButton::performClick()
{
    if (m_action)
        m_action();
}

void PXCoverButton::mouseEntered(const ViewEvent &)
{
    // Entering a hidden button is ignored, but an exit is passed on regardless, so the delegate
    // can still undo its hover state if the button was hidden in between.
    if (m_delegate && !isHiddenOrHasHiddenAncestor())
        m_delegate->buttonMouseDidEnteredWithEvent(this);
}

void PXCoverButton::mouseExited(const ViewEvent &)
{
    if (m_delegate)
        m_delegate->buttonMouseDidExitedWithEvent(this);
}

void PXCoverButton::drawRect(QPainter &painter)
{
    if (m_image.isNull())
        return;
    // The painter counts y upwards here; images are drawn upright.
    painter.save();
    // Maps a drawn y to height - y: in a 15-high button the image's top row, y 0, lands at 15, the
    // upper edge.
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), size()), m_image);
    painter.restore();
}

// ---- PXCoverTextField -----------------------------------------------------------------

PXCoverTextField::PXCoverTextField()
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_font = coverSystemFont(12);
}

void PXCoverTextField::drawRect(QPainter &painter)
{
    painter.save();
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    painter.drawText(QRectF(QPointF(0, 0), size()), int(m_alignment | Qt::AlignTop), m_text);
    painter.restore();
}

// ---- PXCoverSign -------------------------------------------------------------------------

QSizeF PXCoverSign::sizeForText(const QString &text)
{
    // Measured with the same 14-point font the constructor gives the field; change both together
    // or the text may not fit. A measured width of 61.7 becomes 61 + 10 = 71.
    const QSizeF fitted = PXWidgetResources::measureSingleLine(text, coverSystemFont(14), QSizeF(9999999, 24),
                                                               Qt::AlignCenter);
    return {std::trunc(fitted.width()) + 10, 30};
}

PXCoverSign::PXCoverSign(const QString &text, const QColor &color)
{
    setAcceptedMouseButtons(Qt::NoButton);
    const QSizeF size = sizeForText(text);
    setFrame(QRectF(QPointF(0, 0), size));
    layer().backgroundColor = color;
    m_field = new PXCoverTextField();
    m_field->setParentItem(this);
    m_field->setFont(coverSystemFont(14));
    m_field->setTextColor(Qt::white);
    m_field->setText(text);
    m_field->layer().backgroundColor = color;
    // With a line height of 17.4 the field is 17 high and spans y 3 to 20 of the sign's 30.
    const double textHeight = std::trunc(QFontMetricsF(coverSystemFont(14)).height());
    m_field->setFrame(QRectF(0, 3, size.width(), textHeight));
}

// ---- PXNodeMirrorView -------------------------------------------------------------------

PXNodeMirrorView::PXNodeMirrorView()
{
    setAcceptedMouseButtons(Qt::NoButton);
    layer().cornerRadius = 5;
}

PXNodeMirrorView::~PXNodeMirrorView() = default;

void PXNodeMirrorView::setLabelField(PXFunctionLabel *label)
{
    // Without this check, setting the current label again would delete it and then add the
    // dangling pointer.
    if (m_labelField == label)
        return;
    // The mirror owns its label: replacing it, or passing null, deletes the old one, so callers
    // must not keep a pointer to it.
    if (m_labelField) {
        m_labelField->removeFromSuperview();
        delete m_labelField;
    }
    m_labelField = label;
    if (label) {
        addSubview(label);
        label->setAcceptedMouseButtons(Qt::NoButton);
    }
}

void PXNodeMirrorView::setContentColor(const QColor &color)
{
    m_contentColor = color;
    layer().backgroundColor = color;
    update();
}

void PXNodeMirrorView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    layer().borderColor = color;
    // The width is set here and not in the constructor, so the border comes with the first colour.
    layer().borderWidth = 1;
    update();
}

// ---- PXCreatGroupView ---------------------------------------------------------------------

PXCreatGroupView::PXCreatGroupView()
{
    layer().backgroundColor = QColor(Qt::white);
    layer().cornerRadius = 5;
    setFrame(QRectF(0, 0, 234, 85));
    configButton();
}

PXCreatGroupView::~PXCreatGroupView() = default;

void PXCreatGroupView::configButton()
{
    m_edit = new QLineEdit();
    m_groupTextField = new QGraphicsProxyWidget(this);
    // The proxy takes ownership of the edit and is itself a child of the prompt, so neither needs
    // deleting by hand.
    m_groupTextField->setWidget(m_edit);
    // (18, 44, 198, 29) in the prompt's y-up space.
    m_edit->resize(198, 29);
    m_groupTextField->setPos(rectToQt(QRectF(18, 44, 198, 29)).topLeft());

    const QColor blue(81, 191, 253);
    const auto makeButton = [&](const QRectF &frame, const QString &caption, const QColor &ground,
                                const QColor &ink) {
        auto *button = new PXCoverButton(QString(), QString());
        addSubview(button);
        button->setFrame(frame);
        button->layer().borderColor = blue;
        button->layer().borderWidth = 1;
        button->layer().cornerRadius = 3;
        button->layer().backgroundColor = ground;
        auto *label = new PXCoverTextField();
        button->addSubview(label);
        // Centres a 20-high caption: for a 24-high button, y is 24 / 2 - 10 = 2. Presses on the
        // caption reach the button because labels accept none.
        label->setFrame(QRectF(0, frame.height() / 2 - 10, frame.width(), 20));
        label->setFont(coverSystemFont(14));
        label->setTextColor(ink);
        label->setText(caption);
        // The button passes itself as sender. The members it is compared with are assigned after
        // this returns, which is soon enough because the comparison waits for a click.
        button->setAction([this, button] { addProblemToCrop(button); });
        return button;
    };
    m_cancleButton = makeButton(QRectF(22, 12, 59, 24), QStringLiteral("取消"), Qt::white, blue);
    m_sureButton = makeButton(QRectF(149, 12, 59, 24), QStringLiteral("确定"), blue, Qt::white);
}

QString PXCreatGroupView::groupText() const
{
    return m_edit->text();
}

void PXCreatGroupView::setGroupText(const QString &text)
{
    m_edit->setText(text);
}

void PXCreatGroupView::addProblemToCrop(PXCoverButton *sender)
{
    // The text is handed over as typed, even when empty. Neither branch hides the prompt or clears
    // the edit; that is left to the callbacks, and an unset one makes the click do nothing.
    if (sender == m_sureButton) {
        if (completeGroupCreat)
            completeGroupCreat(this, groupText());
    } else if (sender == m_cancleButton) {
        if (ungroupCreation)
            ungroupCreation(this);
    }
}
