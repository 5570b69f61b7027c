#pragma once
// The account windows against the fake cloud service: the cloud fixture
// (service on 127.0.0.1, fresh user, log capture that fails on a secret)
// plus recorded toasts and analytics events, and helpers that type into a
// field the way a user does.
#include "cloud_fixture.h"

#include "cloud/ui/AccountLook.h"
#include "common/PXAnalytics.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <memory>

class RecordingAnalytics : public PXAnalytics
{
public:
    void recordEvent(const QString &name) override { events.append(name); }
    QStringList events;
};

class AccountFixture : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        analytics = std::make_shared<RecordingAnalytics>();
        PXAnalytics::setCurrent(analytics);
        AccountLook::setToastSink([this](AccountLook::Toast kind, const QString &text) {
            (kind == AccountLook::Toast::Success ? successToasts : errorToasts).append(text);
        });
    }

    void TearDown() override
    {
        AccountLook::setToastSink({});
        PXAnalytics::setCurrent(nullptr);
        // Nothing secret in the user-defaults file either.
        QFile defaults(UserDefaults::standard().filePath());
        const QString text = defaults.open(QIODevice::ReadOnly) ? QString::fromUtf8(defaults.readAll()) : QString();
        for (const QString &secret : service.secrets() + extraSecrets)
            if (!secret.isEmpty()) {
                EXPECT_FALSE(text.contains(secret)) << "secret in the user defaults: " << secret.toStdString();
            }
        CloudFixture::TearDown();
    }

    // What a user's typing does: the new text and the edit signal.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setText(text);
        emit field->textEdited(text);
    }
    // Return in a field.
    static void endEditing(QLineEdit *field) { emit field->editingFinished(); }

    qsizetype requestCount(const QByteArray &endpoint) const { return service.requestsTo(endpoint).size(); }
    bool waitForRequests(const QByteArray &endpoint, qsizetype n)
    {
        return Loopback::waitUntil([&] { return requestCount(endpoint) >= n; });
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Renders a window offscreen to <build>/gallery/cloud_ui/<name>.png and
    // checks that it is written and not one flat colour.
    static void render(QWidget *window, const QString &name)
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery/cloud_ui");
        QDir().mkpath(dir);
        const QImage image = window->grab().toImage();
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        const QImage back(path);
        ASSERT_FALSE(back.isNull());
        const QRgb first = back.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < back.height() && !varied; y += 3)
            for (int x = 0; x < back.width() && !varied; x += 3)
                varied = back.pixel(x, y) != first;
        EXPECT_TRUE(varied) << "flat image " << path.toStdString();
    }

    std::shared_ptr<RecordingAnalytics> analytics;
    QStringList successToasts;
    QStringList errorToasts;
};
