#pragma once
// Builds the fields of one web-analytics hit. Every class-level builder ends
// with setupDictionary, which announces the hit's fields with the
// notification "AnalyticsEvent" (object: the builder, user info: a copy of
// the fields), whether or not the hit is sent afterwards. An absent optional
// argument leaves its field out.
#include "support/HBGAFields.h"

#include <optional>

inline const QString kAnalyticsEventNotification = QStringLiteral("AnalyticsEvent");

class HBGADictionaryBuilder
{
public:
    void set(const QVariant &value, const QString &key); // set:forKey:
    void setObjectForKeyedSubscript(const QVariant &value, const QString &key) { set(value, key); }
    QVariant get(const QString &key) const;
    QVariant objectForKeyedSubscript(const QString &key) const { return get(key); }
    void setAll(const HBGAFieldList &fields);
    HBGAFieldList build() const { return m_dictionary; }
    // Replaces the fields and posts "AnalyticsEvent".
    void setupDictionary(const HBGAFieldList &fields);

    static HBGADictionaryBuilder createScreenView(const QString &name);
    static HBGADictionaryBuilder createPageViewWithName(const QString &name, const QString &hostname,
                                                        const QString &page);
    static HBGADictionaryBuilder createEventWithCategory(const QString &category, const QString &action,
                                                         const std::optional<QString> &label,
                                                         const std::optional<qint64> &value);
    static HBGADictionaryBuilder createTransaction(const QString &transactionId, const QString &affiliation,
                                                   double revenue, double shipping, double tax,
                                                   const std::optional<QString> &currencyCode);
    static HBGADictionaryBuilder createItem(const QString &transactionId, const QString &name,
                                            const QString &sku, const QString &category, double price,
                                            qint64 quantity, const std::optional<QString> &currencyCode);
    static HBGADictionaryBuilder createSocialWithNetwork(const QString &network, const QString &action,
                                                         const QString &target);
    static HBGADictionaryBuilder createTimingWithCategory(const QString &category, qint64 interval,
                                                          const QString &name,
                                                          const std::optional<QString> &label);
    static HBGADictionaryBuilder createExceptionWithDescription(const QString &description, bool fatal);

private:
    HBGAFieldList m_dictionary;
};
