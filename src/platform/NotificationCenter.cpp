/*
 * Delivers named notifications to handlers chosen by name and by an optional object filter.
 * Registrations sit in one list guarded by a mutex; a post copies the matching entries under the
 * lock and calls their handlers after releasing it. Removal clears an entry's shared alive flag as
 * well as erasing it, which is how a post already under way learns to skip it.
 */
#include "platform/NotificationCenter.h"

#include <QMetaType>
#include <QMutexLocker>

#include <atomic>

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never deleted, so contexts destroyed late in shutdown can still reach it through their
    // destroyed connection.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

bool NotificationCenter::objectMatches(const QVariant &filter, const QVariant &object)
{
    if (!filter.isValid())
        return true;
    if (!object.isValid())
        return false;
    const QMetaType ft = filter.metaType();
    const QMetaType ot = object.metaType();
    const bool fObj = ft.flags() & QMetaType::PointerToQObject;
    const bool oObj = ot.flags() & QMetaType::PointerToQObject;
    // Both are read as QObject pointers, so the declared classes may differ and the same object
    // still matches.
    if (fObj && oObj)
        return *static_cast<QObject *const *>(filter.constData())
               == *static_cast<QObject *const *>(object.constData());
    const bool fPtr = ft.flags() & QMetaType::IsPointer;
    const bool oPtr = ot.flags() & QMetaType::IsPointer;
    if (fPtr && oPtr)
        return *static_cast<void *const *>(filter.constData())
               == *static_cast<void *const *>(object.constData());
    if (fPtr != oPtr)
        return false;
    return filter == object;
}

void NotificationCenter::postNotification(const QString &name, const QVariant &object,
                                          const QVariantMap &userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

void NotificationCenter::postNotification(const Notification &notification)
{
    std::vector<std::shared_ptr<Entry>> matching;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &e : m_entries) {
            if (e->name == notification.name && objectMatches(e->filter, notification.object))
                matching.push_back(e);
        }
    }
    // The lock is free here, so a handler may post, add or remove without deadlocking on the
    // non-recursive mutex. The copied shared pointers keep a handler alive even if it removes
    // itself.
    for (const auto &e : matching) {
        // An observer removed by an earlier handler of this post is skipped.
        if (e->alive->load())
            e->handler(notification);
    }
}

ObserverToken NotificationCenter::addObserver(const QString &name, const QVariant &objectFilter,
                                              QObject *context, Handler handler)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->filter = objectFilter;
    entry->context = context;
    entry->handler = std::move(handler);
    entry->alive = std::make_shared<std::atomic<bool>>(true);
    {
        QMutexLocker lock(&m_mutex);
        entry->id = m_nextId++;
        m_entries.push_back(entry);
    }
    if (context) {
        const quint64 id = entry->id;
        // Ids are not reused, so if the observer was removed earlier this later call finds
        // nothing.
        QObject::connect(context, &QObject::destroyed, [this, id]() { removeObserver(ObserverToken{id}); });
    }
    return ObserverToken{entry->id};
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (!token.isValid())
        return;
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->id == token.id) {
            (*it)->alive->store(false);
            m_entries.erase(it);
            return;
        }
    }
}

void NotificationCenter::removeObserver(QObject *context)
{
    // Without this test, null would match and remove every observer registered without a context.
    if (!context)
        return;
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((*it)->context == context) {
            (*it)->alive->store(false);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}
