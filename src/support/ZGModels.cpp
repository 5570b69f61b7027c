/*
 * Builds the JSON payloads of the analytics upload. A payload is an envelope whose "pr" key holds
 * a nested record; each toJson first lets the base's fill write the shared keys and then adds its
 * own. The create functions stamp the time and pull in two identifiers that persist in the user
 * defaults.
 */
#include "support/ZGModels.h"

#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

#include <QDateTime>
#include <QJsonValue>

namespace {
// An unset value leaves its key out altogether, while a set but empty text is still written as "".
void put(QJsonObject &json, const QString &key, const std::optional<QString> &value)
{
    if (value)
        json.insert(key, *value);
}

QString storedIdentifier(const QString &key)
{
    UserDefaults &defaults = UserDefaults::standard();
    QString id = defaults.stringForKey(key);
    // The new identifier is stored before it is returned, so later calls give the same one.
    // Clearing the stored value makes the next call start a new identity.
    if (id.isEmpty()) {
        id = newUuidString();
        defaults.setString(key, id);
    }
    return id;
}
} // namespace

qint64 zgNowMilliseconds()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int zgSystemVersionNumber(std::optional<double> frameworkVersion)
{
    if (!frameworkVersion)
        return 13;
    const double v = *frameworkVersion;
    // Each bound belongs to the lower answer: 1349 gives 10, 1349.5 gives 11, 1404.34 still gives
    // 11 and 1504.77 gives 13. The tests must stay in ascending order, since the first match wins.
    if (v <= 1349)
        return 10;
    if (v <= 1404.34)
        return 11;
    if (v <= 1504.76)
        return 12;
    return 13;
}

QString zgDeviceIdentifier()
{
    return storedIdentifier(QStringLiteral("ZhuGeDeviceID"));
}

QString zgUserIdentifier()
{
    return storedIdentifier(QStringLiteral("ZhuGeUserID"));
}

qint64 ZGPR::getDateTimeTOMilliSeconds(const QDateTime &date)
{
    return date.toMSecsSinceEpoch();
}

void ZGPR::fill(QJsonObject &json) const
{
    json.insert(QStringLiteral("$ct"), ct);
}

ZGEventPR ZGEventPR::create(qint64 now)
{
    // The event identifier stays unset here, so "$eid" is missing from the JSON until the caller
    // fills it in.
    ZGEventPR pr;
    pr.ct = now;
    pr.vn = QStringLiteral("1.8.8");
    pr.os = QStringLiteral("MacOS");
    // Linux has no version of the platform's application framework.
    pr.ov = zgSystemVersionNumber(std::nullopt);
    pr.cuid = zgUserIdentifier();
    return pr;
}

QJsonObject ZGEventPR::toJson() const
{
    QJsonObject json;
    fill(json);
    put(json, QStringLiteral("$eid"), eid);
    put(json, QStringLiteral("$cuid"), cuid);
    json.insert(QStringLiteral("$sid"), sid);
    put(json, QStringLiteral("$vn"), vn);
    put(json, QStringLiteral("$cn"), cn);
    put(json, QStringLiteral("$cr"), cr);
    put(json, QStringLiteral("$os"), os);
    json.insert(QStringLiteral("$ov"), ov);
    json.insert(QStringLiteral("$net"), net);
    return json;
}

QJsonObject ZGUserPR::toJson() const
{
    QJsonObject json;
    fill(json);
    put(json, QStringLiteral("$cuid"), cuid);
    return json;
}

QJsonObject ZGDevicePR::toJson() const
{
    QJsonObject json;
    fill(json);
    put(json, QStringLiteral("$br"), br);
    json.insert(QStringLiteral("$dv"), dv);
    put(json, QStringLiteral("$imei"), imei);
    put(json, QStringLiteral("$rs"), rs);
    return json;
}

void ZGInfo::fill(QJsonObject &json) const
{
    put(json, QStringLiteral("ak"), ak);
    put(json, QStringLiteral("dt"), dt);
    put(json, QStringLiteral("pl"), pl);
    json.insert(QStringLiteral("debug"), debug);
    put(json, QStringLiteral("ip"), ip);
    if (usr)
        json.insert(QStringLiteral("usr"), QJsonObject::fromVariantMap(*usr));
}

ZGEventInfo ZGEventInfo::create(qint64 now)
{
    ZGEventInfo info;
    // "ak", "pl" and "ip" are left to the caller; whatever stays unset is absent from the payload.
    info.dt = QStringLiteral("evt");
    info.usr = QVariantMap{{QStringLiteral("did"), zgDeviceIdentifier()}};
    info.pr = ZGEventPR::create(now);
    return info;
}

QJsonObject ZGEventInfo::toJson() const
{
    QJsonObject json;
    fill(json);
    // The record is nested, not merged, giving {"dt": "evt", "debug": 0, "usr": {...}, "pr":
    // {"$ct": ...}}.
    json.insert(QStringLiteral("pr"), pr.toJson());
    return json;
}

QJsonObject ZGUserInfo::toJson() const
{
    QJsonObject json;
    fill(json);
    json.insert(QStringLiteral("pr"), pr.toJson());
    return json;
}

QJsonObject ZGDeviceInfo::toJson() const
{
    QJsonObject json;
    fill(json);
    json.insert(QStringLiteral("pr"), pr.toJson());
    return json;
}
