// Photos into picture nodes: the node menu's photo commands open the phone
// photo window or the USB camera window for a node of the window, and the
// photo either window posts ("creatImageNode") becomes that node's picture
// child, stored with its picture file.

#include "app/PXMainViewController.h"

#include "app/PXWindow.h"
#include "mapview/node/PXMapNodeView.h"
#include "media/PXPhonePhotoWindowController.h"
#include "media/PXTakePhotoViewController.h"
#include "media/PXTakePhotoWindowController.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QGraphicsView>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPhoto, "plexora.app.photo")

// The window and node that asked for the next photo; empty when none asked
// or the photo window went away without one.
struct PhotoRequest
{
    QPointer<PXMainViewController> window;
    QPointer<PXMapNodeView> node;
    QPointer<QWidget> photoWindow;
};

PhotoRequest &pendingPhoto()
{
    static PhotoRequest request;
    return request;
}

} // namespace

PXMainViewController *PXMainViewController::controllerOfNode(const PXMapNodeView &node)
{
    const QGraphicsScene *scene = node.scene();
    if (!scene)
        return nullptr;
    for (QGraphicsView *view : scene->views())
        if (auto *window = qobject_cast<PXWindow *>(view->window()))
            if (auto *controller = qobject_cast<PXMainViewController *>(window->contentViewController()))
                return controller;
    return nullptr;
}

void PXMainViewController::installPhotoCommands()
{
    PXMapNodeView::setTakePhotoHandler([](PXMapNodeView &node, PXMapNodeView::PhotoSource source) {
        if (PXMainViewController *controller = controllerOfNode(node))
            controller->takePhotoForNode(&node, source == PXMapNodeView::PhotoSource::UsbCamera);
        else
            qCInfo(lcPhoto) << "a photo for a node of no project window";
    });
}

void PXMainViewController::takePhotoForNode(PXMapNodeView *node, bool usbCamera)
{
    if (!node)
        return;
    QWidget *window = nullptr;
    if (usbCamera) {
        // No picture yet: the window opens on the camera.
        auto *camera = new PXTakePhotoWindowController(QString());
        camera->setAttribute(Qt::WA_DeleteOnClose);
        camera->contentViewController()->setupVideoInputOutput();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            camera->move(screen->availableGeometry().center() - camera->rect().center());
        camera->show();
        window = camera;
    } else {
        window = PXPhonePhotoWindowController::open();
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("closeTimerGetImage"), QVariant());
    }
    PhotoRequest &request = pendingPhoto();
    // A photo window opened before for another node no longer decides.
    request = {this, node, window};
    QObject::connect(window, &QObject::destroyed, this, [] {
        PhotoRequest &r = pendingPhoto();
        if (!r.photoWindow)
            r = {};
    });
}

void PXMainViewController::creatImageNode(const Notification &notification)
{
    const QImage picture = notification.object.value<QImage>();
    if (picture.isNull())
        return;
    PhotoRequest &request = pendingPhoto();
    PXMapNodeView *target = nullptr;
    if (request.window) {
        // The window that opened the photo window takes it, for its node.
        if (request.window != this)
            return;
        target = request.node;
        request = {};
    } else {
        if (!currentWindowIsActiveWindow())
            return;
        for (PXMapNode *selected : m_mapView->selectedNodes())
            if (selected->type != PXMapNode::Annotation) {
                target = dynamic_cast<PXMapNodeView *>(selected);
                break;
            }
    }
    if (!target) {
        qCInfo(lcPhoto) << "a photo without a node to take it";
        return;
    }
    const PXNodeModelPtr model = target->createSubNodeWithType(PXMapNode::Picture, picture);
    if (model && !model->attachNSImage(picture, true))
        qCWarning(lcPhoto) << "the picture file of" << model->identifier() << "could not be written";
}
