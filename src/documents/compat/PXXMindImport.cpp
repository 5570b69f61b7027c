#include "documents/compat/PXXMindImport.h"

#include "model/PXDocumentProjects.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <algorithm>
#include <climits>

namespace {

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

// The map or folder of the document, unsaved.
PXMapModelPtr convertDocument(const QVariantMap &dictionary, const QString &name)
{
    const QVariant content = dictionary.value(QStringLiteral("xmap-content"));
    if (!isMap(content) || !content.toMap().contains(QStringLiteral("sheet")))
        return nullptr;
    const QVariant sheet = content.toMap().value(QStringLiteral("sheet"));
    PXMapModelPtr result;
    if (isMap(sheet)) {
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            result = PXXMindImport::getMapModelFromDic(sheet.toMap());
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
                if (PXMapModelPtr map = PXXMindImport::getMapModelFromDic(element.toMap()))
                    result->addSubModel(map);
            }
        });
    }
    return result;
}

} // namespace

namespace PXXMindImport {

PXNodeModelPtr getNodeModelFromDic(const QVariantMap &topic, quint64 nodeType)
{
    const int r = nodeType == 0 ? rightNumber(topic) : -1;
    const std::optional<QString> title = titleText(topic);
    if (!title)
        return nullptr;
    PXNodeModelPtr node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    node->setShouldUpdateData(true);
    node->setNodeString(*title);
    node->setNodeType(nodeType);

    const QVariant children = childTopics(topic);
    const quint64 childType = std::min<quint64>(nodeType + 1, 2);
    if (isList(children)) {
        int k = 0;
        for (const QVariant &element : children.toList()) {
            const int position = k++;
            if (!isMap(element))
                continue;
            PXNodeModelPtr child = getNodeModelFromDic(element.toMap(), childType);
            if (!child)
                continue;
            node->addSubNodeModel(child);
            if (r >= 0) {
                if (position < r)
                    node->addRightSubNodeModel(child);
                else
                    node->addLeftSubNodeModel(child);
            }
        }
    } else if (isMap(children)) {
        if (PXNodeModelPtr child = getNodeModelFromDic(children.toMap(), childType)) {
            if (r > 0)
                node->addRightSubNodeModel(child);
            else if (r == 0)
                node->addLeftSubNodeModel(child);
            node->addSubNodeModel(child);
        }
    }
    return node;
}

PXMapModelPtr getMapModelFromDic(const QVariantMap &sheet)
{
    const std::optional<QString> title = titleText(sheet);
    const QVariant topic = sheet.value(QStringLiteral("topic"));
    if (!title || !isMap(topic))
        return nullptr;
    PXNodeModelPtr root = getNodeModelFromDic(topic.toMap(), 0);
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
    std::function<void(const PXNodeModelPtr &)> stamp = [&](const PXNodeModelPtr &node) {
        node->setMapIdentifier(map->identifier());
        for (const PXNodeModelPtr &child : node->subNodeModels())
            if (child)
                stamp(child);
    };
    stamp(root);
    return map;
}

PXMapModelPtr getMapModelFromXMindDic(const QVariantMap &dictionary, const QString &name)
{
    PXMapModelPtr result = convertDocument(dictionary, name);
    if (!result)
        return nullptr;
    PXSqliteModelManager::dataSaveinTransaction([&]() { result->saveDataToLocal(ST_UNKNOWN); });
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
    PXSqliteModelManager::dataSaveinTransaction([&]() { projects->saveDataToLocal(project, ST_UNKNOWN); });
    return project;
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
