#pragma once
// The application's outside kits, speaking the wire format of
// docs/service-protocols.md (analytics section) through BatchUploader queues
// kept in the application's folder of Application Support.
#include "support/BatchUploader.h"
#include "support/OutsideKits.h"

#include <QDir>

struct ServiceKitOptions
{
    QString folder;       // queue files; default <Application Support>/<bundle identifier>
    QString crashFolder;  // crash records; default CrashRecords::defaultFolder()
    std::shared_ptr<AnalyticsTransport> transport;
    std::chrono::milliseconds interval{120000};
    std::chrono::milliseconds timeout{30000};
    std::function<qint64()> clock; // milliseconds since 1970
    bool allowPlainHttp = false;

    static ServiceKitOptions defaults();
};

class ServiceEventCountClient final : public EventCountClient
{
public:
    explicit ServiceEventCountClient(ServiceKitOptions options = ServiceKitOptions::defaults());
    void start(const QString &appKey, const QString &server) override;
    void recordEvent(const QString &name, qint64 count) override;
    BatchUploader &uploader() { return *m_uploader; }

private:
    ServiceKitOptions m_options;
    std::unique_ptr<BatchUploader> m_uploader;
};

class ServiceUsageKit final : public UsageKit
{
public:
    // `host`: the crash reporter's host setting ("Services/crashReportHost").
    ServiceUsageKit(const QString &host, ServiceKitOptions options = ServiceKitOptions::defaults());
    void logCustomEvent(const QString &name, const std::optional<QVariantMap> &attributes) override;
    void logPredefinedEvent(const QString &type, const QVariantMap &fields,
                            const std::optional<QVariantMap> &attributes) override;
    BatchUploader &uploader() { return *m_uploader; }

private:
    ServiceKitOptions m_options;
    std::unique_ptr<BatchUploader> m_uploader;
};

class ServiceCrashReporter final : public CrashReporter
{
public:
    ServiceCrashReporter(const QString &host, ServiceKitOptions options = ServiceKitOptions::defaults());
    void start() override;
    void recordError(const ServiceError &error) override;
    // Sends every crash record of the folder, one request each; a record is
    // removed after a 2xx reply.
    void uploadCrashRecords();
    BatchUploader &uploader() { return *m_uploader; }

private:
    ServiceKitOptions m_options;
    QUrl m_crashUrl;
    std::unique_ptr<BatchUploader> m_uploader;
};
