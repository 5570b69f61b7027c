#pragma once
// Named notifications with an object and a user-info map, delivered
// synchronously on the posting thread in registration order.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

struct ObserverToken
{
    quint64 id = 0;
    bool isValid() const { return id != 0; }
    friend bool operator==(const ObserverToken &a, const ObserverToken &b) { return a.id == b.id; }
};

class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    void postNotification(const QString &name, const QVariant &object = {},
                          const QVariantMap &userInfo = {});
    void postNotification(const Notification &notification);

    // An invalid objectFilter matches any object; otherwise the posted object
    // must equal it (pointers compare by identity). The observer is removed
    // when context is destroyed; a null context lives until removed.
    ObserverToken addObserver(const QString &name, const QVariant &objectFilter, QObject *context,
                              Handler handler);
    void removeObserver(ObserverToken token);
    void removeObserver(QObject *context);

    // True when a posted object matches an observer's filter.
    static bool objectMatches(const QVariant &filter, const QVariant &object);

private:
    struct Entry
    {
        quint64 id = 0;
        QString name;
        QVariant filter;
        QObject *context = nullptr;
        Handler handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    QMutex m_mutex;
    quint64 m_nextId = 1;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
