#pragma once
// The content of the phone photo window: finds the Android phones attached
// over USB through adb, reads their models, checks for the companion camera
// app (installing it on request), polls the app's photo folder, copies the
// photo over, scales it to fit 500 points and posts it as "creatImageNode".
//
// Every phone command is an argument list for the runner; serials come from
// device output and are checked before they reach a command.
#include "common/widgets/AddButtons.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QProcess;
class QTimer;
class QToolButton;

class PXPhonePhotoViewController : public QWidget, public PXCropButtonDeletage {
    Q_OBJECT
public:
    // Intervals in milliseconds; tests shorten them.
    struct Timings {
        int pollInterval = 500;
        int promptChange = 5000;
        int commandTimeout = 15000;
        int installTimeout = 5 * 60 * 1000;
    };
    static void setTimings(const Timings& timings);
    static Timings timings();

    static constexpr const char* CameraPackage = "com.fernwick.plexoracamera";
    static constexpr const char* PhotoFolder = "/sdcard/PlexoraCamera";
    static constexpr const char* PhotoPath = "/sdcard/PlexoraCamera/IMG_PLEXORA.jpg";
    static constexpr const char* PhotoName = "IMG_PLEXORA.jpg";

    explicit PXPhonePhotoViewController(QWidget* parent = nullptr);
    ~PXPhonePhotoViewController() override;

    // The adb executable: the setting "photo/adbPath" (default "adb"), looked
    // up on the search path when it names no folder.
    static QString adbPath();
    // The camera app package: the setting "photo/cameraApkPath", empty by default.
    static QString cameraApkPath();
    // The local folder of node pictures, made when missing, and the photo's copy in it.
    static QString imageFolder();
    static QString localPhotoPath();

    // Serials of the phones in a device list: lines "serial<TAB>device".
    static QStringList parseDeviceSerials(const QString& deviceList);
    // Non-empty, no white space, not beginning with "-".
    static bool isValidSerial(const QString& serial);
    // The picture scaled to fit 500 points when both sides exceed 500.
    static QImage scaledForNode(const QImage& picture);
    // A picture of the sides times the larger ratio, each rounded up.
    static QImage resizeImage2(const QImage& picture, QSizeF size);

    QLabel* promptLabel() const { return m_promptLabel; }
    QLabel* caseImageView() const { return m_caseImageView; }
    QString caseImageName() const { return m_caseImageName; }
    PXCropButton* midButton() const { return m_midButton; }
    QLabel* deviceNameLabel() const { return m_deviceNameLabel; }
    QLabel* startRemindLabel() const { return m_startRemindLabel; }
    QComboBox* deviceComboBox() const { return m_deviceComboBox; }
    QToolButton* closeButton() const { return m_closeButton; }
    QString photoDevice() const { return m_photoDevice; }
    QString selectDevice() const { return m_selectDevice; }
    QStringList deviceArr() const { return m_deviceArr; }
    QStringList deviceIDes() const { return m_deviceIDes; }
    bool isMoniterUSB() const { return m_isMoniterUSB; }
    bool isPolling() const;
    bool hasPollTimer() const { return m_timer != nullptr; }

    void scanDevices();
    void getDeviceName(int index);
    void reloadComboBox(const QStringList& entries);
    void whetherToInstallPlexoraCamera();
    void isContainPlexoraCameraApp(const QString& packages);
    void installPlexoraCamera();
    void runloopGetImage();
    void getImageOfAlbum();
    void sendImageToMac(const QString& line);
    void showNodeImage(const QImage& picture);
    void monitorUSBDevice();
    void comboBoxSelectionDidChange(int index);
    // Stops the poll, stops the adb server when this window started it,
    // closes the window and deletes the local copy. Runs once.
    void exit();

    void addProblemToCrop(PXCropButton* button) override;

private:
    struct Answer {
        QString output;
        bool timedOut = false;
    };
    using AnswerBlock = std::function<void(const Answer&)>;

    void viewDidLoad();
    void configImageButton();
    void setPrompt(const QString& key, const QString& fallback);
    void setCaseImage(const QString& name);
    void showMidButton(const QString& key, const QString& fallback);
    void showNoPhone();
    // Runs adb with the arguments; the answer is every piece of standard
    // output, given on exit (empty after a time-out).
    bool runCommand(const QStringList& arguments, int timeout, const AnswerBlock& done,
                    const std::function<void(const QString&)>& onOutput = {},
                    const std::function<void(const QString&)>& onError = {});
    void sendMessageToPhoto(const QStringList& arguments);
    QStringList phoneArguments(const QStringList& rest) const;
    void clearPhoto();
    void pausePoll();
    void stopPoll();
    void deletePlexoraImg();

    QWidget* m_contentView = nullptr;
    QLabel* m_caseImageView = nullptr;
    QString m_caseImageName;
    QLabel* m_promptLabel = nullptr;
    PXCropButton* m_midButton = nullptr;
    QLabel* m_deviceNameLabel = nullptr;
    QLabel* m_startRemindLabel = nullptr;
    QComboBox* m_deviceComboBox = nullptr;
    QToolButton* m_closeButton = nullptr;

    QString m_photoDevice;
    QStringList m_deviceArr;
    QStringList m_deviceIDes;
    QTimer* m_timer = nullptr;
    QString m_selectDevice;
    bool m_isMoniterUSB = false;
    QStringList m_comboBoxValues;

    QHash<int, int> m_emptyModelAnswers;
    bool m_pollInFlight = false;
    bool m_pollPaused = false;
    bool m_firstCommandSent = false;
    bool m_startedServer = false;
    bool m_exited = false;
};
