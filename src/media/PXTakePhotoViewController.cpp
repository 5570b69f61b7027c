/*
 * Runs a photo window through three states: camera, picture and crop. The states are not stored in
 * a variable but follow from which widgets are hidden, so each transition has to show and hide its
 * full set. A picture arrives from the image path or from a camera still and goes through
 * showPhotoImage; rotating and cropping then replace it. m_nodeImage holds the current result, and
 * both picture views must be given the same image and be fitted again whenever it changes. Making
 * a node posts m_nodeImage as a notification and closes the window.
 */
#include "media/PXTakePhotoViewController.h"

#include "common/ImageUtil.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"
#include "media/Logging.h"
#include "media/PXCaptionButton.h"
#include "media/PXCropImageView.h"
#include "media/PXPhonePhotoWindowController.h"
#include "platform/NotificationCenter.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

// One opener is shared by all controllers. While it is empty, retakePhoto opens the phone photo
// window itself.
std::function<void()>& phonePhotoWindowOpener()
{
    static std::function<void()> opener;
    return opener;
}

QColor captionBlue()
{
    return QColor(81, 191, 253);
}

// Layout of the content (y up): the picture area above a row of buttons.
constexpr double kWidth = 580;
constexpr double kHeight = 520;
const QRectF kCustomFrame(20, 70, 540, 420);

// In milliseconds and shared by all controllers. It is read when a search starts, so a change does
// not affect a search already waiting.
int s_cameraSearchDelay = 500;

// The fallback is read as UTF-8 because one of the texts holds an ellipsis character; keys have to
// stay within Latin-1.
QString localizedPhoto(const char* key, const char* fallback)
{
    return PXWidgetResources::localizedString(QString::fromLatin1(key), QStringLiteral("PXLocalize1_6"),
                                              QString::fromUtf8(fallback));
}

QString noCameraText()
{
    return localizedPhoto("noUsbCamera", "No USB camera found. Connect a USB camera, then press the button below to look "
                                    "for it again.");
}

} // namespace

void PXPictureView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PXPictureView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the picture into the widget with its proportions kept and centres what is left over.
    // After getImageViewSize the widget already has the picture's proportions, so the margins are
    // then about zero.
    const QSizeF fitted = m_image.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                m_image);
}

PXTakePhotoViewController::PXTakePhotoViewController(const QString& imagepath,
                                                     std::unique_ptr<CaptureBackend> backend, QWidget* parent)
    : QWidget(parent), m_imagepath(imagepath), m_backend(std::move(backend))
{
    // The size comes before viewDidLoad because the layout there is measured up from the bottom
    // and so depends on the height.
    resize(int(kWidth), int(kHeight));
    viewDidLoad();
}

PXTakePhotoViewController::~PXTakePhotoViewController()
{
    // Stops the camera while the backend and the preview's parent widget still exist; both are
    // destroyed only after this body has run.
    stopCapture();
}

void PXTakePhotoViewController::setCameraSearchDelay(int milliseconds)
{
    s_cameraSearchDelay = milliseconds;
}

void PXTakePhotoViewController::setPhonePhotoWindowOpener(std::function<void()> opener)
{
    phonePhotoWindowOpener() = std::move(opener);
}

// Builds one of the text buttons: filled means white text on blue, otherwise blue text on white.
// This object becomes the delegate, so presses arrive in addProblemToCrop. For a button 36 high
// the label starts at (36 - 20) / 2 = 8.
PXCropButton* PXTakePhotoViewController::makeCaptionButton(const QString& caption, bool filled,
                                                          const QRectF& frame)
{
    auto* button = new PXCaptionButton(frame, filled ? captionBlue() : QColor(Qt::white), captionBlue(), 3, this);
    button->setDelegate(this);
    QLabel* label = button->addLabel();
    // The caption runs across the button, 20 high, centred vertically.
    label->setGeometry(0, (button->height() - 20) / 2, button->width(), 20);
    label->setFont(PXWidgetResources::systemFont(16));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, filled ? QColor(Qt::white) : captionBlue());
    label->setPalette(palette);
    label->setText(caption);
    return button;
}

void PXTakePhotoViewController::viewDidLoad()
{
    // Without this a child widget would not paint the white window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_customView = new QWidget(this);
    NSView::setFrame(m_customView, kCustomFrame);
    m_videoView = new QWidget(this);
    NSView::setFrame(m_videoView, kCustomFrame);

    // Over the camera area, beside (not inside) the preview's own view.
    m_statusLabel = new QLabel(this);
    NSView::setFrame(m_statusLabel, kCustomFrame.adjusted(40, 0, -40, 0));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setFont(PXWidgetResources::systemFont(15));
    QPalette statusPalette = m_statusLabel->palette();
    statusPalette.setColor(QPalette::WindowText, QColor(102, 102, 102));
    m_statusLabel->setPalette(statusPalette);
    m_statusLabel->hide();

    m_photoImageView = new PXCropImageView(m_customView);
    m_photoImageView->hide();
    m_showImageView = new PXPictureView(m_customView);

    // The buttons of different states share places: retake and cancel both start at x = 150,
    // make-node and OK at x = 290. Only one of each pair may be visible at a time.
    m_takePhotoButton = makeCaptionButton(QStringLiteral("拍 照"), true, QRectF(230, 20, 120, 36));
    m_retakeButton = makeCaptionButton(QStringLiteral("重 拍"), false, QRectF(150, 20, 120, 36));
    m_imageNodeButton = makeCaptionButton(QStringLiteral("生成图片节点"), true, QRectF(290, 20, 140, 36));
    m_cancleCutButton = makeCaptionButton(QStringLiteral("取 消"), false, QRectF(150, 20, 120, 36));
    m_sureCutButton = makeCaptionButton(QStringLiteral("确 定"), true, QRectF(290, 20, 140, 36));
    m_retakeButton->hide();
    m_imageNodeButton->hide();
    m_cancleCutButton->hide();
    m_sureCutButton->hide();

    m_rotateButton = new QToolButton(this);
    m_rotateButton->setIcon(PXWidgetResources::imageNamed(QStringLiteral("photo_rotate")));
    m_rotateButton->setAutoRaise(true);
    NSView::setFrame(m_rotateButton, QRectF(20, 20, 36, 36));
    connect(m_rotateButton, &QToolButton::clicked, this, &PXTakePhotoViewController::rotateImage);
    m_cutButton = new QToolButton(this);
    m_cutButton->setIcon(PXWidgetResources::imageNamed(QStringLiteral("photo_crop")));
    m_cutButton->setAutoRaise(true);
    NSView::setFrame(m_cutButton, QRectF(64, 20, 36, 36));
    connect(m_cutButton, &QToolButton::clicked, this, &PXTakePhotoViewController::openCutView);
    m_rotateButton->hide();
    m_cutButton->hide();

    QImageReader reader(m_imagepath);
    // The format is taken from the file's content, so a wrong file suffix does not prevent
    // loading.
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    // Without a readable picture the window stays with the camera.
    if (!picture.isNull())
        showPhotoImage(picture);
}

// Can run again after a failed search: an existing session is reused, and a device that fails a
// step is logged and skipped so that the next one still gets its turn. Only devices with "USB" in
// their name, in capitals, are considered.
void PXTakePhotoViewController::setupVideoInputOutput()
{
    if (!m_backend)
        return;
    for (const CaptureBackend::Device& device : m_backend->videoDevices()) {
        if (!device.localizedName.contains(QLatin1String("USB")))
            continue;
        if (!m_backend->hasSession())
            m_backend->createSession();
        QString error;
        if (!m_backend->makeDeviceInput(device, &error)) {
            qCWarning(lcMedia).noquote() << QStringLiteral("ERROR: Create Device Input error: %1").arg(error);
            continue;
        }
        if (!m_backend->canAddInput()) {
            qCWarning(lcMedia).noquote() << QStringLiteral("ERROR: Session cannot add input");
            continue;
        }
        m_backend->addInput();
        if (!m_backend->canAddOutput()) {
            qCWarning(lcMedia).noquote() << QStringLiteral("ERROR: Session cannot add output");
            continue;
        }
        m_backend->addOutput();
        QWidget* preview = m_backend->createPreview(m_videoView);
        if (preview) {
            preview->setGeometry(m_videoView->rect());
            preview->show();
        }
        m_backend->startRunning();
    }
    if (m_backend && m_backend->isRunning())
        m_statusLabel->hide();
    else if (m_nodeImage.isNull())
        showStatus(noCameraText());
}

void PXTakePhotoViewController::showStatus(const QString& text)
{
    m_statusLabel->setText(text);
    m_statusLabel->show();
    // The label overlaps the video view, so it is raised to be seen above it and any preview
    // inside.
    m_statusLabel->raise();
}

void PXTakePhotoViewController::takePhoto()
{
    if (m_backend && m_backend->hasVideoConnection()) {
        captureStill();
        return;
    }
    qCWarning(lcMedia).noquote() << QStringLiteral("拍照失败");
    // A further press during a search is ignored, so at most one timer is pending.
    if (m_searching)
        return;
    // No camera runs: look for one again (a camera plugged in since the
    // window opened), showing that the press was taken.
    m_searching = true;
    showStatus(localizedPhoto("lookingForUsbCamera", "Looking for a USB camera…"));
    QPointer<PXTakePhotoViewController> self(this);
    QTimer::singleShot(s_cameraSearchDelay, this, [self] {
        if (!self)
            return;
        // Cleared before the search itself, so that a later press can start a new one if no camera
        // is found.
        self->m_searching = false;
        self->setupVideoInputOutput();
        if (self->m_backend && self->m_backend->hasVideoConnection())
            self->captureStill();
    });
}

// Asks the backend for a JPEG and handles the answer in two steps. The callback only decodes the
// data; everything that touches widgets is queued to the application's thread. The window may be
// closed in between, so the guarded pointer is tested there, right before use.
void PXTakePhotoViewController::captureStill()
{
    QPointer<PXTakePhotoViewController> self(this);
    m_backend->captureStill([self](const QByteArray& jpeg) {
        const QImage picture = QImage::fromData(jpeg, "JPEG");
        if (picture.isNull()) {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self)
                        self->showStatus(localizedPhoto("usbPhotoFailed", "The camera gave no picture. Press the button "
                                                                     "below to try again."));
                },
                Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, picture] {
                if (!self)
                    return;
                // The picture is shown first and the camera stopped afterwards, so the preview is
                // already hidden when it ends.
                self->showPhotoImage(picture);
                self->stopCapture();
            },
            Qt::QueuedConnection);
    });
}

void PXTakePhotoViewController::stopCapture()
{
    // The running check lets this be called repeatedly, as happens when the window is destroyed
    // after a photo was taken.
    if (m_backend && m_backend->isRunning())
        m_backend->stopRunning();
}

// Enters the picture state from the camera state. The crop view gets the image here but stays
// hidden until openCutView, so it is ready when cropping starts.
void PXTakePhotoViewController::showPhotoImage(const QImage& picture)
{
    getImageViewSize(picture);
    m_statusLabel->hide();
    m_takePhotoButton->hide();
    m_videoView->hide();
    m_rotateButton->show();
    m_retakeButton->show();
    m_imageNodeButton->show();
    m_showImageView->show();
    m_cutButton->show();
    m_photoImageView->setImage(picture);
    m_showImageView->setImage(picture);
    m_nodeImage = picture;
}

// Gives both picture views the largest frame with the picture's proportions that fits 500 x 400,
// the 540 x 420 area less its margins. A 2000 x 1000 picture is wider than 500 / 400, so the scale
// is 4 and the frame (20, 75, 500, 250). A 1000 x 2000 one takes the other branch with scale 5 and
// gets (170, 0, 200, 400).
void PXTakePhotoViewController::getImageViewSize(const QImage& picture)
{
    const QSizeF size = picture.deviceIndependentSize();
    // An empty picture would lead to a division by zero below; the views keep their former frames.
    if (size.isEmpty())
        return;
    const double availWidth = NSView::width(m_customView) - 40;
    const double availHeight = NSView::height(m_customView) - 20;
    QRectF frame;
    if (size.width() / size.height() > availWidth / availHeight) {
        const double scale = size.width() / availWidth;
        frame = QRectF(20, (availHeight - size.height() / scale) / 2, availWidth, size.height() / scale);
    } else {
        const double scale = size.height() / availHeight;
        frame = QRectF((availWidth - size.width() / scale) / 2 + 20, 0, size.width() / scale, availHeight);
    }
    NSView::setFrame(m_photoImageView, frame);
    NSView::setFrame(m_showImageView, frame);
    // Comes last, when the crop view already has its new frame.
    m_photoImageView->setMakerRect();
}

void PXTakePhotoViewController::rotateImage()
{
    // Turns the current result and not the first picture, so turns add up and earlier crops are
    // kept. Width and height swap, which is why the frames are fitted again at the end.
    m_nodeImage = ImageUtil::imageRotated(m_nodeImage, -90);
    m_showImageView->setImage(m_nodeImage);
    // The crop view shows the turned picture too, so a crop cuts what is seen.
    m_photoImageView->setImage(m_nodeImage);
    getImageViewSize(m_nodeImage);
}

void PXTakePhotoViewController::openCutView()
{
    m_retakeButton->hide();
    m_imageNodeButton->hide();
    m_showImageView->hide();
    // Rotation is unavailable during a crop, so the picture cannot turn under the selection.
    m_rotateButton->hide();
    m_cancleCutButton->show();
    m_photoImageView->show();
    m_sureCutButton->show();
}

void PXTakePhotoViewController::sureCutImage()
{
    m_rotateButton->show();
    m_cancleCutButton->hide();
    m_sureCutButton->hide();
    m_photoImageView->hide();
    m_retakeButton->show();
    m_imageNodeButton->show();
    m_showImageView->show();
    const QImage cut = m_photoImageView->takeNewImag();
    // With no cut to use, the previous picture stays as it was; the buttons are already back in
    // the picture state, so the window remains usable.
    if (cut.isNull())
        return;
    m_nodeImage = cut;
    m_photoImageView->setImage(cut);
    m_showImageView->setImage(cut);
    // Fitted again, so that a second crop maps its selection onto the cut.
    getImageViewSize(cut);
}

// Leaves the crop state without touching any image, so m_nodeImage and both views still agree.
void PXTakePhotoViewController::cancleCutImage()
{
    m_rotateButton->show();
    m_cancleCutButton->hide();
    m_sureCutButton->hide();
    m_photoImageView->hide();
    m_retakeButton->show();
    m_imageNodeButton->show();
    m_showImageView->show();
}

void PXTakePhotoViewController::retakePhoto()
{
    // Closes this window before the next one opens. After this call no member of this object is
    // used, only the shared opener.
    exit();
    if (phonePhotoWindowOpener())
        phonePhotoWindowOpener()();
    else
        PXPhonePhotoWindowController::open();
}

void PXTakePhotoViewController::makeImageNodeAction()
{
    // Posted before closing, while the picture is still held here; it travels as a QImage inside
    // the QVariant.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("creatImageNode"),
                                                         QVariant::fromValue(m_nodeImage));
    exit();
}

void PXTakePhotoViewController::exit()
{
    // Closes the top-level window around this content, which is this widget itself when it has no
    // parent.
    if (QWidget* top = window())
        top->close();
}

// Receives the presses of the five text buttons and picks the action by comparing pointers; the
// rotate and crop buttons use their clicked signals instead. A hidden button is ignored, so an
// action cannot run in a state that does not offer it.
void PXTakePhotoViewController::addProblemToCrop(PXCropButton* button)
{
    // The button's own hidden flag counts, not whether its window is shown.
    if (!button || button->isHidden())
        return;
    if (button == m_takePhotoButton)
        takePhoto();
    else if (button == m_retakeButton)
        retakePhoto();
    else if (button == m_imageNodeButton)
        makeImageNodeAction();
    else if (button == m_cancleCutButton)
        cancleCutImage();
    else if (button == m_sureCutButton)
        sureCutImage();
}
