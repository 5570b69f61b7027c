#pragma once
// The uploader of single named events to the event-analytics service: one
// POST with a JSON body per event, at the moment it happens, with no queue
// and no retry; the reply is not used. Nothing is sent until the keys are
// set with a non-empty application key, nor while the service's address
// ("Services/zhugeHost") is empty. The keys and the authorization header
// never reach a log line.
#include "support/AnalyticsTransport.h"
#include "support/ZGModels.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class PXZhuGeTrack
{
public:
    static PXZhuGeTrack *shareTrack();
    // Replaces the shared uploader (tests); null: the next use makes a new one.
    static void resetShared(std::unique_ptr<PXZhuGeTrack> track = nullptr);

    // `baseUrl` invalid: nothing is sent.
    PXZhuGeTrack(QUrl baseUrl, std::shared_ptr<AnalyticsTransport> transport,
                 std::function<qint64()> clock = zgNowMilliseconds);

    // Stores the keys; installs the uploader as the document writer's event
    // sink.
    void initialTrackWithAppKey(const QString &appKey, const QString &secretKey);
    static void RecordEvent(const QString &eventName);
    void recordEvent(const QString &eventName);
    void postEvent(const ZGEventInfo &info);
    static QString encode(const QString &text);
    static qint64 getDateTimeTOMilliSeconds(const QDateTime &date);

    qint64 sessionID() const { return m_sessionID; }
    QUrl baseUrl() const { return m_baseUrl; }
    QString appKey() const { return m_appKey; }

    static QString uploadPath() { return QStringLiteral("/open/v2/event_statis_srv/upload_event"); }

private:
    QUrl m_baseUrl;
    std::shared_ptr<AnalyticsTransport> m_transport;
    std::function<qint64()> m_clock;
    QString m_appKey;
    QString m_secretKey;
    qint64 m_sessionID = 0;
};
