/*
 * Turns a map's properties into the key and value form that is written as JSON.
 */
#include "documents/compat/PXMapDocumentModel.h"


QVariantMap PXMapDocumentModel::jsonObject() const
{
    QVariantMap o;
    // A null name gives no key, but an empty one that is not null is written as an empty text.
    if (!name.isNull())
        o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("type"), QVariant::fromValue<quint64>(type));
    o.insert(QStringLiteral("lineType"), QVariant::fromValue<quint64>(lineType));
    o.insert(QStringLiteral("themeType"), QVariant::fromValue<quint64>(themeType));
    o.insert(QStringLiteral("layoutType"), QVariant::fromValue<quint64>(layoutType));
    o.insert(QStringLiteral("expanded"), expanded);
    o.insert(QStringLiteral("skinIndex"), QVariant::fromValue<qint64>(skinIndex));
    return o;
}
