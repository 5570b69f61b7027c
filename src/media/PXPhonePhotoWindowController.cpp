/*
 * Wraps the phone photo view in a fixed-size top-level window that deletes itself on close, with
 * closeEvent passing each accepted way of closing through the view's exit().
 */
#include "media/PXPhonePhotoWindowController.h"

#include "media/PXPhonePhotoViewController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

PXPhonePhotoWindowController::PXPhonePhotoWindowController(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    m_viewController = new PXPhonePhotoViewController(this);
    setFixedSize(413, 345);
}

PXPhonePhotoWindowController::~PXPhonePhotoWindowController() = default;

PXPhonePhotoWindowController* PXPhonePhotoWindowController::open()
{
    auto* window = new PXPhonePhotoWindowController();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    // Calls the base version, since this class's show() would also keep the window on top.
    window->QWidget::show();
    window->raise();
    window->activateWindow();
    return window;
}

void PXPhonePhotoWindowController::show()
{
    // Changing a window flag hides a visible window, so show() has to follow.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QWidget::show();
    raise();
    activateWindow();
}

void PXPhonePhotoWindowController::closeEvent(QCloseEvent* event)
{
    m_viewController->exit();
    QWidget::closeEvent(event);
}
