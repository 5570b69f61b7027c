#pragma once
// The three outside analytics kits the facade feeds besides the web-analytics
// client, behind small interfaces: the event-count client of the maker's
// analytics server, the crash reporter's usage kit (custom and predefined
// events) and the crash reporter itself. The application's kits speak the
// wire format of docs/service-protocols.md; tests install recording ones.
#include "support/ServiceError.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class EventCountClient
{
public:
    virtual ~EventCountClient() = default;
    // Starts the client with its application key and the server's address.
    virtual void start(const QString &appKey, const QString &server) = 0;
    virtual void recordEvent(const QString &name, qint64 count) = 0;
};

class UsageKit
{
public:
    virtual ~UsageKit() = default;
    // A custom event; no attributes at all is not the same as an empty map.
    virtual void logCustomEvent(const QString &name, const std::optional<QVariantMap> &attributes) = 0;
    // One of the kit's predefined events ("signUp", "login", "share",
    // "invite", "purchase", "levelStart", "levelEnd", "addToCart",
    // "startCheckout", "rating", "contentView", "search") with its fields.
    virtual void logPredefinedEvent(const QString &type, const QVariantMap &fields,
                                    const std::optional<QVariantMap> &attributes) = 0;
};

class CrashReporter
{
public:
    virtual ~CrashReporter() = default;
    // Starts watching for crashes and sends what earlier runs left.
    virtual void start() = 0;
    virtual void recordError(const ServiceError &error) = 0;
};

namespace OutsideKits {
// The installed kits; the application's own are made on first use.
EventCountClient &eventCount();
UsageKit &usageKit();
CrashReporter &crashReporter();
void setEventCount(std::shared_ptr<EventCountClient> kit);
void setUsageKit(std::shared_ptr<UsageKit> kit);
void setCrashReporter(std::shared_ptr<CrashReporter> kit);
} // namespace OutsideKits
