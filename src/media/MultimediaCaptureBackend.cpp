/*
 * Drives one camera, one still capture and an optional preview through a QMediaCaptureSession.
 * createSession comes first; makeDeviceInput then parks a camera in m_pending, and addInput moves
 * it to m_camera and attaches it. addInput and addOutput rely on the session existing, so the
 * matching canAdd call has to be true beforehand. After startRunning, captureStill hands over JPEG
 * bytes through its callback.
 */
#include "media/CaptureBackend.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoWidget>

namespace {

class MultimediaCaptureBackend : public CaptureBackend {
public:
    QList<Device> videoDevices() const override
    {
        QList<Device> devices;
        for (const QCameraDevice& camera : QMediaDevices::videoInputs())
            devices.append(Device{QString::fromUtf8(camera.id()), camera.description()});
        return devices;
    }

    bool hasSession() const override { return m_session != nullptr; }

    void createSession() override
    {
        m_session = std::make_unique<QMediaCaptureSession>();
        // Made with the session but attached only by addOutput, so canAddOutput stays true until
        // then.
        m_capture = std::make_unique<QImageCapture>();
        m_capture->setFileFormat(QImageCapture::JPEG);
    }

    bool makeDeviceInput(const Device& device, QString* error) override
    {
        // Dropped first, so a failed attempt leaves nothing for canAddInput to accept.
        m_pending.reset();
        for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
            if (QString::fromUtf8(camera.id()) != device.id)
                continue;
            auto input = std::make_unique<QCamera>(camera);
            if (input->error() != QCamera::NoError) {
                if (error)
                    *error = input->errorString();
                return false;
            }
            m_pending = std::move(input);
            return true;
        }
        if (error)
            *error = QStringLiteral("no video device \"%1\"").arg(device.id);
        return false;
    }

    bool canAddInput() const override { return m_session && m_pending && !m_session->camera(); }

    void addInput() override
    {
        m_camera = std::move(m_pending);
        m_session->setCamera(m_camera.get());
    }

    bool canAddOutput() const override { return m_session && !m_session->imageCapture(); }

    void addOutput() override { m_session->setImageCapture(m_capture.get()); }

    QWidget* createPreview(QWidget* parent) override
    {
        auto* preview = new QVideoWidget(parent);
        preview->setAspectRatioMode(Qt::KeepAspectRatio);
        // Without a session the widget is still returned but not connected to one, so
        // createSession has to come before the preview.
        if (m_session)
            m_session->setVideoOutput(preview);
        return preview;
    }

    void startRunning() override
    {
        if (m_camera)
            m_camera->start();
    }

    bool isRunning() const override { return m_camera && m_camera->isActive(); }

    void stopRunning() override
    {
        if (m_camera)
            m_camera->stop();
    }

    bool hasVideoConnection() const override
    {
        // imageCapture() is tested before m_capture is used: it is set only by addOutput, from
        // m_capture itself.
        return m_session && m_session->imageCapture() && m_camera && m_capture->isReadyForCapture();
    }

    void captureStill(std::function<void(const QByteArray&)> done) override
    {
        // Here the callback runs before captureStill returns, so a caller must be ready for it at
        // once.
        if (!hasVideoConnection()) {
            done(QByteArray());
            return;
        }
        // The old handlers go first: left connected, they would call an earlier request's callback
        // again for this still. An earlier still not yet delivered therefore loses its callback.
        QObject::disconnect(m_captured);
        QObject::disconnect(m_failed);
        m_captured = QObject::connect(m_capture.get(), &QImageCapture::imageCaptured, m_capture.get(),
                                      [done](int, const QImage& still) {
                                          QByteArray jpeg;
                                          QBuffer buffer(&jpeg);
                                          buffer.open(QIODevice::WriteOnly);
                                          // A failed encode may leave some bytes in the buffer;
                                          // clearing them keeps empty data as the sign of failure.
                                          if (!still.save(&buffer, "JPEG"))
                                              jpeg.clear();
                                          done(jpeg);
                                      });
        m_failed = QObject::connect(m_capture.get(), &QImageCapture::errorOccurred, m_capture.get(),
                                    [done](int, QImageCapture::Error, const QString&) { done(QByteArray()); });
        m_capture->capture();
    }

private:
    // Members are destroyed in reverse order, so the cameras and the capture go before the
    // session.
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QCamera> m_pending;
    std::unique_ptr<QCamera> m_camera;
    QMetaObject::Connection m_captured;
    QMetaObject::Connection m_failed;
};

} // namespace

std::unique_ptr<CaptureBackend> makeMultimediaCaptureBackend()
{
    return std::make_unique<MultimediaCaptureBackend>();
}
