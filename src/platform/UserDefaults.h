#pragma once
// Typed user defaults, kept in <home>/Library/Preferences/defaults.ini.
// Values keep their type across a write and a read.
//
// While an application object exists, writes are held in memory and reach
// the file together a moment later (kWriteBackDelayMs), and at the latest
// when the application object goes away; reads see them at once. Without an
// application object every write reaches the file before it returns.
#include <QHash>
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

    // Writes every change still held in memory to its file now.
    void synchronize();
    // Whether changes are still held in memory.
    bool hasUnsavedChanges() const;

    static constexpr int kWriteBackDelayMs = 1000;

private:
    UserDefaults() = default;
    void store(const QString &key, const QVariant &value);
    void flushLocked();
    void scheduleWriteBack();

    mutable QMutex m_mutex;
    // Per file, the values not yet written (encoded; invalid for a removal).
    QHash<QString, QHash<QString, QVariant>> m_pending;
    bool m_writeBackScheduled = false;
};
