/*
 * Parses an XML property list into a tree of values that keeps dictionary entries in document
 * order. readFile passes the bytes to fromData, which checks the root element and calls readValue;
 * that hands containers to readDict and readArray, which call it back for what they hold. Errors
 * travel in the stream reader: a helper returns false, and fromData answers with a default value
 * and the message.
 */
#include "formulaassist/PXOrderedPlist.h"

#include <QFile>
#include <QXmlStreamReader>

// Searches in document order, so the first of several equal keys wins. The pointer leads into this
// value's own dict and must not outlive it or a change to it.
const PXPlistValue *PXPlistValue::value(const QString &key) const
{
    if (kind != Kind::Dict)
        return nullptr;
    for (const auto &entry : dict) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

qint64 PXPlistValue::toInteger() const
{
    switch (kind) {
    case Kind::Integer:
        return integer;
    case Kind::Real:
        // Drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        return qint64(real);
    case Kind::Bool:
        return boolean ? 1 : 0;
    case Kind::String: {
        // Leading white space, an optional sign, then digits.
        const QString s = string.trimmed();
        qsizetype i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
            negative = s[i] == QLatin1Char('-');
            ++i;
        }
        qint64 v = 0;
        // Stops at the first other character, so "-12px" gives -12 and "px" gives 0. The test
        // against 128 keeps out digits of other scripts, which isDigit accepts but the subtraction
        // cannot convert.
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i)
            v = v * 10 + (s[i].unicode() - '0');
        return negative ? -v : v;
    }
    default:
        return 0;
    }
}

namespace {

bool readValue(QXmlStreamReader &xml, PXPlistValue &out);

bool readDict(QXmlStreamReader &xml, PXPlistValue &out)
{
    out.kind = PXPlistValue::Kind::Dict;
    QString key;
    bool haveKey = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            // The key waits for the next value. Of two keys in a row the later one counts, and a
            // last key without a value is dropped.
            key = xml.readElementText();
            haveKey = true;
            continue;
        }
        PXPlistValue v;
        if (!readValue(xml, v))
            return false;
        if (!haveKey) {
            xml.raiseError(QStringLiteral("dictionary value without key"));
            return false;
        }
        out.dict.emplace_back(key, std::move(v));
        haveKey = false;
    }
    // The loop ends at the closing tag and on an error alike; this tells the two apart.
    return !xml.hasError();
}

bool readArray(QXmlStreamReader &xml, PXPlistValue &out)
{
    out.kind = PXPlistValue::Kind::Array;
    while (xml.readNextStartElement()) {
        PXPlistValue v;
        if (!readValue(xml, v))
            return false;
        out.array.push_back(std::move(v));
    }
    return !xml.hasError();
}

// Expects the reader on a start tag and must consume up to the matching end tag, or the loops in
// readDict and readArray would lose their level.
bool readValue(QXmlStreamReader &xml, PXPlistValue &out)
{
    const auto name = xml.name();
    if (name == u"dict")
        return readDict(xml, out);
    if (name == u"array")
        return readArray(xml, out);
    if (name == u"string") {
        out.kind = PXPlistValue::Kind::String;
        out.string = xml.readElementText();
    } else if (name == u"integer") {
        out.kind = PXPlistValue::Kind::Integer;
        bool ok = false;
        // Decimal only: empty text, "0x1F" or a number beyond 64 bits fails the whole parse.
        out.integer = xml.readElementText().trimmed().toLongLong(&ok);
        if (!ok) {
            xml.raiseError(QStringLiteral("bad integer"));
            return false;
        }
    } else if (name == u"real") {
        out.kind = PXPlistValue::Kind::Real;
        out.real = xml.readElementText().trimmed().toDouble();
    } else if (name == u"true" || name == u"false") {
        out.kind = PXPlistValue::Kind::Bool;
        // Evaluated before the reader moves on, because name is a view into the reader's data.
        out.boolean = name == u"true";
        xml.skipCurrentElement();
    } else if (name == u"date") {
        out.kind = PXPlistValue::Kind::Date;
        out.string = xml.readElementText();
    } else if (name == u"data") {
        out.kind = PXPlistValue::Kind::Data;
        // fromBase64 skips characters outside its alphabet, so line breaks and indentation in the
        // element do no harm.
        out.data = QByteArray::fromBase64(xml.readElementText().toLatin1());
    } else {
        xml.raiseError(QStringLiteral("unknown element %1").arg(name.toString()));
        return false;
    }
    return !xml.hasError();
}

} // namespace

namespace PXOrderedPlist {

PXPlistValue fromData(const QByteArray &data, QString *error)
{
    QXmlStreamReader xml(data);
    PXPlistValue root;
    if (xml.readNextStartElement() && xml.name() == u"plist") {
        // An empty plist element is no error and leaves root at its default. Only the first value
        // inside is read.
        if (xml.readNextStartElement()) {
            if (!readValue(xml, root))
                root = PXPlistValue();
        }
    } else if (!xml.hasError()) {
        // Raised only when the parser has no error of its own, whose message would otherwise be
        // lost.
        xml.raiseError(QStringLiteral("not a property list"));
    }
    if (xml.hasError()) {
        // Written on failure only, so clear the string beforehand to tell a failure from an empty
        // list.
        if (error)
            *error = xml.errorString();
        return PXPlistValue();
    }
    return root;
}

PXPlistValue readFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return PXPlistValue();
    }
    return fromData(f.readAll(), error);
}

} // namespace PXOrderedPlist
