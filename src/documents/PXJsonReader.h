#pragma once

// A JSON reader for map documents that takes any depth of nesting: it parses
// with a stack of its own (no recursion), keeps the parsed values in flat
// tables, and frees them without recursion either. Qt's reader stops at
// 1,024 levels, which a document of a deep node tree (two levels per node)
// passes at about 510 node levels.
//
// It reads what QJsonDocument reads for ordinary documents: a top level
// object or array; objects, arrays, strings (escapes, surrogate pairs given
// as two \u escapes), numbers, true, false and null, with Qt's leniencies
// (an unknown escape stands for its character, control characters may stand
// unescaped in strings, "1." reads as 1). Numbers without a
// fraction or exponent that fit in 64 bits are integers, others doubles.
// Where an object repeats a key, the last value counts. Strings are decoded
// when they are asked for.

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class PXJsonDocument;

struct PXJsonParseError
{
    enum Code {
        NoError,
        UnterminatedObject,
        MissingNameSeparator,
        UnterminatedArray,
        MissingValueSeparator,
        IllegalValue,
        IllegalNumber,
        IllegalEscapeSequence,
        IllegalUTF8String,
        UnterminatedString,
        MissingObject,
        GarbageAtEnd,
        DocumentTooLarge,
    };
    Code error = NoError;
    // Byte offset in the text where reading stopped.
    qsizetype offset = 0;

    QString errorString() const;
};

// A member key looked up once in a document (PXJsonValue::key), so that
// reading the same member of many objects compares no texts. A key that no
// object of the document holds finds nothing.
struct PXJsonKey
{
    const PXJsonDocument *doc = nullptr;
    qint32 number = -1;
};

// A value of a parsed document; valid while the document lives. A missing
// member or element is Undefined.
class PXJsonValue
{
public:
    enum Type : quint8 { Undefined, Null, Bool, Integer, Double, String, Array, Object };

    PXJsonValue() = default;

    Type type() const;
    bool isUndefined() const { return type() == Undefined; }
    bool isNull() const { return type() == Null; }
    bool isBool() const { return type() == Bool; }
    // Integers count as doubles, as in QJsonValue.
    bool isDouble() const { return type() == Integer || type() == Double; }
    bool isString() const { return type() == String; }
    bool isArray() const { return type() == Array; }
    bool isObject() const { return type() == Object; }

    bool toBool(bool defaultValue = false) const;
    double toDouble(double defaultValue = 0) const;
    QString toString() const; // empty for anything but a string

    // Elements of an array or members of an object (0 for anything else).
    qsizetype size() const;
    PXJsonValue at(qsizetype i) const;
    // Members of an object in key order (UTF-16 order).
    QString keyAt(qsizetype i) const;
    PXJsonValue value(QAnyStringView key) const;
    // The key of this value's document with that text; the member under a
    // key of this value's document.
    PXJsonKey key(QAnyStringView key) const;
    PXJsonValue value(PXJsonKey key) const;
    // The document this value belongs to (null for a value of none).
    const PXJsonDocument *document() const { return m_doc; }
    bool contains(QAnyStringView key) const { return !value(key).isUndefined(); }

    // The value as QVariant (object -> QVariantMap, array -> QVariantList,
    // integer -> qlonglong, as QJsonValue::toVariant gives), built without
    // recursion. Values nested deeper than `maxDepth` levels give an
    // invalid QVariant, since a deep QVariant is freed recursively.
    QVariant toVariant(int maxDepth = 64) const;

    // Walks the elements of an array or the member values of an object.
    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;

private:
    friend class PXJsonDocument;
    PXJsonValue(const PXJsonDocument *doc, qint32 index) : m_doc(doc), m_index(index) {}

    const PXJsonDocument *m_doc = nullptr;
    qint32 m_index = -1;
};

class PXJsonValue::const_iterator
{
public:
    PXJsonValue operator*() const { return m_container.at(m_i); }
    const_iterator &operator++()
    {
        ++m_i;
        return *this;
    }
    bool operator!=(const const_iterator &other) const { return m_i != other.m_i; }

private:
    friend class PXJsonValue;
    const_iterator(const PXJsonValue &container, qsizetype i) : m_container(container), m_i(i) {}
    PXJsonValue m_container;
    qsizetype m_i;
};

inline PXJsonValue::const_iterator PXJsonValue::begin() const
{
    return const_iterator(*this, 0);
}

inline PXJsonValue::const_iterator PXJsonValue::end() const
{
    return const_iterator(*this, size());
}

class PXJsonDocument
{
public:
    PXJsonDocument();
    ~PXJsonDocument();
    PXJsonDocument(PXJsonDocument &&) noexcept;
    PXJsonDocument &operator=(PXJsonDocument &&) noexcept;
    PXJsonDocument(const PXJsonDocument &) = delete;
    PXJsonDocument &operator=(const PXJsonDocument &) = delete;

    // A document without a root on any error.
    static PXJsonDocument fromJson(const QByteArray &json, PXJsonParseError *error = nullptr);

    bool isNull() const;
    PXJsonValue root() const;
    // The deepest nesting of objects and arrays (the root is 1).
    int depth() const;

    // The parsed tables (private to the reader).
    struct Data;

private:
    friend class PXJsonValue;
    std::unique_ptr<Data> d;
};
