// The content of an unpacked XMind file: "content.xml" read by the XML
// reader, or the newer format's "content.json" turned into the same
// dictionaries, so that one conversion serves both.
#include "documents/compat/PXXMindImport.h"

#include "documents/PXJsonReader.h"
#include "documents/compat/PXXmlDictionaryReader.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>

#include <vector>

namespace {

const QString kText = QStringLiteral("text");

// A non-empty text under "title"; an empty one counts as none, as an empty
// title element of "content.xml" gives no text.
std::optional<QString> titleOf(const PXJsonValue &element)
{
    const PXJsonValue title = element.value(u"title");
    if (!title.isString())
        return std::nullopt;
    QString text = title.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QVariantMap textEntry(const QString &text)
{
    return QVariantMap{{kText, text}};
}

// "extensions": [{"provider": …, "content": [{"name": "right-number",
// "content": "2"}, …]}, …] as the XML form's extensions / extension /
// content / right-number / text.
QVariant extensionsOf(const PXJsonValue &topic)
{
    const PXJsonValue extensions = topic.value(u"extensions");
    if (!extensions.isArray())
        return {};
    QVariantList list;
    for (const PXJsonValue extension : extensions) {
        QVariantMap content;
        const PXJsonValue entries = extension.value(u"content");
        if (entries.isArray()) {
            for (const PXJsonValue entry : entries) {
                const PXJsonValue name = entry.value(u"name");
                const PXJsonValue value = entry.value(u"content");
                if (name.isString() && value.isString())
                    content.insert(name.toString(), textEntry(value.toString()));
            }
        }
        list.append(QVariantMap{{QStringLiteral("content"), content}});
    }
    // One extension stands alone, several make a list, as in the XML form.
    return QVariantMap{{QStringLiteral("extension"), list.size() == 1 ? list.first() : QVariant(list)}};
}

// A topic with its attached subtopics in the XML form, built on an explicit
// stack (a deep file needs no deep call stack); none when the tree is
// deeper than the conversion takes.
std::optional<QVariantMap> topicDictionary(const PXJsonValue &rootTopic)
{
    struct Frame
    {
        PXJsonValue topic;
        PXJsonValue attached;
        qsizetype next = 0;
        QVariantList children; // converted attached topics, in order
    };
    std::vector<Frame> stack;
    auto open = [&stack](const PXJsonValue &topic) {
        stack.push_back({topic, topic.value(u"children").value(u"attached"), 0, {}});
    };
    open(rootTopic);
    QVariantMap result;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.attached.isArray() && top.next < top.attached.size()) {
            const PXJsonValue child = top.attached.at(top.next++);
            if (!child.isObject()) {
                // Keeps its place among its siblings; the conversion skips it.
                top.children.append(QVariant());
                continue;
            }
            // The child's level is the number of open topics.
            if (qsizetype(stack.size()) > PXXMindImport::kMaxTopicDepth)
                return std::nullopt;
            open(child);
            continue;
        }
        Frame done = std::move(stack.back());
        stack.pop_back();
        QVariantMap dictionary;
        if (const std::optional<QString> title = titleOf(done.topic))
            dictionary.insert(QStringLiteral("title"), textEntry(*title));
        if (!done.children.isEmpty()) {
            // One topic stands alone, several make a list, as in the XML form.
            const QVariant topics = done.children.size() == 1 ? done.children.first() : QVariant(done.children);
            const QVariantMap group{{QStringLiteral("type"), QStringLiteral("attached")},
                                    {QStringLiteral("topic"), topics}};
            dictionary.insert(QStringLiteral("children"), QVariantMap{{QStringLiteral("topics"), group}});
        }
        if (stack.empty()) {
            const QVariant extensions = extensionsOf(done.topic);
            if (extensions.isValid())
                dictionary.insert(QStringLiteral("extensions"), extensions);
            result = std::move(dictionary);
        } else {
            stack.back().children.append(dictionary);
        }
    }
    return result;
}

} // namespace

namespace PXXMindImport {

std::optional<QVariantMap> dictionaryForContentJson(const QByteArray &json)
{
    const PXJsonDocument document = PXJsonDocument::fromJson(json);
    const PXJsonValue sheets = document.root();
    if (!sheets.isArray())
        return std::nullopt;
    QVariantList converted;
    for (const PXJsonValue sheet : sheets) {
        if (!sheet.isObject()) {
            converted.append(QVariant());
            continue;
        }
        QVariantMap dictionary;
        if (const std::optional<QString> title = titleOf(sheet))
            dictionary.insert(QStringLiteral("title"), textEntry(*title));
        const PXJsonValue root = sheet.value(u"rootTopic");
        if (root.isObject()) {
            std::optional<QVariantMap> topic = topicDictionary(root);
            if (!topic)
                return std::nullopt;
            dictionary.insert(QStringLiteral("topic"), *topic);
        }
        converted.append(dictionary);
    }
    QVariantMap content;
    if (converted.size() == 1)
        content.insert(QStringLiteral("sheet"), converted.first());
    else if (converted.size() > 1)
        content.insert(QStringLiteral("sheet"), converted);
    return QVariantMap{{QStringLiteral("xmap-content"), content}};
}

std::optional<QVariantMap> contentDictionaryOfFolder(const QString &folder, PXContentLimits::Limit *refusal,
                                                     QString *reason)
{
    const auto tooLarge = [refusal](const QString &path) {
        if (contentWithinLimit(path))
            return false;
        if (refusal)
            *refusal = PXContentLimits::Limit::XMindContent;
        return true;
    };
    const QString json = folder + QStringLiteral("/content.json");
    if (QFileInfo(json).isFile()) {
        if (tooLarge(json))
            return std::nullopt;
        QFile file(json);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return dictionaryForContentJson(file.readAll());
    }
    const QString xml = folder + QStringLiteral("/content.xml");
    if (!QFileInfo(xml).isFile()) {
        if (reason)
            *reason = QStringLiteral("no content.xml");
        return std::nullopt;
    }
    if (tooLarge(xml))
        return std::nullopt;
    return PXXmlDictionaryReader::dictionaryForXMLFile(xml);
}

} // namespace PXXMindImport
