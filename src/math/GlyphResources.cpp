#include "math/GlyphResources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace GlyphResources {

QString resourcesDirectory()
{
    const QString fromEnvironment = qEnvironmentVariable("PLEXORA_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QDir executable(QCoreApplication::applicationDirPath());
    if (QFileInfo(executable.filePath(QStringLiteral("resources"))).isDir())
        return executable.filePath(QStringLiteral("resources"));
    // An installed tree keeps them apart from the executable.
    const QString installed = executable.filePath(QStringLiteral("../share/plexora/resources"));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    return executable.filePath(QStringLiteral("resources"));
}

QString pathForResource(const QString &name, const QString &type)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    const QString path = QDir(resourcesDirectory()).filePath(file);
    return QFileInfo(path).isFile() ? path : QString();
}

namespace {

QVariant readValue(QXmlStreamReader &xml, bool &ok);

QVariant readDict(QXmlStreamReader &xml, bool &ok)
{
    QVariantMap map;
    while (ok && xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) {
            ok = false;
            break;
        }
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) {
            ok = false;
            break;
        }
        map.insert(key, readValue(xml, ok));
    }
    return map;
}

QVariant readArray(QXmlStreamReader &xml, bool &ok)
{
    QVariantList list;
    while (ok && xml.readNextStartElement())
        list.append(readValue(xml, ok));
    return list;
}

// Reads the element the reader stands on, up to and including its end.
QVariant readValue(QXmlStreamReader &xml, bool &ok)
{
    const auto name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml, ok);
    if (name == QLatin1String("array"))
        return readArray(xml, ok);
    if (name == QLatin1String("string"))
        return xml.readElementText();
    if (name == QLatin1String("integer")) {
        bool isNumber = false;
        const qint64 value = xml.readElementText().trimmed().toLongLong(&isNumber);
        ok = ok && isNumber;
        return value;
    }
    if (name == QLatin1String("real")) {
        bool isNumber = false;
        const double value = xml.readElementText().trimmed().toDouble(&isNumber);
        ok = ok && isNumber;
        return value;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return value;
    }
    if (name == QLatin1String("data"))
        return QByteArray::fromBase64(xml.readElementText().toLatin1());
    if (name == QLatin1String("date"))
        return QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate);
    ok = false;
    xml.skipCurrentElement();
    return {};
}

} // namespace

QVariant propertyListFromData(const QByteArray &data, bool *ok)
{
    QXmlStreamReader xml(data);
    bool good = xml.readNextStartElement() && xml.name() == QLatin1String("plist") && xml.readNextStartElement();
    QVariant value;
    if (good)
        value = readValue(xml, good);
    if (xml.hasError())
        good = false;
    if (!good)
        value = QVariant();
    if (ok)
        *ok = good;
    return value;
}

QVariant readPropertyList(const QString &path, bool *ok)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    return propertyListFromData(file.readAll(), ok);
}

} // namespace GlyphResources
