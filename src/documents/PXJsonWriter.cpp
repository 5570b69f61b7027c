/*
 * Turns a QVariant tree into JSON text with a stack of levels in place of recursion. A list or map
 * goes through open(), which writes its scalar members to text at once and leaves nested
 * containers and deferred values as holes between the pieces of text. The loop in write() appends
 * a piece, then fills the hole after it, which may push a further level. The outer level resumes
 * at its next piece once the inner one is popped, so the text comes out in document order.
 */
#include "documents/PXJsonWriter.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <vector>

// Works byte by byte on UTF-8. The bytes of a multi-byte character are 0x80 or above, match no
// case and pass through unchanged.
void PXJsonWriter::writeString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        // As a signed char such a byte would be negative, pass the test against 0x20 below and be
        // escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

namespace {

using PXJsonWriter::writeString;

template <typename T>
void writeNumber(QByteArray &out, T value)
{
    // to_chars would write "inf" or "nan" here, which JSON has no form for.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            out += "null";
            return;
        }
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back to the same T. A float
    // 0.1 gives 0.1, but widened to double first it would give 0.10000000149011612.
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<qsizetype>(result.ptr - buf));
}

bool isDeferred(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<PXJsonWriter::Deferred>();
}

bool isContainer(const QVariant &value)
{
    const int id = value.typeId();
    return id == QMetaType::QVariantList || id == QMetaType::QVariantMap || isDeferred(value);
}

// Writes a value that is neither a list nor a map nor deferred.
void writeScalar(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += "null";
        return;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        writeNumber(out, value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Kept apart from the signed types: 18446744073709551615 would come out as -1 through
        // toLongLong().
        writeNumber(out, value.toULongLong());
        return;
    case QMetaType::Float:
        writeNumber(out, value.toFloat());
        return;
    case QMetaType::Double:
        writeNumber(out, value.toDouble());
        return;
    case QMetaType::QString:
        writeString(out, value.toString());
        return;
    // Holds nothing but strings, so it is written whole here and needs no level.
    case QMetaType::QStringList: {
        out += '[';
        bool first = true;
        for (const QString &s : value.toStringList()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, s);
        }
        out += ']';
        return;
    }
    default:
        if (value.canConvert<QString>())
            writeString(out, value.toString());
        else
            out += "null";
    }
}

// One open list or map: the text of its members up to the next member that
// is itself a list, map or deferred value (a "hole"), then the next run of
// text, and so on. Scalars are written when the level opens, so a level
// keeps only its text and its holes, not its source value.
struct Piece
{
    QByteArray text;
    QVariant hole; // invalid after the last piece
};

struct Level
{
    std::vector<Piece> pieces;
    // Index of the first piece not yet written; the level is done when it equals pieces.size().
    size_t next = 0;
};

// Splits a list or map into pieces.
Level open(const QVariant &value)
{
    Level level;
    Piece current;
    // The list [1,[2],3] gives two pieces: "[1," with the hole [2], then ",3]" without a hole.
    auto member = [&](const QVariant &v) {
        if (isContainer(v)) {
            current.hole = v;
            level.pieces.push_back(std::move(current));
            current = Piece();
        } else {
            writeScalar(current.text, v);
        }
    };
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        current.text += '{';
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                current.text += ',';
            first = false;
            writeString(current.text, it.key());
            current.text += ':';
            member(it.value());
        }
        current.text += '}';
    } else {
        const QVariantList list = value.toList();
        current.text += '[';
        bool first = true;
        for (const QVariant &v : list) {
            if (!first)
                current.text += ',';
            first = false;
            member(v);
        }
        current.text += ']';
    }
    // Carries the closing bracket, so even an empty list has one piece, "[]".
    level.pieces.push_back(std::move(current));
    return level;
}

} // namespace

QVariant PXJsonWriter::deferred(std::function<QVariant()> make)
{
    return QVariant::fromValue(Deferred{std::move(make)});
}

QByteArray PXJsonWriter::write(const QVariant &value)
{
    QByteArray out;
    std::vector<Level> stack;
    // Writes a value or opens a level for it.
    auto put = [&](QVariant v) {
        // A deferred value may itself make a deferred one. An empty function counts as an invalid
        // variant and is written as null.
        while (isDeferred(v)) {
            const Deferred d = v.value<Deferred>();
            v = d.make ? d.make() : QVariant();
        }
        if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap)
            stack.push_back(open(v));
        else
            writeScalar(out, v);
    };
    put(value);
    while (!stack.empty()) {
        Level &top = stack.back();
        if (top.next == top.pieces.size()) {
            stack.pop_back();
            continue;
        }
        // Moved on before the hole is filled, so the level continues after it.
        Piece &piece = top.pieces[top.next++];
        out += piece.text;
        piece.text = QByteArray();
        QVariant hole = std::move(piece.hole);
        piece.hole = QVariant();
        // open() has already written an invalid member as null, so an invalid hole can only mean
        // the last piece.
        if (hole.isValid())
            put(std::move(hole)); // may grow the stack: `top` is not used after
    }
    return out;
}
