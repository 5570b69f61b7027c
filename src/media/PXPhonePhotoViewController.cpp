/*
 * Drives one photo transfer as a chain of asynchronous adb commands in which the answer to one
 * step starts the next: list the phones, read their models in turn, fill the combo box, look for
 * the camera package, poll with ls, pull the file, post the picture and exit. The commands go
 * through runCommand, and phoneArguments addresses them to m_photoDevice, which must therefore be
 * set first. m_timer and m_pollPaused together decide whether polling is on, while m_pollInFlight
 * keeps polls from overlapping. A USB notification stops the poll and restarts the chain at the
 * scan.
 */
#include "media/PXPhonePhotoViewController.h"

#include "common/PXLogTextModel.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"
#include "media/Logging.h"
#include "media/PXCaptionButton.h"
#include "media/PXAdbAsyncTask.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kTable = QStringLiteral("PXLocalize1_6");

// One set of timings serves all controllers and starts with the header's defaults. Values are read
// when a command or timer starts, so a change does not reach those already running.
PXPhonePhotoViewController::Timings& currentTimings()
{
    static PXPhonePhotoViewController::Timings timings;
    return timings;
}

QString localized(const QString& key, const QString& fallback)
{
    return PXWidgetResources::localizedString(key, kTable, fallback);
}

// Prompts are stored as literal pointers and translated only when used, so nothing is looked up
// during static initialisation.
struct Text {
    const char* key;
    const char* fallback;
};

const Text kStartAndWait{"startAndWait", "Starting, please wait"};
const Text kScanDevice{"scanDevice", "Scanning device"};
const Text kTrunOnDebug{"trunOnDebug",
                        "Connect the phone to the computer via the data cable,\n turn on the USB debugging mode for "
                        "the Android phone."};
const Text kSearchDevice{"searchDevice", "Searching for connected mobile devices"};
const Text kDeviceNotConnected{"deviceNotConnected", "Mobile device not connected."};
const Text kDetectedDeviceAgain{"detectedDeviceAgain",
                                "The mobile device is not detected. Please re-plug the USB cable and try again."};
const Text kTakePhoto{"takePhotoWithPlexoraCarmera", "Please take a photo with PlexoraCarmera."};
const Text kNotInstalled{"plexoraCameraNotInstalled", "The device does not have a Plexora camera installed."};
const Text kInstallation{"installation", "Confirm installation"};
const Text kGetPictureNode{"getPictureNode",
                           "Please open PlexoraCarmera, take a picture and confirm, you can get the picture node."};
const Text kInstalling{"installingPlexoraCamera", "Installing PlexoraCamera, please follow the device prompts."};
const Text kStartTakePhoto{"startTakePhoto", "Start taking pictures"};
const Text kAppNotAvailable{"cameraAppNotAvailable", "The camera app package is not available on this computer."};
const Text kAppNotSet{"cameraAppNotSet",
                      "The phone has no PlexoraCamera app, and no camera app package is set: set \"photo/cameraApkPath\" "
                      "to its .apk file (see the README)."};
const Text kAdbNotFound{"adbNotFound", "The Android Debug Bridge (adb) is not installed."};
const Text kDeviceName{"deviceName", "Device:"};

// addProblemToCrop compares the button's caption with this result, so a caption is recognised only
// if it came from the same key and fallback.
QString text(const Text& t)
{
    return localized(QString::fromLatin1(t.key), QString::fromUtf8(t.fallback));
}

QVariantList toVariants(const QStringList& list)
{
    QVariantList out;
    for (const QString& s : list)
        out << s;
    return out;
}

// Rounds up, forgiving the last bits of a ratio that should be exact.
int roundUp(double value)
{
    // A side computed as 500.0000000001 gives 500 rather than 501, while 375.2 still gives 376.
    return int(std::ceil(value - 1e-6));
}

} // namespace

void PXPhonePhotoViewController::setTimings(const Timings& timings)
{
    currentTimings() = timings;
}

PXPhonePhotoViewController::Timings PXPhonePhotoViewController::timings()
{
    return currentTimings();
}

QString PXPhonePhotoViewController::adbPath()
{
    QString path = UserDefaults::standard().stringForKey(QStringLiteral("photo/adbPath"));
    if (path.isEmpty())
        path = QStringLiteral("adb");
    // Only a bare name is searched for. If the search finds nothing, the name itself is returned,
    // so the result is never empty and the launch decides whether it works.
    if (!path.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(path);
        return found.isEmpty() ? path : found;
    }
    return path;
}

QString PXPhonePhotoViewController::cameraApkPath()
{
    const QString path = UserDefaults::standard().stringForKey(QStringLiteral("photo/cameraApkPath"));
    // Absolute, so that it can never read as an option.
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString PXPhonePhotoViewController::imageFolder()
{
    const QString folder = QDir(Folders::homeDirectory()).filePath(QStringLiteral("image"));
    // The folder has to exist before a pull: adb then copies into it under the remote file's name,
    // which is the name localPhotoPath expects.
    QDir().mkpath(folder);
    return folder;
}

QString PXPhonePhotoViewController::localPhotoPath()
{
    return QDir(imageFolder()).filePath(QString::fromLatin1(PhotoName));
}

bool PXPhonePhotoViewController::isValidSerial(const QString& serial)
{
    // The serial follows "-s" as an argument of its own, and a leading dash could make it read as
    // another option.
    if (serial.isEmpty() || serial.startsWith(QLatin1Char('-')))
        return false;
    return std::none_of(serial.begin(), serial.end(), [](QChar c) { return c.isSpace(); });
}

QStringList PXPhonePhotoViewController::parseDeviceSerials(const QString& deviceList)
{
    QStringList serials;
    // A heading without a tab is skipped. "ABC123<TAB>device" with a trailing carriage return
    // yields "ABC123", "XYZ<TAB>unauthorized" yields nothing, and a repeated serial is kept once,
    // in its first position.
    for (const QString& rawLine : deviceList.split(QLatin1Char('\n'))) {
        const QString line = QString(rawLine).remove(QLatin1Char('\r'));
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QString serial = line.left(tab);
        const QString state = line.mid(tab + 1).trimmed();
        if (state != QLatin1String("device") || !isValidSerial(serial) || serials.contains(serial))
            continue;
        serials << serial;
    }
    return serials;
}

QImage PXPhonePhotoViewController::resizeImage2(const QImage& picture, QSizeF size)
{
    const QSizeF old = picture.deviceIndependentSize();
    // A null picture has no sides to divide by, so it goes back unchanged.
    if (old.isEmpty())
        return picture;
    // The larger ratio makes the result cover the requested size with its proportions kept. For
    // 4000 x 3000 and a request of 400 x 375 the ratios are 0.1 and 0.125, so the result is 500 x
    // 375.
    const double ratio = std::max(size.width() / old.width(), size.height() / old.height());
    const QSize sides(roundUp(old.width() * ratio), roundUp(old.height() * ratio));
    QImage out(sides, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Source mode writes the picture's pixels, alpha included, in place of the transparent fill
    // instead of blending with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(sides)), picture);
    // Painting has to end before the image is handed out, since an active painter still refers to
    // it.
    painter.end();
    return out;
}

QImage PXPhonePhotoViewController::scaledForNode(const QImage& picture)
{
    const QSizeF size = picture.deviceIndependentSize();
    // One short side is enough to leave the picture alone: 3000 x 400 is returned at full width.
    if (size.width() <= 500 || size.height() <= 500)
        return picture;
    // The longer side becomes 500 and the other follows: 4000 x 3000 gives 500 x 375, and 3000 x
    // 4000 gives 375 x 500. A square takes the second return and gives 500 x 500.
    if (size.width() > size.height())
        return resizeImage2(picture, QSizeF(500, size.height() / size.width() * 500));
    return resizeImage2(picture, QSizeF(size.width() / size.height() * 500, 500));
}

PXPhonePhotoViewController::PXPhonePhotoViewController(QWidget* parent) : QWidget(parent)
{
    resize(413, 345);
    viewDidLoad();
}

PXPhonePhotoViewController::~PXPhonePhotoViewController() = default;

// Builds the widgets first and starts the scan last, because the scan's callbacks, and its failure
// path at once, write to the labels, the combo box and the button.
void PXPhonePhotoViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_contentView = new QWidget(this);
    m_contentView->setAutoFillBackground(true);
    m_contentView->setPalette(white);
    NSView::setFrame(m_contentView, QRectF(0, 0, 413, 345));

    m_caseImageView = new QLabel(m_contentView);
    m_caseImageView->setAlignment(Qt::AlignCenter);
    NSView::setFrame(m_caseImageView, QRectF(146.5, 165, 120, 120));

    m_promptLabel = new QLabel(m_contentView);
    m_promptLabel->setAlignment(Qt::AlignCenter);
    m_promptLabel->setWordWrap(true);
    m_promptLabel->setFont(PXWidgetResources::systemFont(13));
    NSView::setFrame(m_promptLabel, QRectF(20, 100, 373, 56));

    m_startRemindLabel = new QLabel(m_contentView);
    m_startRemindLabel->setAlignment(Qt::AlignCenter);
    NSView::setFrame(m_startRemindLabel, QRectF(20, 300, 373, 22));
    m_startRemindLabel->setText(text(kStartAndWait));

    m_deviceNameLabel = new QLabel(m_contentView);
    m_deviceNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NSView::setFrame(m_deviceNameLabel, QRectF(40, 300, 90, 22));
    m_deviceNameLabel->setText(text(kDeviceName));

    m_deviceComboBox = new QComboBox(m_contentView);
    NSView::setFrame(m_deviceComboBox, QRectF(140, 298, 220, 26));
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so
    // reloadComboBox can select the first entry without starting a second package check.
    connect(m_deviceComboBox, &QComboBox::activated, this,
            &PXPhonePhotoViewController::comboBoxSelectionDidChange);

    m_closeButton = new QToolButton(m_contentView);
    m_closeButton->setText(QStringLiteral("×"));
    m_closeButton->setAutoRaise(true);
    NSView::setFrame(m_closeButton, QRectF(383, 319, 22, 22));
    connect(m_closeButton, &QToolButton::clicked, this, &PXPhonePhotoViewController::exit);

    // Must come before scanDevices: when adb can't be launched, that call shows the button before
    // it returns.
    configImageButton();

    m_deviceComboBox->hide();
    m_deviceNameLabel->hide();
    setCaseImage(QStringLiteral("photo_img_loading"));
    setPrompt(QString::fromLatin1(kTrunOnDebug.key), QString::fromUtf8(kTrunOnDebug.fallback));
    m_isMoniterUSB = false;

    scanDevices();
    // Both events lead to the same full rescan, so the handler needs nothing from the notification
    // itself.
    for (const char* name : {"deviceConnected", "deviceDisconnected"}) {
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), QVariant(), this,
                                                        [this](const Notification&) { monitorUSBDevice(); });
    }
}

void PXPhonePhotoViewController::configImageButton()
{
    // Wide enough for the longer captions of other languages.
    m_midButton = new PXCaptionButton(QRectF(106.5, 40, 200, 40), QColor(0, 150, 255), QColor(0, 150, 255), 2,
                                      m_contentView);
    QLabel* caption = m_midButton->addLabel();
    caption->setGeometry(14, 10, 172, 20);
    caption->setFont(PXWidgetResources::systemFont(16));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    caption->setPalette(palette);
    caption->setText(text(kStartTakePhoto));
    m_midButton->setDelegate(this);
    m_midButton->hide();
}

void PXPhonePhotoViewController::setPrompt(const QString& key, const QString& fallback)
{
    m_promptLabel->setText(localized(key, fallback));
}

void PXPhonePhotoViewController::setCaseImage(const QString& name)
{
    m_caseImageName = name;
    m_caseImageView->setPixmap(PXWidgetResources::pixmapNamed(name, QSize(120, 120)));
}

// The caption also selects the action: addProblemToCrop reads it back to tell a scan from an
// installation.
void PXPhonePhotoViewController::showMidButton(const QString& key, const QString& fallback)
{
    m_midButton->addLabel()->setText(localized(key, fallback));
    m_midButton->show();
}

QStringList PXPhonePhotoViewController::phoneArguments(const QStringList& rest) const
{
    // The serial is read at the time of the call, so a command built after a change of phone goes
    // to the new one. With serial ABC123 and {"shell", "ls"} the result is {"-s", "ABC123",
    // "shell", "ls"}; adb takes "-s" only ahead of the subcommand.
    return QStringList{QStringLiteral("-s"), m_photoDevice} + rest;
}

// Returns whether the process was launched, not whether the command succeeded. On true the outcome
// arrives later through the callbacks; on false the prompt already says that adb was not found,
// and done is not called, so a caller must undo any state it set for the answer.
bool PXPhonePhotoViewController::runCommand(const QStringList& arguments, int timeout, const AnswerBlock& done,
                                            const std::function<void(const QString&)>& onOutput,
                                            const std::function<void(const QString&)>& onError)
{
    // Only the controller's first command watches for the server start message. The flag is set
    // before the launch, so a failed launch uses up that first turn too.
    const bool first = !m_firstCommandSent;
    m_firstCommandSent = true;
    // The output callback, the end callback and the time-out share this object, which lives as
    // long as any of them holds it.
    auto answer = std::make_shared<Answer>();
    // The process may outlast the controller, so the callbacks test this guarded pointer before
    // touching any member.
    QPointer<PXPhonePhotoViewController> self(this);
    QProcess* process = nullptr;
    try {
        process = PXAdbAsyncTask::launchPath(
            adbPath(), QString(), toVariants(arguments),
            [answer, self, onOutput](const QString& piece) {
                answer->output += piece;
                if (self && onOutput)
                    onOutput(piece);
            },
            [self, first, onError](const QString& piece) {
                if (!self)
                    return;
                // adb says so when this command had to start its server.
                if (first && piece.contains(QLatin1String("daemon started successfully")))
                    self->m_startedServer = true;
                if (onError)
                    onError(piece);
            },
            {},
            [answer, self, done] {
                if (!self || !done)
                    return;
                Answer result = *answer;
                // Output cut off by the time-out is dropped, so callers see the same empty text as
                // from a command that printed nothing. For the device list that leads to
                // showNoPhone rather than to a partial list.
                if (result.timedOut)
                    result.output.clear();
                done(result);
            });
    } catch (const PXAdbAsyncTaskError& error) {
        qCWarning(lcMedia).noquote() << error.name() << error.reason();
        m_startRemindLabel->hide();
        setPrompt(QString::fromLatin1(kAdbNotFound.key), QString::fromUtf8(kAdbNotFound.fallback));
        return false;
    }
    // With the process as context, the timer is dropped if the process is destroyed first. The
    // flag is set before the kill so that the end callback already sees it.
    QTimer::singleShot(timeout, process, [process, answer] {
        answer->timedOut = true;
        process->kill();
    });
    return true;
}

// For commands whose result nobody waits for: there is no answer block, and error output is only
// logged.
void PXPhonePhotoViewController::sendMessageToPhoto(const QStringList& arguments)
{
    runCommand(arguments, currentTimings().commandTimeout, {}, {},
               [](const QString& err) { qCWarning(lcMedia).noquote() << QStringLiteral("errstring = %1").arg(err); });
}

// Removes the photo on the selected phone without waiting for the removal to finish. If there was
// no photo, rm's complaint ends up in the log.
void PXPhonePhotoViewController::clearPhoto()
{
    sendMessageToPhoto(phoneArguments({QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("-r"),
                                       QString::fromLatin1(PhotoPath)}));
}

void PXPhonePhotoViewController::scanDevices()
{
    const bool started = runCommand(
        {QStringLiteral("devices")}, currentTimings().commandTimeout,
        [this](const Answer& answer) {
            m_deviceIDes = parseDeviceSerials(answer.output);
            if (m_deviceIDes.isEmpty()) {
                showNoPhone();
                return;
            }
            m_startRemindLabel->hide();
            m_deviceComboBox->show();
            m_deviceNameLabel->show();
            setCaseImage(QStringLiteral("photo_img_connect"));
            m_deviceArr.clear();
            // Each successful scan starts the count of empty model answers afresh, because the
            // indexes now refer to a new list.
            m_emptyModelAnswers.clear();
            // Models are read one after another; getDeviceName moves through the list by calling
            // itself from each answer.
            getDeviceName(0);
        },
        [this](const QString&) {
            setPrompt(QString::fromLatin1(kSearchDevice.key), QString::fromUtf8(kSearchDevice.fallback));
            setCaseImage(QStringLiteral("photo_img_search"));
        });
    // runCommand has already set the prompt here; the button gives the user a way to try again.
    if (!started)
        showMidButton(QString::fromLatin1(kScanDevice.key), QString::fromUtf8(kScanDevice.fallback));
}

void PXPhonePhotoViewController::showNoPhone()
{
    // The start-up is over: the window waits for a phone, not for itself.
    m_startRemindLabel->hide();
    if (m_isMoniterUSB) {
        setPrompt(QString::fromLatin1(kDetectedDeviceAgain.key), QString::fromUtf8(kDetectedDeviceAgain.fallback));
        setCaseImage(QStringLiteral("photo_img_unconnected_2"));
    } else {
        setPrompt(QString::fromLatin1(kDeviceNotConnected.key), QString::fromUtf8(kDeviceNotConnected.fallback));
        setCaseImage(QStringLiteral("photo_img_unconnected_1"));
    }
    showMidButton(QString::fromLatin1(kScanDevice.key), QString::fromUtf8(kScanDevice.fallback));
}

void PXPhonePhotoViewController::getDeviceName(int index)
{
    // Past the last phone the chain ends. If no phone gave a model, the window looks as it does
    // with no phone attached.
    if (index >= m_deviceIDes.size()) {
        if (m_deviceArr.isEmpty())
            showNoPhone();
        else
            reloadComboBox(m_deviceArr);
        return;
    }
    const QString serial = m_deviceIDes.at(index);
    // The error and answer callbacks share this position. Error output moves it on at once, so
    // such a phone is passed over without the repeated tries.
    auto next = std::make_shared<int>(index);
    runCommand(
        {QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("getprop"),
         QStringLiteral("ro.product.model")},
        currentTimings().commandTimeout,
        [this, next, index, serial](const Answer& answer) {
            QString model = answer.output;
            model.remove(QStringLiteral("\r\n"));
            model.remove(QLatin1Char('\n'));
            // Model "Pixel 7" and serial "ABC123" give "Pixel 7(ABC123)".
            // comboBoxSelectionDidChange finds the phone again by this ending, so the two formats
            // must stay alike.
            const QString entry = QStringLiteral("%1(%2)").arg(model, serial);
            if (!m_deviceArr.contains(entry) && !model.isEmpty()) {
                m_deviceArr << entry;
                ++*next;
            }
            // A phone that keeps giving no answer is asked three times, then skipped.
            if (*next == index && ++m_emptyModelAnswers[index] >= 3)
                ++*next;
            getDeviceName(*next);
        },
        {}, [next](const QString&) { ++*next; });
}

void PXPhonePhotoViewController::reloadComboBox(const QStringList& entries)
{
    m_deviceComboBox->setMaxVisibleItems(4);
    m_deviceComboBox->clear();
    m_deviceComboBox->addItems(entries);
    m_comboBoxValues = entries;
    if (entries.isEmpty())
        return;
    m_deviceComboBox->setCurrentIndex(0);
    const QString first = entries.first();
    for (const QString& serial : m_deviceIDes) {
        if (!first.contains(serial))
            continue;
        // Taking "(ABC123)" out of "Pixel 7(ABC123)" leaves the model alone, "Pixel 7".
        m_selectDevice = QString(first).remove(QStringLiteral("(%1)").arg(serial));
        m_photoDevice = serial;
    }
    // Without a serial the package query would carry an empty "-s" value, so the chain goes no
    // further.
    if (!m_photoDevice.isEmpty())
        whetherToInstallPlexoraCamera();
}

void PXPhonePhotoViewController::whetherToInstallPlexoraCamera()
{
    runCommand(phoneArguments({QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("list"),
                               QStringLiteral("packages")}),
               currentTimings().commandTimeout,
               [this](const Answer& answer) { isContainPlexoraCameraApp(answer.output); });
}

// Picks the next state from the package list: poll if the camera app is there, otherwise explain
// the missing setting or offer the installation. An empty list, as after a time-out, counts as not
// installed.
void PXPhonePhotoViewController::isContainPlexoraCameraApp(const QString& packages)
{
    if (packages.contains(QLatin1String(CameraPackage))) {
        setPrompt(QString::fromLatin1(kTakePhoto.key), QString::fromUtf8(kTakePhoto.fallback));
        setCaseImage(QStringLiteral("photo_img_camera"));
        m_midButton->hide();
        runloopGetImage();
    } else if (cameraApkPath().isEmpty()) {
        // Nothing to install from: the companion app does not ship here.
        m_midButton->hide();
        setCaseImage(QStringLiteral("photo_img_not_install"));
        setPrompt(QString::fromLatin1(kAppNotSet.key), QString::fromUtf8(kAppNotSet.fallback));
    } else {
        showMidButton(QString::fromLatin1(kInstallation.key), QString::fromUtf8(kInstallation.fallback));
        setCaseImage(QStringLiteral("photo_img_not_install"));
        setPrompt(QString::fromLatin1(kNotInstalled.key), QString::fromUtf8(kNotInstalled.fallback));
    }
}

void PXPhonePhotoViewController::addProblemToCrop(PXCropButton* button)
{
    // A hidden button keeps its old caption, so a call that arrives while it is hidden must not
    // start that action.
    if (button != m_midButton || m_midButton->isHidden())
        return;
    const QString caption = m_midButton->addLabel()->text();
    if (caption == text(kScanDevice))
        scanDevices();
    else if (caption == text(kInstallation))
        installPlexoraCamera();
}

void PXPhonePhotoViewController::installPlexoraCamera()
{
    const QString package = cameraApkPath();
    if (package.isEmpty()) {
        setPrompt(QString::fromLatin1(kAppNotSet.key), QString::fromUtf8(kAppNotSet.fallback));
        return;
    }
    // Stops a missing file or a folder here, before adb is started and the window changes to
    // polling.
    if (!QFileInfo(package).isFile()) {
        setPrompt(QString::fromLatin1(kAppNotAvailable.key), QString::fromUtf8(kAppNotAvailable.fallback));
        return;
    }
    PXLogTextModel::sharedLogTextModel()->logWebInfoOfError(package);
    const bool started = runCommand(phoneArguments({QStringLiteral("install"), package}),
                                    currentTimings().installTimeout, [this](const Answer&) {
                                        setCaseImage(QStringLiteral("photo_img_install"));
                                        setPrompt(QString::fromLatin1(kInstalling.key),
                                                  QString::fromUtf8(kInstalling.fallback));
                                        // The photo prompt follows promptChange later, 5000 ms by
                                        // default. With this object as context, the change is
                                        // dropped if the window is gone by then.
                                        QTimer::singleShot(currentTimings().promptChange, this, [this] {
                                            setCaseImage(QStringLiteral("photo_img_camera"));
                                            setPrompt(QString::fromLatin1(kTakePhoto.key),
                                                      QString::fromUtf8(kTakePhoto.fallback));
                                        });
                                    });
    if (!started)
        return;
    setPrompt(QString::fromLatin1(kGetPictureNode.key), QString::fromUtf8(kGetPictureNode.fallback));
    m_midButton->hide();
    setCaseImage(QStringLiteral("pop_inset_3"));
    // Polling begins while the installation is still running, so a photo can be picked up without
    // waiting for the install command's answer.
    runloopGetImage();
}

// The timer's existence alone is not enough, since a paused poll keeps its timer for a later
// restart.
bool PXPhonePhotoViewController::isPolling() const
{
    return m_timer && !m_pollPaused;
}

void PXPhonePhotoViewController::runloopGetImage()
{
    // Asks for the old photo's removal first, so that the poll looks for a new picture rather than
    // one left from earlier.
    clearPhoto();
    if (m_timer) {
        // Fires at once, then keeps its period.
        m_pollPaused = false;
        m_timer->start(currentTimings().pollInterval);
        // The extra poll runs from the event loop and tests the state again, because a pause or
        // stop may come in between. A newly made timer has no such poll and first fires after a
        // full interval.
        QTimer::singleShot(0, this, [this] {
            if (isPolling())
                getImageOfAlbum();
        });
        return;
    }
    m_pollPaused = false;
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &PXPhonePhotoViewController::getImageOfAlbum);
    m_timer->start(currentTimings().pollInterval);
}

// Keeps the timer, so runloopGetImage or a failed picture read can resume it; stopPoll deletes it
// instead.
void PXPhonePhotoViewController::pausePoll()
{
    m_pollPaused = true;
    if (m_timer)
        m_timer->stop();
}

void PXPhonePhotoViewController::stopPoll()
{
    delete m_timer;
    m_timer = nullptr;
    m_pollPaused = false;
}

void PXPhonePhotoViewController::getImageOfAlbum()
{
    // One poll at a time: a slow phone must not pile up processes.
    if (m_pollInFlight || !isPolling())
        return;
    // Set before the launch and cleared by the answer, or below if the launch fails. Left set, it
    // would block all later polls.
    m_pollInFlight = true;
    const bool started = runCommand(
        phoneArguments({QStringLiteral("shell"), QStringLiteral("ls"), QString::fromLatin1(PhotoFolder)}),
        currentTimings().commandTimeout,
        [this](const Answer& answer) {
            m_pollInFlight = false;
            // An answer that arrives after the poll stopped has nothing to act on.
            if (!isPolling())
                return;
            for (const QString& line : answer.output.split(QLatin1Char('\n'))) {
                if (!line.contains(QLatin1String(PhotoName)))
                    continue;
                // Pausing before the pull keeps the next tick from finding the same photo and
                // fetching it twice.
                pausePoll();
                m_midButton->hide();
                sendImageToMac(line);
                break;
            }
        },
        {}, [](const QString& err) { qCWarning(lcMedia).noquote() << QStringLiteral("error = %1").arg(err); });
    if (!started)
        m_pollInFlight = false;
}

// The listing line serves only the log; the pull uses the fixed photo path, so text from the phone
// does not choose what is copied.
void PXPhonePhotoViewController::sendImageToMac(const QString& line)
{
    QString cleaned = line;
    cleaned.remove(QLatin1Char('\r'));
    cleaned.remove(QLatin1Char('\n'));
    qCInfo(lcMedia).noquote() << QStringLiteral("fetching %1").arg(cleaned);
    runCommand(
        phoneArguments({QStringLiteral("pull"), QString::fromLatin1(PhotoPath), imageFolder()}),
        currentTimings().commandTimeout,
        [this](const Answer&) {
            const QString local = localPhotoPath();
            if (!QFile::exists(local))
                return;
            QImageReader reader(local);
            // The format is judged by the file's bytes, so a picture whose content does not match
            // its .jpg ending can still be read.
            reader.setDecideFormatFromContent(true);
            const QImage picture = reader.read();
            if (picture.isNull()) {
                // The app may still be writing it: look again.
                m_pollPaused = false;
                // The poll may have been stopped during the pull, in which case there is no timer
                // left to restart.
                if (m_timer)
                    m_timer->start(currentTimings().pollInterval);
                return;
            }
            showNodeImage(picture);
        },
        [](const QString& out) { qCInfo(lcMedia).noquote() << QStringLiteral("outstring = %1").arg(out); },
        [](const QString& err) { qCWarning(lcMedia).noquote() << QStringLiteral("err = %1").arg(err); });
}

// The picture is posted before exit, which closes the window; the copy inside the notification
// does not depend on the local file that exit deletes.
void PXPhonePhotoViewController::showNodeImage(const QImage& picture)
{
    clearPhoto();
    const QImage scaled = scaledForNode(picture);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("creatImageNode"), QVariant::fromValue(scaled));
    exit();
}

void PXPhonePhotoViewController::monitorUSBDevice()
{
    m_deviceComboBox->clear();
    // The selected phone may be the one just unplugged, so its poll ends before the new scan.
    stopPoll();
    // Set before the scan, whose answer uses it to choose the prompt asking to re-plug the cable
    // if no phone turns up.
    m_isMoniterUSB = true;
    scanDevices();
}

void PXPhonePhotoViewController::comboBoxSelectionDidChange(int index)
{
    if (m_deviceIDes.isEmpty())
        return;
    // Keeps polls off the previous phone until the package check on the new one restarts them.
    pausePoll();
    if (index >= 0 && index < m_comboBoxValues.size()) {
        const QString entry = m_comboBoxValues.at(index);
        // The serial named by the chosen entry; entries skip phones that gave
        // no model, so positions of the two lists may differ.
        QString serial = index < m_deviceIDes.size() ? m_deviceIDes.at(index) : QString();
        // With serials {"A1", "B2"} and the single entry "Pixel(B2)", index 0 first suggests A1,
        // and the ending then corrects it to B2.
        for (const QString& candidate : m_deviceIDes) {
            if (entry.endsWith(QStringLiteral("(%1)").arg(candidate)))
                serial = candidate;
        }
        if (!serial.isEmpty()) {
            m_photoDevice = serial;
            for (const QString& value : m_comboBoxValues) {
                if (value.contains(serial))
                    m_selectDevice = QString(value).remove(QStringLiteral("(%1)").arg(serial));
            }
        }
    }
    // Comes after m_photoDevice is set, so the removal goes to the newly chosen phone.
    clearPhoto();
    whetherToInstallPlexoraCamera();
}

void PXPhonePhotoViewController::deletePlexoraImg()
{
    // The path is built without imageFolder(), which would create the folder merely to look for a
    // file to delete.
    const QString local = QDir(Folders::homeDirectory()).filePath(QStringLiteral("image/") + QLatin1String(PhotoName));
    if (QFile::exists(local))
        QFile::remove(local);
}

void PXPhonePhotoViewController::exit()
{
    if (m_exited)
        return;
    // Set before the window closes, because its close event may call exit again; that inner call
    // then returns at once.
    m_exited = true;
    stopPoll();
    // A server that was already running may serve other programs, so it is left alone.
    if (m_startedServer)
        sendMessageToPhoto({QStringLiteral("kill-server")});
    if (QWidget* top = window())
        top->close();
    deletePlexoraImg();
}
