#pragma once
// The still-camera capture the camera window drives: a list of video
// devices, a session that holds at most one camera input and one still
// output, a live preview, and one still at a time as JPEG data. The
// production backend runs on Qt Multimedia; tests use a fake.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class CaptureBackend {
public:
    struct Device {
        QString id;
        QString localizedName;
    };

    virtual ~CaptureBackend() = default;

    virtual QList<Device> videoDevices() const = 0;

    virtual bool hasSession() const = 0;
    virtual void createSession() = 0;
    // Makes the input of a device for the session; false with the reason.
    virtual bool makeDeviceInput(const Device& device, QString* error) = 0;
    // Whether the session can take the input just made (it holds no camera).
    virtual bool canAddInput() const = 0;
    virtual void addInput() = 0;
    virtual bool canAddOutput() const = 0;
    virtual void addOutput() = 0;
    // A live preview of the session, aspect kept, inside `parent`.
    virtual QWidget* createPreview(QWidget* parent) = 0;
    virtual void startRunning() = 0;
    virtual bool isRunning() const = 0;
    virtual void stopRunning() = 0;

    // Whether the still output is connected to a running camera.
    virtual bool hasVideoConnection() const = 0;
    // Captures one still; `done` gets its JPEG data (empty when the capture
    // failed), possibly on another thread.
    virtual void captureStill(std::function<void(const QByteArray& jpeg)> done) = 0;
};

// The backend on Qt Multimedia.
std::unique_ptr<CaptureBackend> makeMultimediaCaptureBackend();
