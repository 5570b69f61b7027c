/*
 * Turns each show made by the program into a viewDidAppear call, which sends the screen name; an
 * override must call the base to keep that report.
 */
#include "common/widgets/PXBaseViewController.h"

#include "common/PXTrackerSink.h"

#include <QShowEvent>

PXBaseViewController::PXBaseViewController(QWidget* parent) : QWidget(parent) {}

void PXBaseViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows (un-minimising) are not new appearances.
    if (!event->spontaneous()) viewDidAppear();
}

void PXBaseViewController::viewDidAppear() {
    if (!m_screenName.isEmpty()) PXTrackerSink::current().trackScreenWithName(m_screenName);
}
