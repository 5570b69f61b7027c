/*
 * Converts projects and maps between three shapes: the local models, the service models and the
 * JSON forms exchanged with the cloud service. The formOf methods write a form straight from a
 * local model, fromJson reads one into a service model, and sqliteModel turns that into a local
 * model. Reading goes through the lenient helpers at the top, which accept numbers sent as text
 * and lists sent as JSON text, and fall back to an empty value rather than fail. The static
 * collectors at the end flatten a tree of maps into a list, starting from a stored identifier or
 * from models already in memory.
 */
#include "cloud/PXServiceModels.h"

#include "cloud/Logging.h"
#include "cloud/PreorderWalk.h"
#include "common/PXColorUtil.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace {

// An empty text leaves its key out of the form. The reading side turns a missing key into an empty
// text again, so nothing is lost on the way.
void putText(QJsonObject &o, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        o.insert(key, value);
}

void putList(QJsonObject &o, const QString &key, const std::optional<QStringList> &list)
{
    // Unlike an empty text, an empty list is written, as []. Only an unset list drops the key, so
    // the reader can tell "no children" from "not stated".
    if (list)
        o.insert(key, QJsonArray::fromStringList(*list));
}

// Gives a number as its shortest text, so 3 becomes "3" and 2.5 becomes "2.5". A missing key,
// null, bool, array or object gives an empty text.
QString text(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return {};
}

// Fractions are cut toward zero, so 2.9 gives 2. Text must be a whole number once trimmed: " 12 "
// gives 12, while "1.5" or "abc" gives 0, the same as a missing key.
qint64 number(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isDouble())
        return qint64(v.toDouble());
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString())
        return v.toString().trimmed().toLongLong();
    return 0;
}

// A list sent as an array or as JSON text; nothing when neither gives one.
std::optional<QStringList> listOf(const QJsonValue &v)
{
    if (v.isArray())
        return PXServiceForms::textList(v.toArray());
    if (v.isString()) {
        const auto parsed = PXServiceForms::stringToJSON(v.toString());
        // Text that does not parse counts as an empty list, not as unset, so the caller still
        // stores it. Only a value that is neither array nor text leaves the list unset.
        return parsed ? PXServiceForms::textList(*parsed) : QStringList();
    }
    return std::nullopt;
}

// Reads a row of `table` by identifier on the project database's queue.
template <typename Model>
std::shared_ptr<Model> readRow(const QString &table, const QString &identifier)
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    if (!manager || !manager->queue() || identifier.isEmpty())
        return nullptr;
    std::shared_ptr<Model> model;
    // The block captures the locals by reference and the result is returned right after, so this
    // depends on inDatabase finishing the block before it returns.
    manager->queue()->inDatabase([&](PXDatabase *db) {
        if (!db || !db->open())
            return;
        // A placeholder can't stand for a table name, so that is spliced into the statement and
        // must come from the code, never from input. The identifier is bound as a value.
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(table), {identifier});
        while (rs && rs->next()) {
            if (rs->stringForColumn(QStringLiteral("identifier")).isEmpty())
                continue;
            model = std::make_shared<Model>();
            model->initWithResult(*rs);
            // The first usable row wins, and further rows with the same identifier are ignored.
            // Without one the result stays null.
            break;
        }
    });
    return model;
}

} // namespace

// ---- text conversions --------------------------------------------------------

std::optional<QJsonArray> PXServiceForms::stringToJSON(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    // Wrapping in brackets lets a bare value at the top parse.
    QJsonParseError error;
    // Exactly one value must remain inside the added brackets. The text "a","b" (quotes included)
    // becomes an array of two and is refused, and a blank text becomes an array of none and is
    // refused too.
    const QJsonDocument document = QJsonDocument::fromJson((QLatin1Char('[') + text + QLatin1Char(']')).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    const QJsonValue value = document.array().first();
    // An array is handed back without the added brackets, so ["a","b"] keeps its two entries. A
    // lone text or object stays wrapped as an array of one, and a bare number, bool or null gives
    // nothing.
    if (value.isArray())
        return value.toArray();
    if (value.isString() || value.isObject())
        return QJsonArray{value};
    return std::nullopt;
}

// Entries that are neither text nor number are dropped, so the result can be shorter than the
// array: ["a", 2, true] gives "a" and "2".
QStringList PXServiceForms::textList(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &v : array) {
        if (v.isString())
            out.append(v.toString());
        else if (v.isDouble())
            out.append(QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest));
    }
    return out;
}

// ---- project form ---------------------------------------------------------------

const QStringList &PXServiceSpaceModel::textKeys()
{
    static const QStringList keys{"identifier", "name", "rootFileIdentifier", "lastOpenFileID"};
    return keys;
}

const QStringList &PXServiceSpaceModel::numberKeys()
{
    static const QStringList keys{"shouldUpdateData", "logDebug", "sourceType"};
    return keys;
}

QJsonObject PXServiceSpaceModel::formOf(const PXSpaceBaseModel &project)
{
    // Only the plain copy's fields travel: no modify time, no models.
    const auto copy = PXSpaceBaseModel::createByModel(project);
    QJsonObject o;
    putText(o, QStringLiteral("identifier"), copy->identifier());
    putText(o, QStringLiteral("name"), copy->name());
    putText(o, QStringLiteral("rootFileIdentifier"), copy->rootFileIdentifier());
    putText(o, QStringLiteral("lastOpenFileID"), copy->lastOpenFileID());
    // These keys go out as 0 whatever the project holds, and fromJson doesn't read them back.
    for (const QString &key : numberKeys())
        o.insert(key, 0);
    return o;
}

std::shared_ptr<PXServiceSpaceModel> PXServiceSpaceModel::fromJson(const QJsonObject &form)
{
    auto model = std::make_shared<PXServiceSpaceModel>();
    model->setIdentifier(text(form, QStringLiteral("identifier")));
    // The qualified call runs the base setter itself, even where a derived class has its own
    // version of it. The other qualified setters below work the same way.
    model->PXSpaceBaseModel::setName(text(form, QStringLiteral("name")));
    model->PXSpaceBaseModel::setRootFileIdentifier(text(form, QStringLiteral("rootFileIdentifier")));
    model->PXSpaceBaseModel::setLastOpenFileID(text(form, QStringLiteral("lastOpenFileID")));
    model->setModifyTime(text(form, QStringLiteral("modifyTime")));
    // Must come after modifyTime is set, because a non-empty upload time replaces it: "5" and then
    // "9" leaves "9".
    const QString uploadTime = text(form, QStringLiteral("uploadTime"));
    if (!uploadTime.isEmpty())
        model->setModifyTime(uploadTime);
    // The root map is optional. Anything but an object leaves m_rootFileForm as it was
    // constructed.
    const QJsonValue root = form.value(QStringLiteral("rootFileModel"));
    if (root.isObject())
        model->m_rootFileForm = PXServiceMapModel::fromJson(root.toObject());
    return model;
}

// Neither the modify time nor the root map form is carried over, so a caller that needs them has
// to take them from this object.
std::shared_ptr<PXWorkSpaceModel> PXServiceSpaceModel::sqliteModel() const
{
    auto model = std::make_shared<PXWorkSpaceModel>();
    model->setShouldUpdateData(false);
    model->setIdentifier(identifier());
    model->PXSpaceBaseModel::setRootFileIdentifier(rootFileIdentifier());
    model->PXSpaceBaseModel::setName(name());
    model->PXSpaceBaseModel::setLastOpenFileID(lastOpenFileID());
    model->setSourceType(3);
    return model;
}

// ---- map form ---------------------------------------------------------------------

const QStringList &PXServiceMapModel::textKeys()
{
    // The child list is missing here because it travels as an array under kChildsKey, not as text.
    static const QStringList keys{"identifier", "parentIdentifier", "rootNodeIdentifier", "workSpaceIdentifier",
                                  "name", "modifyTime", "backColor"};
    return keys;
}

const QStringList &PXServiceMapModel::numberKeys()
{
    static const QStringList keys{"type", "lineType", "themeType", "layoutType", "skinIndex", "expanded",
                                  "isFreelayout", "shouldUpdateData", "logDebug", "sourceType"};
    return keys;
}

QJsonObject PXServiceMapModel::formOf(const PXMapBaseModel &m)
{
    QJsonObject o;
    putText(o, QStringLiteral("identifier"), m.identifier());
    putText(o, QStringLiteral("parentIdentifier"), m.parentIdentifier());
    putList(o, kChildsKey, m.childsIdentifiers());
    putText(o, QStringLiteral("rootNodeIdentifier"), m.rootNodeIdentifier());
    putText(o, QStringLiteral("workSpaceIdentifier"), m.workSpaceIdentifier());
    putText(o, QStringLiteral("name"), m.name());
    putText(o, QStringLiteral("modifyTime"), m.modifyTime());
    putText(o, QStringLiteral("backColor"), m.backColor());
    // The casts select QJsonValue's signed 64-bit constructor, as it has none for unsigned 64-bit
    // values.
    o.insert(QStringLiteral("type"), qint64(m.type()));
    o.insert(QStringLiteral("lineType"), qint64(m.lineType()));
    o.insert(QStringLiteral("themeType"), qint64(m.themeType()));
    o.insert(QStringLiteral("layoutType"), qint64(m.layoutType()));
    o.insert(QStringLiteral("skinIndex"), m.skinIndex());
    o.insert(QStringLiteral("expanded"), m.expanded() ? 1 : 0);
    o.insert(QStringLiteral("isFreelayout"), m.isFreelayout() ? 1 : 0);
    o.insert(QStringLiteral("shouldUpdateData"), 0);
    o.insert(QStringLiteral("logDebug"), 0);
    o.insert(QStringLiteral("sourceType"), 0);
    return o;
}

PXServiceMapModelPtr PXServiceMapModel::fromJson(const QJsonObject &form)
{
    auto m = std::make_shared<PXServiceMapModel>();
    m->setIdentifier(text(form, QStringLiteral("identifier")));
    m->PXMapBaseModel::setParentIdentifier(text(form, QStringLiteral("parentIdentifier")));
    // Without a usable list the setter isn't called, so the children stay unset instead of
    // becoming empty.
    if (const auto children = listOf(form.value(kChildsKey)))
        m->PXMapBaseModel::setChildsIdentifiers(*children);
    m->PXMapBaseModel::setRootNodeIdentifier(text(form, QStringLiteral("rootNodeIdentifier")));
    m->PXMapBaseModel::setWorkSpaceIdentifier(text(form, QStringLiteral("workSpaceIdentifier")));
    m->PXMapBaseModel::setName(text(form, QStringLiteral("name")));
    m->setModifyTime(text(form, QStringLiteral("modifyTime")));
    m->setBackColor(text(form, QStringLiteral("backColor")));
    m->PXMapBaseModel::setType(quint64(number(form, QStringLiteral("type"))));
    m->PXMapBaseModel::setLineType(quint64(number(form, QStringLiteral("lineType"))));
    m->PXMapBaseModel::setThemeType(quint64(number(form, QStringLiteral("themeType"))));
    m->PXMapBaseModel::setLayoutType(quint64(number(form, QStringLiteral("layoutType"))));
    m->PXMapBaseModel::setSkinIndex(number(form, QStringLiteral("skinIndex")));
    // Any number other than 0 counts as true, and number() also lets a JSON true through as 1.
    m->PXMapBaseModel::setExpanded(number(form, QStringLiteral("expanded")) != 0);
    m->setIsFreelayout(number(form, QStringLiteral("isFreelayout")) != 0);
    // The server's upload time wins over every other key.
    const QString uploadTime = text(form, QStringLiteral("uploadTime"));
    if (!uploadTime.isEmpty())
        m->setModifyTime(uploadTime);
    return m;
}

PXMapModelPtr PXServiceMapModel::sqliteModel() const
{
    auto m = std::make_shared<PXMapSqliteModel>();
    m->setShouldUpdateData(false);
    m->setIdentifier(identifier());
    m->setParentIdentifier(parentIdentifier());
    m->setChildsIdentifiers(childsIdentifiers());
    m->setRootNodeIdentifier(rootNodeIdentifier());
    m->setWorkSpaceIdentifier(workSpaceIdentifier());
    m->setName(name());
    m->setType(type());
    m->setLineType(lineType());
    m->setThemeType(themeType());
    m->setLayoutType(layoutType());
    m->setExpanded(expanded());
    m->setSkinIndex(skinIndex());
    m->setModifyTime(modifyTime());
    // backColor and isFreelayout aren't set by name above, so they reach the new model only as far
    // as copyTo carries them.
    copyTo(m.get());
    // Set after copyTo so that the value 3 stands whatever copyTo writes.
    m->setSourceType(3);
    return m;
}

PXServiceMapModelPtr PXServiceMapModel::createByModel(const PXMapBaseModel *model)
{
    if (!model)
        return nullptr;
    auto m = std::make_shared<PXServiceMapModel>();
    m->setIdentifier(model->identifier());
    m->PXMapBaseModel::setParentIdentifier(model->parentIdentifier());
    m->PXMapBaseModel::setChildsIdentifiers(model->childsIdentifiers());
    m->PXMapBaseModel::setRootNodeIdentifier(model->rootNodeIdentifier());
    m->PXMapBaseModel::setWorkSpaceIdentifier(model->workSpaceIdentifier());
    m->PXMapBaseModel::setName(model->name());
    m->PXMapBaseModel::setType(model->type());
    m->PXMapBaseModel::setLineType(model->lineType());
    m->PXMapBaseModel::setThemeType(model->themeType());
    m->PXMapBaseModel::setLayoutType(model->layoutType());
    m->PXMapBaseModel::setExpanded(model->expanded());
    m->PXMapBaseModel::setSkinIndex(model->skinIndex());
    m->setModifyTime(model->modifyTime());
    model->copyTo(m.get());
    return m;
}

// Gives null for an empty identifier, an unknown one or a database that can't be opened, and
// callers can't tell these apart.
PXServiceMapModelPtr PXServiceMapModel::modelWithIdentifier(const QString &identifier)
{
    return readRow<PXServiceMapModel>(QStringLiteral("t1_file"), identifier);
}

QList<PXServiceMapModelPtr> PXServiceMapModel::getMapModelsWithIdentifier(const QString &identifier)
{
    QList<PXServiceMapModelPtr> out;
    // A map is appended before its children are returned to the walk, so a parent precedes the
    // maps reached through it. A child without a row ends only its own branch. Each map is read in
    // a separate turn on the queue, so a change made between two reads can show in the list.
    walkPreorder(identifier, [](const QString &id) { return id; }, [&](const QString &id) {
        const PXServiceMapModelPtr m = id.isEmpty() ? nullptr : modelWithIdentifier(id);
        if (!m)
            return QStringList();
        out.append(m);
        return m->childsIdentifiers().value_or(QStringList());
    });
    return out;
}

QList<PXServiceMapModelPtr> PXServiceMapModel::getMapModelsWithSqliteModel(const PXMapModelPtr &model)
{
    QList<PXServiceMapModelPtr> out;
    // Maps are told apart here by object address, not by identifier as in the walk over stored
    // rows. The database is not queried directly; the children come from the models.
    walkPreorder(model, [](const PXMapModelPtr &m) { return static_cast<const PXMapBaseModel *>(m.get()); },
                 [&](const PXMapModelPtr &m) {
                     if (!m)
                         return PXMapModelList();
                     out.append(createByModel(m.get()));
                     return m->childFileModels();
                 });
    return out;
}

QList<PXServiceNodeModelPtr> PXServiceMapModel::getNodeModelsWithSqliteModel(const PXMapModelPtr &model)
{
    QList<PXServiceNodeModelPtr> out;
    walkPreorder(model, [](const PXMapModelPtr &m) { return static_cast<const PXMapBaseModel *>(m.get()); },
                 [&](const PXMapModelPtr &m) {
                     if (!m)
                         return PXMapModelList();
                     // A map without a root node adds no nodes, but its child maps are still
                     // visited. The nodes of a map come before those of the maps below it.
                     if (m->rootNodeModel())
                         out += PXServiceNodeModel::getModelsWithSqliteModel(m->rootNodeModel());
                     return m->childFileModels();
                 });
    return out;
}
