#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

bool readValue(QXmlStreamReader &r, QVariant &out);

// Reads the children of <dict> or <array>; the reader is on the start tag.
bool readDict(QXmlStreamReader &r, QVariant &out)
{
    QVariantMap map;
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("key"))
            return false;
        const QString key = r.readElementText();
        if (r.hasError() || !r.readNextStartElement())
            return false;
        QVariant v;
        if (!readValue(r, v))
            return false;
        map.insert(key, v);
    }
    out = map;
    return !r.hasError();
}

bool readArray(QXmlStreamReader &r, QVariant &out)
{
    QVariantList list;
    while (r.readNextStartElement()) {
        QVariant v;
        if (!readValue(r, v))
            return false;
        list.append(v);
    }
    out = list;
    return !r.hasError();
}

bool readValue(QXmlStreamReader &r, QVariant &out)
{
    const auto name = r.name();
    if (name == QLatin1String("dict"))
        return readDict(r, out);
    if (name == QLatin1String("array"))
        return readArray(r, out);
    if (name == QLatin1String("string")) {
        out = r.readElementText();
        return !r.hasError();
    }
    if (name == QLatin1String("integer")) {
        bool ok = false;
        const QString t = r.readElementText().trimmed();
        const qint64 n = t.toLongLong(&ok);
        if (!ok) {
            const quint64 u = t.toULongLong(&ok);
            out = QVariant(qint64(u));
        } else {
            out = QVariant(n);
        }
        return ok && !r.hasError();
    }
    if (name == QLatin1String("real")) {
        bool ok = false;
        const QString t = r.readElementText().trimmed();
        double d = t.toDouble(&ok);
        if (!ok) {
            const QString l = t.toLower();
            if (l == QLatin1String("nan")) {
                d = qQNaN();
                ok = true;
            } else if (l == QLatin1String("+infinity") || l == QLatin1String("infinity") || l == QLatin1String("inf")) {
                d = qInf();
                ok = true;
            } else if (l == QLatin1String("-infinity") || l == QLatin1String("-inf")) {
                d = -qInf();
                ok = true;
            }
        }
        out = QVariant(d);
        return ok && !r.hasError();
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        out = QVariant(name == QLatin1String("true"));
        r.skipCurrentElement();
        return !r.hasError();
    }
    if (name == QLatin1String("date")) {
        const QString t = r.readElementText().trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid())
            return false;
        out = dt.toUTC();
        return !r.hasError();
    }
    if (name == QLatin1String("data")) {
        QString t = r.readElementText();
        t.remove(QRegularExpression(QStringLiteral("\\s")));
        out = QByteArray::fromBase64(t.toLatin1());
        return !r.hasError();
    }
    return false;
}

bool writeValue(QXmlStreamWriter &w, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = v.toMap();
        if (map.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("dict"));
            return true;
        }
        w.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeTextElement(QStringLiteral("key"), it.key());
            if (!writeValue(w, it.value()))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = v.toList();
        if (list.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("array"));
            return true;
        }
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant &e : list)
            if (!writeValue(w, e))
                return false;
        w.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        w.writeTextElement(QStringLiteral("string"), v.toString());
        return true;
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        QString t;
        if (qIsNaN(d))
            t = QStringLiteral("nan");
        else if (qIsInf(d))
            t = d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        else
            t = QString::number(d, 'g', 17);
        w.writeTextElement(QStringLiteral("real"), t);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return false;
        w.writeTextElement(QStringLiteral("date"), dt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        return true;
    }
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        return true;
    default:
        return false;
    }
}

} // namespace

namespace PropertyList {

QVariant fromByteArray(const QByteArray &xml, bool *ok)
{
    QXmlStreamReader r(xml);
    QVariant result;
    bool good = false;
    if (r.readNextStartElement() && r.name() == QLatin1String("plist")) {
        if (r.readNextStartElement()) {
            good = readValue(r, result);
        }
    }
    if (r.hasError())
        good = false;
    if (ok)
        *ok = good;
    return good ? result : QVariant();
}

QByteArray toByteArray(const QVariant &value, bool *ok)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1); // tabs
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    const bool good = writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    if (ok)
        *ok = good;
    return good ? out : QByteArray();
}

QVariant readFile(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    return fromByteArray(f.readAll(), ok);
}

bool writeFile(const QString &path, const QVariant &value)
{
    bool good = false;
    const QByteArray data = toByteArray(value, &good);
    if (!good)
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

} // namespace PropertyList
