/*
 * Turns the nested dictionaries of an XMind document into maps and node trees, and saves them when
 * a project or a saved map is asked for. A document goes through Conversion, which walks its
 * sheets and gives each usable one a TopicConversion for the tree and mapAround for the map. Both
 * work in steps counted in topics and keep their place between calls, so the one-shot functions
 * simply step with the largest budget. A passed limit ends the conversion without a result and is
 * remembered per thread for lastRefusal.
 */
#include "documents/compat/PXXMindImport.h"

#include "model/PXDocumentProjects.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The limit the last conversion on this thread passed, if any.
thread_local PXContentLimits::Limit t_lastRefusal = PXContentLimits::Limit::None;

bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

bool isXMindList(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList;
}

// Tests the stored type, not whether a conversion exists: a number could be turned into a string
// but does not count as text.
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

// Follows extensions / extension / content / right-number / text and gives -1 as soon as a step is
// absent or of another kind. -1 means "no number", which differs from 0, "all children on the
// left".
int rightNumber(const QVariantMap &topic)
{
    QVariant extension;
    const QVariant extensions = topic.value(QStringLiteral("extensions"));
    if (isMap(extensions))
        extension = extensions.toMap().value(QStringLiteral("extension"));
    else if (isXMindList(extensions) && !extensions.toList().isEmpty())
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
    // Clamped before narrowing, so a number beyond the range of int becomes its nearest end
    // instead of wrapping to an unrelated value.
    return int(std::clamp<qint64>(PXJsonMapper::leadingInteger(text.toString()), INT_MIN, INT_MAX));
}

// Gives a map for one child topic, a list for several, or an invalid value for none; the caller
// tells the cases apart by type.
QVariant childTopics(const QVariantMap &topic)
{
    const QVariant children = topic.value(QStringLiteral("children"));
    if (!isMap(children))
        return {};
    const QVariant topics = children.toMap().value(QStringLiteral("topics"));
    if (isMap(topics))
        return topics.toMap().value(QStringLiteral("topic"));
    if (isXMindList(topics)) {
        // With several groups only those typed "attached" count, and the last such group wins. A
        // single group, handled above, is taken without looking at its type.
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
// that a deep file needs no deep call stack, a part at a time. A tree deeper
// than kMaxTopicDepth, or a topic text longer than a node's text may be, is
// refused as a whole: none, with `refused` set. The nodes' fields are set
// without writing (their records are new), so the conversion may run
// between other work; their write-through flags are on.
struct TopicConversion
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
    // The child lists of each node, gathered while the tree is read and set
    // once at the end: adding children one by one copies and compares a
    // node's lists for each child, which a node of many thousands of
    // children pays quadratically.
    struct Children
    {
        PXNodeModelList models;
        QStringList ids;
        PXNodeModelList right;
        QStringList rightIds;
        PXNodeModelList left;
        QStringList leftIds;
    };

    // The root starts at depth 0 with no parent; its parent number of -1 and its position are not
    // used, as only topics with a parent are sorted into sides.
    TopicConversion(const QVariantMap &rootTopic, quint64 rootType)
    {
        stack.push_back({rootTopic, rootType, 0, nullptr, -1, false, 0});
    }

    PXNodeModelPtr root;
    bool refused = false;
    // Set on every way out: tree finished, root without a title, or refusal. Only the last also
    // sets `refused`.
    bool ended = false;
    qsizetype converted = 0;
    std::vector<Pending> stack;
    std::vector<std::pair<PXNodeModelPtr, Children>> lists;
    // Index into `lists` by parent, so finding a parent's lists does not mean searching all of
    // them.
    std::unordered_map<const PXNodeBaseModel *, std::size_t> listOf;

    // The reference points into a vector, so it holds only until another parent is added; use it
    // at once and don't keep it across calls.
    Children &childrenOf(const PXNodeModelPtr &parent)
    {
        const auto [it, added] = listOf.emplace(parent.get(), lists.size());
        if (added)
            lists.emplace_back(parent, Children{});
        return lists[it->second].second;
    }

    // Drops the root, the waiting topics and the gathered lists, so nothing of a refused tree can
    // reach the caller.
    void refuse(PXContentLimits::Limit limit, const QString &log)
    {
        refused = true;
        ended = true;
        root = nullptr;
        stack.clear();
        lists.clear();
        t_lastRefusal = limit;
        PXStore::logError(log);
    }

    // Converts up to `topics` more topics; true once the tree is done.
    bool step(qsizetype topics)
    {
        for (qsizetype n = 0; n < topics && !stack.empty(); ++n) {
            Pending p = std::move(stack.back());
            stack.pop_back();
            ++converted;
            if (p.depth > PXXMindImport::kMaxTopicDepth) {
                refuse(PXContentLimits::Limit::NodeDepth,
                       QStringLiteral("xmind topics nested deeper than %1 levels").arg(PXXMindImport::kMaxTopicDepth));
                return true;
            }
            // Only a type 0 topic has its number read. Deeper topics pass -1 to their children,
            // which are then put on neither side.
            const int r = p.type == 0 ? rightNumber(p.topic) : -1;
            const std::optional<QString> title = titleText(p.topic);
            // A root without a title ends the conversion with no node. Any other untitled topic is
            // skipped together with its subtree, because its children are never pushed.
            if (!title) {
                if (!p.parent) {
                    stack.clear();
                    ended = true;
                    return true;
                }
                continue;
            }
            if (title->size() > PXContentLimits::kMaxNodeTextLength) {
                refuse(PXContentLimits::Limit::NodeText, PXContentLimits::limitMessage(PXContentLimits::Limit::NodeText));
                return true;
            }
            PXNodeModelPtr node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            node->setShouldUpdateData(true);
            // Naming PXNodeBaseModel in the call selects the base setter even where the derived
            // class overrides it; this keeps the field from being written although the
            // write-through flag was just switched on.
            node->PXNodeBaseModel::setNodeString(*title);
            node->PXNodeBaseModel::setNodeType(p.type);
            if (!p.parent) {
                root = node;
            } else {
                node->setParentNodeModel(p.parent);
                node->PXNodeBaseModel::setParentIdentifier(p.parent->identifier());
                Children &kids = childrenOf(p.parent);
                kids.models.append(node);
                kids.ids.append(node->identifier());
                // With a right number of 2 and four listed children, positions 0 and 1 go right, 2
                // and 3 go left. A skipped sibling still uses up its position, so an untitled
                // first topic leaves just one on the right. A lone child goes right when the
                // number is above 0.
                const bool right = p.inList ? p.position < p.parentRight : p.parentRight > 0;
                // Without a right number the child is only in the parent's general list, not in a
                // side list.
                if (p.parentRight >= 0) {
                    (right ? kids.right : kids.left).append(node);
                    (right ? kids.rightIds : kids.leftIds).append(node->identifier());
                }
            }

            // Children go on the stack last first, so that each child's
            // subtree is converted before its next sibling, in document order.
            const QVariant children = childTopics(p.topic);
            // Types run 0 for the root, 1 for its children and 2 for everything below, so a chain
            // of four topics gets 0, 1, 2, 2.
            const quint64 childType = std::min<quint64>(p.type + 1, 2);
            if (isXMindList(children)) {
                const QVariantList list = children.toList();
                for (qsizetype k = list.size() - 1; k >= 0; --k)
                    if (isMap(list.at(k)))
                        stack.push_back({list.at(k).toMap(), childType, p.depth + 1, node, r, true, int(k)});
            } else if (isMap(children)) {
                stack.push_back({children.toMap(), childType, p.depth + 1, node, r, false, 0});
            }
        }
        // Until the stack is empty the nodes know their parents, but the parents do not yet have
        // their children; the tree must not be used before this returns true.
        if (!stack.empty())
            return false;
        for (auto &[parent, kids] : lists) {
            parent->PXNodeBaseModel::setSubNodeIdentifiers(kids.ids);
            parent->setSubNodeModels(kids.models);
            if (!kids.right.isEmpty()) {
                parent->setRightNodeModels(kids.right);
                parent->PXNodeBaseModel::setRightNodeIDs(kids.rightIds);
            }
            if (!kids.left.isEmpty()) {
                parent->setLeftNodeModels(kids.left);
                parent->PXNodeBaseModel::setLeftNodeIDs(kids.leftIds);
            }
        }
        lists.clear();
        listOf.clear();
        ended = true;
        return true;
    }
};

// Converts a whole tree in one call. `tooDeep` is set for either limit, a text too long included,
// and is left untouched otherwise.
PXNodeModelPtr convertTopic(const QVariantMap &rootTopic, quint64 rootType, bool *tooDeep)
{
    TopicConversion conversion(rootTopic, rootType);
    while (!conversion.step(std::numeric_limits<qsizetype>::max())) {
    }
    if (conversion.refused)
        *tooDeep = true;
    return conversion.root;
}

// The map of a sheet around its converted root node.
PXMapModelPtr mapAround(const QString &title, const PXNodeModelPtr &root)
{
    // The map is filled inside dataOperationWithoutDatabase because its write-through flag is on
    // while it is still unsaved; the callers decide whether it gets stored.
    PXMapModelPtr map;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        map->setShouldUpdateData(true);
        map->setType(1);
        map->setLayoutType(2);
        map->setSkinIndex(2);
        map->setName(title);
        map->setRootNodeModel(root);
        map->setRootNodeIdentifier(root->identifier());
        root->setMapModel(map);
        // Every node of the tree belongs to the map.
        for (const PXNodeModelPtr &node : root->allSubNode())
            node->PXNodeBaseModel::setMapIdentifier(map->identifier());
    });
    return map;
}

// Needs both a title and a topic dictionary; a sheet lacking either gives no map, as does a tree
// that is refused.
PXMapModelPtr mapFromSheet(const QVariantMap &sheet, bool *tooDeep)
{
    const std::optional<QString> title = titleText(sheet);
    const QVariant topic = sheet.value(QStringLiteral("topic"));
    if (!title || !isMap(topic))
        return nullptr;
    PXNodeModelPtr root = convertTopic(topic.toMap(), 0, tooDeep);
    if (!root)
        return nullptr;
    return mapAround(*title, root);
}

// The map or folder of the document, unsaved.
PXMapModelPtr convertDocument(const QVariantMap &dictionary, const QString &name)
{
    PXXMindImport::Conversion conversion(dictionary, name);
    while (!conversion.step(std::numeric_limits<qsizetype>::max())) {
    }
    return conversion.result();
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

// Converts first and saves afterwards in one transaction, so a refused or empty document never
// reaches the database.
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

// Checks for the project operations before converting, as the result could not be wrapped in a
// project without them. Wrapping happens without the database; the finished project is then saved
// in a single transaction, and a failed save gives an invalid value.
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

struct Conversion::Data
{
    QString name;
    bool several = false; // the document holds a list of sheets
    QVariantList sheets;
    qsizetype next = 0;   // the next sheet to start
    std::optional<QString> title;
    // Present only while a sheet's tree is being converted; step takes the next sheet when it is
    // empty.
    std::unique_ptr<TopicConversion> topics;
    PXMapModelList maps;
    qsizetype convertedBefore = 0;
    bool ended = false;
    PXMapModelPtr result;
    PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
};

// Clears the thread's last refusal and sorts out the document's form. One sheet as a dictionary
// will give a map, a list will give a folder, and anything else ends the conversion at once with
// no result.
Conversion::Conversion(const QVariantMap &dictionary, const QString &name)
    : d(std::make_unique<Data>())
{
    t_lastRefusal = PXContentLimits::Limit::None;
    d->name = name;
    const QVariant content = dictionary.value(QStringLiteral("xmap-content"));
    const QVariant sheet = isMap(content) ? content.toMap().value(QStringLiteral("sheet")) : QVariant();
    if (isMap(sheet)) {
        d->sheets = {sheet};
    } else if (isXMindList(sheet)) {
        d->several = true;
        d->sheets = sheet.toList();
    } else {
        d->ended = true;
    }
}

Conversion::~Conversion() = default;

// Spends the budget across sheets: with 100 topics allowed and a first tree of 30, the next sheet
// gets 70. If a tree uses up the budget exactly, false is returned although no topic is left, and
// the following call finishes. A budget of 0 or less does no work.
bool Conversion::step(qsizetype topics)
{
    while (!d->ended && topics > 0) {
        if (!d->topics) {
            if (d->next >= d->sheets.size()) {
                finish();
                break;
            }
            const QVariant element = d->sheets.at(d->next++);
            const QVariantMap sheet = isMap(element) ? element.toMap() : QVariantMap();
            d->title = titleText(sheet);
            const QVariant topic = sheet.value(QStringLiteral("topic"));
            if (!d->title || !isMap(topic)) {
                // An unusable only sheet ends the conversion without calling finish, so there is
                // no result; in a list the sheet is passed over and costs no budget.
                if (!d->several) {
                    d->ended = true;
                    t_lastRefusal = d->refusal;
                }
                continue;
            }
            d->topics = std::make_unique<TopicConversion>(topic.toMap(), 0);
        }
        const qsizetype before = d->topics->converted;
        const bool done = d->topics->step(topics);
        // At least 1 is charged per round, so the loop always moves towards its end.
        topics -= std::max<qsizetype>(1, d->topics->converted - before);
        if (!done)
            break;
        if (d->topics->refused) {
            // A tree too deep, or a topic too long, refuses the whole document.
            d->refusal = t_lastRefusal;
            d->maps.clear();
            d->ended = true;
            d->topics.reset();
            break;
        }
        // Added before the tree is released below, so that convertedTopics keeps counting its
        // topics.
        d->convertedBefore += d->topics->converted;
        if (d->topics->root)
            d->maps.append(mapAround(*d->title, d->topics->root));
        else if (!d->several)
            d->ended = true;
        d->topics.reset();
    }
    // Set again from this conversion's own value, since another conversion on the same thread may
    // have changed it between two steps.
    if (d->ended)
        t_lastRefusal = d->refusal;
    return d->ended;
}

// Reached once the sheets are used up. A single map takes the document's name in place of its
// sheet title; several maps keep their titles and go, in sheet order, into a new folder that
// carries the name.
void Conversion::finish()
{
    d->ended = true;
    if (!d->several) {
        if (!d->maps.isEmpty()) {
            d->result = d->maps.first();
            PXSqliteModelManager::dataOperationWithoutDatabase([&]() { d->result->setName(d->name); });
        }
        return;
    }
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        d->result = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        d->result->setShouldUpdateData(true);
        d->result->setType(0);
        d->result->setName(d->name);
        for (const PXMapModelPtr &map : d->maps)
            d->result->addSubModel(map);
    });
}

bool Conversion::ended() const
{
    return d->ended;
}

qsizetype Conversion::convertedTopics() const
{
    return d->convertedBefore + (d->topics ? d->topics->converted : 0);
}

PXMapModelPtr Conversion::result() const
{
    // Held back until the end, so a caller that stops early gets nothing half converted.
    return d->ended ? d->result : nullptr;
}

PXContentLimits::Limit Conversion::refusal() const
{
    return d->refusal;
}

PXContentLimits::Limit lastRefusal()
{
    return t_lastRefusal;
}

// QFileInfo gives size 0 for a file that does not exist, so a missing file passes; whether it is
// there has to be checked separately.
bool contentWithinLimit(const QString &contentPath)
{
    return QFileInfo(contentPath).size() <= PXContentLimits::kMaxXMindContentBytes;
}

QString nameFromDisplayName(const QString &displayName)
{
    QString name = displayName;
    // The 6 is the length of ".xmind": "plan.xmind" becomes "plan", and a name without it comes
    // back unchanged.
    const qsizetype at = name.indexOf(QLatin1String(".xmind"));
    if (at >= 0)
        name.remove(at, 6);
    return name;
}

} // namespace PXXMindImport
