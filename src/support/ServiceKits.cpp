/*
 * Implements the event-count client, the usage kit and the crash reporter, and the registry that
 * hands them out. Each kit turns a call into a JSON item and queues it in its own BatchUploader,
 * which wraps the items in a common envelope; crash records bypass the queue and are posted file
 * by file. The usage kit begins uploading in its constructor, whereas the other two wait for
 * start(). The registry creates a kit on first access unless one has been set before.
 */
#include "support/ServiceKits.h"

#include "platform/Folders.h"
#include "support/CrashRecords.h"
#include "support/HBGASystemInfo.h"
#include "support/Logging.h"
#include "support/ServiceSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>

namespace {
qint64 systemNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// With list key "events" the body is {"app": ..., "version": ..., "events": [...]}; the crash
// reporter uses "errors" instead.
QJsonObject envelope(const QString &listKey, const QJsonArray &items)
{
    return QJsonObject{{QStringLiteral("app"), HBGASystemInfo::appName()},
                       {QStringLiteral("version"), HBGASystemInfo::appVersion()},
                       {listKey, items}};
}

// Each kit passes its own file name, which keeps the queues in the shared folder apart.
std::unique_ptr<BatchUploader> makeUploader(const ServiceKitOptions &options, const QString &fileName,
                                            const QString &listKey)
{
    // The list key is captured by value because the uploader outlives this call. In the connection
    // below the uploader is also the context object, so Qt drops the connection when it is
    // destroyed and the raw pointer is not used afterwards. Without an application object at this
    // point, there is no flush on quitting.
    auto uploader = std::make_unique<BatchUploader>(
        options.folder + QLatin1Char('/') + fileName, options.transport,
        [listKey](const QJsonArray &items) { return envelope(listKey, items); }, options.interval,
        options.timeout);
    // Whatever is queued goes out once more when the application quits.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, uploader.get(), [u = uploader.get()] { u->flush(); });
    return uploader;
}

QJsonObject attributesJson(const QVariantMap &attributes)
{
    return QJsonObject::fromVariantMap(attributes);
}
} // namespace

// Interval and timeout are not set here and keep the values the struct gives them.
ServiceKitOptions ServiceKitOptions::defaults()
{
    ServiceKitOptions options;
    options.folder = Folders::applicationSupportDirectory() + QLatin1Char('/') + applicationBundleIdentifier();
    options.crashFolder = CrashRecords::defaultFolder();
    options.transport = AnalyticsTransport::shared();
    options.clock = systemNow;
    options.allowPlainHttp = ServiceSettings::allowPlainHttp();
    return options;
}

// Event counts ----------------------------------------------------------------

ServiceEventCountClient::ServiceEventCountClient(ServiceKitOptions options) : m_options(std::move(options))
{
    // Calling an empty std::function throws, so a missing clock is filled in before any event
    // needs it.
    if (!m_options.clock)
        m_options.clock = systemNow;
    m_uploader = makeUploader(m_options, QStringLiteral("EventCount.queue"), QStringLiteral("events"));
}

// Events recorded before this call are already in the queue, and the flush below covers them. With
// an unusable server or an empty key, the uploader gets no target from this call and its timer is
// not started.
void ServiceEventCountClient::start(const QString &appKey, const QString &server)
{
    const QUrl url = ServiceSettings::serviceUrl(server, QStringLiteral("/v1/counts"), 0, m_options.allowPlainHttp);
    if (!url.isValid() || appKey.isEmpty()) {
        qCInfo(lcSupport) << "event counts are off: no usable server or application key";
        return;
    }
    // The target has to be in place before the flush, which needs somewhere to send to.
    m_uploader->setTarget(url, {{QByteArrayLiteral("X-App-Key"), appKey.toUtf8()}});
    m_uploader->flush();
    m_uploader->startTimer();
}

void ServiceEventCountClient::recordEvent(const QString &name, qint64 count)
{
    // The time is taken when the event is recorded, so a delayed upload does not shift it.
    m_uploader->enqueue({{QStringLiteral("name"), name},
                         {QStringLiteral("count"), count},
                         {QStringLiteral("time"), m_options.clock()}});
}

// Usage kit -------------------------------------------------------------------

ServiceUsageKit::ServiceUsageKit(const QString &host, ServiceKitOptions options) : m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = systemNow;
    m_uploader = makeUploader(m_options, QStringLiteral("UsageKit.queue"), QStringLiteral("events"));
    const QUrl url = ServiceSettings::serviceUrl(host, QStringLiteral("/v1/events"), 0, m_options.allowPlainHttp);
    // There is no separate start(): building the kit with a usable host begins the uploads. With
    // an unusable host, events are still queued but no target is set.
    if (url.isValid()) {
        m_uploader->setTarget(url);
        m_uploader->flush();
        m_uploader->startTimer();
    }
}

// nullopt leaves the "attributes" key out, while an empty map writes "attributes": {}.
void ServiceUsageKit::logCustomEvent(const QString &name, const std::optional<QVariantMap> &attributes)
{
    QJsonObject item{{QStringLiteral("name"), name}, {QStringLiteral("time"), m_options.clock()}};
    if (attributes)
        item.insert(QStringLiteral("attributes"), attributesJson(*attributes));
    m_uploader->enqueue(item);
}

// A sign-up gives {"type": "signUp", "fields": {"method": ..., "success": true}, "time": ...}.
// Predefined events are told from custom ones by having "type" and "fields" in place of "name".
void ServiceUsageKit::logPredefinedEvent(const QString &type, const QVariantMap &fields,
                                         const std::optional<QVariantMap> &attributes)
{
    QJsonObject item{{QStringLiteral("type"), type},
                     {QStringLiteral("fields"), QJsonObject::fromVariantMap(fields)},
                     {QStringLiteral("time"), m_options.clock()}};
    if (attributes)
        item.insert(QStringLiteral("attributes"), attributesJson(*attributes));
    m_uploader->enqueue(item);
}

// Crash reporter --------------------------------------------------------------

ServiceCrashReporter::ServiceCrashReporter(const QString &host, ServiceKitOptions options)
    : m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = systemNow;
    if (m_options.crashFolder.isEmpty())
        m_options.crashFolder = CrashRecords::defaultFolder();
    m_uploader = makeUploader(m_options, QStringLiteral("CrashReporter.queue"), QStringLiteral("errors"));
    // One host serves two addresses: queued errors go to the first in batches, crash records to
    // the second one at a time.
    const QUrl errors = ServiceSettings::serviceUrl(host, QStringLiteral("/v1/errors"), 0, m_options.allowPlainHttp);
    m_crashUrl = ServiceSettings::serviceUrl(host, QStringLiteral("/v1/crashes"), 0, m_options.allowPlainHttp);
    if (errors.isValid())
        m_uploader->setTarget(errors);
}

// Crash recording is installed before the host is checked, so it is set up even when there is
// nowhere to upload to.
void ServiceCrashReporter::start()
{
    CrashRecords::install(m_options.crashFolder, HBGASystemInfo::appVersion());
    if (!m_crashUrl.isValid())
        return;
    uploadCrashRecords();
    m_uploader->flush();
    m_uploader->startTimer();
}

// A record's file serves as its own queue entry: it is deleted only after a 2xx reply. After a 204
// it is gone; after a 503 or a transport error it stays and is tried again at the next call.
void ServiceCrashReporter::uploadCrashRecords()
{
    if (!m_crashUrl.isValid())
        return;
    const QDir folder(m_options.crashFolder);
    const QStringList names = folder.entryList({QStringLiteral("crash-*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        QFile file(path);
        // A file that cannot be opened is left in place for a later attempt, unlike one that does
        // not parse.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument record = QJsonDocument::fromJson(file.readAll());
        if (!record.isObject()) {
            // A record cut short by the crash itself; nothing to send.
            QFile::remove(path);
            continue;
        }
        QJsonObject body = record.object();
        body.insert(QStringLiteral("app"), HBGASystemInfo::appName());
        // The callback holds its own copy of the path, because the reply may come after the loop
        // has moved on.
        m_options.transport->post(
            m_crashUrl, {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
            QJsonDocument(body).toJson(QJsonDocument::Compact), m_options.timeout,
            [path](const TransportReply &reply) {
                if (!reply.transportError && reply.status >= 200 && reply.status < 300)
                    QFile::remove(path);
            });
    }
}

void ServiceCrashReporter::recordError(const ServiceError &error)
{
    QJsonObject item{{QStringLiteral("domain"), error.domain},
                     {QStringLiteral("code"), error.code},
                     {QStringLiteral("description"), error.description},
                     {QStringLiteral("time"), m_options.clock()}};
    // The reason is optional: the key is left out when the text is empty.
    if (!error.failureReason.isEmpty())
        item.insert(QStringLiteral("failureReason"), error.failureReason);
    m_uploader->enqueue(item);
}

// Registry --------------------------------------------------------------------

namespace {
// The slots are function-local statics, created at first use, so they do not depend on the
// initialization order of other source files.
std::shared_ptr<EventCountClient> &eventCountSlot()
{
    static std::shared_ptr<EventCountClient> kit;
    return kit;
}
std::shared_ptr<UsageKit> &usageKitSlot()
{
    static std::shared_ptr<UsageKit> kit;
    return kit;
}
std::shared_ptr<CrashReporter> &crashReporterSlot()
{
    static std::shared_ptr<CrashReporter> kit;
    return kit;
}
} // namespace

namespace OutsideKits {

// The reference is valid only while the slot holds this kit; fetch it for each use instead of
// storing it across setEventCount().
EventCountClient &eventCount()
{
    if (!eventCountSlot())
        eventCountSlot() = std::make_shared<ServiceEventCountClient>();
    return *eventCountSlot();
}

// The host is read when the kit is built, so a later change of the setting does not reach an
// existing kit.
UsageKit &usageKit()
{
    if (!usageKitSlot())
        usageKitSlot() = std::make_shared<ServiceUsageKit>(ServiceSettings::value(ServiceSettings::kCrashReportHost));
    return *usageKitSlot();
}

CrashReporter &crashReporter()
{
    if (!crashReporterSlot())
        crashReporterSlot() =
            std::make_shared<ServiceCrashReporter>(ServiceSettings::value(ServiceSettings::kCrashReportHost));
    return *crashReporterSlot();
}

// Passing null empties the slot, and the next eventCount() builds the default client. The two
// setters below work the same way for their kits.
void setEventCount(std::shared_ptr<EventCountClient> kit)
{
    eventCountSlot() = std::move(kit);
}

void setUsageKit(std::shared_ptr<UsageKit> kit)
{
    usageKitSlot() = std::move(kit);
}

void setCrashReporter(std::shared_ptr<CrashReporter> kit)
{
    crashReporterSlot() = std::move(kit);
}

} // namespace OutsideKits
