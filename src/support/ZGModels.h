#pragma once
// The payload records of the event-analytics upload. Their field names are
// the service's payload keys; integers are always written, texts and
// dictionaries only when set. The user and device records are part of the
// service's model but nothing builds them.
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Milliseconds since 1970 now, cut to an integer.
qint64 zgNowMilliseconds();

// The "$ov" number for a version of the platform's application framework;
// none (no such framework) counts as newer than any.
int zgSystemVersionNumber(std::optional<double> frameworkVersion);

struct ZGPR
{
    qint64 ct = 0; // "$ct", set at creation
    void fill(QJsonObject &json) const;
    static qint64 getDateTimeTOMilliSeconds(const QDateTime &date);
};

struct ZGEventPR : ZGPR
{
    std::optional<QString> eid;  // "$eid"
    std::optional<QString> cuid; // "$cuid"
    qint64 sid = 0;              // "$sid"
    std::optional<QString> vn;   // "$vn"
    std::optional<QString> cn;   // "$cn"
    std::optional<QString> cr;   // "$cr"
    std::optional<QString> os;   // "$os"
    qint64 ov = 0;               // "$ov"
    qint64 net = 0;              // "$net"

    // A record stamped with `now` (milliseconds): "$vn", "$os", "$ov" and the
    // stored user identifier.
    static ZGEventPR create(qint64 now);
    QJsonObject toJson() const;
};

struct ZGUserPR : ZGPR
{
    std::optional<QString> cuid;
    QJsonObject toJson() const;
};

struct ZGDevicePR : ZGPR
{
    std::optional<QString> br;
    qint64 dv = 0;
    std::optional<QString> imei;
    std::optional<QString> rs;
    QJsonObject toJson() const;
};

struct ZGInfo
{
    std::optional<QString> ak;
    std::optional<QString> dt;
    std::optional<QString> pl;
    qint64 debug = 0;
    std::optional<QString> ip;
    std::optional<QVariantMap> usr;

    void fill(QJsonObject &json) const;
};

struct ZGEventInfo : ZGInfo
{
    ZGEventPR pr;
    // An envelope with "dt" "evt", "usr" {"did": the stored device
    // identifier} and a fresh event record stamped with `now`.
    static ZGEventInfo create(qint64 now);
    QJsonObject toJson() const;
};

struct ZGUserInfo : ZGInfo
{
    ZGUserPR pr;
    QJsonObject toJson() const;
};

struct ZGDeviceInfo : ZGInfo
{
    ZGDevicePR pr;
    QJsonObject toJson() const;
};

// The identifiers kept in the user defaults, each created once (a missing or
// empty value gives a new one).
QString zgDeviceIdentifier();
QString zgUserIdentifier();
