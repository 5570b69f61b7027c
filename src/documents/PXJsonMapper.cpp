#include "documents/PXJsonMapper.h"

#include "documents/Logging.h"
#include "common/PXLogTextModel.h"
#include "documents/PXDocumentCopy.h"
#include "documents/PXJsonWriter.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipPath.h"
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>
#include <vector>
#include <vector>

namespace {

const QString kContentImage = QStringLiteral("ContentImage");

QVariant flag(bool on)
{
    return QVariant::fromValue<qint64>(on ? 1 : 0);
}

void putText(QVariantMap &object, const QString &key, const QString &text)
{
    if (!text.isNull())
        object.insert(key, text);
}

void putList(QVariantMap &object, const QString &key, const std::optional<QStringList> &list)
{
    if (list)
        object.insert(key, *list);
}

QVariantList colorArray(const Color &color)
{
    double r = 0, g = 0, b = 0, a = 1;
    color.getRGBA(&r, &g, &b, &a);
    return {QVariant::fromValue(float(r * 255.0)), QVariant::fromValue(float(g * 255.0)),
            QVariant::fromValue(float(b * 255.0)), QVariant::fromValue(float(a))};
}

void logException(const QString &reason)
{
    PXLogTextModel::sharedLogTextModel()->logNSException(QStringLiteral("PXFormulaModel"), reason);
}

// The formula objects of a stored formula text; a record that cannot be
// converted is skipped and logged.
QVariantList formulaObjects(const QString &stored)
{
    QVariantList out;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isArray())
        return out;
    const QJsonArray array = doc.array();
    for (const QJsonValue &value : array) {
        if (!value.isObject()) {
            logException(QStringLiteral("formula record is not an object"));
            continue;
        }
        const QJsonObject record = value.toObject();
        const QJsonValue latex = record.value(QStringLiteral("formulaLatex"));
        const QJsonValue location = record.value(QStringLiteral("formulaLocation"));
        if (!latex.isString() || !(location.isString() || location.isDouble())) {
            logException(QStringLiteral("formula record without formulaLatex or formulaLocation"));
            continue;
        }
        QVariantMap formula;
        formula.insert(QStringLiteral("formulaLatex"), latex.toString());
        formula.insert(QStringLiteral("formulaLocation"),
                       location.isString() ? location.toString() : QString::number(qint64(location.toDouble())));
        for (const QString &key : {QStringLiteral("formulaBase64"), QStringLiteral("formulaSvgBase64")}) {
            const QJsonValue v = record.value(key);
            if (v.isString())
                formula.insert(key, v.toString());
        }
        out.append(formula);
    }
    return out;
}

// Copies the node's picture into "image/<id>" of the staging folder.
bool stagePicture(const PXNodeBaseModel &node)
{
    const QString staging = PXZipPath::sharePath()->getTempPath();
    if (staging.isEmpty() || node.contentImage().isNull())
        return false;
    if (!PXStore::isSafeFileComponent(node.identifier()))
        return false;
    const QString folder = staging + QStringLiteral("/image");
    if (!QDir().mkpath(folder))
        return false;
    // A node written twice in one document (the root's side lists repeat
    // its children) is staged once.
    const QString target = folder + QLatin1Char('/') + node.identifier();
    if (QFileInfo::exists(target))
        return true;
    QByteArray bytes;
    const QString stored = node.imagePath();
    if (!stored.isEmpty() && QFileInfo::exists(stored)) {
        QFile file(stored);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    if (bytes.isEmpty()) {
        bytes = PXSqliteModelManager::imageCompressToData(node.contentImage(), true);
        PXStore::console(lcDocuments(), QStringLiteral("%1.modelCustomTransformToDictionary() %2 has no picture file; encoded")
                             .arg(node.className(), node.identifier()));
    }
    if (bytes.isEmpty() || !writeFileAtomically(target, bytes)) {
        PXStore::console(lcDocuments(),
            QStringLiteral("%1 picture of %2 not written to the document").arg(node.className(), node.identifier()));
        return false;
    }
    return true;
}

// ---- reading helpers -------------------------------------------------------

struct PendingPicture
{
    PXNodeModelPtr node;
    QByteArray bytes;
    QImage image;
};

struct ReadContext
{
    bool rejected = false;
    // Pictures are decoded together once the tree is read.
    std::vector<PendingPicture> pictures;

    void decodePictures()
    {
        if (pictures.empty())
            return;
        // Decoded on the shared thread pool; the calling thread takes part.
        QtConcurrent::blockingMap(pictures, [](PendingPicture &p) { p.image = QImage::fromData(p.bytes); });
        for (PendingPicture &p : pictures) {
            p.node->PXNodeBaseModel::setContentImage(p.image);
            PXDocumentCopy::countDecode();
        }
        pictures.clear();
    }
};

std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.isString() ? v.toString() : v.toVariant().toString());
    return out;
}

// "leftNodeIDs" / "rightNodeIDs": an array, or the JSON text of one.
std::optional<QStringList> sideList(const QJsonValue &value)
{
    if (value.isArray())
        return stringList(value);
    if (value.isString()) {
        QStringList out;
        const std::optional<QVariantList> list = PXSqliteModelManager::jsonStringToArray(value.toString());
        if (list)
            for (const QVariant &v : *list)
                out.append(v.toString());
        return out;
    }
    return std::nullopt;
}

bool isNumber(const QJsonValue &v)
{
    return v.isDouble() || v.isBool();
}

quint64 unsignedValue(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    const double d = v.toDouble();
    return d <= 0 ? 0 : quint64(d);
}

qint64 signedValue(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return qint64(v.toDouble());
}

bool flagValue(const QJsonValue &v)
{
    return v.isBool() ? v.toBool() : v.toDouble() != 0;
}

std::optional<Color> colorValue(const QJsonValue &v)
{
    if (!v.isArray())
        return std::nullopt;
    const QJsonArray a = v.toArray();
    if (a.size() != 4)
        return std::nullopt;
    return Color::rgb(a[0].toDouble() / 255.0, a[1].toDouble() / 255.0, a[2].toDouble() / 255.0, a[3].toDouble());
}

// The normalised formula text of a "formulaString" array; none when any
// element cannot be converted.
std::optional<QString> normalisedFormulas(const QJsonArray &array)
{
    QVariantList out;
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject element = value.toObject();
        const QJsonValue latex = element.value(QStringLiteral("formulaLatex"));
        if (!latex.isString())
            return std::nullopt;
        const QJsonValue location = element.value(QStringLiteral("formulaLocation"));
        qint64 index = 0;
        if (location.isDouble()) {
            index = qint64(location.toDouble());
        } else if (location.isString()) {
            index = PXJsonMapper::leadingInteger(location.toString());
        }
        QVariantMap formula;
        formula.insert(QStringLiteral("formulaLatex"), latex.toString());
        formula.insert(QStringLiteral("formulaLocation"), QString::number(index));
        for (const QString &key : {QStringLiteral("formulaBase64"), QStringLiteral("formulaSvgBase64")}) {
            const QJsonValue v = element.value(key);
            if (v.isString())
                formula.insert(key, v.toString());
        }
        out.append(formula);
    }
    return QString::fromUtf8(PXJsonWriter::write(out));
}

PXNodeModelPtr readNode(const QJsonObject &o, ReadContext &ctx);

void readChildren(PXNodeBaseModel &node, const QJsonValue &value, ReadContext &ctx)
{
    if (!value.isArray())
        return;
    PXNodeModelList children;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject()) {
            // A list that holds something other than node objects is not
            // read at all: the node keeps no children.
            PXStore::logError(lcDocuments(), QStringLiteral("childNodeModel is nil"));
            node.PXNodeBaseModel::setSubNodeModels({});
            return;
        }
        PXNodeModelPtr child = readNode(element.toObject(), ctx);
        if (ctx.rejected)
            return;
        if (!child) {
            PXStore::logError(lcDocuments(), QStringLiteral("childNodeModel is nil"));
            continue;
        }
        children.append(child);
    }
    const qsizetype expected = node.subNodeIdentifiers() ? node.subNodeIdentifiers()->size() : 0;
    if (children.size() != expected) {
        PXStore::logError(lcDocuments(), QStringLiteral("children count not equailty(%1)").arg(children.size()));
        PXStore::logInfo(lcDocuments(), QStringLiteral("%1").arg(
            QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))));
    }
    node.PXNodeBaseModel::setSubNodeModels(children);
}

PXNodeModelPtr readNode(const QJsonObject &o, ReadContext &ctx)
{
    const QJsonValue identifier = o.value(QStringLiteral("identifier"));
    if (!identifier.isString() || identifier.toString().isEmpty()) {
        ctx.rejected = true;
        return nullptr;
    }
    auto node = std::make_shared<PXNodeSqliteModel>();
    node->PXNodeBaseModel::setIdentifier(identifier.toString());

    auto text = [&o](const char *key) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString())
            return v.toString();
        return std::nullopt;
    };
    if (auto v = text("parentIdentifier")) node->PXNodeBaseModel::setParentIdentifier(*v);
    if (auto v = text("mapIdentifier")) node->PXNodeBaseModel::setMapIdentifier(*v);
    if (auto v = text("nodeString")) node->PXNodeBaseModel::setNodeString(*v);
    if (auto v = text("contentImageURL")) node->PXNodeBaseModel::setContentImageURL(*v);
    if (auto v = text("link")) node->PXNodeBaseModel::setLink(*v);
    if (auto v = text("lineColor")) node->PXNodeBaseModel::setLineColor(*v);
    if (auto v = text("relativeLocation")) node->PXNodeBaseModel::setRelativeLocation(*v);
    if (auto v = text("textAttributes")) node->PXNodeBaseModel::setTextAttributes(*v);
    if (auto v = text("fgColors")) node->PXNodeBaseModel::setFgColors(*v);
    if (auto v = text("bgColors")) node->PXNodeBaseModel::setBgColors(*v);
    if (auto v = text("markLines")) node->PXNodeBaseModel::setMarkLines(*v);
    if (auto v = text("tables")) node->PXNodeBaseModel::setTables(*v);
    if (auto v = text("formulaString")) node->PXNodeBaseModel::setFormulaString(*v);

    if (auto v = stringList(o.value(QStringLiteral("subNodeIdentifiers")))) node->PXNodeBaseModel::setSubNodeIdentifiers(v);
    if (auto v = stringList(o.value(QStringLiteral("contentMapIdentifiers")))) node->PXNodeBaseModel::setContentMapIdentifiers(v);

    auto number = [&o](const char *key) -> std::optional<QJsonValue> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (isNumber(v))
            return v;
        return std::nullopt;
    };
    if (auto v = number("nodeType")) node->PXNodeBaseModel::setNodeType(unsignedValue(*v));
    if (auto v = number("alignment")) node->PXNodeBaseModel::setAlignment(unsignedValue(*v));
    if (auto v = number("hideSubNode")) node->PXNodeBaseModel::setHideSubNode(flagValue(*v));
    if (auto v = number("borderWidth")) node->PXNodeBaseModel::setBorderWidth(v->toDouble());
    if (auto v = number("borderType")) node->PXNodeBaseModel::setBorderType(qint32(signedValue(*v)));
    if (auto v = number("lineType")) node->PXNodeBaseModel::setLineType(qint32(signedValue(*v)));
    if (auto v = number("frontLineCap")) node->PXNodeBaseModel::setFrontLineCap(qint32(signedValue(*v)));
    if (auto v = number("frontLinePos")) node->PXNodeBaseModel::setFrontLinePos(qint32(signedValue(*v)));
    if (auto v = number("endLineCap")) node->PXNodeBaseModel::setEndLineCap(qint32(signedValue(*v)));
    if (auto v = number("endLinePos")) node->PXNodeBaseModel::setEndLinePos(qint32(signedValue(*v)));
    if (auto v = number("lineThickness")) node->PXNodeBaseModel::setLineThickness(qint32(signedValue(*v)));

    const QJsonValue widths = o.value(QStringLiteral("customContentWidth"));
    if (widths.isObject())
        node->PXNodeBaseModel::setCustomContentWidth(std::make_shared<const QVariantMap>(widths.toObject().toVariantMap()));

    // Read hook.
    node->PXNodeBaseModel::setSourceIdentifier(identifier.toString());
    if (auto v = sideList(o.value(QStringLiteral("leftNodeIDs")))) node->PXNodeBaseModel::setLeftNodeIDs(v);
    if (auto v = sideList(o.value(QStringLiteral("rightNodeIDs")))) node->PXNodeBaseModel::setRightNodeIDs(v);

    const QJsonValue formulas = o.value(QStringLiteral("formulaString"));
    if (formulas.isArray() && !formulas.toArray().isEmpty()) {
        if (std::optional<QString> normalised = normalisedFormulas(formulas.toArray()))
            node->PXNodeBaseModel::setFormulaString(*normalised);
        else
            logException(QStringLiteral("formulaString of %1 cannot be read").arg(identifier.toString()));
    }

    const QJsonValue font = o.value(QStringLiteral("font"));
    if (font.isObject()) {
        const QJsonObject f = font.toObject();
        const QJsonValue name = f.value(QStringLiteral("name"));
        if (name.isString())
            node->PXNodeBaseModel::setFont(FontRef::named(name.toString(), f.value(QStringLiteral("size")).toDouble()));
        else
            node->PXNodeBaseModel::setFont(FontRef::systemFont(14));
    }
    if (auto c = colorValue(o.value(QStringLiteral("borderColor")))) node->PXNodeBaseModel::setBorderColor(c);
    if (auto c = colorValue(o.value(QStringLiteral("contentColor")))) node->PXNodeBaseModel::setContentColor(c);
    if (auto c = colorValue(o.value(QStringLiteral("textColor")))) node->PXNodeBaseModel::setTextColor(c);

    const QJsonValue size = o.value(QStringLiteral("imageSize"));
    if (size.isArray() && size.toArray().size() == 2)
        node->PXNodeBaseModel::setImageSize(QSizeF(size.toArray()[0].toDouble(), size.toArray()[1].toDouble()));

    if (node->nodeType() == 4 || o.value(QStringLiteral("contentImage")).toString() == kContentImage) {
        // The staging folder's look-up refuses identifiers that are not a
        // plain file name, so a document cannot point outside it.
        const QString path = PXZipPath::sharePath()->getImagePath(identifier.toString());
        node->PXNodeBaseModel::setContentImage(QImage());
        if (!path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                ctx.pictures.push_back({node, file.readAll(), QImage()});
        }
    }

    readChildren(*node, o.value(QStringLiteral("subNodeModels")), ctx);
    if (ctx.rejected)
        return nullptr;
    return node;
}

PXMapModelPtr readMap(const QJsonObject &o, ReadContext &ctx)
{
    auto map = std::make_shared<PXMapSqliteModel>();
    auto text = [&o](const char *key) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isString())
            return v.toString();
        return std::nullopt;
    };
    if (auto v = text("identifier")) map->PXMapBaseModel::setIdentifier(*v);
    if (auto v = text("parentIdentifier")) map->PXMapBaseModel::setParentIdentifier(*v);
    if (auto v = text("rootNodeIdentifier")) map->PXMapBaseModel::setRootNodeIdentifier(*v);
    if (auto v = text("workSpaceIdentifier")) map->PXMapBaseModel::setWorkSpaceIdentifier(*v);
    if (auto v = text("name")) map->PXMapBaseModel::setName(*v);
    if (auto v = text("modifyTime")) map->PXMapBaseModel::setModifyTime(*v);
    if (auto v = text("backColor")) map->PXMapBaseModel::setBackColor(*v);
    if (auto v = stringList(o.value(QStringLiteral("childsIdentifiers")))) map->PXMapBaseModel::setChildsIdentifiers(v);
    auto number = [&o](const char *key) -> std::optional<QJsonValue> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (isNumber(v))
            return v;
        return std::nullopt;
    };
    if (auto v = number("type")) map->PXMapBaseModel::setType(unsignedValue(*v));
    if (auto v = number("lineType")) map->PXMapBaseModel::setLineType(unsignedValue(*v));
    if (auto v = number("themeType")) map->PXMapBaseModel::setThemeType(unsignedValue(*v));
    if (auto v = number("layoutType")) map->PXMapBaseModel::setLayoutType(unsignedValue(*v));
    if (auto v = number("skinIndex")) map->PXMapBaseModel::setSkinIndex(signedValue(*v));
    if (auto v = number("expanded")) map->PXMapBaseModel::setExpanded(flagValue(*v));
    if (auto v = number("isFreelayout")) map->PXMapBaseModel::setIsFreelayout(flagValue(*v));

    // Read hook.
    const QJsonValue root = o.value(QStringLiteral("rootNodeModel"));
    if (root.isObject()) {
        PXNodeModelPtr node = readNode(root.toObject(), ctx);
        if (ctx.rejected)
            return nullptr;
        map->PXMapBaseModel::setRootNodeModel(node);
    }
    const QJsonValue children = o.value(QStringLiteral("childFileModels"));
    if (children.isArray()) {
        PXMapModelList list;
        bool wellFormed = true;
        for (const QJsonValue &element : children.toArray()) {
            if (!element.isObject()) {
                wellFormed = false;
                break;
            }
            PXMapModelPtr child = readMap(element.toObject(), ctx);
            if (ctx.rejected)
                return nullptr;
            if (child)
                list.append(child);
        }
        map->PXMapBaseModel::setChildFileModels(wellFormed ? list : PXMapModelList());
    }
    return map;
}

} // namespace

namespace PXJsonMapper {

QVariantMap jsonObjectForNode(const PXNodeBaseModel &node)
{
    QVariantMap o;
    // The flag of the stored-node class, which nothing sets.
    o.insert(QStringLiteral("shouldRefreshData"), flag(false));
    putText(o, QStringLiteral("identifier"), node.identifier());
    putText(o, QStringLiteral("parentIdentifier"), node.parentIdentifier());
    putText(o, QStringLiteral("mapIdentifier"), node.mapIdentifier());
    putList(o, QStringLiteral("subNodeIdentifiers"), node.subNodeIdentifiers());
    putList(o, QStringLiteral("contentMapIdentifiers"), node.contentMapIdentifiers());
    putText(o, QStringLiteral("nodeString"), node.nodeString());
    o.insert(QStringLiteral("nodeType"), QVariant::fromValue<quint64>(node.nodeType()));
    o.insert(QStringLiteral("hideSubNode"), flag(node.hideSubNode()));
    if (const auto widths = node.customContentWidth())
        o.insert(QStringLiteral("customContentWidth"), *widths);
    putText(o, QStringLiteral("contentImageURL"), node.contentImageURL());
    o.insert(QStringLiteral("alignment"), QVariant::fromValue<quint64>(node.alignment()));
    o.insert(QStringLiteral("borderWidth"), node.borderWidth());
    if (!node.subNodeModels().isEmpty()) {
        QVariantList children;
        for (const PXNodeModelPtr &child : node.subNodeModels())
            if (child)
                children.append(jsonObjectForNode(*child));
        o.insert(QStringLiteral("subNodeModels"), children);
    }
    putList(o, QStringLiteral("leftNodeIDs"), node.leftNodeIDs());
    putList(o, QStringLiteral("rightNodeIDs"), node.rightNodeIDs());
    for (const auto &[key, list] : {std::pair{QStringLiteral("leftNodeModels"), &node.leftNodeModels()},
                                    std::pair{QStringLiteral("rightNodeModels"), &node.rightNodeModels()}}) {
        if (list->isEmpty())
            continue;
        QVariantList side;
        for (const PXNodeModelPtr &child : *list)
            if (child)
                side.append(jsonObjectForNode(*child));
        o.insert(key, side);
    }
    putText(o, QStringLiteral("link"), node.link());
    o.insert(QStringLiteral("borderType"), node.borderType());
    o.insert(QStringLiteral("lineType"), node.lineType());
    o.insert(QStringLiteral("frontLineCap"), node.frontLineCap());
    o.insert(QStringLiteral("frontLinePos"), node.frontLinePos());
    o.insert(QStringLiteral("endLineCap"), node.endLineCap());
    o.insert(QStringLiteral("endLinePos"), node.endLinePos());
    o.insert(QStringLiteral("lineThickness"), node.lineThickness());
    putText(o, QStringLiteral("lineColor"), node.lineColor());
    putText(o, QStringLiteral("relativeLocation"), node.relativeLocation());
    putText(o, QStringLiteral("textAttributes"), node.textAttributes());
    putText(o, QStringLiteral("fgColors"), node.fgColors());
    putText(o, QStringLiteral("bgColors"), node.bgColors());
    putText(o, QStringLiteral("markLines"), node.markLines());
    putText(o, QStringLiteral("tables"), node.tables());
    o.insert(QStringLiteral("sourceType"), QVariant::fromValue<quint64>(node.sourceType()));

    // Write hook.
    if (node.borderColor()) o.insert(QStringLiteral("borderColor"), colorArray(*node.borderColor()));
    if (node.contentColor()) o.insert(QStringLiteral("contentColor"), colorArray(*node.contentColor()));
    if (node.textColor()) o.insert(QStringLiteral("textColor"), colorArray(*node.textColor()));
    const QString stored = node.formulaString();
    if (!stored.isEmpty()) {
        const QVariantList formulas = formulaObjects(stored);
        if (formulas.isEmpty())
            o.remove(QStringLiteral("formulaString"));
        else
            o.insert(QStringLiteral("formulaString"), formulas);
    } else if (!stored.isNull()) {
        o.insert(QStringLiteral("formulaString"), QString(QLatin1String("")));
    }
    if (node.font()) {
        QVariantMap font;
        font.insert(QStringLiteral("name"), node.font()->name);
        font.insert(QStringLiteral("size"), QVariant::fromValue(float(node.font()->pointSize)));
        o.insert(QStringLiteral("font"), font);
    }
    const QSizeF size = node.imageSize();
    // A size never set (invalid) counts as no size, like 0 by 0.
    if (size.isValid() && !(size.width() == 0 && size.height() == 0))
        o.insert(QStringLiteral("imageSize"), QVariantList{size.width(), size.height()});
    if (stagePicture(node))
        o.insert(QStringLiteral("contentImage"), kContentImage);
    return o;
}

QVariantMap jsonObjectForMap(const PXMapBaseModel &map)
{
    QVariantMap o;
    putText(o, QStringLiteral("identifier"), map.identifier());
    putText(o, QStringLiteral("parentIdentifier"), map.parentIdentifier());
    putList(o, QStringLiteral("childsIdentifiers"), map.childsIdentifiers());
    putText(o, QStringLiteral("rootNodeIdentifier"), map.rootNodeIdentifier());
    putText(o, QStringLiteral("workSpaceIdentifier"), map.workSpaceIdentifier());
    putText(o, QStringLiteral("name"), map.name());
    o.insert(QStringLiteral("type"), QVariant::fromValue<quint64>(map.type()));
    o.insert(QStringLiteral("lineType"), QVariant::fromValue<quint64>(map.lineType()));
    o.insert(QStringLiteral("themeType"), QVariant::fromValue<quint64>(map.themeType()));
    o.insert(QStringLiteral("layoutType"), QVariant::fromValue<quint64>(map.layoutType()));
    o.insert(QStringLiteral("expanded"), flag(map.expanded()));
    putText(o, QStringLiteral("modifyTime"), map.modifyTime());
    if (!map.childFileModels().isEmpty()) {
        QVariantList children;
        for (const PXMapModelPtr &child : map.childFileModels())
            if (child)
                children.append(jsonObjectForMap(*child));
        o.insert(QStringLiteral("childFileModels"), children);
    }
    if (const PXNodeModelPtr root = map.rootNodeModel())
        o.insert(QStringLiteral("rootNodeModel"), jsonObjectForNode(*root));
    o.insert(QStringLiteral("skinIndex"), QVariant::fromValue<qint64>(map.skinIndex()));
    o.insert(QStringLiteral("isFreelayout"), flag(map.isFreelayout()));
    putText(o, QStringLiteral("backColor"), map.backColor());
    o.insert(QStringLiteral("sourceType"), QVariant::fromValue<quint64>(map.sourceType()));
    return o;
}

int jsonNesting(const QByteArray &json, int stopAbove)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > stopAbove)
                return deepest;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

int nodeTreeDepth(const PXMapModelPtr &map)
{
    if (!map)
        return 0;
    int deepest = 0;
    QSet<const PXNodeBaseModel *> seen;
    for (const PXMapModelPtr &record : map->getAllSubModel()) {
        if (!record)
            continue;
        std::vector<std::pair<const PXNodeBaseModel *, int>> stack;
        if (const PXNodeModelPtr root = record->rootNodeModel())
            stack.push_back({root.get(), 1});
        while (!stack.empty()) {
            const auto [node, level] = stack.back();
            stack.pop_back();
            if (seen.contains(node))
                continue;
            seen.insert(node);
            deepest = std::max(deepest, level);
            for (const PXNodeModelPtr &child : node->subNodeModels())
                if (child)
                    stack.push_back({child.get(), level + 1});
        }
    }
    return deepest;
}

QByteArray jsonDataForMap(const PXMapModelPtr &map)
{
    if (!map)
        return {};
    if (nodeTreeDepth(map) > kMaxNodeDepth) {
        PXStore::logError(QStringLiteral("%1 has nodes nested deeper than %2 levels; not written")
                              .arg(map->identifier())
                              .arg(kMaxNodeDepth));
        return {};
    }
    return PXJsonWriter::write(jsonObjectForMap(*map));
}

PXNodeModelPtr nodeFromJsonObject(const QJsonObject &object)
{
    ReadContext ctx;
    PXNodeModelPtr node = readNode(object, ctx);
    if (ctx.rejected)
        return nullptr;
    ctx.decodePictures();
    return node;
}

PXMapModelPtr mapFromJsonObject(const QJsonObject &object)
{
    ReadContext ctx;
    PXMapModelPtr map = readMap(object, ctx);
    if (ctx.rejected)
        return nullptr;
    ctx.decodePictures();
    return map;
}

PXMapModelPtr mapFromJsonData(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return nullptr;
    return mapFromJsonObject(doc.object());
}

qint64 leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

bool writeMapModelToJson(const PXMapModelPtr &map, const QString &path)
{
    if (!map || path.isEmpty())
        return false;
    const QByteArray data = jsonDataForMap(map);
    if (data.isEmpty())
        return false;
    return writeFileAtomically(path, data);
}

} // namespace PXJsonMapper

PXMapModelPtr readMapModelFromJson(const QByteArray &json)
{
    if (json.isEmpty())
        return nullptr;
    // Refused at the edge: a tree deeper than documents may hold.
    if (PXJsonMapper::jsonNesting(json, PXJsonMapper::kMaxJsonNesting) > PXJsonMapper::kMaxJsonNesting) {
        PXStore::logError(QStringLiteral("document nested deeper than %1 node levels").arg(PXJsonMapper::kMaxNodeDepth));
        return nullptr;
    }
    PXMapModelPtr map = PXJsonMapper::mapFromJsonData(json);
    if (!map) {
        PXStore::logError(lcDocuments(), QStringLiteral("fail to deserilaize file json"));
        return nullptr;
    }
    if (PXJsonMapper::nodeTreeDepth(map) > PXJsonMapper::kMaxNodeDepth) {
        PXStore::logError(QStringLiteral("document nested deeper than %1 node levels").arg(PXJsonMapper::kMaxNodeDepth));
        return nullptr;
    }
    map->buildContentMapModel(map);
    // Pictures travel beside the copy: a read node's picture is the one in
    // the document, never a local picture file that carries its document
    // identifier, and copying touches no picture file.
    const PXDocumentCopy::DocumentPictures pictures = PXDocumentCopy::takeDocumentPictures(map);
    PXMapModelPtr copy = PXMapSqliteModel::modelWithModel(map);
    if (!copy) {
        PXStore::logError(lcDocuments(), QStringLiteral("fail to copy file<%1>").arg(map->identifier()));
        return nullptr;
    }
    copy->buildRelationship();
    PXDocumentCopy::giveDocumentPictures(copy, pictures);
    return copy;
}
