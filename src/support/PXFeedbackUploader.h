#pragma once
// The feedback upload: one JSON POST of the user's text and contact address
// to the feedback server ("Services/feedbackHost", "host[:port]", port 8080
// when none is given, path "/Statistics_branch/transit/addData"; https, or
// plain http only to this computer or with "Services/allowPlainHttp"). Only
// status 200 counts as success; the reply body is not read.
#include "support/AnalyticsTransport.h"
#include "support/ServiceError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Facts of this computer sent with the feedback; a value that cannot be read
// is sent as "".
struct FeedbackHostFacts
{
    QString machineModel;   // the DMI product name
    QString systemVersion;  // QSysInfo::productVersion()
    QString region;         // the locale's territory code
    QString language;       // the locale's language code

    static FeedbackHostFacts current();
};

class PXFeedbackUploader
{
public:
    using Completion = std::function<void(bool success, const std::optional<ServiceError> &error)>;

    struct Options
    {
        QUrl url;        // invalid: not configured
        QString storeId; // "Services/storeId"
        std::shared_ptr<AnalyticsTransport> transport;
        std::chrono::milliseconds timeout{5000};
        std::function<QDateTime()> now;
        FeedbackHostFacts facts;
        QString bundleIdentifier;
        QString shortVersion;

        static Options fromSettings();
    };

    explicit PXFeedbackUploader(Options options = Options::fromSettings());

    bool isConfigured() const { return m_options.url.isValid(); }
    QUrl url() const { return m_options.url; }

    // Sends the feedback; the completion runs once, on the transport's thread
    // (errors found before any request: before this returns).
    void sendFeedback2ServerWithFeedbackContent(const QString &content, const std::optional<QString> &contact,
                                                const QString &appName, Completion completion);
    // The request body for a text and a contact ("" for none).
    QJsonObject body(const QString &content, const QString &contact, const QString &appName) const;

    static QString feedbackPath() { return QStringLiteral("/Statistics_branch/transit/addData"); }
    static QUrl urlForHost(const QString &hostValue);

    static constexpr qint64 kEmptyContentCode = 4001;
    static constexpr qint64 kInvalidContactCode = 4002;
    static constexpr qint64 kBadStatusCode = 4003;

private:
    Options m_options;
};
