#pragma once

// The write-through edit shared by the stored records' setters (node, map,
// project): compare the new value with the held one and, when it differs,
// store it in memory and write it through (the record's own column write,
// which writes the one column of its row and stamps the map or project).
//
// Sameness: an absent held value (a null text, an empty optional) never
// equals the new one, so the first assignment after a record is made is
// always written.

#include <QString>

#include <optional>
#include <utility>

namespace PXWriteThrough {

inline bool same(const QString &held, const QString &value)
{
    return !held.isNull() && held == value;
}

template <class T>
bool same(const std::optional<T> &held, const std::optional<T> &value)
{
    return held.has_value() && held == value;
}

template <class T>
bool same(const T &held, const T &value)
{
    return held == value;
}

// Returns whether the value changed (and so was stored and written).
template <class T, class Store, class Write>
bool assign(const T &held, const T &value, Store &&store, Write &&write)
{
    if (same(held, value))
        return false;
    std::forward<Store>(store)();
    std::forward<Write>(write)();
    return true;
}

} // namespace PXWriteThrough
