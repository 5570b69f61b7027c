/*
 * Turns the arguments of a screen view, page view, event, transaction, item, social action, timing
 * or exception into a field list wrapped in a builder. Each create function takes the same path:
 * withType starts the list, set calls add the rest, and finished passes it to setupDictionary of a
 * new builder, which stores and announces it. Nothing here sends a hit; the caller takes the
 * fields with build.
 */
#include "support/HBGADictionaryBuilder.h"

#include "platform/NotificationCenter.h"
#include "support/HBGASystemInfo.h"

void HBGADictionaryBuilder::set(const QVariant &value, const QString &key)
{
    // The value comes first in this method's arguments, the key first in those of the field list.
    m_dictionary.set(key, value);
}

QVariant HBGADictionaryBuilder::get(const QString &key) const
{
    return m_dictionary.get(key);
}

void HBGADictionaryBuilder::setAll(const HBGAFieldList &fields)
{
    // Replaces the whole list, so earlier fields missing from the new one are gone. Unlike
    // setupDictionary, it posts nothing.
    m_dictionary = fields;
}

void HBGADictionaryBuilder::setupDictionary(const HBGAFieldList &fields)
{
    m_dictionary = fields;
    // The object is this builder's bare address. In the create functions that is the local builder
    // in finished, so an observer must not keep it for later; the field map is what to read.
    NotificationCenter::defaultCenter().postNotification(
        kAnalyticsEventNotification, QVariant::fromValue(static_cast<const void *>(this)),
        m_dictionary.toVariantMap());
}

namespace {
HBGAFieldList withType(const QString &type)
{
    HBGAFieldList fields;
    fields.set(HBGAField::HitType, type);
    return fields;
}

void setOptional(HBGAFieldList &fields, const QString &key, const std::optional<QString> &value)
{
    // Tests presence, not content: an optional holding an empty text still sets its field.
    if (value)
        fields.set(key, *value);
}

HBGADictionaryBuilder finished(const HBGAFieldList &fields)
{
    // Every field must be in the list before this call, because the notification is posted from
    // here; a later set on the returned builder is not announced.
    HBGADictionaryBuilder builder;
    builder.setupDictionary(fields);
    return builder;
}
} // namespace

HBGADictionaryBuilder HBGADictionaryBuilder::createScreenView(const QString &name)
{
    HBGAFieldList fields = withType(HBGAField::AppView);
    // Of the create functions, only this one adds the application's name and version by itself.
    fields.set(HBGAField::AppName, HBGASystemInfo::appName());
    fields.set(HBGAField::AppVersion, HBGASystemInfo::appVersion());
    fields.set(HBGAField::ScreenName, name);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createPageViewWithName(const QString &name, const QString &hostname,
                                                                    const QString &page)
{
    HBGAFieldList fields = withType(HBGAField::PageView);
    fields.set(HBGAField::DocumentHost, hostname);
    fields.set(HBGAField::DocumentPath, page);
    // The name becomes the document's title; host and path come from the other two arguments.
    fields.set(HBGAField::DocumentTitle, name);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createEventWithCategory(const QString &category, const QString &action,
                                                                     const std::optional<QString> &label,
                                                                     const std::optional<qint64> &value)
{
    HBGAFieldList fields = withType(HBGAField::Event);
    fields.set(HBGAField::EventCategory, category);
    fields.set(HBGAField::EventAction, action);
    setOptional(fields, HBGAField::EventLabel, label);
    // Tested here because setOptional takes texts only. A value of 0 counts as present and is set.
    if (value)
        fields.set(HBGAField::EventValue, *value);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createTransaction(const QString &transactionId,
                                                               const QString &affiliation, double revenue,
                                                               double shipping, double tax,
                                                               const std::optional<QString> &currencyCode)
{
    HBGAFieldList fields = withType(HBGAField::Transaction);
    fields.set(HBGAField::TransactionId, transactionId);
    fields.set(HBGAField::TransactionAffiliation, affiliation);
    // The three amounts are stored side by side as given, with no sum, rounding or sign check; 0
    // still sets its field.
    fields.set(HBGAField::TransactionRevenue, revenue);
    fields.set(HBGAField::TransactionShipping, shipping);
    fields.set(HBGAField::TransactionTax, tax);
    setOptional(fields, HBGAField::CurrencyCode, currencyCode);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createItem(const QString &transactionId, const QString &name,
                                                        const QString &sku, const QString &category, double price,
                                                        qint64 quantity, const std::optional<QString> &currencyCode)
{
    HBGAFieldList fields = withType(HBGAField::Item);
    // Uses the same field as createTransaction, so an item and its transaction match only when the
    // caller passes the same identifier to both.
    fields.set(HBGAField::TransactionId, transactionId);
    fields.set(HBGAField::ItemName, name);
    fields.set(HBGAField::ItemCode, sku);
    fields.set(HBGAField::ItemCategory, category);
    // Price and quantity stay separate fields: 9.5 and 2 are stored as they are, not as 19.
    fields.set(HBGAField::ItemPrice, price);
    fields.set(HBGAField::ItemQuantity, quantity);
    setOptional(fields, HBGAField::CurrencyCode, currencyCode);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createSocialWithNetwork(const QString &network, const QString &action,
                                                                     const QString &target)
{
    HBGAFieldList fields = withType(HBGAField::Social);
    // None of the three texts is optional, so an empty one still sets its field.
    fields.set(HBGAField::SocialNetwork, network);
    fields.set(HBGAField::SocialAction, action);
    fields.set(HBGAField::SocialTarget, target);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createTimingWithCategory(const QString &category, qint64 interval,
                                                                      const QString &name,
                                                                      const std::optional<QString> &label)
{
    HBGAFieldList fields = withType(HBGAField::Timing);
    fields.set(HBGAField::TimingCategory, category);
    fields.set(HBGAField::TimingVariable, name);
    // The interval is stored without conversion, so the caller must already have it in the unit
    // the field expects.
    fields.set(HBGAField::TimingTime, interval);
    setOptional(fields, HBGAField::TimingLabel, label);
    return finished(fields);
}

HBGADictionaryBuilder HBGADictionaryBuilder::createExceptionWithDescription(const QString &description, bool fatal)
{
    HBGAFieldList fields = withType(HBGAField::Exception);
    fields.set(HBGAField::ExceptionDescription, description);
    // Set for false as well, so a non-fatal exception is stated and not left to be inferred from a
    // missing field.
    fields.set(HBGAField::ExceptionFatal, fatal);
    return finished(fields);
}
