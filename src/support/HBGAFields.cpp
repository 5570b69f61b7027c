/*
 * Keeps one hit's fields as an insertion-ordered list and turns it into a form-encoded line.
 * Lookups, tests and removals go through get() and set(), which scan the list linearly; set()
 * keeps keys unique and stores no invalid value. The encoder walks the same list, so the order of
 * setting is the order on the wire.
 */
#include "support/HBGAFields.h"

#include <QUrl>

void HBGAFieldList::set(const QString &key, const QVariant &value)
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].first == key) {
            if (value.isValid())
                m_fields[i].second = value;
            else
                m_fields.removeAt(i);
            return;
        }
    }
    if (value.isValid())
        m_fields.append({key, value});
}

QVariant HBGAFieldList::get(const QString &key) const
{
    for (const Field &field : m_fields)
        if (field.first == key)
            return field.second;
    return {};
}

bool HBGAFieldList::contains(const QString &key) const
{
    // Works as a presence test because set() does not store invalid variants; a field holding an
    // empty string still counts as present.
    return get(key).isValid();
}

void HBGAFieldList::remove(const QString &key)
{
    set(key, QVariant());
}

QVariantMap HBGAFieldList::toVariantMap() const
{
    // The map sorts by key, so the order of setting is lost here; encoding has to use the list.
    QVariantMap map;
    for (const Field &field : m_fields)
        map.insert(field.first, field.second);
    return map;
}

QString HBGAFields::customDimensionForIndex(quint64 index)
{
    return QStringLiteral("cd%1").arg(index);
}

QString HBGAFields::customMetricForIndex(quint64 index)
{
    return QStringLiteral("cm%1").arg(index);
}

namespace {
// The text form of a value: texts as they are, flags as "1" or "0", numbers
// in their shortest decimal form.
QString valueText(const QVariant &value)
{
    // Flags need their own branch because QVariant would turn a bool into "true" or "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}
} // namespace

QString stringAsWWWURLEncodedFormFromDictionary(const HBGAFieldList &fields)
{
    static const QByteArray kept("=/");
    QString out;
    const auto &list = fields.fields();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Percent-encoded output is plain ASCII, so reading it as Latin-1 loses nothing. The
        // fields ea="a&b" and ev=3 give "ea=a%26b&ev=3".
        out += QString::fromLatin1(QUrl::toPercentEncoding(list[i].first, kept));
        out += QLatin1Char('=');
        out += QString::fromLatin1(QUrl::toPercentEncoding(valueText(list[i].second), kept));
        if (i + 1 < list.size())
            out += QLatin1Char('&');
    }
    return out;
}
