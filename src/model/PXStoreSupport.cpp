/*
 * Gathers small stateless helpers for paths, logging, identifiers, time text, localized strings
 * and JSON in one namespace. Most of them forward to a platform or common class, which keeps
 * callers independent of those classes. The JSON pair holds the real logic: jsonText turns
 * containers into text, and jsonValue turns text back into containers or single values.
 */
#include "model/PXStoreSupport.h"

#include "common/PXDateUtil.h"
#include "common/PXJsonUtil.h"
#include "common/PXLogTextModel.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/Uuid.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace PXStore {

QString homeDirectory()
{
    return Folders::homeDirectory();
}

void console(const QString &line)
{
    qInfo().noquote() << line;
}

void logInfo(const QString &line)
{
    // The line goes to the console as well as to the shared log; console() alone leaves the log
    // untouched.
    console(line);
    PXLogTextModel::sharedLogTextModel()->logInfoText(line);
}

void logError(const QString &line)
{
    qWarning().noquote() << line;
    PXLogTextModel::sharedLogTextModel()->logErrorText(line);
}

QString newIdentifier()
{
    return newUuidString();
}

QString modifyTimeText(const QDateTime &moment)
{
    return PXDateUtil::stringFromDate(moment);
}

QString currentModifyTimeText()
{
    return modifyTimeText(QDateTime::currentDateTimeUtc());
}

QString currentTimeStr()
{
    return PXDateUtil::currentTimeStr();
}

QString backupDateText(const QDateTime &moment)
{
    // Time zone and locale come from the system, so the same moment can give different text on
    // another machine.
    return PXDateUtil::formatDate(moment, QStringLiteral("YYYY_MMM_dd_HH_mm_ss"), QTimeZone::systemTimeZone(),
                                  QLocale::system());
}

QString localizedString(const QString &key, const QString &table)
{
    return Bundle::localizedString(key, table);
}

bool isValidJSONObject(const QVariant &value)
{
    return PXJsonUtil::isValidJsonObject(value);
}

QString jsonText(const QVariant &value)
{
    std::optional<QString> text;
    // Only maps and lists are converted. Other types, and containers that cannot be converted,
    // give a null string.
    if (value.typeId() == QMetaType::QVariantMap)
        text = PXJsonUtil::jsonString(value.toMap());
    else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        text = PXJsonUtil::jsonString(value.toList());
    return text.value_or(QString());
}

QVariant jsonValue(const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // A document that parses here is either an array or an object, so what is not an array is
    // returned as a map.
    if (error.error == QJsonParseError::NoError)
        return doc.isArray() ? QVariant(doc.array().toVariantList()) : QVariant(doc.object().toVariantMap());
    // Wrapping the text in an array lets fragments (a bare number or text)
    // parse as well.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    // The size test rejects text that is valid only because of the added brackets: 12 becomes [12]
    // and returns 12, while 1,2 becomes [1,2] with two elements and returns an invalid value.
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return QVariant();
    return wrapped.array().at(0).toVariant();
}

// Accepts a single path component: a..b passes, while a/b, an empty name and the two directory
// names do not.
bool isSafeFileComponent(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace PXStore
