/*
 * The constructor registers one handler for each path on the given server. Three of them share
 * take(), which checks the body and hands each list item to a callback that stores it; a crash is
 * a single object and has its own check. Tests read the stored items through the accessors. The
 * handlers capture this object, so it must live as long as the server may still answer requests.
 */
#pragma once
// A loopback handler speaking the analytics kits' wire format
// (docs/service-protocols.md): it answers "/v1/counts", "/v1/events",
// "/v1/errors" and "/v1/crashes", keeps what well-formed requests carried,
// and answers 400 to a malformed body. One-shot answers queued on the server
// come first.
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class AnalyticsLoopbackService
{
public:
    explicit AnalyticsLoopbackService(Loopback::LoopbackHttpServer &server)
    {
        server.route("/v1/counts", [this](const Loopback::RecordedRequest &r) {
            return take(r, "events", [this](const QJsonObject &item) {
                // Going through a variant keeps counts too large for an int, for which toInt()
                // would give 0.
                m_counts.append({item.value("name").toString(), item.value("count").toVariant().toLongLong()});
            });
        });
        server.route("/v1/events", [this](const Loopback::RecordedRequest &r) {
            return take(r, "events", [this](const QJsonObject &item) { m_usage.append(item); });
        });
        server.route("/v1/errors", [this](const Loopback::RecordedRequest &r) {
            return take(r, "errors", [this](const QJsonObject &item) { m_errors.append(item); });
        });
        server.route("/v1/crashes", [this](const Loopback::RecordedRequest &r) {
            const QJsonDocument doc = QJsonDocument::fromJson(r.body);
            // Text that is not JSON gives a null document, which is not an object, so it is
            // refused here too.
            if (!doc.isObject() || !doc.object().contains("kind"))
                return Loopback::ScriptedReply::json("{}", 400);
            m_crashes.append(doc.object());
            return Loopback::ScriptedReply::json("{}", 200);
        });
    }

    // Holds only what the handlers took. A request met by a queued one-shot answer is missing
    // here, though the server has still recorded it.
    const QList<QPair<QString, qint64>> &counts() const { return m_counts; }
    const QList<QJsonObject> &usageEvents() const { return m_usage; }
    const QList<QJsonObject> &errors() const { return m_errors; }
    const QList<QJsonObject> &crashes() const { return m_crashes; }

private:
    template <typename F>
    static Loopback::ScriptedReply take(const Loopback::RecordedRequest &r, const char *list, F keep)
    {
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        // All checks come before the first item is kept, so a refused request leaves the lists
        // unchanged. The content type is compared as a whole, so one with a charset parameter gets
        // 400.
        if (r.header("Content-Type") != "application/json" || !doc.isObject()
            || !doc.object().value(QLatin1String(list)).isArray())
            return Loopback::ScriptedReply::json("{}", 400);
        // An item that is not an object is kept as an empty one. An empty list stores nothing and
        // still gets 200.
        for (const QJsonValue &item : doc.object().value(QLatin1String(list)).toArray())
            keep(item.toObject());
        return Loopback::ScriptedReply::json("{}", 200);
    }

    QList<QPair<QString, qint64>> m_counts;
    QList<QJsonObject> m_usage;
    QList<QJsonObject> m_errors;
    QList<QJsonObject> m_crashes;
};
