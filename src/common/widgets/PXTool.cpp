/*
 * Builds a text popover and paints the coloured background behind its content. createPopWithText
 * measures the text, sizes a root view around the label and hands the root to the popover. When
 * the root is shown, it places a background view behind itself in its parent, so the colour covers
 * the parent's whole area and not just the root's.
 */
#include "common/widgets/PXTool.h"

#include "common/widgets/PXPopover.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QLabel>
#include <QPainter>
#include <QPaintEvent>

PXPopoverBackgroundView::PXPopoverBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PXPopoverBackgroundView::setContentColor(const std::optional<QColor>& color) {
    m_contentColor = color;
    update();
}

void PXPopoverBackgroundView::paintEvent(QPaintEvent* event) {
    if (!m_contentColor) return;
    QPainter p(this);
    p.fillRect(event->rect(), *m_contentColor);
}

PXPopoverRootView::PXPopoverRootView(QWidget* parent) : QWidget(parent) {}

void PXPopoverRootView::setContentColor(const std::optional<QColor>& color) { m_contentColor = color; }

void PXPopoverRootView::showEvent(QShowEvent* event) {
    viewDidMoveToWindow();
    QWidget::showEvent(event);
}

// Looks for a background view already in the parent and reuses it, so repeated shows don't stack
// up new ones.
void PXPopoverRootView::viewDidMoveToWindow() {
    QWidget* frameView = parentWidget();
    if (!frameView) return;
    PXPopoverBackgroundView* bg = nullptr;
    for (QObject* o : frameView->children()) {
        if (auto* b = qobject_cast<PXPopoverBackgroundView*>(o)) {
            bg = b;
            break;
        }
    }
    if (!bg) bg = new PXPopoverBackgroundView(frameView);
    bg->setContentColor(m_contentColor);
    bg->setGeometry(frameView->rect());
    bg->lower();
    bg->show();
}

// Changes the label as well as measuring: font, alignment and text are set on it before the size,
// with fractions cut off, is returned.
QSize PXTool::getSizeForTextField(QLabel* field, const QString& text, const QFont& font) {
    field->setFont(font);
    field->setAlignment(Qt::AlignCenter);
    field->setText(text);
    const QSizeF s = PXWidgetResources::measureSingleLine(text, font, QSizeF(9999999, 25), Qt::AlignCenter);
    return QSize(int(PXWidgetResources::cut(s.width())), int(PXWidgetResources::cut(s.height())));
}

// Centres the text in the 40-high root: a 60 by 17 text gives y 11.5 and width 70.
QRectF PXTool::textFrameFor(QSizeF m) { return QRectF(0, (40 - m.height()) / 2, m.width() + 10, m.height()); }

PXPopover* PXTool::createPopWithText(const QString& text, const QColor& color) {
    auto* popover = new PXPopover();
    auto* field = new QLabel();
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette pal = field->palette();
    pal.setColor(QPalette::WindowText, textColor());
    field->setPalette(pal);
    field->setAutoFillBackground(false);
    const QSize m = getSizeForTextField(field, text, PXWidgetResources::systemFont(14));
    auto* root = new PXPopoverRootView();
    // Sized before setContentView, because the popover takes its size from the content.
    root->resize(m.width() + 10, 40);
    root->setContentColor(color);
    NSView::setBackgroundColor(root, QColor(Qt::transparent));
    root->setAutoFillBackground(false);
    field->setParent(root);
    NSView::setFrame(field, textFrameFor(m));
    popover->setContentView(root, true);
    return popover;
}
