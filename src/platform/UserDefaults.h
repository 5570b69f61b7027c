#pragma once
// Typed user defaults, kept in <home>/Library/Preferences/defaults.ini.
// Values keep their type across a write and a read.
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class UserDefaults
{
public:
    static UserDefaults &standard();

    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // Texts, and numbers as their decimal text (a bool as "1" or "0");
    // empty when absent or a list or dictionary.
    QString stringForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QVariant objectForKey(const QString &key) const;  // invalid when absent

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setObject(const QString &key, const QVariant &value); // an invalid value removes the key
    void removeObjectForKey(const QString &key);
    bool contains(const QString &key) const;

    QString filePath() const;

private:
    mutable QMutex m_mutex;
};
