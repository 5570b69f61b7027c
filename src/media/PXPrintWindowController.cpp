/*
 * Keeps one preview as a child that fills the fixed window and swaps it for each job.
 */
#include "media/PXPrintWindowController.h"

#include "media/PXPrintPreviewViewController.h"

PXPrintWindowController::PXPrintWindowController(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFixedSize(700, 560);
}

PXPrintWindowController::~PXPrintWindowController() = default;

void PXPrintWindowController::show()
{
    // Changing a window flag hides a visible widget, so the show call must come after it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QWidget::show();
    raise();
    activateWindow();
}

void PXPrintWindowController::changeImage(const QList<QImage>& mapPages, const QList<QImage>& wordPages)
{
    auto* next = new PXPrintPreviewViewController(mapPages, wordPages, this);
    next->setGeometry(rect());
    next->show();
    // Null on the first job, where delete does nothing.
    delete m_viewController;
    m_viewController = next;
}
