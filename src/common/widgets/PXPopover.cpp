/*
 * Floats a panel around one content widget. setContentView takes in the content and adopts its
 * size; showRelativeToRect turns an anchor in the view's coordinates into a global rectangle, has
 * placement choose the position and shows the panel there. The behaviour picks the window flags:
 * Transient gives a Qt popup, which closes on a click outside, any other value a tool window that
 * takes no focus. didClose follows an accepted close event, not a plain hide().
 */
#include "common/widgets/PXPopover.h"

#include "common/widgets/ViewGeometry.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

PXPopover::PXPopover(QWidget* parent) : QWidget(parent) {
    applyFlags();
    setAttribute(Qt::WA_ShowWithoutActivating);
}

PXPopover::~PXPopover() {
    // Qt deletes children with their parent, so content that belongs to someone else must be
    // detached before the base destructor runs.
    if (m_content && !m_ownsContent) m_content->setParent(nullptr);
}

void PXPopover::applyFlags() {
    // setWindowFlags hides a visible widget, so the earlier state is noted here and restored
    // below.
    const bool visible = isVisible();
    if (m_behavior == Behavior::Transient)
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    if (visible) show();
}

void PXPopover::setBehavior(Behavior behavior) {
    if (m_behavior == behavior) return;
    m_behavior = behavior;
    applyFlags();
}

void PXPopover::setContentView(QWidget* content, bool owned) {
    // Passing the current content again skips the release, which would otherwise delete the widget
    // about to be used.
    if (m_content && m_content != content) {
        if (m_ownsContent) delete m_content;
        else m_content->setParent(nullptr);
    }
    m_content = content;
    m_ownsContent = owned;
    if (!content) return;
    content->setParent(this);
    content->move(0, 0);
    if (content->size().isEmpty()) content->adjustSize();
    resize(content->size());
    content->show();
}

// The panel gives the content up whether it owned it or not, so the caller of this must see to the
// deletion of owned content.
QWidget* PXPopover::takeContentView() {
    QWidget* c = m_content;
    if (c) c->setParent(nullptr);
    m_content = nullptr;
    return c;
}

// Tries the wanted edge, then the opposite one, then shifts the result onto the screen. A 100 by
// 50 panel above a 20 by 20 anchor at (10, 5) would have its top at -45; below, it spans 25 to 74
// and fits an 800 by 600 screen at the origin. Its left of -30 is then moved to 0.
QRect PXPopover::placement(QSize size, const QRect& anchor, Edge edge, const QRect& screen) {
    // `edge` is given in Qt's terms here: MaxY is the bottom edge.
    auto place = [&](Edge e) {
        QPoint p;
        switch (e) {
        case Edge::MinY: p = QPoint(anchor.x() + (anchor.width() - size.width()) / 2, anchor.top() - size.height()); break;
        // QRect's bottom() is y + height - 1, so adding 1 puts the panel flush against the anchor.
        case Edge::MaxY: p = QPoint(anchor.x() + (anchor.width() - size.width()) / 2, anchor.bottom() + 1); break;
        case Edge::MinX: p = QPoint(anchor.left() - size.width(), anchor.y() + (anchor.height() - size.height()) / 2); break;
        case Edge::MaxX: p = QPoint(anchor.right() + 1, anchor.y() + (anchor.height() - size.height()) / 2); break;
        }
        return QRect(p, size);
    };
    auto opposite = [](Edge e) {
        switch (e) {
        case Edge::MinY: return Edge::MaxY;
        case Edge::MaxY: return Edge::MinY;
        case Edge::MinX: return Edge::MaxX;
        case Edge::MaxX: return Edge::MinX;
        }
        return e;
    };
    QRect r = place(edge);
    if (!screen.isEmpty() && !screen.contains(r)) {
        const QRect other = place(opposite(edge));
        // Only the axis of the edge decides about flipping; overflow along the other axis is left
        // to the shifts below.
        const bool fits = (edge == Edge::MinY || edge == Edge::MaxY)
                              ? other.top() >= screen.top() && other.bottom() <= screen.bottom()
                              : other.left() >= screen.left() && other.right() <= screen.right();
        const bool ownFits = (edge == Edge::MinY || edge == Edge::MaxY)
                                 ? r.top() >= screen.top() && r.bottom() <= screen.bottom()
                                 : r.left() >= screen.left() && r.right() <= screen.right();
        if (!ownFits && fits) r = other;
        // Keep it on the screen along the other axis.
        if (r.right() > screen.right()) r.moveRight(screen.right());
        // Left is corrected after right and top after bottom, so a panel larger than the screen
        // keeps its top left corner in view.
        if (r.left() < screen.left()) r.moveLeft(screen.left());
        if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
        if (r.top() < screen.top()) r.moveTop(screen.top());
    }
    return r;
}

void PXPopover::showRelativeToRect(const QRectF& rect, QWidget* view, Edge edge) {
    if (!view) return;
    const bool flipped = NSView::isFlipped(view);
    const QRect local = NSView::frameToQt(rect, view->height(), flipped);
    const QRect anchor(view->mapToGlobal(local.topLeft()), local.size());
    // In a view that is not flipped the edge of greatest y is its top.
    Edge qtEdge = edge;
    if (!flipped) {
        if (edge == Edge::MaxY) qtEdge = Edge::MinY;
        else if (edge == Edge::MinY) qtEdge = Edge::MaxY;
    }
    QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    // An empty rectangle, used when there is no screen, turns off the flipping and shifting in
    // placement.
    const QRect screenRect = screen ? screen->availableGeometry() : QRect();
    if (m_content) resize(m_content->size());
    setGeometry(placement(size(), anchor, qtEdge, screenRect));
    show();
    raise();
}

void PXPopover::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted()) emit didClose();
}

void PXPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(QColor(0, 0, 0, 60));
    // A one-pixel outline reaches one pixel past its rectangle at the right and bottom, so the
    // rectangle is shrunk to keep those lines visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PXPopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content) m_content->resize(size());
}
