/*
 * Keeps typed settings in an ini file behind a write buffer. The setters encode a value and store
 * holds it in m_pending under the file's path; a timer, the end of the application or a call to
 * synchronize has flushLocked write everything held. Reads look in m_pending before the file, so a
 * write is visible at once, and the typed getters convert what objectForKey decodes. m_mutex
 * guards the buffer, and scheduleWriteBack and flushLocked expect it to be held.
 */
#include "platform/UserDefaults.h"

#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// Every value is stored as a tagged, serialised variant so that its type
// survives the ini file (which would read numbers and lists back as text).
const QByteArray kTag("PXV1:");

QByteArray encode(const QVariant &value)
{
    QByteArray out = kTag;
    QByteArray body;
    QDataStream s(&body, QIODevice::WriteOnly);
    // The stream version is pinned so that values stay readable under another Qt release; decode
    // has to name the same one.
    s.setVersion(QDataStream::Qt_6_0);
    s << value;
    out += body.toBase64();
    return out;
}

QVariant decode(const QVariant &stored)
{
    if (!stored.isValid())
        return {};
    // Tagged values arrive as text. Whatever lacks the tag or fails to deserialise falls through
    // and is returned as it stands.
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

// Accepts "yes" and "true" in any case, then any number other than zero: "0.5" is no integer but a
// non-zero real, so true. Other text, such as "on", is false.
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
    // Never deleted, so the callbacks that run while the application is being torn down still find
    // it.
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
    const QString path = filePath();
    // A key held here decides the answer even when it is held as removed: the invalid variant
    // decodes to an invalid one, and the old value in the file is not consulted.
    if (const auto file = m_pending.constFind(path); file != m_pending.cend()) {
        if (const auto held = file->constFind(key); held != file->cend())
            return decode(*held);
    }
    QSettings settings(path, QSettings::IniFormat);
    return decode(settings.value(key));
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QString path = filePath();
    if (const auto file = m_pending.constFind(path); file != m_pending.cend()) {
        // A held invalid variant means that the key is waiting to be removed.
        if (const auto held = file->constFind(key); held != file->cend())
            return held->isValid();
    }
    QSettings settings(path, QSettings::IniFormat);
    return settings.contains(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // QVariant's own conversion would take "no" for true, as it refuses only empty text, "0" and
    // "false".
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
    // Integer first, since going through a double would lose digits of large numbers; then a real,
    // cut towards zero; then a word. "12.9" gives 12 and "yes" gives 1.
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
    // Lists, maps, dates and bytes are not turned into text.
    default:
        return {};
    }
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // A value of another type gives an empty list instead of being wrapped in one.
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
    // Setting an invalid variant is the same as removing the key.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    store(key, QVariant(QString::fromLatin1(encode(value))));
}

void UserDefaults::setBool(const QString &key, bool value) { setObject(key, QVariant(value)); }
void UserDefaults::setInteger(const QString &key, qint64 value) { setObject(key, QVariant(value)); }
void UserDefaults::setDouble(const QString &key, double value) { setObject(key, QVariant(value)); }
void UserDefaults::setString(const QString &key, const QString &value) { setObject(key, QVariant(value)); }

void UserDefaults::removeObjectForKey(const QString &key)
{
    // The removal is held like a write, as an invalid variant, so it hides the file's value until
    // flushLocked deletes the key.
    store(key, QVariant());
}

void UserDefaults::store(const QString &key, const QVariant &encoded)
{
    QMutexLocker lock(&m_mutex);
    const QString path = filePath();
    // The file exists, owner-only, from the first write on: made so by the
    // first write held for it (the write-back makes sure again).
    auto file = m_pending.find(path);
    if (file == m_pending.end()) {
        keepUserOnly(path);
        file = m_pending.insert(path, {});
    }
    // A later write to the same key replaces the held one, so only the last reaches the file.
    file->insert(key, encoded);
    // Without an application object there is no event loop to fire a timer, so the write happens
    // now. It calls flushLocked directly because the lock is already held.
    if (QCoreApplication::instance())
        scheduleWriteBack();
    else
        flushLocked();
}

void UserDefaults::scheduleWriteBack()
{
    // One timer serves a whole batch: writes made while it is pending join it and do not push it
    // back.
    if (m_writeBackScheduled)
        return;
    m_writeBackScheduled = true;
    QCoreApplication *app = QCoreApplication::instance();
    // Whatever is still held when the application ends is written then.
    static QPointer<QCoreApplication> watched;
    // Registers the end-of-application hooks once per application object. The post routine runs as
    // the application is destroyed and so catches writes made after aboutToQuit.
    if (watched != app) {
        watched = app;
        qAddPostRoutine([] { standard().synchronize(); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { standard().synchronize(); });
    }
    const auto start = [app] { QTimer::singleShot(kWriteBackDelayMs, app, [] { standard().synchronize(); }); };
    // The timer belongs to the application's thread; a write from another thread, which may have
    // no event loop, posts the start over to it.
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, start, Qt::QueuedConnection);
}

void UserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
}

bool UserDefaults::hasUnsavedChanges() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.isEmpty();
}

void UserDefaults::flushLocked()
{
    // Cleared so that the next store schedules again. A timer still running after an explicit
    // synchronize merely flushes early whatever is held by then.
    m_writeBackScheduled = false;
    // Empties the buffer in one step; values for a folder that no longer exists are dropped with
    // it.
    const QHash<QString, QHash<QString, QVariant>> pending = std::exchange(m_pending, {});
    for (auto file = pending.cbegin(); file != pending.cend(); ++file) {
        const QString &path = file.key();
        // A home folder removed since the writes is not made again.
        if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
            continue;
        keepUserOnly(path);
        QSettings settings(path, QSettings::IniFormat);
        for (auto value = file->cbegin(); value != file->cend(); ++value) {
            if (value->isValid())
                settings.setValue(value.key(), *value);
            else
                settings.remove(value.key());
        }
        // Writes the file now instead of in the destructor, so that the permissions set next apply
        // to the finished file.
        settings.sync();
        keepUserOnly(path);
    }
}
