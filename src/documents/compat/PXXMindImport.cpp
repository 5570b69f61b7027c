#include "documents/compat/PXXMindImport.h"

#include "model/PXDocumentProjects.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The limit the last conversion on this thread passed, if any.
thread_local PXContentLimits::Limit t_lastRefusal = PXContentLimits::Limit::None;

bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

bool isList(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// The "text" of a dictionary's "title", when both have the right kind.
std::optional<QString> titleText(const QVariantMap &element)
{
    const QVariant title = element.value(QStringLiteral("title"));
    if (!isMap(title))
        return std::nullopt;
    const QVariant text = title.toMap().value(QStringLiteral("text"));
    if (!isText(text))
        return std::nullopt;
    return text.toString();
}

int rightNumber(const QVariantMap &topic)
{
    QVariant extension;
    const QVariant extensions = topic.value(QStringLiteral("extensions"));
    if (isMap(extensions))
        extension = extensions.toMap().value(QStringLiteral("extension"));
    else if (isList(extensions) && !extensions.toList().isEmpty())
        extension = extensions.toList().first();
    if (!isMap(extension))
        return -1;
    const QVariant content = extension.toMap().value(QStringLiteral("content"));
    if (!isMap(content))
        return -1;
    const QVariant number = content.toMap().value(QStringLiteral("right-number"));
    if (!isMap(number))
        return -1;
    const QVariant text = number.toMap().value(QStringLiteral("text"));
    if (!isText(text))
        return -1;
    return int(std::clamp<qint64>(PXJsonMapper::leadingInteger(text.toString()), INT_MIN, INT_MAX));
}

QVariant childTopics(const QVariantMap &topic)
{
    const QVariant children = topic.value(QStringLiteral("children"));
    if (!isMap(children))
        return {};
    const QVariant topics = children.toMap().value(QStringLiteral("topics"));
    if (isMap(topics))
        return topics.toMap().value(QStringLiteral("topic"));
    if (isList(topics)) {
        QVariant found;
        for (const QVariant &group : topics.toList()) {
            if (!isMap(group))
                continue;
            const QVariant type = group.toMap().value(QStringLiteral("type"));
            if (isText(type) && type.toString() == QLatin1String("attached"))
                found = group.toMap().value(QStringLiteral("topic"));
        }
        return found;
    }
    return {};
}

// The node of a topic with its subtree, converted on an explicit stack so
// that a deep file needs no deep call stack. A tree deeper than
// kMaxTopicDepth is refused as a whole: none, with *tooDeep set.
PXNodeModelPtr convertTopic(const QVariantMap &rootTopic, quint64 rootType, bool *tooDeep)
{
    struct Pending
    {
        QVariantMap topic;
        quint64 type;
        int depth;
        PXNodeModelPtr parent; // none for the root topic
        int parentRight;       // the parent's right number
        bool inList;           // one of several child topics
        int position;          // its place among them, skipped ones included
    };
    PXNodeModelPtr root;
    std::vector<Pending> stack;
    stack.push_back({rootTopic, rootType, 0, nullptr, -1, false, 0});
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        if (p.depth > PXXMindImport::kMaxTopicDepth) {
            *tooDeep = true;
            t_lastRefusal = PXContentLimits::Limit::NodeDepth;
            PXStore::logError(
                QStringLiteral("xmind topics nested deeper than %1 levels").arg(PXXMindImport::kMaxTopicDepth));
            return nullptr;
        }
        const int r = p.type == 0 ? rightNumber(p.topic) : -1;
        const std::optional<QString> title = titleText(p.topic);
        if (!title) {
            if (!p.parent)
                return nullptr;
            continue;
        }
        if (title->size() > PXContentLimits::kMaxNodeTextLength) {
            // Refused as a whole like a tree too deep.
            *tooDeep = true;
            t_lastRefusal = PXContentLimits::Limit::NodeText;
            PXStore::logError(PXContentLimits::limitMessage(t_lastRefusal));
            return nullptr;
        }
        PXNodeModelPtr node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        node->setShouldUpdateData(true);
        node->setNodeString(*title);
        node->setNodeType(p.type);
        if (!p.parent) {
            root = node;
        } else if (p.inList) {
            p.parent->addSubNodeModel(node);
            if (p.parentRight >= 0) {
                if (p.position < p.parentRight)
                    p.parent->addRightSubNodeModel(node);
                else
                    p.parent->addLeftSubNodeModel(node);
            }
        } else {
            if (p.parentRight > 0)
                p.parent->addRightSubNodeModel(node);
            else if (p.parentRight == 0)
                p.parent->addLeftSubNodeModel(node);
            p.parent->addSubNodeModel(node);
        }

        // Children go on the stack last first, so that each child's subtree
        // is converted before its next sibling, in document order.
        const QVariant children = childTopics(p.topic);
        const quint64 childType = std::min<quint64>(p.type + 1, 2);
        if (isList(children)) {
            const QVariantList list = children.toList();
            for (qsizetype k = list.size() - 1; k >= 0; --k)
                if (isMap(list.at(k)))
                    stack.push_back({list.at(k).toMap(), childType, p.depth + 1, node, r, true, int(k)});
        } else if (isMap(children)) {
            stack.push_back({children.toMap(), childType, p.depth + 1, node, r, false, 0});
        }
    }
    return root;
}

PXMapModelPtr mapFromSheet(const QVariantMap &sheet, bool *tooDeep)
{
    const std::optional<QString> title = titleText(sheet);
    const QVariant topic = sheet.value(QStringLiteral("topic"));
    if (!title || !isMap(topic))
        return nullptr;
    PXNodeModelPtr root = convertTopic(topic.toMap(), 0, tooDeep);
    if (!root)
        return nullptr;
    PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    map->setShouldUpdateData(true);
    map->setType(1);
    map->setLayoutType(2);
    map->setSkinIndex(2);
    map->setName(*title);
    map->setRootNodeModel(root);
    map->setRootNodeIdentifier(root->identifier());
    root->setMapModel(map);
    root->setMapIdentifier(map->identifier());
    // Every node of the tree belongs to the map.
    for (const PXNodeModelPtr &node : root->allSubNode())
        node->setMapIdentifier(map->identifier());
    return map;
}

// The map or folder of the document, unsaved.
PXMapModelPtr convertDocument(const QVariantMap &dictionary, const QString &name)
{
    t_lastRefusal = PXContentLimits::Limit::None;
    const QVariant content = dictionary.value(QStringLiteral("xmap-content"));
    if (!isMap(content) || !content.toMap().contains(QStringLiteral("sheet")))
        return nullptr;
    const QVariant sheet = content.toMap().value(QStringLiteral("sheet"));
    PXMapModelPtr result;
    bool tooDeep = false;
    if (isMap(sheet)) {
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            result = mapFromSheet(sheet.toMap(), &tooDeep);
            if (result)
                result->setName(name);
        });
    } else if (isList(sheet)) {
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            result = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            result->setShouldUpdateData(true);
            result->setType(0);
            result->setName(name);
            for (const QVariant &element : sheet.toList()) {
                if (!isMap(element))
                    continue;
                if (PXMapModelPtr map = mapFromSheet(element.toMap(), &tooDeep))
                    result->addSubModel(map);
                if (tooDeep)
                    break;
            }
        });
    }
    // A tree too deep refuses the whole document.
    if (tooDeep)
        return nullptr;
    return result;
}

} // namespace

namespace PXXMindImport {

PXNodeModelPtr getNodeModelFromDic(const QVariantMap &topic, quint64 nodeType)
{
    bool tooDeep = false;
    return convertTopic(topic, nodeType, &tooDeep);
}

PXMapModelPtr getMapModelFromDic(const QVariantMap &sheet)
{
    bool tooDeep = false;
    return mapFromSheet(sheet, &tooDeep);
}

PXMapModelPtr getMapModelFromXMindDic(const QVariantMap &dictionary, const QString &name)
{
    PXMapModelPtr result = convertDocument(dictionary, name);
    if (!result)
        return nullptr;
    // Nothing of a map that could not be stored whole is kept or given.
    if (!PXSqliteModelManager::dataSaveinTransactionChecked([&]() { result->saveDataToLocal(ST_UNKNOWN); })) {
        PXStore::logError(QStringLiteral("xmind map not saved"));
        return nullptr;
    }
    return result;
}

QVariant getSpaceModelFromXMindDic(const QVariantMap &dictionary, const QString &name)
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    if (!projects)
        return {};
    PXMapModelPtr result = convertDocument(dictionary, name);
    if (!result)
        return {};
    QVariant project;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { project = projects->spaceWithMapModel(result); });
    if (!project.isValid())
        return {};
    if (!PXSqliteModelManager::dataSaveinTransactionChecked(
            [&]() { projects->saveDataToLocal(project, ST_UNKNOWN); })) {
        PXStore::logError(QStringLiteral("xmind project not saved"));
        return {};
    }
    return project;
}

PXContentLimits::Limit lastRefusal()
{
    return t_lastRefusal;
}

bool contentWithinLimit(const QString &contentPath)
{
    return QFileInfo(contentPath).size() <= PXContentLimits::kMaxXMindContentBytes;
}

QString nameFromDisplayName(const QString &displayName)
{
    QString name = displayName;
    const qsizetype at = name.indexOf(QLatin1String(".xmind"));
    if (at >= 0)
        name.remove(at, 6);
    return name;
}

} // namespace PXXMindImport
