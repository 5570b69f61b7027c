#pragma once
// The USB camera window: a floating window whose content is a
// PXTakePhotoViewController showing the picture at nodeImagePath. Closing
// the window stops the camera.
#include "media/CaptureBackend.h"

#include <QWidget>

#include <functional>
#include <memory>

class PXTakePhotoViewController;

class PXTakePhotoWindowController : public QWidget {
    Q_OBJECT
public:
    using BackendFactory = std::function<std::unique_ptr<CaptureBackend>()>;

    explicit PXTakePhotoWindowController(const QString& nodeImagePath, QWidget* parent = nullptr);
    ~PXTakePhotoWindowController() override;

    // The capture backend new windows use (Qt Multimedia unless replaced).
    static void setCaptureBackendFactory(BackendFactory factory);

    QString nodeImagePath() const { return m_nodeImagePath; }
    PXTakePhotoViewController* contentViewController() const { return m_viewController; }

    // Raises the window to the floating level and makes it key and front.
    void show();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void windowDidLoad();

    QString m_nodeImagePath;
    PXTakePhotoViewController* m_viewController = nullptr;
};
