/*
 * Shows a small translucent panel centred in a host view, with a spinner, a line of text or both.
 * Mode and text are stored first, then updateControls asks layoutFor for the rectangles and
 * applies them, so each change of either lays the panel out again. showProgressHudInView attaches
 * the panel to a host before doing the same, and hide detaches it.
 */
#include "common/widgets/VexaMacProgressHud.h"

#include "common/widgets/PXSpinner.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

VexaMacProgressHud::VexaMacProgressHud(QWidget* parent) : QWidget(parent) { build(QRectF()); }

VexaMacProgressHud::VexaMacProgressHud(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    build(frame);
}

void VexaMacProgressHud::build(const QRectF& frame) {
    NSView::setFrame(this, frame);
    const double w = frame.width(), h = frame.height();
    m_progressIndicator = new PXSpinner(this);
    NSView::setFrame(m_progressIndicator, QRectF(w / 2 - 20, h / 2 - 20, 40, 40));
    m_labelWidth = 80;
    m_textLab = new QLabel(this);
    m_textLab->setEnabled(false);
    m_textLab->setTextFormat(Qt::PlainText);
    m_textLab->setAlignment(Qt::AlignCenter);
    m_textLab->setFont(PXWidgetResources::systemFont(12));
    // The label is disabled, so black is set for the Disabled group too; otherwise the text would
    // be drawn greyed.
    QPalette pal = m_textLab->palette();
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::WindowText, QColor::fromRgbF(0, 0, 0, 1));
    m_textLab->setPalette(pal);
    NSView::setBackgroundColor(m_textLab, palette().color(QPalette::Button));
    NSView::setFrame(m_textLab, QRectF(w / 2 - 40, h / 2 - 12, 80, 25));
    m_mode = 0;
}

VexaMacProgressHud::Layout VexaMacProgressHud::layoutFor(qint64 mode, QSizeF host, double lw) {
    const double SW = host.width(), SH = host.height();
    Layout l;
    switch (mode) {
    case 0: {
        l.valid = true;
        l.textHidden = true;
        // In a 400 by 300 host the panel is at (170, 120), and the spinner sits 10 in from each of
        // its edges.
        l.frame = QRectF(SW / 2 - 30, SH / 2 - 30, 60, 60);
        const double w = l.frame.width(), h = l.frame.height();
        l.spinner = QRectF(w / 2 - 20, h / 2 - 20, 40, 40);
        break;
    }
    case 1: {
        l.valid = true;
        l.spinnerHidden = true;
        // The panel is 20 wider than the label. A label width of 80 in a 400 by 300 host gives
        // (150, 132.5, 100, 35).
        l.frame = QRectF(SW / 2 - (lw + 20) / 2, SH / 2 - 17.5, lw + 20, 35);
        const double w = l.frame.width(), h = l.frame.height();
        l.text = NSView::integralRect(QRectF(w / 2 - lw / 2, h / 2 - 7, lw, 20));
        break;
    }
    case 2: {
        l.valid = true;
        l.frame = QRectF(SW / 2 - (lw + 20) / 2, SH / 2 - 37.5, lw + 20, 75);
        const double w = l.frame.width(), h = l.frame.height();
        // In the 75 high panel the spinner starts at y 29.5 and the text spans 10.5 to 24.5 before
        // rounding, so 5 lies between them.
        l.spinner = QRectF(w / 2 - 20, h / 2 - 8, 40, 40);
        l.text = NSView::integralRect(QRectF(w / 2 - lw / 2, h / 2 - 27, lw, 14));
        break;
    }
    default: break;
    }
    return l;
}

void VexaMacProgressHud::updateControls() {
    // Without a parent the size is zero and the panel is centred on the origin, until
    // showProgressHudInView lays it out again.
    const QSizeF host = parentWidget() ? NSView::size(parentWidget()) : QSizeF(0, 0);
    const Layout l = layoutFor(m_mode, host, m_labelWidth);
    if (!l.valid) return;
    m_textLab->setVisible(!l.textHidden);
    m_progressIndicator->setVisible(!l.spinnerHidden);
    NSView::setFrame(this, l.frame);
    // A control the mode does not place has a null rectangle and keeps its former frame while
    // hidden.
    if (!l.spinner.isNull()) NSView::setFrame(m_progressIndicator, l.spinner);
    if (!l.text.isNull()) NSView::setFrame(m_textLab, l.text);
}

void VexaMacProgressHud::setMode(qint64 mode) {
    m_mode = mode;
    updateControls();
}

void VexaMacProgressHud::setText(const QString& text) {
    m_text = text;
    m_textLab->setText(text);
    const QSizeF s = PXWidgetResources::measureSingleLine(text, PXWidgetResources::systemFont(12),
                                                          QSizeF(0, 14), Qt::AlignCenter);
    // Text measured at 70 gives a label of 80 and a panel of 100 in modes 1 and 2; empty text
    // gives 10 and 30.
    m_labelWidth = (text.isEmpty() ? 0 : s.width()) + 10;
    updateControls();
}

void VexaMacProgressHud::showProgressHudInView(QWidget* host) {
    if (!host) return;
    // Must come before updateControls, which centres in the parent's size. Qt hides a widget when
    // its parent changes, so show() comes last.
    if (parentWidget() != host) setParent(host);
    raise();
    updateControls();
    show();
}

void VexaMacProgressHud::show() {
    m_backgroundShown = true;
    m_progressIndicator->startAnimation();
    QWidget::setVisible(true);
    update();
}

void VexaMacProgressHud::hide() {
    m_progressIndicator->stopAnimation();
    QWidget::setVisible(false);
    // From here no host frees the panel, so its holder must. To appear in a view again it needs
    // showProgressHudInView, as show() alone would open it as a separate window.
    setParent(nullptr);
}

void VexaMacProgressHud::showAfterDelay(double seconds) {
    QTimer::singleShot(int(seconds * 1000), this, [this] { show(); });
}

void VexaMacProgressHud::hideAfterDelay(double seconds) {
    // The timer is tied to this object and lapses if it is destroyed first. Showing the panel
    // again does not cancel a pending hide.
    QTimer::singleShot(int(seconds * 1000), this, [this] { hide(); });
}

void VexaMacProgressHud::paintEvent(QPaintEvent*) {
    // The backdrop is left out until show() has run once.
    if (!m_backgroundShown) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.2));
}
