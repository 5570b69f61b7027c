/*
 * Turns map and node trees into JSON and back, keeping pictures beside the JSON. Going out,
 * children are deferred values that the writer expands in turn, and building a node's object also
 * stages its picture. Coming in, explicit stacks walk child maps and nodes while one read context
 * gathers limits, key look-ups and undecoded pictures, which are decoded once the tree is
 * accepted. The document entry point then checks root nodes, takes the pictures out, copies the
 * tree and gives the pictures to the copy.
 */
#include "documents/PXJsonMapper.h"

#include "documents/Logging.h"
#include "common/PXLogTextModel.h"
#include "documents/PXDocumentCopy.h"
#include "documents/PXJsonReader.h"
#include "documents/PXJsonWriter.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipPath.h"
#include "model/PXContentLimits.h"
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QVariant deferredNode(const PXNodeModelPtr &node);

const QString kContentImage = QStringLiteral("ContentImage");

// Flags go out as the integers 1 and 0; flagValue accepts these as well as JSON booleans when
// reading.
QVariant flag(bool on)
{
    return QVariant::fromValue<qint64>(on ? 1 : 0);
}

// Null text writes no key and empty text writes an empty value. The reader sets a text field only
// when its key holds a string, so the difference between unset and empty survives a round trip.
void putText(QVariantMap &object, const QString &key, const QString &text)
{
    if (!text.isNull())
        object.insert(key, text);
}

// No list and an empty list are different: the first writes no key, the second an empty array,
// which stringList reads back as an empty list.
void putList(QVariantMap &object, const QString &key, const std::optional<QStringList> &list)
{
    if (list)
        object.insert(key, *list);
}

// Red, green and blue are scaled to 0..255 while alpha stays within 0..1, and colorValue undoes
// exactly this. An opaque colour with red 0.5 and no green or blue becomes 127.5, 0, 0, 1.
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
    // Text that does not parse gives a document that is no array, so it ends here too; the empty
    // result makes the caller write no "formulaString".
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
        // The location may be text or a number but is always written as text; a number loses its
        // fraction, so 12.7 becomes "12". A record lacking either entry would be of no use to the
        // reader and is dropped alone, leaving its neighbours.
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

// Copies the node's picture into "image/<id>" of the staging (a folder, or
// the staging kept in memory).
bool stagePicture(const PXNodeBaseModel &node)
{
    PXZipPath *staging = PXZipPath::sharePath();
    const QString folderPath = staging->getTempPath();
    // Without a staging place or a picture the answer is false, and the caller then writes no
    // "contentImage" entry. An empty folder path is acceptable only when the staging is kept in
    // memory.
    if ((folderPath.isEmpty() && !staging->isInMemory()) || node.contentImage().isNull())
        return false;
    // The identifier becomes a file name under "image/", so it has to pass as a single path
    // component before any path is built from it.
    if (!PXStore::isSafeFileComponent(node.identifier()))
        return false;
    // A node written twice in one document (the root's side lists repeat
    // its children) is staged once.
    const QString relative = QStringLiteral("image/") + node.identifier();
    const QString target = folderPath + QLatin1Char('/') + relative;
    // The answer for an already staged picture is true, not false, so that each written object of
    // the node still names its picture.
    if (staging->isInMemory() ? staging->hasStagedFile(relative) : QFileInfo::exists(target))
        return true;
    if (!staging->isInMemory() && !QDir().mkpath(folderPath + QStringLiteral("/image")))
        return false;
    // The stored file's bytes are preferred, which keeps the picture as it was saved and spares an
    // encoding. Encoding is the fallback for a file that is missing, cannot be opened or is empty.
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
    if (!bytes.isEmpty() && staging->isInMemory()) {
        staging->addStagedFile(relative, bytes);
        return true;
    }
    // A picture that could not be encoded or written is logged and reported as false, so the node
    // is written without a reference to it instead of failing the whole document.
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
    // One node's picture between reading and decoding. Each entry holds its own input bytes and
    // output image, so entries can be decoded in parallel without sharing data.
    PXNodeModelPtr node;
    QByteArray bytes;
    QImage image;
};

// The state of one read, made afresh by nodeFromJsonObject and mapFromJsonObject and passed down
// by reference. Once it is rejected, both return null whatever part of the tree was already built.
struct ReadContext
{
    // May be set while the limit stays None: a node without an identifier or a map object of the
    // wrong type rejects the document with no particular reason to report.
    bool rejected = false;
    // The limit a rejected document passed, if that was the reason.
    PXContentLimits::Limit limit = PXContentLimits::Limit::None;
    void refuse(PXContentLimits::Limit passed)
    {
        rejected = true;
        limit = passed;
    }
    // Pictures are decoded together once the tree is read.
    std::vector<PendingPicture> pictures;

    // The formulas of the map whose node tree is being read.
    qsizetype mapFormulas = 0;
    qsizetype mapFormulaLength = 0;
    void beginMap()
    {
        mapFormulas = 0;
        mapFormulaLength = 0;
    }
    // Counts a node's formulas into its map's; the map limit passed, if any.
    PXContentLimits::Limit addMapFormulas(qsizetype count, qsizetype length)
    {
        // The node's share is added before the test, so the totals include it. Reaching a maximum
        // exactly is allowed; one more formula or character passes it. The formula count is tested
        // first and wins when both are passed.
        mapFormulas += count;
        mapFormulaLength += length;
        if (mapFormulas > PXContentLimits::kMaxMapFormulas)
            return PXContentLimits::Limit::MapFormulaCount;
        if (mapFormulaLength > PXContentLimits::kMaxMapFormulaLength)
            return PXContentLimits::Limit::MapFormulaLength;
        return PXContentLimits::Limit::None;
    }

    // The members a node object is read from, looked up once per document.
    struct NodeKeys
    {
        // The document the cached keys came from, held to compare addresses; null until the first
        // node is read.
        const PXJsonDocument *doc = nullptr;
        PXJsonKey identifier, parentIdentifier, mapIdentifier, nodeString, contentImageURL, link, lineColor,
            relativeLocation, textAttributes, fgColors, bgColors, markLines, tables, formulaString,
            subNodeIdentifiers, contentMapIdentifiers, nodeType, alignment, hideSubNode, borderWidth, borderType,
            lineType, frontLineCap, frontLinePos, endLineCap, endLinePos, lineThickness, customContentWidth,
            leftNodeIDs, rightNodeIDs, font, borderColor, contentColor, textColor, imageSize, contentImage,
            subNodeModels;
    };
    NodeKeys nodeKeys;

    const NodeKeys &keysFor(const PXJsonValue &object)
    {
        // Keys are resolved against one document, so they are reused only for objects of that same
        // document; an object from another one fills the whole set again. This saves looking up
        // some forty names for every node of a large map.
        if (nodeKeys.doc && object.document() == nodeKeys.doc)
            return nodeKeys;
        auto k = [&object](const char *text) { return object.key(QLatin1String(text)); };
        NodeKeys &n = nodeKeys;
        n.doc = object.document();
        n.identifier = k("identifier");
        n.parentIdentifier = k("parentIdentifier");
        n.mapIdentifier = k("mapIdentifier");
        n.nodeString = k("nodeString");
        n.contentImageURL = k("contentImageURL");
        n.link = k("link");
        n.lineColor = k("lineColor");
        n.relativeLocation = k("relativeLocation");
        n.textAttributes = k("textAttributes");
        n.fgColors = k("fgColors");
        n.bgColors = k("bgColors");
        n.markLines = k("markLines");
        n.tables = k("tables");
        n.formulaString = k("formulaString");
        n.subNodeIdentifiers = k("subNodeIdentifiers");
        n.contentMapIdentifiers = k("contentMapIdentifiers");
        n.nodeType = k("nodeType");
        n.alignment = k("alignment");
        n.hideSubNode = k("hideSubNode");
        n.borderWidth = k("borderWidth");
        n.borderType = k("borderType");
        n.lineType = k("lineType");
        n.frontLineCap = k("frontLineCap");
        n.frontLinePos = k("frontLinePos");
        n.endLineCap = k("endLineCap");
        n.endLinePos = k("endLinePos");
        n.lineThickness = k("lineThickness");
        n.customContentWidth = k("customContentWidth");
        n.leftNodeIDs = k("leftNodeIDs");
        n.rightNodeIDs = k("rightNodeIDs");
        n.font = k("font");
        n.borderColor = k("borderColor");
        n.contentColor = k("contentColor");
        n.textColor = k("textColor");
        n.imageSize = k("imageSize");
        n.contentImage = k("contentImage");
        n.subNodeModels = k("subNodeModels");
        return n;
    }

    // Called by the readers after their rejection check, so a refused document costs no decoding.
    // Bytes that are no readable image give a null picture and are counted like the others; the
    // node itself stays.
    void decodePictures()
    {
        if (pictures.empty())
            return;
        // Decoded on the shared thread pool; the calling thread takes part.
        QtConcurrent::blockingMap(pictures, [](PendingPicture &p) { p.image = QImage::fromData(p.bytes); });
        // Runs after blockingMap has returned, so the nodes are changed by the calling thread
        // alone and the worker threads touch nothing but their own entries.
        for (PendingPicture &p : pictures) {
            p.node->PXNodeBaseModel::setContentImage(p.image);
            PXDocumentCopy::countDecode();
        }
        pictures.clear();
    }
};

// Anything but an array gives none, and the caller leaves the field alone; an empty array gives an
// empty list, which is set.
std::optional<QStringList> stringList(const PXJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    // An element that is not text is converted, not skipped, so the list keeps as many entries as
    // the array: the number 7 becomes "7".
    for (const PXJsonValue v : value)
        out.append(v.isString() ? v.toString() : v.toVariant().toString());
    return out;
}

// "leftNodeIDs" / "rightNodeIDs": an array, or the JSON text of one.
std::optional<QStringList> sideList(const PXJsonValue &value)
{
    if (value.isArray())
        return stringList(value);
    if (value.isString()) {
        QStringList out;
        // When the helper finds no list in the text, an empty list is returned instead of none, so
        // the node's side field is set all the same.
        const std::optional<QVariantList> list = PXSqliteModelManager::jsonStringToArray(value.toString());
        if (list)
            for (const QVariant &v : *list)
                out.append(v.toString());
        return out;
    }
    return std::nullopt;
}

// Booleans pass as numbers, which lets a field be given as true or as 1; the conversion functions
// below handle both.
bool isNumber(const PXJsonValue &v)
{
    return v.isDouble() || v.isBool();
}

// Negative numbers become 0 before the cast, because converting a negative double to an unsigned
// type is undefined in C++. Fractions are cut off: 3.9 gives 3 and -2 gives 0.
quint64 unsignedValue(const PXJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    const double d = v.toDouble();
    return d <= 0 ? 0 : quint64(d);
}

// Unlike unsignedValue this keeps the sign; fractions are cut towards zero, so -2.7 gives -2.
qint64 signedValue(const PXJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return qint64(v.toDouble());
}

// Every number other than 0 is true, so 0.5 and -1 both count as set.
bool flagValue(const PXJsonValue &v)
{
    return v.isBool() ? v.toBool() : v.toDouble() != 0;
}

// Needs exactly four elements; any other shape gives none and the caller keeps the node's present
// colour. The array 255, 127.5, 0, 1 becomes red 1, green 0.5, blue 0 and alpha 1, the reverse of
// colorArray.
std::optional<Color> colorValue(const PXJsonValue &v)
{
    if (!v.isArray())
        return std::nullopt;
    const PXJsonValue &a = v;
    if (a.size() != 4)
        return std::nullopt;
    return Color::rgb(a.at(0).toDouble() / 255.0, a.at(1).toDouble() / 255.0, a.at(2).toDouble() / 255.0, a.at(3).toDouble());
}

// The normalised formula text of a "formulaString" array; none when any
// element cannot be converted.
std::optional<QString> normalisedFormulas(const PXJsonValue &array)
{
    // Written as PXJsonWriter writes the list of objects (keys in order),
    // without making the objects: a document may carry tens of thousands.
    QByteArray out = "[";
    for (const PXJsonValue &value : array) {
        // One unusable element gives up the whole array, whereas formulaObjects, going the other
        // way, drops only the bad record.
        if (!value.isObject())
            return std::nullopt;
        const PXJsonValue element = value;
        const PXJsonValue latex = element.value(QStringLiteral("formulaLatex"));
        if (!latex.isString())
            return std::nullopt;
        const PXJsonValue location = element.value(QStringLiteral("formulaLocation"));
        // The location stays 0 when it is missing or of another type. Text is read up to its first
        // character that is not a digit, so "12abc" gives 12.
        qint64 index = 0;
        if (location.isDouble()) {
            index = qint64(location.toDouble());
        } else if (location.isString()) {
            index = PXJsonMapper::leadingInteger(location.toString());
        }
        const PXJsonValue base64 = element.value(QStringLiteral("formulaBase64"));
        const PXJsonValue svgBase64 = element.value(QStringLiteral("formulaSvgBase64"));
        // The buffer starts as "[", one byte long, so a greater length means an element has been
        // written and a comma is due.
        if (out.size() > 1)
            out += ',';
        out += '{';
        // The keys have to appear in sorted order: formulaBase64, formulaLatex, formulaLocation,
        // formulaSvgBase64. The two in the middle are always there, so the optional first key
        // brings a comma after itself and the optional last key one before itself, and no
        // combination leaves a comma missing or left over.
        if (base64.isString()) {
            out += "\"formulaBase64\":";
            PXJsonWriter::writeString(out, base64.toString());
            out += ',';
        }
        out += "\"formulaLatex\":";
        PXJsonWriter::writeString(out, latex.toString());
        out += ",\"formulaLocation\":";
        PXJsonWriter::writeString(out, QString::number(index));
        if (svgBase64.isString()) {
            out += ",\"formulaSvgBase64\":";
            PXJsonWriter::writeString(out, svgBase64.toString());
        }
        out += '}';
    }
    out += ']';
    return QString::fromUtf8(out);
}

// The formulas a "formulaString" entry (an array of formula objects, or
// their stored JSON text) carries: how many, and how much LaTeX in all, and
// the formula limit of one node it passes, if any (one formula longer than
// a formula may be, more formulas than a node may carry, or more LaTeX in
// all). The count stops at the first limit passed.
struct NodeFormulas
{
    qsizetype count = 0;
    qsizetype length = 0;
    // None while the counts are within bounds; otherwise they cover only the formulas up to and
    // including the one that passed the limit.
    PXContentLimits::Limit passed = PXContentLimits::Limit::None;
};

NodeFormulas formulasOf(const PXJsonValue &formulas)
{
    using PXContentLimits::Limit;
    NodeFormulas out;
    // Counts one formula; false once a limit is passed.
    auto add = [&out](const PXJsonValue &value) {
        // An element that is not an object is left uncounted and the count goes on; it is
        // normalisedFormulas that later turns down an array holding one.
        if (!value.isObject())
            return true;
        const PXJsonValue latex = value.value(QStringLiteral("formulaLatex"));
        // A formula whose LaTeX is missing or not text still counts as one formula, of length 0.
        // Lengths are in UTF-16 units, as QString measures them.
        const qsizetype length = latex.isString() ? latex.toString().size() : 0;
        ++out.count;
        out.length += length;
        // The order decides which limit is reported: a single overlong formula is named as such
        // even if it also carries the node over its total length.
        if (length > PXContentLimits::kMaxFormulaLength)
            out.passed = Limit::Formula;
        else if (out.count > PXContentLimits::kMaxFormulasPerNode)
            out.passed = Limit::NodeFormulaCount;
        else if (out.length > PXContentLimits::kMaxNodeFormulaLength)
            out.passed = Limit::NodeFormulaLength;
        return out.passed == Limit::None;
    };
    // Both forms of the entry go through the same counter, so a node is held to the same limits
    // whether its formulas arrive as an array or as JSON text.
    if (formulas.isArray()) {
        for (const PXJsonValue &value : formulas)
            if (!add(value))
                break;
        return out;
    }
    if (formulas.isString()) {
        const QString text = formulas.toString();
        if (text.isEmpty())
            return out;
        PXJsonParseError error;
        const PXJsonDocument doc = PXJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != PXJsonParseError::NoError || !doc.root().isArray())
            return out;
        for (const PXJsonValue &value : doc.root())
            if (!add(value))
                break;
    }
    return out;
}

// The fields of a node object, children aside; none (and the context
// rejected) for an object without "identifier".
PXNodeModelPtr readNodeFields(const PXJsonValue &o, ReadContext &ctx)
{
    const ReadContext::NodeKeys &keys = ctx.keysFor(o);
    const PXJsonValue identifierValue = o.value(keys.identifier);
    const QString identifier = identifierValue.toString();
    if (!identifierValue.isString() || identifier.isEmpty()) {
        ctx.rejected = true;
        return nullptr;
    }
    // Text and formulas longer than a node may hold refuse the document
    // before the node is made.
    const PXJsonValue nodeString = o.value(keys.nodeString);
    // The text is fetched once and used again for the node below. Exactly the maximum length is
    // still accepted.
    const QString nodeText = nodeString.toString();
    if (nodeString.isString() && nodeText.size() > PXContentLimits::kMaxNodeTextLength) {
        ctx.refuse(PXContentLimits::Limit::NodeText);
        return nullptr;
    }
    const PXJsonValue formulas = o.value(keys.formulaString);
    // The node's own limits are tested before its formulas are added to the map's totals, so a
    // node that is too large by itself is reported with the node limit and not the map limit.
    const NodeFormulas carried = formulasOf(formulas);
    if (carried.passed != PXContentLimits::Limit::None) {
        ctx.refuse(carried.passed);
        return nullptr;
    }
    if (const PXContentLimits::Limit passed = ctx.addMapFormulas(carried.count, carried.length);
        passed != PXContentLimits::Limit::None) {
        ctx.refuse(passed);
        return nullptr;
    }
    // The object is the stored-node class, yet the fields are set through qualified base-class
    // calls, which run the base setter even where the derived class overrides it. Filling a node
    // from a document therefore triggers nothing that such an override would add.
    auto node = std::make_shared<PXNodeSqliteModel>();
    node->PXNodeBaseModel::setIdentifier(identifier);

    // A missing key and a value of the wrong type are treated alike: no value, and the node keeps
    // the field's default. A wrong type here does not refuse the document.
    auto text = [&o](PXJsonKey key) -> std::optional<QString> {
        const PXJsonValue v = o.value(key);
        if (v.isString())
            return v.toString();
        return std::nullopt;
    };
    if (auto v = text(keys.parentIdentifier)) node->PXNodeBaseModel::setParentIdentifier(*v);
    if (auto v = text(keys.mapIdentifier)) node->PXNodeBaseModel::setMapIdentifier(*v);
    if (nodeString.isString()) node->PXNodeBaseModel::setNodeString(nodeText);
    if (auto v = text(keys.contentImageURL)) node->PXNodeBaseModel::setContentImageURL(*v);
    if (auto v = text(keys.link)) node->PXNodeBaseModel::setLink(*v);
    if (auto v = text(keys.lineColor)) node->PXNodeBaseModel::setLineColor(*v);
    if (auto v = text(keys.relativeLocation)) node->PXNodeBaseModel::setRelativeLocation(*v);
    if (auto v = text(keys.textAttributes)) node->PXNodeBaseModel::setTextAttributes(*v);
    if (auto v = text(keys.fgColors)) node->PXNodeBaseModel::setFgColors(*v);
    if (auto v = text(keys.bgColors)) node->PXNodeBaseModel::setBgColors(*v);
    if (auto v = text(keys.markLines)) node->PXNodeBaseModel::setMarkLines(*v);
    if (auto v = text(keys.tables)) node->PXNodeBaseModel::setTables(*v);
    // Formulas that arrive as text are stored as they came; only the array form is normalised,
    // further down.
    if (formulas.isString()) node->PXNodeBaseModel::setFormulaString(formulas.toString());

    if (auto v = stringList(o.value(keys.subNodeIdentifiers))) node->PXNodeBaseModel::setSubNodeIdentifiers(v);
    if (auto v = stringList(o.value(keys.contentMapIdentifiers))) node->PXNodeBaseModel::setContentMapIdentifiers(v);

    // The value itself is returned, not a number, because the fields differ in how they convert
    // it: unsigned, signed, flag or plain double.
    auto number = [&o](PXJsonKey key) -> std::optional<PXJsonValue> {
        const PXJsonValue v = o.value(key);
        if (isNumber(v))
            return v;
        return std::nullopt;
    };
    if (auto v = number(keys.nodeType)) node->PXNodeBaseModel::setNodeType(unsignedValue(*v));
    if (auto v = number(keys.alignment)) node->PXNodeBaseModel::setAlignment(unsignedValue(*v));
    if (auto v = number(keys.hideSubNode)) node->PXNodeBaseModel::setHideSubNode(flagValue(*v));
    if (auto v = number(keys.borderWidth)) node->PXNodeBaseModel::setBorderWidth(v->toDouble());
    if (auto v = number(keys.borderType)) node->PXNodeBaseModel::setBorderType(qint32(signedValue(*v)));
    if (auto v = number(keys.lineType)) node->PXNodeBaseModel::setLineType(qint32(signedValue(*v)));
    if (auto v = number(keys.frontLineCap)) node->PXNodeBaseModel::setFrontLineCap(qint32(signedValue(*v)));
    if (auto v = number(keys.frontLinePos)) node->PXNodeBaseModel::setFrontLinePos(qint32(signedValue(*v)));
    if (auto v = number(keys.endLineCap)) node->PXNodeBaseModel::setEndLineCap(qint32(signedValue(*v)));
    if (auto v = number(keys.endLinePos)) node->PXNodeBaseModel::setEndLinePos(qint32(signedValue(*v)));
    if (auto v = number(keys.lineThickness)) node->PXNodeBaseModel::setLineThickness(qint32(signedValue(*v)));

    const PXJsonValue widths = o.value(keys.customContentWidth);
    if (widths.isObject()) {
        // Widths by key: a flat object. One nested too deeply for a record
        // is left out.
        const QVariant map = widths.toVariant();
        if (map.isValid())
            node->PXNodeBaseModel::setCustomContentWidth(std::make_shared<const QVariantMap>(map.toMap()));
        else
            PXStore::logError(lcDocuments(), QStringLiteral("customContentWidth of %1 is nested too deeply; left out")
                                                 .arg(identifier));
    }

    // Read hook.
    node->PXNodeBaseModel::setSourceIdentifier(identifier);
    // Side lists accept JSON text as well as arrays, hence sideList and not the stringList used
    // for the lists above.
    if (auto v = sideList(o.value(keys.leftNodeIDs))) node->PXNodeBaseModel::setLeftNodeIDs(v);
    if (auto v = sideList(o.value(keys.rightNodeIDs))) node->PXNodeBaseModel::setRightNodeIDs(v);

    // An empty array leaves the formula text unset. An array that cannot be normalised is logged
    // and the node is kept without its formulas; it does not refuse the document.
    if (formulas.isArray() && formulas.size() > 0) {
        if (std::optional<QString> normalised = normalisedFormulas(formulas))
            node->PXNodeBaseModel::setFormulaString(*normalised);
        else
            logException(QStringLiteral("formulaString of %1 cannot be read").arg(identifier));
    }

    // A font object without a name in text form falls back to the system font at size 14, ignoring
    // any size given; without a font object the node's font is left as it was.
    const PXJsonValue font = o.value(keys.font);
    if (font.isObject()) {
        const PXJsonValue name = font.value(QLatin1String("name"));
        if (name.isString())
            node->PXNodeBaseModel::setFont(FontRef::named(name.toString(), font.value(QLatin1String("size")).toDouble()));
        else
            node->PXNodeBaseModel::setFont(FontRef::systemFont(14));
    }
    if (auto c = colorValue(o.value(keys.borderColor))) node->PXNodeBaseModel::setBorderColor(c);
    if (auto c = colorValue(o.value(keys.contentColor))) node->PXNodeBaseModel::setContentColor(c);
    if (auto c = colorValue(o.value(keys.textColor))) node->PXNodeBaseModel::setTextColor(c);

    // Exactly two elements, width then height, matching what jsonObjectForNode writes; any other
    // count leaves the size unset.
    const PXJsonValue size = o.value(keys.imageSize);
    if (size.isArray() && size.size() == 2)
        node->PXNodeBaseModel::setImageSize(QSizeF(size.at(0).toDouble(), size.at(1).toDouble()));

    // The picture is looked up when the node type is 4 or when the marker text written for a
    // staged picture is present, so a type 4 node needs no marker.
    if (node->nodeType() == 4 || o.value(keys.contentImage).toString() == kContentImage) {
        // The staging folder's look-up refuses identifiers that are not a
        // plain file name, so a document cannot point outside it.
        const QString path = PXZipPath::sharePath()->getImagePath(identifier);
        // Cleared first, so a node whose staged file is missing or cannot be opened ends with a
        // null picture. Only the bytes are read here; the decoding waits in the context.
        node->PXNodeBaseModel::setContentImage(QImage());
        if (!path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                ctx.pictures.push_back({node, file.readAll(), QImage()});
        }
    }
    return node;
}

// A node object with its tree of "subNodeModels", read on a stack of open
// nodes, each node's fields before its children's. A child list holding
// something other than node objects is not read on from there: its node
// keeps no children. A node object without "identifier" anywhere rejects
// the whole tree.
PXNodeModelPtr readNode(const PXJsonValue &object, ReadContext &ctx)
{
    // One node whose children are still being read. The finished children gather here and are
    // handed to the node in one go when its frame is closed.
    struct Open
    {
        PXNodeModelPtr node;
        PXJsonValue children; // an array, or not
        // Index of the next child to read; it is what lets the loop come back to this frame after
        // a child's whole subtree was handled.
        qsizetype next = 0;
        PXNodeModelList read;
        // Set when a child is no object; the rest of the list is then left unread and the children
        // gathered so far are dropped.
        bool abandoned = false;
    };
    std::vector<Open> stack;
    // Reads the fields first and pushes a frame only on success, so a false result means that the
    // context has been rejected.
    auto enter = [&](const PXJsonValue &o) -> bool {
        PXNodeModelPtr node = readNodeFields(o, ctx);
        if (!node)
            return false;
        stack.push_back({std::move(node), o.value(ctx.keysFor(o).subNodeModels), 0, {}, false});
        stack.back().read.reserve(stack.back().children.size());
        return true;
    };
    if (!enter(object))
        return nullptr;
    // Kept apart from the stack, because the root's frame is popped and gone by the time the loop
    // ends.
    PXNodeModelPtr root = stack.front().node;
    while (!stack.empty()) {
        Open &top = stack.back();
        // Each pass either enters the next child or closes the frame. For a node A with children B
        // and C the passes enter B, close B into A, enter C, close C into A, then close A, so
        // children keep their document order.
        if (!top.abandoned && top.children.isArray() && top.next < top.children.size()) {
            const PXJsonValue element = top.children.at(top.next++);
            if (!element.isObject()) {
                PXStore::logError(lcDocuments(), QStringLiteral("childNodeModel is nil"));
                top.abandoned = true;
                continue;
            }
            // The stack's size is the level of the node whose child comes next, the root being
            // level 1. Refusing at the maximum therefore allows trees of exactly that many levels
            // and no more.
            if (qsizetype(stack.size()) >= PXContentLimits::kMaxNodeDepth) {
                ctx.refuse(PXContentLimits::Limit::NodeDepth);
                return nullptr;
            }
            if (!enter(element))
                return nullptr; // `top` is not used after a push
            continue;
        }
        // Moved out and popped before it is finished, so that the back of the stack is then the
        // parent, which receives this node below.
        Open done = std::move(stack.back());
        stack.pop_back();
        if (done.abandoned) {
            done.node->PXNodeBaseModel::setSubNodeModels({});
        } else if (done.children.isArray()) {
            // A mismatch with the identifier list is only logged; the children actually read are
            // kept. A missing list counts as 0, so any child then causes the message.
            const qsizetype expected =
                done.node->subNodeIdentifiers() ? done.node->subNodeIdentifiers()->size() : 0;
            if (done.read.size() != expected) {
                PXStore::logError(lcDocuments(), QStringLiteral("children count not equailty(%1)").arg(done.read.size()));
                QStringList identifiers;
                for (const PXNodeModelPtr &child : std::as_const(done.read))
                    identifiers.append(child->identifier());
                PXStore::logInfo(lcDocuments(), identifiers.join(QLatin1Char(',')));
            }
            done.node->PXNodeBaseModel::setSubNodeModels(done.read);
        }
        // The parent collects the node after its subtree is complete. The root has no parent frame
        // and is returned through the pointer saved above.
        if (!stack.empty())
            stack.back().read.append(done.node);
    }
    return root;
}

// The fields of a map object, its root node tree included, child maps
// aside.
PXMapModelPtr readMapFields(const PXJsonValue &o, ReadContext &ctx)
{
    // A map object whose kind or name has the wrong type is refused with
    // the document: stored, it would be an item without a name, or a folder
    // whose node rows no map shows.
    const PXJsonValue kind = o.value(QLatin1String("type"));
    const PXJsonValue nameValue = o.value(QLatin1String("name"));
    // A missing type is accepted here. When present it has to come out as 0, a folder, or 1, a
    // map: true reads as 1, while 2 or any text is wrong.
    const bool kindWrong = !kind.isUndefined() && !(isNumber(kind) && unsignedValue(kind) <= 1);
    // A map without a name cannot be stored: refused with its own reason.
    if (nameValue.isUndefined() || nameValue.isNull()) {
        PXStore::logError(lcDocuments(), QStringLiteral("map object without a name"));
        ctx.refuse(PXContentLimits::Limit::MapName);
        return nullptr;
    }
    // A missing or null name has already been refused above, so what remains to be caught is a
    // name of another type, such as a number.
    const bool nameWrong = !nameValue.isString();
    // An explicit null and a missing entry are different cases. Null on a map of type 1 is refused
    // just below; a missing root passes this reader, because a project's JSON may lack it, and
    // readMapModelFromJson refuses it for documents.
    const PXJsonValue rootValue = o.value(QLatin1String("rootNodeModel"));
    // A map whose root is null has none: refused with that reason.
    if (rootValue.isNull() && isNumber(kind) && unsignedValue(kind) == 1) {
        PXStore::logError(lcDocuments(), QStringLiteral("map object without a root node"));
        ctx.refuse(PXContentLimits::Limit::MapRoot);
        return nullptr;
    }
    // Null is neither undefined nor an object, so a null root on anything but a type 1 map is
    // caught by this test.
    const bool rootWrong = !rootValue.isUndefined() && !rootValue.isObject();
    // A folder may not carry the key at all, even with a proper node object under it.
    const bool folderWithNodes = isNumber(kind) && unsignedValue(kind) == 0 && !rootValue.isUndefined();
    if (kindWrong || nameWrong || rootWrong || folderWithNodes) {
        PXStore::logError(lcDocuments(), QStringLiteral("map object of the wrong type"));
        ctx.rejected = true;
        return nullptr;
    }
    auto map = std::make_shared<PXMapSqliteModel>();
    auto text = [&o](const char *key) -> std::optional<QString> {
        const PXJsonValue v = o.value(QLatin1String(key));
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
    if (auto v = stringList(o.value(QLatin1String("childsIdentifiers")))) map->PXMapBaseModel::setChildsIdentifiers(v);
    auto number = [&o](const char *key) -> std::optional<PXJsonValue> {
        const PXJsonValue v = o.value(QLatin1String(key));
        if (isNumber(v))
            return v;
        return std::nullopt;
    };
    // The checks above have already limited this value to 0 or 1, so nothing else can reach the
    // model.
    if (auto v = number("type")) map->PXMapBaseModel::setType(unsignedValue(*v));
    if (auto v = number("lineType")) map->PXMapBaseModel::setLineType(unsignedValue(*v));
    if (auto v = number("themeType")) map->PXMapBaseModel::setThemeType(unsignedValue(*v));
    if (auto v = number("layoutType")) map->PXMapBaseModel::setLayoutType(unsignedValue(*v));
    if (auto v = number("skinIndex")) map->PXMapBaseModel::setSkinIndex(signedValue(*v));
    if (auto v = number("expanded")) map->PXMapBaseModel::setExpanded(flagValue(*v));
    if (auto v = number("isFreelayout")) map->PXMapBaseModel::setIsFreelayout(flagValue(*v));

    // Read hook.
    const PXJsonValue root = o.value(QLatin1String("rootNodeModel"));
    if (root.isObject()) {
        // Restarts the formula totals, so each map has an allowance of its own. Child maps do not
        // disturb the count, since readMap enters them only after this map's node tree has been
        // read.
        ctx.beginMap();
        PXNodeModelPtr node = readNode(root, ctx);
        // The context is asked, not the pointer: a refusal anywhere in the node tree drops the
        // whole map instead of leaving it with part of its nodes.
        if (ctx.rejected)
            return nullptr;
        map->PXMapBaseModel::setRootNodeModel(node);
    }
    return map;
}

// A map object with its tree of "childFileModels", read on a stack like
// the node tree. A child list holding something other than map objects
// leaves its map without children.
PXMapModelPtr readMap(const PXJsonValue &object, ReadContext &ctx)
{
    // One map whose child maps are still being read; the counterpart of the frame in readNode.
    struct Open
    {
        PXMapModelPtr map;
        PXJsonValue children;
        qsizetype next = 0;
        PXMapModelList read;
        bool wellFormed = true;
    };
    std::vector<Open> stack;
    auto enter = [&](const PXJsonValue &o) -> bool {
        PXMapModelPtr map = readMapFields(o, ctx);
        if (!map)
            return false;
        stack.push_back({std::move(map), o.value(QLatin1String("childFileModels")), 0, {}, true});
        return true;
    };
    if (!enter(object))
        return nullptr;
    PXMapModelPtr root = stack.front().map;
    while (!stack.empty()) {
        Open &top = stack.back();
        // Runs like the loop in readNode: enter the next child, or close the frame and hand its
        // map to the parent. The reference to the top frame must not be used after a push, since
        // the vector may have moved its elements.
        if (top.wellFormed && top.children.isArray() && top.next < top.children.size()) {
            const PXJsonValue element = top.children.at(top.next++);
            if (!element.isObject()) {
                top.wellFormed = false;
                continue;
            }
            // Folder nesting is held to the same maximum as node nesting, but counted on its own:
            // a map deep in the folders still has the full node depth available.
            if (qsizetype(stack.size()) >= PXContentLimits::kMaxNodeDepth) {
                ctx.refuse(PXContentLimits::Limit::NodeDepth);
                return nullptr;
            }
            if (!enter(element))
                return nullptr;
            continue;
        }
        Open done = std::move(stack.back());
        stack.pop_back();
        // One element of the wrong kind empties the whole child list, including maps read before
        // it. Without an array the setter is not called at all.
        if (done.children.isArray())
            done.map->PXMapBaseModel::setChildFileModels(done.wellFormed ? done.read : PXMapModelList());
        if (!stack.empty())
            stack.back().read.append(done.map);
    }
    return root;
}

// A child node's object, made when the writer reaches it.
QVariant deferredNode(const PXNodeModelPtr &node)
{
    // The lambda shares ownership of the node, which keeps it alive until the writer asks for the
    // object. The node's picture is staged at that moment as well, not when the parent's object is
    // built.
    return PXJsonWriter::deferred([node]() { return QVariant(PXJsonMapper::jsonObjectForNode(*node)); });
}

// The object of a node in a side list: its own entries without the arrays
// of node objects below it (its subtree is written under "subNodeModels").
QVariant deferredSideNode(const PXNodeModelPtr &node)
{
    // Building the full object first costs little, because the children in the removed arrays are
    // still deferred and were never expanded. The picture entry stays, as staging the same node
    // again just reports success.
    return PXJsonWriter::deferred([node]() {
        QVariantMap o = PXJsonMapper::jsonObjectForNode(*node);
        o.remove(QStringLiteral("subNodeModels"));
        o.remove(QStringLiteral("leftNodeModels"));
        o.remove(QStringLiteral("rightNodeModels"));
        return QVariant(o);
    });
}

} // namespace

namespace PXJsonMapper {

// Fills the node's own entries at once and leaves child nodes to be expanded by the writer, so a
// deep tree is never held as one nested structure of maps. It is not free of side effects: the
// node's picture is staged along the way.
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
    // The key appears only when there are children. Null entries are skipped, so the array can be
    // shorter than the node's list.
    if (!node.subNodeModels().isEmpty()) {
        QVariantList children;
        for (const PXNodeModelPtr &child : node.subNodeModels())
            if (child)
                children.append(deferredNode(child));
        o.insert(QStringLiteral("subNodeModels"), children);
    }
    putList(o, QStringLiteral("leftNodeIDs"), node.leftNodeIDs());
    putList(o, QStringLiteral("rightNodeIDs"), node.rightNodeIDs());
    // The side lists as node objects, for the root only and each without its
    // subtree: readers take the sides from the ID lists, and a subtree
    // written again in every side list on the way down would double the
    // document at every level.
    const bool root = node.parentIdentifier().isEmpty() && !node.parentNodeModel();
    // The pairs hold pointers to the lists, which avoids copying them and relies on the getters
    // returning references, not temporaries.
    for (const auto &[key, list] : {std::pair{QStringLiteral("leftNodeModels"), &node.leftNodeModels()},
                                    std::pair{QStringLiteral("rightNodeModels"), &node.rightNodeModels()}}) {
        if (!root || list->isEmpty())
            continue;
        QVariantList side;
        for (const PXNodeModelPtr &child : *list)
            if (child)
                side.append(deferredSideNode(child));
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
    // Three cases are kept apart: null writes no key, empty text writes an empty string, and other
    // text is written as an array of formula objects, or not at all when no record in it can be
    // converted.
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
    // The marker is written only once the picture is really in the staging, so a reader that finds
    // it can expect a file under the node's identifier.
    if (stagePicture(node))
        o.insert(QStringLiteral("contentImage"), kContentImage);
    return o;
}

// Makes the map's own fields only; child maps and the root node are deferred, so no node has been
// visited and no picture staged when this returns. That happens when the writer expands the
// result.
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
                children.append(PXJsonWriter::deferred([child]() { return QVariant(jsonObjectForMap(*child)); }));
        o.insert(QStringLiteral("childFileModels"), children);
    }
    if (const PXNodeModelPtr root = map.rootNodeModel())
        o.insert(QStringLiteral("rootNodeModel"), deferredNode(root));
    o.insert(QStringLiteral("skinIndex"), QVariant::fromValue<qint64>(map.skinIndex()));
    o.insert(QStringLiteral("isFreelayout"), flag(map.isFreelayout()));
    putText(o, QStringLiteral("backColor"), map.backColor());
    o.insert(QStringLiteral("sourceType"), QVariant::fromValue<quint64>(map.sourceType()));
    return o;
}

// The number of levels in the deepest node tree among the map and its sub-maps. A root alone gives
// 1, a root with a child and a grandchild 3, and a null map or maps without nodes give 0.
int nodeTreeDepth(const PXMapModelPtr &map)
{
    if (!map)
        return 0;
    int deepest = 0;
    // Shared by all the maps, so a node reachable by several paths is measured once, at the level
    // where it is first met, and a cycle cannot keep the loop running.
    QSet<const PXNodeBaseModel *> seen;
    for (const PXMapModelPtr &record : map->getAllSubModel()) {
        if (!record)
            continue;
        // An explicit stack instead of recursion, so that measuring a very deep tree does not
        // itself exhaust the call stack.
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

// The staging has to be set up before this call, because the writer expands the nodes here and
// each one stages its picture. Without a staging the JSON is still written, but no node refers to
// a picture.
QByteArray jsonDataForMap(const PXMapModelPtr &map)
{
    if (!map)
        return {};
    return PXJsonWriter::write(jsonObjectForMap(*map));
}

PXNodeModelPtr nodeFromJsonObject(const PXJsonValue &object)
{
    ReadContext ctx;
    PXNodeModelPtr node = readNode(object, ctx);
    // Tested before decoding, so the pictures gathered for a refused tree are dropped with the
    // context.
    if (ctx.rejected)
        return nullptr;
    ctx.decodePictures();
    return node;
}

PXMapModelPtr mapFromJsonObject(const PXJsonValue &object, PXContentLimits::Limit *refusal)
{
    ReadContext ctx;
    PXMapModelPtr map = readMap(object, ctx);
    // Filled in on success too, as None. It is also None when the refusal has no limit behind it,
    // so the returned pointer, not this value, tells whether reading worked.
    if (refusal)
        *refusal = ctx.limit;
    if (ctx.rejected)
        return nullptr;
    ctx.decodePictures();
    return map;
}

PXMapModelPtr mapFromJsonData(const QByteArray &data, PXContentLimits::Limit *refusal)
{
    // Reset first, because the early return for unreadable JSON does not reach mapFromJsonObject
    // and would leave the caller's old value in place.
    if (refusal)
        *refusal = PXContentLimits::Limit::None;
    PXJsonParseError error;
    const PXJsonDocument doc = PXJsonDocument::fromJson(data, &error);
    if (error.error != PXJsonParseError::NoError || !doc.root().isObject()) {
        if (error.error != PXJsonParseError::NoError)
            PXStore::logError(lcDocuments(), QStringLiteral("document JSON cannot be read: %1 at byte %2")
                                                 .arg(error.errorString())
                                                 .arg(error.offset));
        return nullptr;
    }
    return mapFromJsonObject(doc.root(), refusal);
}

// Reads white space, one optional sign and then digits, and ignores whatever follows: "  -42px"
// gives -42, while empty text or "abc" gives 0.
qint64 leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    // The increment steps over the sign whichever it is, but only a minus sets the flag; a plus is
    // just skipped.
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        // Tested before multiplying, since signed overflow is undefined. At the bound,
        // 922337203685477579, the next step gives at most 9223372036854775799, which still fits;
        // above it the result becomes the largest or smallest value according to the sign.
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
    // Empty output counts as a failure and is not written, so a file already at the path keeps its
    // content.
    if (data.isEmpty())
        return false;
    return writeFileAtomically(path, data);
}

} // namespace PXJsonMapper

namespace {

// Whether the map, or a map of its folder tree, is a map (not a folder)
// without a root node.
bool hasMapWithoutRoot(const PXMapModelPtr &map)
{
    const PXMapModelList all = map->getAllSubModel();
    return std::any_of(all.begin(), all.end(),
                       [](const PXMapModelPtr &record) { return record && record->type() == 1 && !record->rootNodeModel(); });
}

} // namespace

// Returns a copy of the tree, never the one read from the JSON. The steps depend on their order:
// parse, refuse maps without a root, link content maps, take the pictures out, copy, rebuild the
// relationships, give the pictures back.
PXMapModelPtr readMapModelFromJson(const QByteArray &json, PXContentLimits::Limit *refusal)
{
    if (refusal)
        *refusal = PXContentLimits::Limit::None;
    if (json.isEmpty())
        return nullptr;
    // A local value, because the root check below can still change the reason; the caller sees the
    // final one.
    PXContentLimits::Limit limit = PXContentLimits::Limit::None;
    PXMapModelPtr map = PXJsonMapper::mapFromJsonData(json, &limit);
    // A map without a root node would import as a blank map that takes no
    // input; the document is refused as one that holds no map. (A project's
    // own JSON may hold maps whose nodes are not loaded: only documents are
    // held to this.)
    if (map && hasMapWithoutRoot(map)) {
        // The reader lets a missing root pass without setting a reason, so it is named here.
        limit = PXContentLimits::Limit::MapRoot;
        map = nullptr;
    }
    if (refusal)
        *refusal = limit;
    if (!map) {
        if (limit != PXContentLimits::Limit::None)
            PXStore::logError(lcDocuments(), PXContentLimits::limitMessage(limit));
        PXStore::logError(lcDocuments(), QStringLiteral("fail to deserilaize file json"));
        return nullptr;
    }
    // Done before the pictures are taken, because the walk that takes them also goes through the
    // nodes' content maps.
    map->buildContentMapModel(map);
    // Pictures travel beside the copy: a read node's picture is the one in
    // the document, never a local picture file that carries its document
    // identifier, and copying touches no picture file.
    const PXDocumentCopy::DocumentPictures pictures = PXDocumentCopy::takeDocumentPictures(map);
    PXMapModelPtr copy = PXMapSqliteModel::modelWithModel(map);
    // The refusal stays None here, since the document itself was acceptable; the caller just gets
    // null.
    if (!copy) {
        PXStore::logError(lcDocuments(), QStringLiteral("fail to copy file<%1>").arg(map->identifier()));
        return nullptr;
    }
    copy->buildRelationship();
    // Pictures are matched through the source identifiers, so the copied nodes have to carry the
    // identifiers they had in the document.
    PXDocumentCopy::giveDocumentPictures(copy, pictures);
    return copy;
}
