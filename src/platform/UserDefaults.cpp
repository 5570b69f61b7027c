#include "platform/UserDefaults.h"

#include "platform/Folders.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMutexLocker>
#include <QSettings>

namespace {

// Every value is stored as a tagged, serialised variant so that its type
// survives the ini file (which would read numbers and lists back as text).
const QByteArray kTag("PXV1:");

QByteArray encode(const QVariant &value)
{
    QByteArray out = kTag;
    QByteArray body;
    QDataStream s(&body, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << value;
    out += body.toBase64();
    return out;
}

QVariant decode(const QVariant &stored)
{
    if (!stored.isValid())
        return {};
    if (stored.typeId() == QMetaType::QByteArray || stored.typeId() == QMetaType::QString) {
        const QByteArray raw = stored.typeId() == QMetaType::QByteArray ? stored.toByteArray()
                                                                         : stored.toString().toLatin1();
        if (raw.startsWith(kTag)) {
            QByteArray body = QByteArray::fromBase64(raw.mid(kTag.size()));
            QDataStream s(&body, QIODevice::ReadOnly);
            s.setVersion(QDataStream::Qt_6_0);
            QVariant v;
            s >> v;
            if (s.status() == QDataStream::Ok)
                return v;
        }
    }
    return stored; // written by hand or by another tool
}

bool textToBool(const QString &t)
{
    const QString l = t.trimmed().toLower();
    if (l == QLatin1String("yes") || l == QLatin1String("true"))
        return true;
    bool ok = false;
    const qint64 n = l.toLongLong(&ok);
    if (ok)
        return n != 0;
    const double d = l.toDouble(&ok);
    return ok && d != 0;
}

// The defaults hold the cloud account's token: the file is readable by its
// owner only. It is created that way before anything is written, and set
// back after every write (QSettings replaces the file when it syncs).
void keepUserOnly(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults *defaults = new UserDefaults;
    return *defaults;
}

QString UserDefaults::filePath() const
{
    return Folders::preferencesDirectory() + QStringLiteral("/defaults.ini");
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    QSettings settings(filePath(), QSettings::IniFormat);
    return decode(settings.value(key));
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.contains(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return textToBool(v.toString());
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0;
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return qint64(v.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return qint64(d);
        return textToBool(v.toString()) ? 1 : 0;
    }
    default:
        return v.toLongLong();
    }
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return v.toDouble();
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        return {};
    }
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash)
        return v.toMap();
    return {};
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    QMutexLocker lock(&m_mutex);
    keepUserOnly(filePath());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, QString::fromLatin1(encode(value)));
    settings.sync();
    keepUserOnly(filePath());
}

void UserDefaults::setBool(const QString &key, bool value) { setObject(key, QVariant(value)); }
void UserDefaults::setInteger(const QString &key, qint64 value) { setObject(key, QVariant(value)); }
void UserDefaults::setDouble(const QString &key, double value) { setObject(key, QVariant(value)); }
void UserDefaults::setString(const QString &key, const QString &value) { setObject(key, QVariant(value)); }

void UserDefaults::removeObjectForKey(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    keepUserOnly(filePath());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(key);
    settings.sync();
    keepUserOnly(filePath());
}
