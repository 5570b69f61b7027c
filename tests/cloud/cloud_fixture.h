#pragma once
// Shared set-up of the cloud tests: a fake cloud service on 127.0.0.1 that
// the client is configured for, a fresh current user, a recording holder
// of pending picture uploads, a recording toast presenter, and a log
// capture that fails the test when a password, code or token of the
// service reaches a log line or the web log file.
#include "cloud/PXPendingUploadHolder.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ToastPresenter.h"
#include "common/PXLogTextModel.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "FakeCloudService.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <memory>

// Records the calls of the cloud client to the pending-upload holder.
class RecordingUploadHolder : public PXPendingUploadHolder
{
public:
    struct Call
    {
        QString kind; // "start" or "cancel"
        QString userKey;
        QString tag;
    };
    void startUpload(const QString &userKey, const QString &tag) override { calls.append({QStringLiteral("start"), userKey, tag}); }
    void cancelUpload(const QString &userKey, const QString &tag) override { calls.append({QStringLiteral("cancel"), userKey, tag}); }
    QList<Call> calls;
};

class RecordingToasts : public ToastPresenter
{
public:
    void showError(const QString &text) override { errors.append(text); }
    QStringList errors;
};

namespace cloudtest {

inline QStringList &capturedLog()
{
    static QStringList lines;
    return lines;
}

inline void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog().append(message);
}

} // namespace cloudtest

class CloudFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cloudtest::capturedLog().clear();
        m_previousHandler = qInstallMessageHandler(cloudtest::captureMessage);
        QFile::remove(PXLogTextModel::webErrorFilePath());
        ASSERT_TRUE(service.start());
        UserDefaults::standard().removeObjectForKey(PXUser::kUserDefaultsKey);
        UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
        PXUser::resetForTesting();
        PXPendingUploadHolder::setCurrent(&holder);
        ToastPresenter::setCurrent(&toasts);
        util().setRandomSource([this] { return randomValue; });
        m_token = NotificationCenter::defaultCenter().addObserver(
            PXUser::kLogStateChangeNotice, {}, nullptr, [this](const Notification &n) {
                ++notices;
                EXPECT_FALSE(n.object.isValid());
                EXPECT_TRUE(n.userInfo.isEmpty());
            });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        PXPendingUploadHolder::setCurrent(nullptr);
        ToastPresenter::setCurrent(nullptr);
        qInstallMessageHandler(m_previousHandler);
        // Nothing secret in any log line or in the web log file.
        QFile web(PXLogTextModel::webErrorFilePath());
        const QString webText = web.open(QIODevice::ReadOnly) ? QString::fromUtf8(web.readAll()) : QString();
        QStringList secrets = service.secrets();
        secrets += extraSecrets;
        for (const QString &secret : secrets) {
            if (secret.isEmpty())
                continue;
            for (const QString &line : cloudtest::capturedLog())
                EXPECT_FALSE(line.contains(secret)) << "secret in log line: " << line.toStdString();
            EXPECT_FALSE(webText.contains(secret));
        }
        PXUser::resetForTesting();
    }

    static PXServiceSessionUtil &util() { return *PXServiceSessionUtil::defaultUtil(); }
    static PXUser &user() { return PXUser::currentUser(); }

    // The stored record under "userKey", parsed.
    static QJsonObject storedRecord()
    {
        return QJsonDocument::fromJson(UserDefaults::standard().stringForKey(PXUser::kUserDefaultsKey).toUtf8()).object();
    }

    // Runs `start` with a completion flag and waits for it.
    bool runAndWait(const std::function<void(std::function<void()> done)> &start, int timeoutMs = 5000)
    {
        auto finished = std::make_shared<bool>(false);
        start([finished] { *finished = true; });
        return Loopback::waitUntil([&] { return *finished; }, timeoutMs);
    }

    Loopback::FakeCloudService service;
    RecordingUploadHolder holder;
    RecordingToasts toasts;
    quint32 randomValue = 42;
    int notices = 0;
    QStringList extraSecrets;

private:
    QtMessageHandler m_previousHandler = nullptr;
    ObserverToken m_token;
};
