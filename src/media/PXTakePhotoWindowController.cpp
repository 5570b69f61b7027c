/*
 * Assembles the camera window: the constructor calls windowDidLoad, which obtains a capture
 * backend, passes its ownership to a PXTakePhotoViewController and fixes the window to that
 * controller's size. The backend comes from one factory shared by the whole process. A replacement
 * factory must therefore be set before a window is constructed, as existing windows keep the
 * backend they started with.
 */
#include "media/PXTakePhotoWindowController.h"

#include "media/PXTakePhotoViewController.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {

PXTakePhotoWindowController::BackendFactory& backendFactory()
{
    static PXTakePhotoWindowController::BackendFactory factory;
    return factory;
}

} // namespace

PXTakePhotoWindowController::PXTakePhotoWindowController(const QString& nodeImagePath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_nodeImagePath(nodeImagePath)
{
    windowDidLoad();
}

PXTakePhotoWindowController::~PXTakePhotoWindowController() = default;

void PXTakePhotoWindowController::setCaptureBackendFactory(BackendFactory factory)
{
    backendFactory() = std::move(factory);
}

void PXTakePhotoWindowController::windowDidLoad()
{
    // An empty std::function tests false, so setting an empty factory brings back the Qt
    // Multimedia backend.
    std::unique_ptr<CaptureBackend> backend =
        backendFactory() ? backendFactory()() : makeMultimediaCaptureBackend();
    m_viewController = new PXTakePhotoViewController(m_nodeImagePath, std::move(backend), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewController);
    setFixedSize(m_viewController->size());
}

void PXTakePhotoWindowController::show()
{
    // Changing a window flag hides a visible widget, so the flag has to be set before
    // QWidget::show.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QWidget::show();
    raise();
    activateWindow();
}

void PXTakePhotoWindowController::closeEvent(QCloseEvent* event)
{
    // The camera never keeps running behind a closed window.
    m_viewController->stopCapture();
    QWidget::closeEvent(event);
}
