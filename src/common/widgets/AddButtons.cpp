/*
 * Turns mouse input on the two buttons into delegate calls by two routes. The press handlers
 * answer presses Qt delivers to the button itself, while a filter on the application sees left
 * presses and releases at the window first and calls monitorDown or monitorUp for points in the
 * button's frame, even where another widget lies on top. Each subclass constructor sets up the
 * base before the caption and the monitor, because the caption copies the button's size.
 */
#include "common/widgets/AddButtons.h"

#include "common/widgets/Logging.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <QtDebug>

// Watches left presses and releases on their way to a window, before any
// widget sees them; never consumes an event.
class PXAddButtonMonitor : public QObject {
public:
    explicit PXAddButtonMonitor(PXAddButtonBase* button) : QObject(button), m_button(button) {
        qApp->installEventFilter(this);
    }
    ~PXAddButtonMonitor() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
        // The application filter sees a mouse event again for each widget it reaches. Accepting
        // only the delivery to the native window counts a press once and makes position() relative
        // to that window, as containsWindowPoint needs.
        if (!watched->isWindowType() || !m_button) return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) return false;
        QWidget* top = m_button->window();
        if (!top || top->windowHandle() != watched) return false;
        if (!m_button->containsWindowPoint(me->position())) return false;
        if (type == QEvent::MouseButtonPress) {
            // childAt skips the caption, which is transparent for the mouse, so an uncovered
            // button is its own target.
            QWidget* target = top->childAt(me->position().toPoint());
            m_button->monitorDown(target ? target : top);
        }
        else {
            m_button->monitorUp();
        }
        return false;
    }

private:
    QPointer<PXAddButtonBase> m_button;
};

PXAddButtonBase::PXAddButtonBase(const QRectF* frame, QWidget* parent) : QWidget(parent) {
    if (frame) {
        NSView::setFrame(this, *frame);
        m_painted = true;
        m_cornerRadius = 3;
        // Painted with rounded corners in paintEvent; the background colour is
        // recorded for readers.
        NSView::setBackgroundColor(this, fillColor());
        // Auto-fill would paint the whole rectangle and square off the corners.
        setAutoFillBackground(false);
    }
}

void PXAddButtonBase::configAddLabel() {
    m_addLabel = new QLabel(this);
    m_addLabel->setGeometry(rect());
    m_addLabel->setTextFormat(Qt::PlainText);
    m_addLabel->setAlignment(Qt::AlignCenter);
    m_addLabel->setAutoFillBackground(false);
    // The caption covers the button; presses go to the button underneath.
    m_addLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = m_addLabel->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 1));
    m_addLabel->setPalette(pal);
    m_addLabel->setText(QStringLiteral("添加"));
    m_addLabel->show();
}

// The button owns the monitor, whose destructor takes the filter off the application. Call this
// once per button: a second monitor would report each release twice.
void PXAddButtonBase::configMonitor() { new PXAddButtonMonitor(this); }

bool PXAddButtonBase::containsWindowPoint(const QPointF& windowPos) const {
    const QWidget* top = window();
    if (top == this) return rect().contains(windowPos.toPoint());
    const QWidget* superview = parentWidget();
    // For a button at (10, 20), 60 x 24 in size, in a panel at (100, 50) of the window, the point
    // (115, 75) becomes (15, 25) and lies inside.
    const QPointF inSuper = superview->mapFrom(top, windowPos);
    return QRectF(geometry()).contains(inSuper);
}

void PXAddButtonBase::paintEvent(QPaintEvent*) {
    if (!m_painted) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    p.fillPath(path, NSView::backgroundColor(this));
}

PXCropButton::PXCropButton(QWidget* parent) : PXAddButtonBase(nullptr, parent) {
    configAddLabel();
    configMonitor();
}

PXCropButton::PXCropButton(const QRectF& frame, QWidget* parent) : PXAddButtonBase(&frame, parent) {
    configAddLabel();
    configMonitor();
}

void PXCropButton::mousePressEvent(QMouseEvent*) {
    qCInfo(lcWidgets).noquote() << QStringLiteral("点击按钮");
    if (auto* d = delegate()) d->addProblemToCrop(this);
}

// Presses are reported from mousePressEvent alone, so one that goes to a widget lying over this
// button is not reported.
void PXCropButton::monitorDown(QWidget*) {}

void PXCropButton::monitorUp() {
    if (auto* d = delegate()) d->buttonUp(this);
}

PXAddClassifyButton::PXAddClassifyButton(QWidget* parent) : PXAddButtonBase(nullptr, parent) {
    configAddLabel();
    configMonitor();
}

PXAddClassifyButton::PXAddClassifyButton(const QRectF& frame, QWidget* parent)
    : PXAddButtonBase(&frame, parent) {
    configAddLabel();
    configMonitor();
}

void PXAddClassifyButton::mousePressEvent(QMouseEvent*) {
    if (auto* d = delegate()) d->addProblemToClassification(this);
}

// Reports a press that goes to a widget lying over the button; that widget still gets its event
// afterwards.
void PXAddClassifyButton::monitorDown(QWidget* target) {
    // A press the button receives itself is reported by mousePressEvent.
    if (target && (target == this || isAncestorOf(target))) return;
    if (auto* d = delegate()) d->addProblemToClassification(this);
}

void PXAddClassifyButton::monitorUp() {
    if (auto* d = delegate()) d->buttonUp(this);
}
