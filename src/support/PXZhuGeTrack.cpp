/*
 * Builds one JSON message per named event and posts it at once. Events enter through the static
 * RecordEvent() or the sink, go to the shared instance, and pass from recordEvent(), which fills
 * in the message, to postEvent(), which serializes and sends it. initialTrackWithAppKey() has to
 * run first, since it supplies the key that recordEvent() requires and installs the sink.
 */
#include "support/PXZhuGeTrack.h"

#include "common/PXAnalytics.h"
#include "support/ServiceSettings.h"

#include <QJsonDocument>

namespace {
std::unique_ptr<PXZhuGeTrack> &zhuGeSlot()
{
    static std::unique_ptr<PXZhuGeTrack> track;
    return track;
}

// The document writer's events go to the shared uploader.
class ZhuGeAnalyticsSink final : public PXAnalytics
{
public:
    void recordEvent(const QString &name) override { PXZhuGeTrack::RecordEvent(name); }
};
} // namespace

PXZhuGeTrack *PXZhuGeTrack::shareTrack()
{
    // The host setting is read only when the instance is made; a later change takes effect after
    // resetShared().
    if (!zhuGeSlot()) {
        const QUrl url = ServiceSettings::serviceUrl(ServiceSettings::value(ServiceSettings::kZhugeHost), uploadPath());
        zhuGeSlot() = std::make_unique<PXZhuGeTrack>(url, AnalyticsTransport::shared());
    }
    return zhuGeSlot().get();
}

// Destroys the previous uploader, so a pointer from shareTrack() must not be kept across this
// call. Keys are held per instance and have to be set again on a new one.
void PXZhuGeTrack::resetShared(std::unique_ptr<PXZhuGeTrack> track)
{
    zhuGeSlot() = std::move(track);
}

PXZhuGeTrack::PXZhuGeTrack(QUrl baseUrl, std::shared_ptr<AnalyticsTransport> transport,
                           std::function<qint64()> clock)
    : m_baseUrl(std::move(baseUrl)), m_transport(std::move(transport)), m_clock(std::move(clock))
{
    if (!m_transport)
        m_transport = AnalyticsTransport::shared();
    // The session id is the clock's reading at construction and is shared by the events this
    // instance records.
    m_sessionID = m_clock();
}

void PXZhuGeTrack::initialTrackWithAppKey(const QString &appKey, const QString &secretKey)
{
    m_appKey = appKey;
    m_secretKey = secretKey;
    PXAnalytics::setCurrent(std::make_shared<ZhuGeAnalyticsSink>());
}

void PXZhuGeTrack::RecordEvent(const QString &eventName)
{
    shareTrack()->recordEvent(eventName);
}

void PXZhuGeTrack::recordEvent(const QString &eventName)
{
    // Events that arrive too early are dropped, not kept for later.
    if (m_appKey.isEmpty() || !m_baseUrl.isValid())
        return;
    ZGEventInfo info = ZGEventInfo::create(m_clock());
    info.ak = m_appKey;
    info.pl = QStringLiteral("ios");
    info.debug = 1;
    info.pr.sid = m_sessionID;
    info.pr.eid = eventName;
    postEvent(info);
}

void PXZhuGeTrack::postEvent(const ZGEventInfo &info)
{
    const QByteArray body = QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact);
    // HTTP Basic authorization: key "ak" and secret "sk" are joined to "ak:sk" and encoded as
    // "YWs6c2s=".
    const QByteArray authorization = "Basic " + encode(m_appKey + QLatin1Char(':') + m_secretKey).toLatin1();
    const TransportHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                                   {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                                   {QByteArrayLiteral("Authorization"), authorization}};
    m_transport->post(m_baseUrl, headers, body, std::chrono::seconds(10), [](const TransportReply &) {});
}

QString PXZhuGeTrack::encode(const QString &text)
{
    // Base64 output is plain ASCII, so the Latin-1 conversion loses nothing; the text goes through
    // UTF-8 first to keep characters outside Latin-1.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

qint64 PXZhuGeTrack::getDateTimeTOMilliSeconds(const QDateTime &date)
{
    return ZGPR::getDateTimeTOMilliSeconds(date);
}
