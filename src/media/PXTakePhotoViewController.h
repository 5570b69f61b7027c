#pragma once
// The content of the USB camera window: a camera preview with a take-photo
// button, then the picture with rotate, crop, retake and make-node, and a
// crop step with cancel and OK. Frames of the views inside `customView` are
// y up, placed through NSView::setFrame.
#include "common/widgets/AddButtons.h"
#include "media/CaptureBackend.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class PXCropImageView;
class QLabel;
class QToolButton;

// The plain picture view: the picture scaled to fit, centred.
class PXPictureView : public QWidget {
    Q_OBJECT
public:
    explicit PXPictureView(QWidget* parent = nullptr) : QWidget(parent) {}
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

class PXTakePhotoViewController : public QWidget, public PXCropButtonDeletage {
    Q_OBJECT
public:
    PXTakePhotoViewController(const QString& imagepath, std::unique_ptr<CaptureBackend> backend,
                              QWidget* parent = nullptr);
    ~PXTakePhotoViewController() override;

    // Replaces what Retake opens (the phone photo window); an empty
    // function restores it.
    static void setPhonePhotoWindowOpener(std::function<void()> opener);

    QString imagepath() const { return m_imagepath; }
    QImage nodeImage() const { return m_nodeImage; }
    QWidget* customView() const { return m_customView; }
    QWidget* videoView() const { return m_videoView; }
    PXCropImageView* photoImageView() const { return m_photoImageView; }
    PXPictureView* showImageView() const { return m_showImageView; }
    PXCropButton* takePhotoButton() const { return m_takePhotoButton; }
    PXCropButton* retakeButton() const { return m_retakeButton; }
    PXCropButton* imageNodeButton() const { return m_imageNodeButton; }
    PXCropButton* cancleCutButton() const { return m_cancleCutButton; }
    PXCropButton* sureCutButton() const { return m_sureCutButton; }
    QToolButton* rotateButton() const { return m_rotateButton; }
    QToolButton* cutButton() const { return m_cutButton; }
    CaptureBackend* backend() const { return m_backend.get(); }
    // What the camera area says when it shows no camera: no USB camera
    // found, looking for one, or a photo that could not be taken. Hidden
    // while a camera or a picture shows.
    QLabel* statusLabel() const { return m_statusLabel; }
    // How long the take-photo button shows that it looks for a camera
    // before it says what it found (tests shorten it).
    static void setCameraSearchDelay(int milliseconds);

    // Adds every USB camera to the capture session and starts it; says so
    // in the camera area when no camera could be started.
    void setupVideoInputOutput();
    // Takes a still from the running camera. Without one the button looks
    // for a camera again, showing that it does, and takes the photo when
    // it finds one, else says that none is connected.
    void takePhoto();
    void showPhotoImage(const QImage& picture);
    // Fits both picture views to the picture inside customView.
    void getImageViewSize(const QImage& picture);
    void rotateImage();
    void openCutView();
    void sureCutImage();
    void cancleCutImage();
    void retakePhoto();
    void makeImageNodeAction();
    void exit();
    // Stops the camera when it runs.
    void stopCapture();

    void addProblemToCrop(PXCropButton* button) override;

private:
    void viewDidLoad();
    PXCropButton* makeCaptionButton(const QString& caption, bool filled, const QRectF& frame);
    void showStatus(const QString& text);
    void captureStill();

    QString m_imagepath;
    std::unique_ptr<CaptureBackend> m_backend;
    QImage m_nodeImage;
    QWidget* m_customView = nullptr;
    QWidget* m_videoView = nullptr;
    PXCropImageView* m_photoImageView = nullptr;
    PXPictureView* m_showImageView = nullptr;
    PXCropButton* m_takePhotoButton = nullptr;
    PXCropButton* m_retakeButton = nullptr;
    PXCropButton* m_imageNodeButton = nullptr;
    PXCropButton* m_cancleCutButton = nullptr;
    PXCropButton* m_sureCutButton = nullptr;
    QToolButton* m_rotateButton = nullptr;
    QToolButton* m_cutButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    bool m_searching = false;
};
