/*
 * Stands in for a camera by keeping all its data in a State shared with the test, which outlives
 * any single backend. Inputs are added in two steps: makeDeviceInput() notes the device,
 * addInput() counts and records it. A still can be expected once an output is added and the
 * session runs.
 */
#pragma once
// A capture backend with scripted devices and a still picture, recording
// what the camera window asks of it.
#include "media/CaptureBackend.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QWidget>

class FakeCaptureBackend : public CaptureBackend {
public:
    struct State {
        QList<Device> devices;
        QStringList failingDevices;  // ids whose input cannot be made
        QImage still;                // what a capture yields
        bool running = false;
        bool session = false;
        int cameras = 0;
        bool output = false;
        // Id of the last input made, which addInput() writes to the calls.
        QString pending;
        QStringList calls;
    };

    explicit FakeCaptureBackend(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    QList<Device> videoDevices() const override { return m_state->devices; }
    bool hasSession() const override { return m_state->session; }
    void createSession() override
    {
        m_state->session = true;
        m_state->calls << QStringLiteral("session");
    }
    // Writes the error on failure only, and then needs a valid pointer.
    bool makeDeviceInput(const Device& device, QString* error) override
    {
        if (m_state->failingDevices.contains(device.id)) {
            *error = QStringLiteral("device %1 is busy").arg(device.id);
            return false;
        }
        m_state->pending = device.id;
        return true;
    }
    // One camera at most, so a second input is refused.
    bool canAddInput() const override { return m_state->cameras == 0; }
    void addInput() override
    {
        ++m_state->cameras;
        m_state->calls << QStringLiteral("input ") + m_state->pending;
    }
    bool canAddOutput() const override { return !m_state->output; }
    // Not recorded in calls, so expected call lists leave it out.
    void addOutput() override { m_state->output = true; }
    QWidget* createPreview(QWidget* parent) override
    {
        m_state->calls << QStringLiteral("preview");
        return new QWidget(parent);
    }
    void startRunning() override
    {
        m_state->running = true;
        m_state->calls << QStringLiteral("start");
    }
    bool isRunning() const override { return m_state->running; }
    void stopRunning() override
    {
        m_state->running = false;
        m_state->calls << QStringLiteral("stop");
    }
    bool hasVideoConnection() const override { return m_state->running && m_state->output; }
    // Calls done before returning. JPEG is lossy, so compare sizes rather than exact colours.
    void captureStill(std::function<void(const QByteArray&)> done) override
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        m_state->still.save(&buffer, "JPEG");
        done(jpeg);
    }

private:
    std::shared_ptr<State> m_state;
};
