// The node transfer form: writing, reading, conversions and gathering.
#include "cloud/PXServiceModels.h"
#include "cloud/PreorderWalk.h"

#include "cloud/Logging.h"
#include "common/PXColorUtil.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>

namespace {

// These four keys stay out of the shared key tables because each value has its own conversion. The
// image address key is only read, by fromJson; formOf does not write it.
const QString kFont = QStringLiteral("font");
const QString kImageSize = QStringLiteral("imageSize");
const QString kMutiContentWidth = QStringLiteral("mutiContentWidth");
const QString kImageUrl = QStringLiteral("imageUrl");

// Gives empty text for a missing key and for a value of another type alike, so a caller that must
// tell them apart has to ask contains() first. Numbers are not converted: 12 reads as empty, "12"
// as 12.
QString formText(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// Takes a number, a flag or a text of digits, since a sender may use any of them. A number loses
// its fraction (2.9 gives 2), but the text "2.9" is no whole number and gives 0, as does a missing
// key.
qint64 formNumber(const QJsonObject &o, const QString &key)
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

// Keeps "no list" and "empty list" apart. A missing key or a value that is neither array nor text
// gives nothing, and the caller leaves the field unset; text that does not parse gives a list that
// is set but empty.
std::optional<QStringList> formListOf(const QJsonValue &v)
{
    if (v.isArray())
        return PXServiceForms::textList(v.toArray());
    if (v.isString()) {
        const auto parsed = PXServiceForms::stringToJSON(v.toString());
        return parsed ? PXServiceForms::textList(*parsed) : QStringList();
    }
    return std::nullopt;
}

// Left and right child lists: JSON text of an array (arrays accepted too);
// anything else an empty list.
QStringList sideList(const QJsonValue &v)
{
    if (v.isArray())
        return PXServiceForms::textList(v.toArray());
    // Stricter than formListOf: a single JSON text or object inside the string is not wrapped into
    // a list here, it ends as an empty one.
    if (v.isString()) {
        const QJsonDocument d = QJsonDocument::fromJson(v.toString().toUtf8());
        if (d.isArray())
            return PXServiceForms::textList(d.array());
    }
    return {};
}

// "{w, h}": one leading "{" and one trailing "}" dropped when both are
// there, split at ","; first and last part, cut to whole numbers.
QSizeF sizeFromForm(const QString &t)
{
    // "{120.7, 80}" becomes 120 by 80. Without a comma the first and last part are the same, so
    // "64" gives 64 by 64. A split returns at least one part even for empty text, so first() and
    // last() have something to read; a part that is no number counts as 0.
    QString s = t;
    if (s.startsWith(QLatin1Char('{')) && s.endsWith(QLatin1Char('}')))
        s = s.mid(1, s.size() - 2);
    const QStringList parts = s.split(QLatin1Char(','));
    const double w = std::trunc(parts.first().trimmed().toDouble());
    const double h = std::trunc(parts.last().trimmed().toDouble());
    return QSizeF(w, h);
}

// Accepts the font as an object or as JSON text of one. No object in the end means no font, which
// the caller stores as an unset font.
std::optional<FontRef> fontFromForm(const QJsonValue &value)
{
    QJsonValue v = value;
    if (v.isString()) {
        // stringToJSON wraps a single object in an array, so the object is taken back out as the
        // first element. An empty array has no first element and must be caught before.
        const auto parsed = PXServiceForms::stringToJSON(v.toString());
        v = parsed && !parsed->isEmpty() ? parsed->first() : QJsonValue();
    }
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue size = o.value(QStringLiteral("size"));
    const double points = size.isString() ? size.toString().toDouble() : size.toDouble();
    // The size goes through single precision on purpose of the cast: 12.1 is kept as about
    // 12.1000004, so compare sizes with a tolerance.
    return FontRef::named(o.value(QStringLiteral("name")).toString(), double(float(points)));
}

// Loads one row of t1_node into whichever node class the caller names. Nothing comes back when the
// store is not ready, the identifier is empty or no row matches.
template <typename Model>
std::shared_ptr<Model> readNodeRow(const QString &identifier)
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    if (!manager || !manager->queue() || identifier.isEmpty())
        return nullptr;
    std::shared_ptr<Model> model;
    // The block fills the local variable by reference, and the value is returned right after the
    // call, so this relies on inDatabase running the block to its end before it returns.
    manager->queue()->inDatabase([&](PXDatabase *db) {
        if (!db || !db->open())
            return;
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from t1_node where identifier = ?"), {identifier});
        while (rs && rs->next()) {
            // A row whose identifier column is empty is passed over; the first usable row ends the
            // loop, so further rows with the same identifier are ignored.
            if (rs->stringForColumn(QStringLiteral("identifier")).isEmpty())
                continue;
            model = std::make_shared<Model>();
            model->initWithResult(*rs);
            break;
        }
    });
    return model;
}

} // namespace

// The order is part of the contract: formOf pairs entry i with entry i of its own value array. A
// new key needs a value at the same place there, and a line in fromJson, which reads by literal
// name and not through this table.
const QStringList &PXServiceNodeModel::textKeys()
{
    static const QStringList keys{"identifier", "parentIdentifier", "mapIdentifier", "nodeString", "formulaString",
                                  "contentImageURL", "link", "lineColor", "relativeLocation", "textAttributes",
                                  "fgColors", "bgColors", "markLines", "tables"};
    return keys;
}

// Same order as the list array in formOf. On reading, the first two keys go through formListOf and
// the last two through sideList, which treat odd values differently.
const QStringList &PXServiceNodeModel::listKeys()
{
    static const QStringList keys{"subNodeIdentifiers", "contentMapIdentifiers", "leftNodeIDs", "rightNodeIDs"};
    return keys;
}

// Same order as the number array in formOf. The last three keys are written but fromJson does not
// read them back.
const QStringList &PXServiceNodeModel::numberKeys()
{
    static const QStringList keys{"nodeType", "hideSubNode", "alignment", "borderWidth", "borderType", "lineType",
                                  "frontLineCap", "frontLinePos", "endLineCap", "endLinePos", "lineThickness",
                                  "shouldRefreshData", "logDebug", "sourceType"};
    return keys;
}

// Both directions use the positions: 0 is the text colour, 1 the border colour, 2 the content
// colour. Reordering the table alone would swap colours.
const QStringList &PXServiceNodeModel::colourKeys()
{
    static const QStringList keys{"textColor", "borderColor", "contentColor"};
    return keys;
}

const QList<std::pair<QString, QString>> &PXServiceNodeModel::customWidthKeys()
{
    static const QList<std::pair<QString, QString>> keys{
        {QStringLiteral("VerticalCustomWidth"), QStringLiteral("VertiLayout")},
        {QStringLiteral("HorizentalCustomWidth"), QStringLiteral("HoriLayout")},
        {QStringLiteral("ClassicCustomWidth"), QStringLiteral("Classical")},
    };
    return keys;
}

// Renames and filters in one go: {VerticalCustomWidth: 300} becomes {VertiLayout: 300}, and a key
// outside the table is dropped. A map that already has cloud names therefore comes out empty.
QVariantMap PXServiceNodeModel::cloudWidths(const QVariantMap &local)
{
    QVariantMap out;
    for (const auto &[localKey, cloudKey] : customWidthKeys())
        if (local.contains(localKey))
            out.insert(cloudKey, local.value(localKey));
    return out;
}

// The inverse of cloudWidths, with the same filter, so widths under the known keys survive a round
// trip with their values untouched.
QVariantMap PXServiceNodeModel::localWidths(const QVariantMap &cloud)
{
    QVariantMap out;
    for (const auto &[localKey, cloudKey] : customWidthKeys())
        if (cloud.contains(cloudKey))
            out.insert(localKey, cloud.value(cloudKey));
    return out;
}

std::optional<QJsonObject> PXServiceNodeModel::dictionaryWithJsonString(const QString &t)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(t.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCInfo(lcCloud).noquote() << QStringLiteral("json解析失败：%1").arg(error.errorString());
        return std::nullopt;
    }
    // A JSON array parses without an error, so it needs this second check; it is logged with the
    // same prefix.
    if (!document.isObject()) {
        qCInfo(lcCloud).noquote() << QStringLiteral("json解析失败：%1").arg(QStringLiteral("not an object"));
        return std::nullopt;
    }
    return document.object();
}

// The widths come as a separate argument, under their local names, because the transfer copy keeps
// them in a field the base node does not have. Unset widths leave the key out.
QJsonObject PXServiceNodeModel::formOf(const PXNodeBaseModel &n, const std::optional<QVariantMap> &widths)
{
    QJsonObject o;
    // Value i belongs to textKeys()[i]. The loop runs to the size of the key table, so an array
    // shorter than the table would be read past its end.
    const QString texts[] = {n.identifier(), n.parentIdentifier(), n.mapIdentifier(), n.nodeString(),
                             n.formulaString(), n.contentImageURL(), n.link(), n.lineColor(),
                             n.relativeLocation(), n.textAttributes(), n.fgColors(), n.bgColors(),
                             n.markLines(), n.tables()};
    for (qsizetype i = 0; i < textKeys().size(); ++i)
        if (!texts[i].isEmpty())
            o.insert(textKeys()[i], texts[i]);
    // Pointers to the optionals avoid copying the lists. An unset list is left out, while a set
    // but empty one is written as [], so the receiver can tell a node without the list from one
    // whose list was emptied.
    const std::optional<QStringList> *lists[] = {&n.subNodeIdentifiers(), &n.contentMapIdentifiers(),
                                                 &n.leftNodeIDs(), &n.rightNodeIDs()};
    for (qsizetype i = 0; i < listKeys().size(); ++i)
        if (*lists[i])
            o.insert(listKeys()[i], QJsonArray::fromStringList(**lists[i]));
    // Value i belongs to numberKeys()[i]; the fixed zeros fall on borderWidth and on the last
    // three keys. Unlike texts and lists, a zero is written and not skipped.
    const qint64 numbers[] = {qint64(n.nodeType()), n.hideSubNode() ? 1 : 0, qint64(n.alignment()), 0,
                              n.borderType(), n.lineType(), n.frontLineCap(), n.frontLinePos(), n.endLineCap(),
                              n.endLinePos(), n.lineThickness(), 0, 0, 0};
    for (qsizetype i = 0; i < numberKeys().size(); ++i)
        o.insert(numberKeys()[i], numbers[i]);
    const std::optional<Color> *colours[] = {&n.textColor(), &n.borderColor(), &n.contentColor()};
    for (qsizetype i = 0; i < colourKeys().size(); ++i) {
        if (!*colours[i])
            continue;
        // A colour that has no hex text is left out, just like an unset one.
        if (const auto hex = PXColorUtil::hexStringWithAlpha(**colours[i]))
            o.insert(colourKeys()[i], *hex);
    }
    if (n.font())
        o.insert(kFont, QJsonObject{{QStringLiteral("name"), n.font()->name}, {QStringLiteral("size"), n.font()->pointSize}});
    // A node without a picture has no size (Qt's null size is -1 by -1).
    if (n.imageSize().width() > 0 || n.imageSize().height() > 0)
        o.insert(kImageSize, PXNodeBaseModel::sizeText(n.imageSize()));
    if (widths) {
        // The widths travel as JSON text inside the form, not as a nested object:
        // {ClassicCustomWidth: 200} is sent as the text {"Classical":200}. fromJson turns such
        // text back into local names. Set widths without a known key give the text {}.
        const QJsonObject cloud = QJsonObject::fromVariantMap(cloudWidths(*widths));
        o.insert(kMutiContentWidth, QString::fromUtf8(QJsonDocument(cloud).toJson(QJsonDocument::Compact)));
    }
    return o;
}

// Builds a transfer node from a form that may be incomplete. Missing texts and numbers become
// empty and 0, whereas lists, font, colours, size and widths are set only when the form has them.
// Calls qualified with PXNodeBaseModel run the base setter directly, without virtual dispatch.
PXServiceNodeModelPtr PXServiceNodeModel::fromJson(const QJsonObject &form)
{
    auto n = std::make_shared<PXServiceNodeModel>();
    n->setIdentifier(formText(form, QStringLiteral("identifier")));
    n->PXNodeBaseModel::setParentIdentifier(formText(form, QStringLiteral("parentIdentifier")));
    n->PXNodeBaseModel::setMapIdentifier(formText(form, QStringLiteral("mapIdentifier")));
    n->PXNodeBaseModel::setNodeString(formText(form, QStringLiteral("nodeString")));
    n->PXNodeBaseModel::setFormulaString(formText(form, QStringLiteral("formulaString")));
    n->setContentImageURL(formText(form, QStringLiteral("contentImageURL")));
    n->setLink(formText(form, QStringLiteral("link")));
    n->setLineColor(formText(form, QStringLiteral("lineColor")));
    n->setRelativeLocation(formText(form, QStringLiteral("relativeLocation")));
    n->setTextAttributes(formText(form, QStringLiteral("textAttributes")));
    n->setFgColors(formText(form, QStringLiteral("fgColors")));
    n->setBgColors(formText(form, QStringLiteral("bgColors")));
    n->setMarkLines(formText(form, QStringLiteral("markLines")));
    n->setTables(formText(form, QStringLiteral("tables")));
    n->PXNodeBaseModel::setNodeType(quint64(formNumber(form, QStringLiteral("nodeType"))));
    // Any number other than 0 hides the children, so 1, true and "1" all work.
    n->PXNodeBaseModel::setHideSubNode(formNumber(form, QStringLiteral("hideSubNode")) != 0);
    n->PXNodeBaseModel::setAlignment(quint64(formNumber(form, QStringLiteral("alignment"))));
    n->setBorderWidth(double(formNumber(form, QStringLiteral("borderWidth"))));
    n->setBorderType(qint32(formNumber(form, QStringLiteral("borderType"))));
    n->setLineType(qint32(formNumber(form, QStringLiteral("lineType"))));
    n->setFrontLineCap(qint32(formNumber(form, QStringLiteral("frontLineCap"))));
    n->setFrontLinePos(qint32(formNumber(form, QStringLiteral("frontLinePos"))));
    n->setEndLineCap(qint32(formNumber(form, QStringLiteral("endLineCap"))));
    n->setEndLinePos(qint32(formNumber(form, QStringLiteral("endLinePos"))));
    n->setLineThickness(qint32(formNumber(form, QStringLiteral("lineThickness"))));

    // Must come after contentImageURL was read, because a present image address replaces it, even
    // when it is empty or not a text.
    if (form.contains(kImageUrl)) {
        n->m_imageUrl = formText(form, kImageUrl);
        n->setContentImageURL(n->m_imageUrl);
    }
    // The check keeps an absent list unset; assigning an empty list instead would make formOf
    // write [] for a node that had none.
    if (const auto children = formListOf(form.value(QStringLiteral("subNodeIdentifiers"))))
        n->PXNodeBaseModel::setSubNodeIdentifiers(*children);
    if (const auto maps = formListOf(form.value(QStringLiteral("contentMapIdentifiers"))))
        n->PXNodeBaseModel::setContentMapIdentifiers(*maps);
    if (form.contains(kFont))
        n->PXNodeBaseModel::setFont(fontFromForm(form.value(kFont)));
    if (form.contains(QStringLiteral("leftNodeIDs")))
        n->PXNodeBaseModel::setLeftNodeIDs(sideList(form.value(QStringLiteral("leftNodeIDs"))));
    if (form.contains(QStringLiteral("rightNodeIDs")))
        n->PXNodeBaseModel::setRightNodeIDs(sideList(form.value(QStringLiteral("rightNodeIDs"))));
    // Missing and empty colour texts look the same here, and both leave the colour unset.
    const QString colourText[] = {formText(form, colourKeys()[0]), formText(form, colourKeys()[1]), formText(form, colourKeys()[2])};
    if (!colourText[0].isEmpty())
        n->PXNodeBaseModel::setTextColor(PXColorUtil::colorWithHexString(colourText[0]));
    if (!colourText[1].isEmpty())
        n->PXNodeBaseModel::setBorderColor(PXColorUtil::colorWithHexString(colourText[1]));
    if (!colourText[2].isEmpty())
        n->PXNodeBaseModel::setContentColor(PXColorUtil::colorWithHexString(colourText[2]));

    // The two shapes are treated differently: an object is kept under the keys it has, a text is
    // translated from cloud to local names. Text that does not parse yields widths that are set
    // but empty; an empty text leaves them unset.
    const QJsonValue widths = form.value(kMutiContentWidth);
    if (widths.isObject()) {
        n->m_mutiContentWidth = widths.toObject().toVariantMap();
    } else if (widths.isString() && !widths.toString().isEmpty()) {
        const auto parsed = dictionaryWithJsonString(widths.toString());
        n->m_mutiContentWidth = localWidths(parsed ? parsed->toVariantMap() : QVariantMap());
    }
    // The base node receives a copy of its own, so a later setMutiContentWidth does not reach
    // customContentWidth.
    if (n->m_mutiContentWidth)
        n->PXNodeBaseModel::setCustomContentWidth(std::make_shared<const QVariantMap>(*n->m_mutiContentWidth));
    const QString size = formText(form, kImageSize);
    if (!size.isEmpty())
        n->PXNodeBaseModel::setImageSize(sizeFromForm(size));

    const QJsonValue nested = form.value(QStringLiteral("subNodeModels"));
    if (nested.isArray()) {
        QList<PXServiceNodeModelPtr> forms;
        // All or nothing: a single element that is no object, as in [{...}, 5], discards the forms
        // already read and leaves the nested list empty.
        bool allObjects = true;
        for (const QJsonValue &element : nested.toArray()) {
            if (!element.isObject()) {
                allObjects = false;
                break;
            }
            // Each child form is read by the same function, so the recursion goes as deep as the
            // form is nested.
            forms.append(fromJson(element.toObject()));
        }
        if (allObjects)
            n->m_subNodeForms = forms;
    }
    return n;
}

// Builds the store's own node from this transfer node, field by field and then through copyTo. The
// update flag is switched off first, so it is already off while the other setters run.
PXNodeModelPtr PXServiceNodeModel::sqliteModel() const
{
    auto n = std::make_shared<PXNodeSqliteModel>();
    n->setShouldUpdateData(false);
    n->setIdentifier(identifier());
    n->setParentIdentifier(parentIdentifier());
    n->setMapIdentifier(mapIdentifier());
    n->setNodeType(nodeType());
    n->setHideSubNode(hideSubNode());
    n->setNodeString(nodeString());
    n->setFormulaString(formulaString());
    n->setSubNodeIdentifiers(subNodeIdentifiers());
    n->setFont(font());
    n->setTextColor(textColor());
    n->setBorderColor(borderColor());
    n->setContentColor(contentColor());
    n->setImageSize(imageSize());
    n->setContentMapIdentifiers(contentMapIdentifiers());
    // Unset widths skip the call, which leaves the new node with whatever it starts out with.
    if (m_mutiContentWidth)
        n->setCustomContentWidth(std::make_shared<const QVariantMap>(*m_mutiContentWidth));
    n->setAlignment(alignment());
    n->setLeftNodeIDs(leftNodeIDs());
    n->setRightNodeIDs(rightNodeIDs());
    n->setContentImageURL(m_imageUrl);
    // Runs after the setters, so for a field that both write, the value from copyTo is the one
    // that stays.
    copyTo(n.get());
    // Set after copyTo so that the 3 stands, whatever copyTo wrote.
    n->setSourceType(3);
    return n;
}

// Makes an independent transfer copy from a store node or from another transfer node. The cast
// further down decides where the widths come from, since only a transfer node has its own field
// for them.
PXServiceNodeModelPtr PXServiceNodeModel::createByModel(const PXNodeBaseModel *model)
{
    if (!model)
        return nullptr;
    auto n = std::make_shared<PXServiceNodeModel>();
    n->setIdentifier(model->identifier());
    n->PXNodeBaseModel::setParentIdentifier(model->parentIdentifier());
    n->PXNodeBaseModel::setMapIdentifier(model->mapIdentifier());
    n->PXNodeBaseModel::setNodeType(model->nodeType());
    n->PXNodeBaseModel::setHideSubNode(model->hideSubNode());
    n->PXNodeBaseModel::setNodeString(model->nodeString());
    n->PXNodeBaseModel::setFormulaString(model->formulaString());
    n->PXNodeBaseModel::setSubNodeIdentifiers(model->subNodeIdentifiers());
    n->PXNodeBaseModel::setFont(model->font());
    n->PXNodeBaseModel::setTextColor(model->textColor());
    n->PXNodeBaseModel::setBorderColor(model->borderColor());
    n->PXNodeBaseModel::setContentColor(model->contentColor());
    n->PXNodeBaseModel::setContentImage(model->contentImage());
    n->PXNodeBaseModel::setImageSize(model->imageSize());
    n->PXNodeBaseModel::setContentMapIdentifiers(model->contentMapIdentifiers());
    n->PXNodeBaseModel::setAlignment(model->alignment());
    n->PXNodeBaseModel::setLeftNodeIDs(model->leftNodeIDs());
    n->PXNodeBaseModel::setRightNodeIDs(model->rightNodeIDs());
    // A transfer node hands over its widths as they are, so unset ones stay unset even if it has a
    // customContentWidth. Only other nodes fall back to customContentWidth, whose map is copied
    // and not shared.
    if (const auto *transfer = dynamic_cast<const PXServiceNodeModel *>(model)) {
        n->m_mutiContentWidth = transfer->m_mutiContentWidth;
    } else if (model->customContentWidth()) {
        n->m_mutiContentWidth = *model->customContentWidth();
    }
    if (n->m_mutiContentWidth)
        n->PXNodeBaseModel::setCustomContentWidth(std::make_shared<const QVariantMap>(*n->m_mutiContentWidth));
    model->copyTo(n.get());
    return n;
}

// Leaves mutiContentWidth unset; getModelsWithIdentifier fills it from the stored custom widths. A
// caller that writes the form of a single node from here gets no widths in it.
PXServiceNodeModelPtr PXServiceNodeModel::modelWithIdentifier(const QString &identifier)
{
    return readNodeRow<PXServiceNodeModel>(identifier);
}

// Gathers a subtree straight from the database, with one query for each node visited. An
// identifier without a row adds nothing and has no children to follow, so a dangling child
// reference does not stop the rest of the walk.
QList<PXServiceNodeModelPtr> PXServiceNodeModel::getModelsWithIdentifier(const QString &identifier)
{
    QList<PXServiceNodeModelPtr> out;
    walkPreorder(identifier, [](const QString &id) { return id; }, [&](const QString &id) {
        const PXServiceNodeModelPtr n = id.isEmpty() ? nullptr : modelWithIdentifier(id);
        if (!n)
            return QStringList();
        // Stored custom widths travel as the node's cloud widths.
        if (n->customContentWidth())
            n->m_mutiContentWidth = *n->customContentWidth();
        out.append(n);
        // An unset child list counts as a leaf.
        return n->subNodeIdentifiers().value_or(QStringList());
    });
    return out;
}

// The counterpart of getModelsWithIdentifier for nodes already in memory: it follows subNodeModels
// instead of identifiers and runs no query itself, so it reflects changes not yet stored.
QList<PXServiceNodeModelPtr> PXServiceNodeModel::getModelsWithSqliteModel(const PXNodeModelPtr &model)
{
    QList<PXServiceNodeModelPtr> out;
    // The key here is the object's address, not its identifier, so two objects with the same
    // identifier are different items to the walk.
    walkPreorder(model, [](const PXNodeModelPtr &n) { return static_cast<const PXNodeBaseModel *>(n.get()); },
                 [&](const PXNodeModelPtr &n) {
                     // An empty pointer, as root or as child, adds nothing and ends its branch.
                     if (!n)
                         return PXNodeModelList();
                     out.append(createByModel(n.get()));
                     return n->subNodeModels();
                 });
    return out;
}
