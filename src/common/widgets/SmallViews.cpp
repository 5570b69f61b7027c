/*
 * Defines small widgets that each change a few behaviours of a Qt class, mostly by overriding its
 * event handlers. They do not depend on each other and share no state, so one can be changed
 * without the rest. What they have in common is a set of view conventions laid over Qt: frames,
 * origins and background colours go through the NSView helpers, and positions in a window count y
 * upwards from the bottom.
 */
#include "common/widgets/SmallViews.h"

#include "common/widgets/Logging.h"
#include "common/widgets/ViewGeometry.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>
#include <QWindow>
#include <QtDebug>

// ---- PXBaseScrollView ----

PXBaseScrollView::PXBaseScrollView(QWidget* parent) : QScrollArea(parent) {}

void PXBaseScrollView::scrollPoint(const QPointF&) {}

void PXBaseScrollView::scrollRectToVisible(const QRectF& rect) {
    NSScrollView::scrollRectToVisible(this, rect);
}

// With scrolling disabled, the original event is accepted so that Qt does not pass it to the
// parents a second time, and copies are sent up the chain by hand.
void PXBaseScrollView::wheelEvent(QWheelEvent* event) {
    if (m_disableScroll) {
        // Not ours: the enclosing views get it, nearest first, until one takes it.
        event->accept();
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            // A wheel event carries a position local to its receiver, so it is mapped anew for
            // each parent.
            const QPointF at = w->mapFromGlobal(event->globalPosition());
            QWheelEvent forwarded(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                                  event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                                  event->source());
            // Starts as not accepted, so the test after sending tells whether the event was taken.
            forwarded.setAccepted(false);
            QApplication::sendEvent(w, &forwarded);
            // A window can itself have a parent widget; stopping here keeps the event from
            // reaching the window behind it.
            if (forwarded.isAccepted() || w->isWindow()) break;
        }
        return;
    }
    QScrollArea::wheelEvent(event);
}

static bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

void PXBaseScrollView::keyPressEvent(QKeyEvent* event) {
    // A modifier pressed alone is taken here and does not climb to the parent widgets; other keys,
    // such as the arrows, scroll as usual.
    if (isModifierKey(event->key())) {
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void PXBaseScrollView::keyReleaseEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) {
        event->accept();
        return;
    }
    QScrollArea::keyReleaseEvent(event);
}

// ---- PXDragableImageView ----

PXDragableImageView::PXDragableImageView(QWidget* parent) : QLabel(parent) {}

void PXDragableImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && mouseDownCanMoveWindow()) {
        // The native window exists only once the top-level widget has been created on the
        // platform; before that there is nothing to move.
        if (QWindow* w = window()->windowHandle()) w->startSystemMove();
    }
    QLabel::mousePressEvent(event);
}

// ---- PXMainSearchFieldCell ----

PXMainSearchFieldCell::PXMainSearchFieldCell(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // All three groups are set, or the field would get a background back when its window loses
    // focus or it is disabled.
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, Qt::transparent);
        pal.setColor(g, QPalette::Window, Qt::transparent);
    }
    setPalette(pal);
    setClearButtonEnabled(true);
}

// ---- PXMainPopButtonCell ----

PXMainPopButtonCell::PXMainPopButtonCell(QWidget* parent) : QComboBox(parent) {}

void PXMainPopButtonCell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // Changed after the frame and arrow are drawn, so those keep the real palette while the text
    // is black in every state, disabled included. Styles differ in the role they read for the
    // label, hence all three.
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        opt.palette.setColor(g, QPalette::ButtonText, Qt::black);
        opt.palette.setColor(g, QPalette::Text, Qt::black);
        opt.palette.setColor(g, QPalette::WindowText, Qt::black);
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// ---- PXTextFieldCell ----

PXTextFieldCell::PXTextFieldCell(QWidget* parent) : QLabel(parent) {}

// Two thirds of full intensity, 170 of 255 in each channel, and opaque.
QColor PXTextFieldCell::fillColor() { return QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1.0); }

void PXTextFieldCell::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), fillColor());
}

// ---- PXElidedLabel ----

PXElidedLabel::PXElidedLabel(QWidget* parent) : QLabel(parent) {
    // Plain text makes "<b>" show and measure as typed, which eliding needs.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The layout may give the label any width, whatever its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Worked out from the present width at each call, so a resize needs no handling and text() keeps
// the whole string.
QString PXElidedLabel::elidedText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize PXElidedLabel::sizeHint() const {
    // As high as a label, and no wider than the ellipsis asks.
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::sizeHint().height());
}

// QLabel would answer with the width of the whole text.
QSize PXElidedLabel::minimumSizeHint() const { return sizeHint(); }

// QLabel's own painting is left out, as it would cut the text without an ellipsis; a pixmap set on
// the label is therefore not drawn.
void PXElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, elidedText());
}

// ---- PXClickThroughTextField ----

PXClickThroughTextField::PXClickThroughTextField(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Gives code that asks for the view under a point the same answer as the mouse attribute: not this
// one.
QWidget* PXClickThroughTextField::hitTest(const QPointF&) const { return nullptr; }

// ---- PXCollectionViewCell ----

PXCollectionViewCell::PXCollectionViewCell(QObject* parent) : QObject(parent) {}

PXCollectionViewCell::~PXCollectionViewCell() {
    // A view placed in a parent widget belongs to that parent; the cell frees it only while it has
    // none.
    if (m_view && !m_view->parentWidget()) delete m_view;
}

QWidget* PXCollectionViewCell::view() {
    if (!m_view) m_view = new QWidget();
    return m_view;
}

void PXCollectionViewCell::setRepresentedObject(const QVariant& object) {
    m_object = object;
    NSView::setBackgroundColor(view(), object.isValid() ? QColor(Qt::green) : QColor(Qt::red));
}

void PXCollectionViewCell::viewWillAppear() {
    // Replaces the colour set by setRepresentedObject(): with a valid specifier, a green view
    // turns red when it appears.
    if (m_specifier.isValid()) NSView::setBackgroundColor(view(), QColor(Qt::red));
}

// ---- PXMovableView ----

PXMovableView::PXMovableView(QWidget* parent) : QWidget(parent) { setMouseTracking(false); }

PXMovableView::PXMovableView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    NSView::setFrame(this, frame);
}

// Measured in the window and not in the view, since the view moves under the pointer during a drag
// and its local positions shift with it. In a window 300 high, a point 50 from the top has y 250.
QPointF PXMovableView::windowPoint(const QMouseEvent* event) const {
    const QWidget* top = window();
    const QPointF inTop = mapTo(top, event->position());
    // Window coordinates count y upwards from the bottom.
    return QPointF(inTop.x(), top->height() - inTop.y());
}

void PXMovableView::mousePressEvent(QMouseEvent* event) { m_lastTouchPoint = windowPoint(event); }

void PXMovableView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPointF p = windowPoint(event);
    const QPointF o = NSView::origin(this);
    // Adds the step since the last event. With the origin at (20, 30), going from (100, 200) to
    // (110, 195) gives (30, 25): 10 to the right and 5 down.
    NSView::setOrigin(this, QPointF(o.x() + p.x() - m_lastTouchPoint.x(), o.y() + p.y() - m_lastTouchPoint.y()));
    // Without this the next event would add the whole way from the press again.
    m_lastTouchPoint = p;
}

// ---- WEXNSView ----

WEXNSView::WEXNSView(QWidget* parent) : QWidget(parent) {
    // Without this attribute Qt sends the view no input method events.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
}

// The text "ni" with the range {2, 0} gives "MarkedTextL：ni, selectedrange:（2, 0）".
QString WEXNSView::markedTextLine(const QString& text, Range r) {
    return QStringLiteral("MarkedTextL：%1, selectedrange:（%2, %3）")
        .arg(text)
        .arg(qint32(r.location))
        .arg(qint32(r.length));
}

void WEXNSView::log(const QString& line) {
    m_log.append(line);
    // noquote() writes the text as it is, without quotes or escapes.
    qCInfo(lcWidgets).noquote() << line;
}

void WEXNSView::insertText(const QString& text) { log(text); }

void WEXNSView::setMarkedText(const QString& text, Range selectedRange) {
    log(markedTextLine(text, selectedRange));
}

void WEXNSView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

// The first character decides: "a" is inserted, while Return, whose text is a control character,
// and the arrows, which have none, become commands. Every key is accepted, so none reaches the
// parents.
void WEXNSView::keyPressEvent(QKeyEvent* event) {
    // The input context: printable text is inserted, the rest is a command.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) insertText(event->text());
    else doCommandBySelector(QString());
    event->accept();
}

void WEXNSView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->preeditString().isEmpty()) {
        // The range stays {0, 0} without a cursor attribute; with one it is the cursor's place and
        // has no length.
        Range sel{0, 0};
        for (const auto& a : event->attributes()) {
            if (a.type == QInputMethodEvent::Cursor) sel = Range{a.start, 0};
        }
        setMarkedText(event->preeditString(), sel);
    }
    // One event can carry both texts; the marked one is then logged before the committed one.
    if (!event->commitString().isEmpty()) insertText(event->commitString());
    event->accept();
}

// The view stores no text, so the input method is told of an empty surrounding and a cursor at 0.
// The cursor rectangle tells it where to put its candidate window.
QVariant WEXNSView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return firstRectForCharacterRange({});
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCurrentSelection: return QString();
    default: return QWidget::inputMethodQuery(query);
    }
}

PXGradientView::PXGradientView(const QColor& bottomColor, const QColor& topColor, QWidget* parent)
    : QWidget(parent), bottom(bottomColor), top(topColor) {}

void PXGradientView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Runs from the bottom edge up, so stop 0 is the bottom colour.
    QLinearGradient g(0, height(), 0, 0);
    g.setColorAt(0, bottom);
    g.setColorAt(1, top);
    p.fillRect(rect(), g);
    // A default-constructed QColor is invalid and means no line. The line takes the last pixel row
    // and is drawn after the fill, which would cover it.
    if (lineColor.isValid()) {
        p.setPen(lineColor);
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
}
