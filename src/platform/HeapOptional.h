/*
 * Wraps a unique_ptr whose null state means empty. Copying makes a second T or assigns to the one
 * already held, and the copying assignments share assign() for that. Moves between holders pass
 * the pointer along and do not touch the T.
 */
#pragma once
// An optional value kept on the heap: one pointer in its holder while it is
// empty, for a value most holders never have (a pending animation, an
// input-method composition). Reads and writes as std::optional does; copies
// copy the value.
#include <memory>
#include <optional>
#include <utility>

template <typename T>
class HeapOptional
{
public:
    HeapOptional() = default;
    HeapOptional(std::nullopt_t) {}
    HeapOptional(const T &value) : m_value(std::make_unique<T>(value)) {}
    HeapOptional(T &&value) : m_value(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const std::optional<T> &value) : m_value(value ? std::make_unique<T>(*value) : nullptr) {}
    HeapOptional(const HeapOptional &other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    // Taking the pointer leaves the source empty, whereas a moved-from std::optional still holds a
    // value.
    HeapOptional(HeapOptional &&other) noexcept = default;
    ~HeapOptional() = default;

    HeapOptional &operator=(const HeapOptional &other)
    {
        if (this != &other)
            assign(other.m_value.get());
        return *this;
    }
    HeapOptional &operator=(HeapOptional &&other) noexcept = default;
    HeapOptional &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }
    HeapOptional &operator=(const T &value)
    {
        assign(&value);
        return *this;
    }
    HeapOptional &operator=(T &&value)
    {
        if (m_value)
            *m_value = std::move(value);
        else
            m_value = std::make_unique<T>(std::move(value));
        return *this;
    }
    HeapOptional &operator=(const std::optional<T> &value)
    {
        assign(value ? &*value : nullptr);
        return *this;
    }

    template <typename... Args>
    T &emplace(Args &&...args)
    {
        // The new value is built before the old one is destroyed, so a throwing constructor leaves
        // the old value in place. References to the old value end here, unlike with the
        // assignments from a T.
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() { m_value.reset(); }

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return m_value != nullptr; }
    // As with std::optional, -> and * make no check and need a holder with a value; value() throws
    // when it is empty.
    T *operator->() { return m_value.get(); }
    const T *operator->() const { return m_value.get(); }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T &value()
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    const T &value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    T value_or(const T &other) const { return m_value ? *m_value : other; }
    // The value as a std::optional (a copy).
    std::optional<T> toOptional() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

    friend bool operator==(const HeapOptional &a, const HeapOptional &b)
    {
        // With a value missing on either side the pointers are compared instead: null and null are
        // equal, null and non-null are not.
        return a.m_value && b.m_value ? *a.m_value == *b.m_value : a.m_value == b.m_value;
    }
    friend bool operator==(const HeapOptional &a, std::nullopt_t) { return !a.m_value; }

private:
    // Null empties the holder. A T already held is assigned in place, so its address stays the
    // same and the holder allocates only when it was empty.
    void assign(const T *value)
    {
        if (!value)
            m_value.reset();
        else if (m_value)
            *m_value = *value;
        else
            m_value = std::make_unique<T>(*value);
    }

    std::unique_ptr<T> m_value;
};
