#include "documents/PXJsonWriter.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cmath>

namespace {

void writeString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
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

template <typename T>
void writeNumber(QByteArray &out, T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            out += "null";
            return;
        }
    }
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<qsizetype>(result.ptr - buf));
}

void writeValue(QByteArray &out, const QVariant &value)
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
    case QMetaType::QVariantList: {
        out += '[';
        bool first = true;
        for (const QVariant &v : value.toList()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, v);
        }
        out += ']';
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out += '{';
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, it.key());
            out += ':';
            writeValue(out, it.value());
        }
        out += '}';
        return;
    }
    default:
        if (value.canConvert<QString>())
            writeString(out, value.toString());
        else
            out += "null";
    }
}

} // namespace

QByteArray PXJsonWriter::write(const QVariant &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}
