#pragma once
// The update checker: reads a version feed ({"version": "1.9.0", "url":
// "https://..."}, documented in docs/service-protocols.md) from
// "Services/updateFeedUrl" (empty: no check), and when the feed names a
// newer version than the running one, offers Download, Ignore and Remind me
// later, unless that version is ignored or the last reminder is less than a
// day old. Download opens the feed's "url" when it is https (anything else
// opens nothing). The user's choice is reported to
// the analytics facade (category "版本更新提示").
//
// Which buttons show follows the priority the launch sets: 3 and above
// (critical) Download only; 2 Download, Ignore and Remind; 1 and below
// Download and Remind.
#include "cloud/HttpClient.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    struct Prompt
    {
        QString version;
        QUrl downloadUrl;
        bool ignoreShown = false;
        bool remindShown = true;
    };
    enum class AlertKind { Update, Details };

    struct Options
    {
        QUrl feedUrl;
        QString currentVersion;
        std::function<QDateTime()> now;
        std::chrono::milliseconds timeout{15000};
        // Shows the prompt; the presenter calls didDismissAlert when it closes.
        std::function<void(const Prompt &)> presentPrompt;

        static Options fromSettings();
    };

    explicit UpdateChecker(Options options = Options::fromSettings(), QObject *parent = nullptr);

    static UpdateChecker *shared();

    int priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }

    // Fetches the feed and shows the prompt when due; emits checkFinished.
    void checkVersion();
    // Whether a feed version is to be offered now.
    bool shouldPrompt(const QString &version) const;
    // The checker's behaviour for a closed alert plus the analytics event of
    // the choice; other indexes and the details alert send nothing.
    void didDismissAlert(AlertKind kind, int buttonIndex);

    // Whether Download may open the feed's address: https with a host.
    static bool isUpdateDownloadUrl(const QUrl &url);

    // Compares dotted versions number by number (missing numbers are 0).
    static int compareVersions(const QString &a, const QString &b);

    static QString ignoredVersionKey() { return QStringLiteral("UpdateCheckerIgnoredVersion"); }
    static QString lastReminderKey() { return QStringLiteral("UpdateCheckerLastReminderDate"); }

signals:
    void checkFinished(bool prompted);

private:
    void handleFeed(const HttpReply &reply);
    Prompt promptFor(const QString &version, const QUrl &url) const;

    Options m_options;
    int m_priority = 1;
    std::unique_ptr<HttpClient> m_client;
    Prompt m_visible;
    bool m_hasVisible = false;
};
