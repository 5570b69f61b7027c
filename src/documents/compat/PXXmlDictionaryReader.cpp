#include "documents/compat/PXXmlDictionaryReader.h"

#include <QFile>
#include <QList>
#include <QSet>
#include <QVariantList>
#include <QXmlStreamReader>

namespace {

struct Frame
{
    QString name;
    QVariantMap dict;
    QString text;
};

} // namespace

std::optional<QVariantMap> PXXmlDictionaryReader::dictionaryForXMLData(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(true);
    QList<Frame> stack;
    // Child element names that already hold a list because they repeated:
    // kept per open element so that a single child that is itself a list of
    // values is never confused with repetition.
    QList<QSet<QString>> repeated;
    QVariantMap result;
    bool sawRoot = false;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (stack.isEmpty() && sawRoot)
                return std::nullopt;
            if (stack.size() >= kMaxElementDepth)
                return std::nullopt;
            Frame frame;
            frame.name = reader.name().toString();
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                frame.dict.insert(attribute.name().toString(), attribute.value().toString());
            stack.append(frame);
            repeated.append(QSet<QString>());
            break;
        }
        case QXmlStreamReader::Characters:
            if (!stack.isEmpty())
                stack.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            Frame frame = stack.takeLast();
            repeated.removeLast();
            const QString text = frame.text.trimmed();
            if (!text.isEmpty())
                frame.dict.insert(QStringLiteral("text"), text);
            if (stack.isEmpty()) {
                result.insert(frame.name, frame.dict);
                sawRoot = true;
            } else {
                QVariantMap &parent = stack.last().dict;
                QSet<QString> &names = repeated.last();
                auto it = parent.find(frame.name);
                if (it == parent.end()) {
                    parent.insert(frame.name, frame.dict);
                } else if (names.contains(frame.name)) {
                    QVariantList list = it->toList();
                    list.append(frame.dict);
                    *it = list;
                } else {
                    // The first repetition turns the entry into a list; an
                    // attribute of the same name is replaced.
                    *it = QVariantList{*it, frame.dict};
                    names.insert(frame.name);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError() || !sawRoot)
        return std::nullopt;
    return result;
}

std::optional<QVariantMap> PXXmlDictionaryReader::dictionaryForXMLFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return dictionaryForXMLData(file.readAll());
}
