/*
 * Raises and activates the window on every show event, after the base class has handled it.
 */
#include "common/widgets/PXKeyWindow.h"

#include <QShowEvent>

PXKeyWindow::PXKeyWindow(QWidget* parent, Qt::WindowFlags extraFlags)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | extraFlags) {}

void PXKeyWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    activateWindow();
}
