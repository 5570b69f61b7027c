/*
 * Shows one picture at a time in a shared window that is made on demand. makeKeyAndOrderFront
 * settles who controls the window before it calls reloadData, so a data source set while control
 * begins is the one that gets read. reloadData fills the item and image and resets zoom and pan,
 * and paintEvent draws from that state. Hiding through orderOut and closing both pass through
 * endControl, which notifies the controller and drops the pointers to it, its data source and its
 * delegate.
 */
#include "media/PicturePreviewWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

PicturePreviewWindow* s_shared = nullptr;

void deleteShared()
{
    delete s_shared;
    s_shared = nullptr;
}

} // namespace

PicturePreviewWindow* PicturePreviewWindow::sharedPreviewPanel()
{
    if (!s_shared) {
        s_shared = new PicturePreviewWindow();
        // QCoreApplication runs this routine as it is destroyed, so the widget is not left for
        // static destruction.
        qAddPostRoutine(deleteShared);
    }
    return s_shared;
}

bool PicturePreviewWindow::sharedPreviewPanelExists()
{
    return s_shared != nullptr;
}

PicturePreviewWindow::PicturePreviewWindow() : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)
{
    // Above the floating windows it previews for (the print preview), in
    // the middle of the screen.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(640, 480);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void PicturePreviewWindow::makeKeyAndOrderFront(PicturePreviewController* requester)
{
    // A requester already in control skips the handover and just gets a reload. A null or refusing
    // one leaves the present controller in charge, and the window is still shown.
    if (requester && requester != m_controller && requester->acceptsPreviewPanelControl(this)) {
        // This comes before beginPreviewPanelControl because it clears the data source and
        // delegate the new controller may set there.
        endControl();
        m_controller = requester;
        requester->beginPreviewPanelControl(this);
    }
    reloadData();
    show();
    raise();
    activateWindow();
}

void PicturePreviewWindow::reloadData()
{
    ++m_reloadCount;
    // Clearing first means that a missing data source or a count of zero leaves an empty preview,
    // not the previous picture.
    m_item = QUrl();
    m_image = QImage();
    if (m_dataSource && m_dataSource->numberOfPreviewItemsInPreviewPanel(this) > 0)
        m_item = m_dataSource->previewItemAtIndex(this, 0);
    if (m_item.isLocalFile()) {
        QImageReader reader(m_item.toLocalFile());
        reader.setDecideFormatFromContent(true);
        reader.setAutoTransform(true);
        m_image = reader.read();
    }
    setWindowTitle(m_item.isLocalFile() ? QFileInfo(m_item.toLocalFile()).fileName() : QString());
    m_zoom = 1.0;
    m_pan = QPointF();
    update();
}

void PicturePreviewWindow::orderOut()
{
    hide();
    endControl();
}

void PicturePreviewWindow::forgetController(PicturePreviewController* controller)
{
    // A controller that has already been replaced must not clear its successor's pointers.
    if (controller != m_controller)
        return;
    m_controller = nullptr;
    m_dataSource = nullptr;
    m_delegate = nullptr;
}

void PicturePreviewWindow::endControl()
{
    // m_controller is cleared before the callback, so a nested endControl does not notify twice.
    // The data source and delegate remain readable during the callback and are cleared after it.
    PicturePreviewController* controller = m_controller;
    m_controller = nullptr;
    if (controller)
        controller->endPreviewPanelControl(this);
    m_dataSource = nullptr;
    m_delegate = nullptr;
}

void PicturePreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    if (m_image.isNull())
        return;
    // A 1000 x 500 picture in a 640 x 480 window fits as 640 x 320 at (0, 80). At zoom 2 it is
    // 1280 x 640 at (-320, -80), before the pan is added.
    const QSizeF fitted = m_image.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + m_pan, fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

void PicturePreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_delegate && m_delegate->handleEvent(this, event))
        return;
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        orderOut();
        return;
    }
    if (event->text() == QLatin1String("0")) {
        reloadData();
        return;
    }
    if (event->text() == QLatin1String("+") || event->text() == QLatin1String("=")) {
        setZoom(m_zoom * 1.25);
        return;
    }
    if (event->text() == QLatin1String("-")) {
        setZoom(m_zoom / 1.25);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PicturePreviewWindow::closeEvent(QCloseEvent* event)
{
    endControl();
    QWidget::closeEvent(event);
}

void PicturePreviewWindow::setZoom(double zoom)
{
    // Zooming out stops at the fitted size, where the pan is dropped so that the picture is
    // centred again.
    m_zoom = std::clamp(zoom, 1.0, kMaxZoom);
    if (m_zoom == 1.0)
        m_pan = QPointF();
    update();
}

void PicturePreviewWindow::wheelEvent(QWheelEvent* event)
{
    // Division truncates towards zero: a delta of 240 gives two steps and a factor of 1.5625,
    // while 60 gives none and goes to the base class.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    setZoom(m_zoom * std::pow(1.25, steps));
    event->accept();
}

void PicturePreviewWindow::mousePressEvent(QMouseEvent* event)
{
    // Keeps the pointer position less the current pan, so the picture does not jump on the first
    // move. A press at (100, 100) with pan (20, 0) stores (80, 100), and moving to (110, 100)
    // gives pan (30, 0).
    m_dragStart = event->position() - m_pan;
    QWidget::mousePressEvent(event);
}

void PicturePreviewWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_zoom == 1.0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_pan = event->position() - m_dragStart;
    update();
}
