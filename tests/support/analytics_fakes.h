/*
 * The fakes take the place of the network and the outside services and keep what they are given
 * for a test to read. FakeTransport holds each post together with its completion callback and
 * never answers by itself, so the test decides when and how a request ends.
 */
#pragma once
// Recording stand-ins for the analytics senders' transport and outside kits.
#include "support/AnalyticsTransport.h"
#include "support/OutsideKits.h"

#include <QList>
#include <QVariantMap>

#include <optional>

class FakeTransport : public AnalyticsTransport
{
public:
    struct Request
    {
        QUrl url;
        TransportHeaders headers;
        QByteArray body;
        std::chrono::milliseconds timeout{0};
        std::function<void(const TransportReply &)> done;

        QByteArray header(const QByteArray &name) const
        {
            // Names match in any case, and the first match wins. A missing header and an empty one
            // both give an empty array.
            for (const auto &h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            return {};
        }
    };

    void post(const QUrl &url, const TransportHeaders &headers, const QByteArray &body,
              std::chrono::milliseconds timeout, std::function<void(const TransportReply &)> done) override
    {
        // The callback is stored, not called, so the sender sees its batch as still out until the
        // test answers.
        requests.append({url, headers, body, timeout, std::move(done)});
    }

    // Runs the callback before returning, so its effects can be checked at once. The index must
    // name a recorded request; answered requests stay in the list, so the second post is index 1.
    void replyStatus(qsizetype index, int status)
    {
        TransportReply reply;
        reply.status = status;
        requests[index].done(reply);
    }
    // Ends the request as a connection failure, with no HTTP status set.
    void failTransport(qsizetype index)
    {
        TransportReply reply;
        reply.transportError = true;
        requests[index].done(reply);
    }

    QList<Request> requests;
};

struct RecordingEventCount : EventCountClient
{
    void start(const QString &key, const QString &server) override { starts.append({key, server}); }
    void recordEvent(const QString &name, qint64 count) override { events.append({name, count}); }
    QList<QPair<QString, QString>> starts;
    QList<QPair<QString, qint64>> events;
};

struct RecordingUsageKit : UsageKit
{
    struct Event
    {
        QString name;
        // Absent attributes and an empty map stay distinct here, which the tests rely on.
        std::optional<QVariantMap> attributes;
        QVariantMap fields;
    };
    void logCustomEvent(const QString &name, const std::optional<QVariantMap> &attributes) override
    {
        events.append({name, attributes, {}});
    }
    void logPredefinedEvent(const QString &type, const QVariantMap &fields,
                            const std::optional<QVariantMap> &attributes) override
    {
        // The predefined type is stored as the name. Custom events leave fields empty.
        events.append({type, attributes, fields});
    }
    QList<Event> events;
};

struct RecordingCrashReporter : CrashReporter
{
    void start() override { ++starts; }
    void recordError(const ServiceError &error) override { errors.append(error); }
    int starts = 0;
    QList<ServiceError> errors;
};
