#pragma once
// Measurement-protocol parameter names of the web-analytics hits, the hit
// types, and the ordered field list a hit is made of.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The fields of one hit in the order they were set. Values are texts or
// numbers; a number is sent as its text form.
class HBGAFieldList
{
public:
    using Field = QPair<QString, QVariant>;

    // Sets a field, keeping its place when it is already there; an invalid
    // value removes it.
    void set(const QString &key, const QVariant &value);
    QVariant get(const QString &key) const;
    bool contains(const QString &key) const;
    void remove(const QString &key);
    bool isEmpty() const { return m_fields.isEmpty(); }
    qsizetype size() const { return m_fields.size(); }
    const QList<Field> &fields() const { return m_fields; }
    QVariantMap toVariantMap() const;

    friend bool operator==(const HBGAFieldList &, const HBGAFieldList &) = default;

private:
    QList<Field> m_fields;
};

namespace HBGAField {
// Hit parameters.
inline const QString Version = QStringLiteral("v");
inline const QString HitType = QStringLiteral("t");
inline const QString TrackingId = QStringLiteral("tid");
inline const QString ClientId = QStringLiteral("cid");
inline const QString UserId = QStringLiteral("uid");
inline const QString ScreenResolution = QStringLiteral("sr");
inline const QString ScreenDepth = QStringLiteral("sd");
inline const QString UserLanguage = QStringLiteral("ul");
inline const QString AppName = QStringLiteral("an");
inline const QString AppVersion = QStringLiteral("av");
inline const QString ScreenName = QStringLiteral("cd");
inline const QString DocumentHost = QStringLiteral("dh");
inline const QString DocumentPath = QStringLiteral("dp");
inline const QString DocumentTitle = QStringLiteral("dt");
inline const QString EventCategory = QStringLiteral("ec");
inline const QString EventAction = QStringLiteral("ea");
inline const QString EventLabel = QStringLiteral("el");
inline const QString EventValue = QStringLiteral("ev");
inline const QString SocialNetwork = QStringLiteral("sn");
inline const QString SocialAction = QStringLiteral("sa");
inline const QString SocialTarget = QStringLiteral("st");
inline const QString TransactionId = QStringLiteral("ti");
inline const QString TransactionAffiliation = QStringLiteral("ta");
inline const QString TransactionRevenue = QStringLiteral("tr");
inline const QString TransactionShipping = QStringLiteral("ts");
inline const QString TransactionTax = QStringLiteral("tt");
inline const QString CurrencyCode = QStringLiteral("cu");
inline const QString ItemName = QStringLiteral("in");
inline const QString ItemPrice = QStringLiteral("ip");
inline const QString ItemQuantity = QStringLiteral("iq");
inline const QString ItemCode = QStringLiteral("ic");
inline const QString ItemCategory = QStringLiteral("iv");
inline const QString TimingCategory = QStringLiteral("utc");
inline const QString TimingVariable = QStringLiteral("utv");
inline const QString TimingTime = QStringLiteral("utt");
inline const QString TimingLabel = QStringLiteral("utl");
inline const QString ExceptionDescription = QStringLiteral("exd");
inline const QString ExceptionFatal = QStringLiteral("exf");
// Named by the protocol; no builder sets them.
inline const QString AnonymizeIp = QStringLiteral("aip");
inline const QString SessionControl = QStringLiteral("sc");
inline const QString ViewportSize = QStringLiteral("vp");
inline const QString DocumentEncoding = QStringLiteral("de");
inline const QString JavaEnabled = QStringLiteral("fe");
inline const QString FlashVersion = QStringLiteral("fl");
inline const QString NonInteraction = QStringLiteral("ni");
inline const QString DocumentReferrer = QStringLiteral("dr");
inline const QString DocumentLocation = QStringLiteral("dl");
inline const QString AppId = QStringLiteral("aid");
inline const QString AppInstallerId = QStringLiteral("aiid");
inline const QString CampaignSource = QStringLiteral("cs");
inline const QString CampaignMedium = QStringLiteral("cm");
inline const QString CampaignName = QStringLiteral("cn");
inline const QString CampaignKeyword = QStringLiteral("ck");
inline const QString CampaignContent = QStringLiteral("cc");
inline const QString CampaignId = QStringLiteral("ci");
inline const QString ExperimentId = QStringLiteral("xid");
inline const QString ExperimentVariant = QStringLiteral("xvar");

// Hit types.
inline const QString AppView = QStringLiteral("appview");
inline const QString PageView = QStringLiteral("pageview");
inline const QString Event = QStringLiteral("event");
inline const QString Social = QStringLiteral("social");
inline const QString Transaction = QStringLiteral("transaction");
inline const QString Item = QStringLiteral("item");
inline const QString Exception = QStringLiteral("exception");
inline const QString Timing = QStringLiteral("timing");
} // namespace HBGAField

class HBGAFields
{
public:
    // "cd<index>" and "cm<index>".
    static QString customDimensionForIndex(quint64 index);
    static QString customMetricForIndex(quint64 index);
};

// Form encoding of one hit: key=value pairs in the fields' order joined by
// "&", each side percent-escaped in UTF-8 as for a URL, "&" and "+"
// escaped too, "=" and "/" left as they are.
QString stringAsWWWURLEncodedFormFromDictionary(const HBGAFieldList &fields);
