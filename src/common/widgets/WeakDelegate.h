#pragma once
// A delegate held weakly: when the delegate object is a QObject, the
// reference goes empty once that object is destroyed.

#include "platform/CachedCast.h"

#include <QObject>
#include <QPointer>

template <class T>
class WeakDelegate {
public:
    void set(T* delegate) {
        m_ptr = delegate;
        m_object = cachedDynamicCast<QObject>(delegate);
        m_tracked = !m_object.isNull();
    }
    T* get() const {
        if (m_tracked && m_object.isNull()) return nullptr;
        return m_ptr;
    }

private:
    T* m_ptr = nullptr;
    QPointer<QObject> m_object;
    bool m_tracked = false;
};
