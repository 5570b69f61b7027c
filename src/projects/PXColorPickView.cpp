/*
 * Draws a small colour well and links it to one colour dialog shared by all wells. The child
 * buttons are made by the first setCurrentColor call, so until then the pointers to them are null.
 * A click on the square button just tells the delegate; the dialog opens through showColorPanel,
 * which takes it over from whichever well used it before. A finished choice comes back through
 * colorPanelAction, which informs the delegate and then updates the swatch.
 */
#include "projects/PXColorPickView.h"

#include "common/widgets/PXBaseButton.h"
#include "common/widgets/PXLineView.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QColorDialog>
#include <QPainter>

namespace {

QPointer<QColorDialog> &panelSlot()
{
    // The QPointer turns null if the dialog is destroyed along with a window it was parented to;
    // sharedColorPanel then makes a new one.
    static QPointer<QColorDialog> panel;
    return panel;
}

} // namespace

PXColorPickView::PXColorPickView(QWidget *parent) : QWidget(parent)
{
    // The well's own size: the swatch takes what the square button leaves.
    setFixedSize(56, 22);
}

void PXColorPickView::paintEvent(QPaintEvent *)
{
    // Rounded corners of radius 5 with a 1-point border, black at 0.3.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 77), 1));
    p.setBrush(Qt::NoBrush);
    // The half-point inset keeps the 1-point pen, which is centred on the path, inside the widget:
    // at 56 by 22 the path runs from 0.5 to 55.5 across.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void PXColorPickView::buildButtons()
{
    // At the fixed size of 56 by 22 the swatch is 34 wide and the square button starts at x = 34.
    const int w = width();
    const int h = height();
    m_colorWell = new PXBaseButton(this);
    m_colorWell->setObjectName(QStringLiteral("colorWell"));
    m_colorWell->setGeometry(0, 0, w - h, h);
    m_colorPick = new PXBaseButton(this);
    m_colorPick->setObjectName(QStringLiteral("colorPick"));
    m_colorPick->setGeometry(w - h, 0, h, h);
    // Both buttons fill their background colour.
    m_colorWell->setBackgroundRole(QPalette::Window);
    m_colorPick->setBackgroundRole(QPalette::Window);
    NSView::setBackgroundColor(m_colorPick, QColor(Qt::white));
    m_colorPick->setIcon(PXWidgetResources::imageNamed(QStringLiteral("color")));
    m_colorPick->setIconSize(QSize(h - 6, h - 6));
    m_colorWell->setText(QStringLiteral(" "));
    // The panel button darkens while pressed; the swatch does not.
    m_colorPick->setHighlightsWhenPressed(true);
    m_colorWell->setHighlightsWhenPressed(false);
    connect(m_colorPick, &QAbstractButton::clicked, this, [this] { colorPickAction(); });
    m_line = new PXLineView(this);
    m_line->setGeometry(w - h, 0, 1, h);
    // setEnable may have been called before the buttons existed, so the stored state is applied
    // here.
    m_colorWell->setEnabled(m_enable);
    m_colorPick->setEnabled(m_enable);
    m_colorWell->show();
    m_colorPick->show();
    m_line->show();
    // The line overlaps the first column of the panel button, so it has to lie on top.
    m_line->raise();
}

void PXColorPickView::setCurrentColor(const QColor &color)
{
    m_currentColor = color;
    if (!m_colorWell)
        buildButtons();
    // An invalid colour is passed on as no background at all.
    NSView::setBackgroundColor(m_colorWell, color.isValid() ? std::optional<QColor>(color) : std::nullopt);
    m_colorWell->update();
}

void PXColorPickView::setEnable(bool enable)
{
    m_enable = enable;
    if (m_colorWell)
        m_colorWell->setEnabled(enable);
    if (m_colorPick)
        m_colorPick->setEnabled(enable);
}

void PXColorPickView::colorPickAction()
{
    if (m_delegate)
        m_delegate->didSelectedColorPickView(this);
}

QColorDialog *PXColorPickView::sharedColorPanel()
{
    QPointer<QColorDialog> &panel = panelSlot();
    if (!panel) {
        panel = new QColorDialog();
        panel->setObjectName(QStringLiteral("sharedColorPanel"));
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        panel->setModal(false);
    }
    return panel;
}

bool PXColorPickView::hasFourComponents(const QColor &color)
{
    return color.isValid() && (color.spec() == QColor::Rgb || color.spec() == QColor::ExtendedRgb);
}

void PXColorPickView::showColorPanel()
{
    QColorDialog *panel = sharedColorPanel();
    // Clear the panel's target.
    QObject::disconnect(panel, &QColorDialog::colorSelected, nullptr, nullptr);
    // The white default is stored in the well, so it stays even if the user cancels the panel.
    if (!m_currentColor.isValid())
        m_currentColor = Qt::white;
    panel->setCurrentColor(m_currentColor.toRgb());
    panel->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    QWidget *host = window();
    if (panel->parentWidget() != host) {
        const bool wasVisible = panel->isVisible();
        // Passing Qt::Dialog keeps the panel a window of its own; setParent also hides it, which
        // is why show() follows below.
        panel->setParent(host, Qt::Dialog);
        if (wasVisible)
            panel->hide();
    }
    panel->setModal(false);
    panel->show();
    panel->raise();
    QPointer<QColorDialog> guard(panel);
    // With the well as context object, the connection ends when the well is destroyed.
    connect(panel, &QColorDialog::colorSelected, this, [this, guard](const QColor &) {
        if (guard)
            colorPanelAction(guard);
    });
}

bool PXColorPickView::colorPanelDidPopOver() const
{
    QColorDialog *panel = panelSlot();
    return panel && panel->isVisible() && panel->parentWidget() == window();
}

void PXColorPickView::hideColorPenel()
{
    // A panel that is open on another window is left alone.
    if (!colorPanelDidPopOver())
        return;
    QColorDialog *panel = panelSlot();
    QObject::disconnect(panel, &QColorDialog::colorSelected, nullptr, nullptr);
    panel->hide();
    // Without a parent the shared panel outlives this well's window.
    panel->setParent(nullptr, Qt::Dialog);
}

void PXColorPickView::colorPanelAction(QColorDialog *panel)
{
    if (!panel)
        return;
    const QColor color = panel->currentColor();
    // The delegate is called before the swatch changes, so currentColor() still returns the
    // previous colour during that call.
    if (m_delegate && hasFourComponents(color))
        m_delegate->colorPickViewDidSelectedColor(this, color);
    setCurrentColor(color);
}
