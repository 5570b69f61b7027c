/*
 * Builds a row of buttons from a list of items, with a tint view behind each and optional lines
 * between, and keeps at most one selected. setItems replaces the earlier build; the button, tint
 * view and item of a segment share one index across the lists. A click goes through segmentAction
 * to setSelectedIndex and setSeletedState, then to the delegate. paintEvent draws tints and lines
 * from the child widgets' frames. Line, tip text and title colour settings are read during a
 * build, so they have to be set before setItems to shape it.
 */
#include "common/widgets/PXSegment.h"

#include "common/widgets/PXLineView.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"
#include "platform/Dispatch.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace {

QRectF cutRect(const QRectF& r) {
    // Each value cut toward zero to a 32-bit whole number.
    return QRectF(qint32(std::trunc(r.x())), qint32(std::trunc(r.y())), qint32(std::trunc(r.width())),
                  qint32(std::trunc(r.height())));
}

}  // namespace

PXSegment::PXSegment(QWidget* parent) : QWidget(parent) {}

PXSegment::PXSegment(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    NSView::setFrame(this, frame);
}

// Each button's destroyed handler reads m_signLabel, and ~QWidget would delete leftover buttons
// after that field is gone, so clearBuild runs here first.
PXSegment::~PXSegment() {
    // Our views go while our fields are still alive; the tip lives beside our
    // parent and goes with us.
    clearBuild();
    delete m_signLabel;
}

QList<PXAutoPopBtn*> PXSegment::segments() const {
    QList<PXAutoPopBtn*> r;
    for (const auto& b : m_segments) r.append(b);
    return r;
}

QList<QWidget*> PXSegment::segmentBackViews() const {
    QList<QWidget*> r;
    for (const auto& v : m_segmentBackViews) r.append(v);
    return r;
}

QList<PXLineView*> PXSegment::lineViews() const {
    QList<PXLineView*> r;
    for (const auto& v : m_lines) r.append(v);
    return r;
}

// Splits the width evenly, leaving one unit for each line between segments. With n 3, W 302 and
// lines, d is (302 - 3 + 1) / 3 = 100: back views start at 0, 101 and 202, lines sit at 100 and
// 201, and buttons are 99 wide. Without lines d is 100.67; back views keep the fraction while
// buttons are cut to start at 0, 100 and 201. A count below 1 gives empty lists.
PXSegment::Geometry PXSegment::geometryFor(qsizetype n, double W, double H, bool L) {
    Geometry g;
    if (n < 1) return g;
    const double d = L ? (W - n + 1) / n : W / n;
    double x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        g.backViews.append(QRectF(x, 0, d, H));
        g.buttons.append(cutRect(QRectF(x, 0, L ? d - 1 : d, H)));
        if (L && i < n - 1) g.lines.append(QRectF(x + d, 0, 1, H));
        x += L ? d + 1 : d;
    }
    return g;
}

void PXSegment::clearBuild() {
    if (m_signLabel) m_signLabel->hide();
    for (const auto& b : m_segments) delete b;
    for (const auto& v : m_segmentBackViews) delete v;
    for (const auto& l : m_lines) delete l;
    m_segments.clear();
    m_segmentBackViews.clear();
    m_lines.clear();
}

void PXSegment::setItems(const QVariantList& items) {
    m_items = items;
    layoutSegments();
}

void PXSegment::layoutSegments() {
    // A rebuild replaces the views of the earlier build.
    clearBuild();
    const qsizetype n = m_items.size();
    if (n < 1) return;
    const QSizeF size = NSView::size(this);
    const Geometry g = geometryFor(n, size.width(), size.height(), m_shouldDrawLine);
    for (qsizetype i = 0; i < n; ++i) {
        // Made before the button, so the button is stacked above its tint view.
        auto* back = new QWidget(this);
        back->setAttribute(Qt::WA_TransparentForMouseEvents);
        NSView::setFrame(back, g.backViews[i]);
        auto* button = new PXAutoPopBtn(g.buttons[i], this);
        button->setDelegate(this);
        if (m_appearItemTest && !m_itemTestArr.isEmpty()) button->setSignText(m_itemTestArr.value(i));
        back->show();
        button->show();
        if (m_shouldDrawLine && i < n - 1) {
            auto* line = new PXLineView(g.lines[i], this);
            // Painted by the control from its exact frame.
            line->setAutoFillBackground(false);
            line->show();
            m_lines.append(line);
        }
        button->setHighlightsWhenPressed(false);
        connect(button, &QAbstractButton::clicked, this, [this, button] { segmentAction(button); });
        // A button can go while its tip is showing, so the tip is hidden with it.
        connect(button, &QObject::destroyed, this, [this] {
            if (m_signLabel) m_signLabel->hide();
        });
        setContentItem(m_items[i], button);
        NSButton::setTitleColor(button, m_titleColor);
        m_segments.append(button);
        m_segmentBackViews.append(back);
    }
    update();
}

// Moves the existing widgets to a new size without rebuilding, so content, selection and tints
// survive a resize.
void PXSegment::placeSegments() {
    const qsizetype n = m_segments.size();
    if (n < 1) return;
    const QSizeF size = NSView::size(this);
    const Geometry g = geometryFor(n, size.width(), size.height(), m_shouldDrawLine);
    for (qsizetype i = 0; i < n; ++i) {
        if (QWidget* back = m_segmentBackViews.value(i)) NSView::setFrame(back, g.backViews[i]);
        if (PXAutoPopBtn* button = m_segments[i]) NSView::setFrame(button, g.buttons[i]);
    }
    // Both bounds are needed: m_shouldDrawLine may have changed since the build, leaving g.lines
    // shorter or longer than m_lines.
    for (qsizetype i = 0; i < m_lines.size() && i < g.lines.size(); ++i)
        if (PXLineView* line = m_lines[i]) NSView::setFrame(line, g.lines[i]);
    update();
}
void PXSegment::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSegments();
}
PXAutoPopBtn* PXSegment::segmentAtIndex(qint64 index) const {
    if (index < 0 || index >= m_segments.size()) return nullptr;
    return m_segments[index];
}

// A text item clears the icon and an icon item replaces the text with one space, so nothing stays
// from the earlier content. Items of other types leave the button as it was.
void PXSegment::setContentItem(const QVariant& item, PXAutoPopBtn* button) {
    if (!button) return;
    if (item.typeId() == QMetaType::QString) {
        button->setText(item.toString());
        button->setIcon(QIcon());
    } else if (item.canConvert<QIcon>() && item.typeId() == QMetaType::QIcon) {
        button->setIcon(item.value<QIcon>());
        button->setText(QStringLiteral(" "));
    }
}

void PXSegment::setSeletedState(bool selected, PXAutoPopBtn* button) {
    const qsizetype b = m_segments.indexOf(button);
    if (b < 0 || b >= m_items.size()) return;
    QWidget* back = m_segmentBackViews.value(b);
    if (selected) {
        // Highlight items are optional and may be fewer than the items; a segment without one
        // keeps its normal content.
        setContentItem(b < m_highLightItems.size() ? m_highLightItems[b] : m_items[b], button);
        if (back) NSView::setBackgroundColor(back, m_tineColor ? *m_tineColor : QColor(Qt::transparent));
        NSButton::setTitleColor(button, m_highlightTitleColor);
    } else {
        setContentItem(m_items[b], button);
        if (back) NSView::setBackgroundColor(back, QColor(Qt::transparent));
        if (m_items[b].typeId() == QMetaType::QString) NSButton::setTitleColor(button, m_titleColor);
    }
    if (back) back->setAutoFillBackground(false);  // the control paints the exact frame
    update();
}

// The old segment is switched off before the index changes, then the new one is switched on.
// Moving from 1 to -1 only clears segment 1. Passing the current index skips the first step and
// applies the selected look again, which is useful after a rebuild because new segments start in
// the unselected look.
void PXSegment::setSelectedIndex(qint64 index) {
    if (index >= m_segments.size()) return;
    if (index != m_selectedIndex) {
        if (m_selectedIndex >= 0) setSeletedState(false, segmentAtIndex(m_selectedIndex));
        m_selectedIndex = index;
    }
    if (index >= 0) setSeletedState(true, segmentAtIndex(index));
}

// Clicking the selected segment does nothing unless m_appearItemTest is on; then it selects again,
// or clears the selection when m_enableNoneSelected is set. The delegate gets the clicked index in
// both cases: with 2 selected, a clearing click stores -1 but reports 2, so the delegate must read
// selectedIndex() to tell them apart.
void PXSegment::segmentAction(PXAutoPopBtn* button) {
    const qsizetype c = m_segments.indexOf(button);
    if (c < 0) return;
    if (!m_appearItemTest && c == m_selectedIndex) return;
    qint64 index = c;
    if (m_appearItemTest && c == m_selectedIndex && m_enableNoneSelected) index = -1;
    setSelectedIndex(index);
    if (PXSegmentDelegate* d = delegate()) d->segmentControlDidSelectedSegment(this, c);
}

void PXSegment::configSignLabelWithText(const QString& text) {
    runOnMainSync([this, text] {
        if (!m_signLabel) {
            // The tip hangs below the control, often past the bottom of the
            // bar holding it, and a widget is clipped to its parent: it
            // lives in the top-level window (needing, as before, a control
            // placed at least two levels down).
            QWidget* superview = parentWidget();
            QWidget* tipParent = superview && superview->parentWidget() ? window() : nullptr;
            if (!tipParent) return;
            m_signLabel = new QLabel(tipParent);
            m_signLabel->setTextFormat(Qt::PlainText);
            m_signLabel->setTextInteractionFlags(Qt::NoTextInteraction);
            m_signLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            NSView::setBackgroundColor(m_signLabel, QColor(Qt::white));
            QPalette pal = m_signLabel->palette();
            pal.setColor(QPalette::WindowText, QColor(Qt::black));
            m_signLabel->setPalette(pal);
            m_signLabel->resize(0, 0);
        }
        const QSize m = PXTool::getSizeForTextField(m_signLabel, text, PXWidgetResources::systemFont(12));
        // At least 50 wide: a measured 30 becomes 50, while 80 stays.
        m_signLabel->resize(int(std::trunc(std::max<double>(m.width(), 50))), 25);
    });
}

// Starts the tip at the button's horizontal middle rather than centring it. A button at (100, 10)
// of 60 by 30 gives x 130 and y 45; the one text tested here moves left by 25 to x 105.
QRectF PXSegment::tipFrameFor(const QRectF& button, QSizeF tip, const QString& text) {
    double x = button.x() + button.width() / 2;
    if (text == QStringLiteral("云端查看")) x -= 25;
    // The tip's top edge is 5 below the button's bottom edge.
    const double y = button.y() + button.height() + 5;
    return NSView::integralRect(QRectF(x, y, tip.width(), tip.height()));
}

void PXSegment::showTipFor(PXAutoPopBtn* button) {
    configSignLabelWithText(button->signText());
    if (!m_signLabel) return;
    QWidget* tipParent = m_signLabel->parentWidget();
    const QRect inQt = button->geometry();
    // The button's geometry is relative to its parent, while the tip is placed in its own parent,
    // so the corner is mapped first.
    const QPoint topLeft = button->parentWidget()->mapTo(tipParent, inQt.topLeft());
    const QRectF r = tipFrameFor(QRectF(topLeft, inQt.size()), m_signLabel->size(), button->signText());
    m_signLabel->setGeometry(NSView::roundedRect(r));
    m_signLabel->raise();
    m_signLabel->show();
    QPalette pal = m_signLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(10, 10, 10));
    m_signLabel->setPalette(pal);
}

void PXSegment::buttonMouseDidEnteredWithEvent(PXAutoPopBtn* button, QEvent*) {
    if (!m_appearItemTest || !button || !parentWidget() || !parentWidget()->parentWidget()) return;
    showTipFor(button);
}

void PXSegment::buttonMouseDidExitedWithEvent(PXAutoPopBtn*, QEvent*) {
    if (!m_appearItemTest) return;
    if (m_signLabel) m_signLabel->hide();
}

void PXSegment::buttonIsHidden(PXAutoPopBtn*, bool hidden) {
    if (!m_appearItemTest) return;
    if (hidden && m_signLabel) m_signLabel->hide();
}

void PXSegment::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const double H = height();
    auto toQt = [&](const QRectF& f) {
        // Our children are placed y-up; all of them span the full height.
        return QRectF(f.x(), H - f.y() - f.height(), f.width(), f.height());
    };
    for (const auto& back : m_segmentBackViews) {
        if (!back) continue;
        const QColor c = NSView::backgroundColor(back);
        if (c.alpha() == 0) continue;
        p.fillRect(toQt(NSView::frame(back)), c);
    }
    // Lines are filled after the tints, so a tint whose fractional edge rounds onto a line does
    // not cover it.
    for (const auto& line : m_lines) {
        if (line) p.fillRect(toQt(NSView::frame(line)), PXLineView::lineColor());
    }
}
