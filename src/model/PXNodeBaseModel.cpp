/*
 * Keeps the data of one map node and moves it between its database row, its picture file and the
 * tree of linked nodes. A row comes in through initWithResult and goes out through rowValues and
 * writeRow, with matching text encodings for lists, colours, fonts and sizes. Work on a whole
 * subtree goes through walkWithPath, which hands each node to one callback before its children and
 * to another after them. Connections come from the shared PXSqliteModelManager. The links to map
 * and parent must be set before checkData can judge a node's font.
 */
#include "model/PXNodeBaseModel.h"

#include "model/Logging.h"
#include "common/ImageUtil.h"
#include "store/PXDatabase.h"
#include "model/PXNodeViewInterface.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "platform/UndoManager.h"
#include "platform/AtomicWrite.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const QString kBaseNodeTable = QStringLiteral("t1_node");

// An empty path, a file that cannot be opened and an empty file all give an empty array, so
// callers test the bytes and get no separate error.
QByteArray readFile(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Decodes by content, whatever the file's extension says.
QImage decodeFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QImage();
    // addDataVisit writes PNG bytes under the same .jpg name that other code fills with compressed
    // data, so the extension cannot choose the decoder.
    return QImage::fromData(readFile(path));
}

// Gives one entry for each element, converting other kinds with toString, so the list keeps its
// length. The size comparison in initWithResult relies on that count.
std::optional<QStringList> toStringList(const QVariantList &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QVariant &v : list)
        out.append(v.typeId() == QMetaType::QString ? v.toString() : v.toString());
    return out;
}

// An identifier-list column: absent for NULL, an empty list for text that is
// not a JSON array; `bad` tells whether some entry is not text or is at most
// four characters long.
struct IdentifierColumn {
    std::optional<QStringList> list;
    bool bad = false;
    // An absent list counts as zero entries, like an empty one, so the sums in initWithResult need
    // no special case.
    qsizetype size() const { return list ? list->size() : 0; }
};

IdentifierColumn readIdentifierColumn(const PXResultSet &rs, int column)
{
    IdentifierColumn out;
    if (rs.columnIsNullAt(column))
        return out;
    const QString text = rs.stringAt(column);
    QStringList fast;
    // Text that the string-array parser refuses goes to the general reader below, whose entries
    // may be of other kinds and are tested for that as well.
    if (PXStore::parseJsonStringArray(text, &fast)) {
        // An identifier of four characters marks the column, one of five does not. The entry stays
        // in the list either way, so nothing is lost by the check.
        for (const QString &id : std::as_const(fast))
            if (id.size() <= 4)
                out.bad = true;
        out.list = fast;
        return out;
    }
    // Text that is no array does not set the mark either, since the loop below then has no entries
    // to look at.
    const QVariantList raw = PXSqliteModelManager::jsonStringToArray(text).value_or(QVariantList());
    for (const QVariant &v : raw)
        if (v.typeId() != QMetaType::QString || v.toString().size() <= 4)
            out.bad = true;
    out.list = toStringList(raw);
    return out;
}

// Shortest means the fewest digits that read back as the same double, so a value survives saving
// and loading: 0.1 gives 0.1, and a million gives 1e+06, an exponent form that parseSizeText has
// to accept.
QString numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// The text is used for log lines; saveToDataBase chooses its picture source by the number itself.
QString saveTypeName(quint64 saveType)
{
    switch (saveType) {
    case ST_EDIT:
        return QStringLiteral("ST_EDIT");
    case ST_IMPORT:
        return QStringLiteral("ST_IMPORT");
    case ST_DELETE:
        return QStringLiteral("ST_DELETE");
    case ST_RECOVER:
        return QStringLiteral("ST_RECOVER");
    case ST_PASTE:
        return QStringLiteral("ST_PASTE");
    case ST_DOWNLOAD:
        return QStringLiteral("ST_DOWNLOAD");
    case ST_CREATE:
        return QStringLiteral("ST_CREATE");
    default:
        return QStringLiteral("ST_UNKNOWN");
    }
}

PXNodeBaseModel::PXNodeBaseModel() = default;
PXNodeBaseModel::~PXNodeBaseModel()
{
    // A deep tree is released without recursion: a child held by nothing
    // else hands its own children over before it goes, so each release is
    // shallow.
    std::vector<PXNodeModelPtr> pending;
    // The pointers are moved out, so pending becomes their owner. A child that is in the child
    // list and also in a side list gets one entry for each list.
    auto takeChildren = [&pending](PXNodeBaseModel &n) {
        for (PXNodeModelList *list : {&n.m_subNodeModels, &n.m_leftNodeModels, &n.m_rightNodeModels}) {
            for (PXNodeModelPtr &child : *list)
                if (child)
                    pending.push_back(std::move(child));
            list->clear();
        }
    };
    takeChildren(*this);
    while (!pending.empty()) {
        PXNodeModelPtr next = std::move(pending.back());
        pending.pop_back();
        // A count of one means that next is the last owner. Take a child listed twice: its first
        // entry is popped with a count of two and just released, the second with a count of one,
        // and then its children are taken over. A child that is still held elsewhere keeps its
        // children.
        if (next.use_count() == 1)
            takeChildren(*next);
    }
}

PXNodeViewInterface *PXNodeBaseModel::node() const
{
    return m_node.data();
}

void PXNodeBaseModel::setNode(PXNodeViewInterface *view)
{
    m_node = view;
}

// The cast is not checked, so the object must really be a PXNodeSqliteModel. It must also be owned
// by a shared_ptr already, which rules out calls from a constructor or destructor.
PXNodeModelPtr PXNodeBaseModel::selfPtr()
{
    return std::static_pointer_cast<PXNodeSqliteModel>(shared_from_this());
}

// ---------------------------------------------------------------------------
// Constructors

void PXNodeBaseModel::initWithIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    m_logDebug = false;
    m_shouldRefreshData = false;
    m_shouldUpdateData = false;
    // A record read from a row gets 0 in this field instead.
    m_sourceType = kSourceTypeNew;
}

// Looks up each column by name once, so that reading many rows needs no search by name for every
// cell. The indexes hold for the result set they were taken from. The object also carries the
// picture folder and the last parent and map identifiers from one row to the next.
PXNodeBaseModel::RowColumns::RowColumns(const PXResultSet &rs)
    : identifier(rs.columnIndexForName(QStringLiteral("identifier"))),
      parentIdentifier(rs.columnIndexForName(QStringLiteral("parentIdentifier"))),
      mapIdentifier(rs.columnIndexForName(QStringLiteral("mapIdentifier"))),
      hideSubNode(rs.columnIndexForName(QStringLiteral("hideSubNode"))),
      nodeString(rs.columnIndexForName(QStringLiteral("nodeString"))),
      formulaString(rs.columnIndexForName(QStringLiteral("formulaString"))),
      link(rs.columnIndexForName(QStringLiteral("link"))),
      borderType(rs.columnIndexForName(QStringLiteral("borderType"))),
      lineType(rs.columnIndexForName(QStringLiteral("lineType"))),
      frontLineCap(rs.columnIndexForName(QStringLiteral("frontLineCap"))),
      frontLinePos(rs.columnIndexForName(QStringLiteral("frontLinePos"))),
      endLineCap(rs.columnIndexForName(QStringLiteral("endLineCap"))),
      endLinePos(rs.columnIndexForName(QStringLiteral("endLinePos"))),
      lineThickness(rs.columnIndexForName(QStringLiteral("lineThickness"))),
      lineColor(rs.columnIndexForName(QStringLiteral("lineColor"))),
      relativeLocation(rs.columnIndexForName(QStringLiteral("relativeLocation"))),
      textAttributes(rs.columnIndexForName(QStringLiteral("textAttributes"))),
      fgColors(rs.columnIndexForName(QStringLiteral("fgColors"))),
      bgColors(rs.columnIndexForName(QStringLiteral("bgColors"))),
      markLines(rs.columnIndexForName(QStringLiteral("markLines"))),
      tables(rs.columnIndexForName(QStringLiteral("tables"))),
      contentMapIdentifier(rs.columnIndexForName(QStringLiteral("contentMapIdentifier"))),
      subNodeIdentifiers(rs.columnIndexForName(QStringLiteral("subNodeIdentifiers"))),
      leftNodeIDs(rs.columnIndexForName(QStringLiteral("leftNodeIDs"))),
      rightNodeIDs(rs.columnIndexForName(QStringLiteral("rightNodeIDs"))),
      fontText(rs.columnIndexForName(QStringLiteral("fontText"))),
      textColorText(rs.columnIndexForName(QStringLiteral("textColorText"))),
      borderColorText(rs.columnIndexForName(QStringLiteral("borderColorText"))),
      contentColorText(rs.columnIndexForName(QStringLiteral("contentColorText"))),
      nodeType(rs.columnIndexForName(QStringLiteral("nodeType"))),
      alignment(rs.columnIndexForName(QStringLiteral("alignment"))),
      contentImageURL(rs.columnIndexForName(QStringLiteral("contentImageURL"))),
      imageSize(rs.columnIndexForName(QStringLiteral("imageSize"))),
      customContentWidth(rs.columnIndexForName(QStringLiteral("customContentWidth")))
{
}

const QString &PXNodeBaseModel::RowColumns::pictureFolder() const
{
    // The folder is found at the first picture node, because imageFolder also creates the
    // directory. A null string means not found yet, and the path that imageFolder returns is not
    // null.
    if (m_pictureFolder.isNull())
        m_pictureFolder = imageFolder();
    return m_pictureFolder;
}

void PXNodeBaseModel::initWithResult(const PXResultSet &rs)
{
    // Meant for a single row. A loop over rows should build one RowColumns and use the other
    // overload, since this one repeats every lookup by name.
    initWithResult(rs, RowColumns(rs));
}

void PXNodeBaseModel::initWithResult(const PXResultSet &rs, const RowColumns &c)
{
    // A loaded record is stored already: no write-through until asked.
    m_sourceType = 0;
    m_shouldUpdateData = false;
    m_logDebug = false;
    m_shouldRefreshData = false;

    // Identity and tree links.
    m_identifier = rs.stringAt(c.identifier);
    // saveToDataBase looks for a picture file under this identifier when the node's own file is
    // missing, so it must go on naming the stored original if the node gets a new identifier.
    m_sourceIdentifier = m_identifier;
    // The previous row's value is handed in and the result is kept for the next row, since rows of
    // one map repeat their map identifier and siblings repeat their parent.
    m_parentIdentifier = c.lastParentIdentifier = rs.stringAt(c.parentIdentifier, c.lastParentIdentifier);
    m_mapIdentifier = c.lastMapIdentifier = rs.stringAt(c.mapIdentifier, c.lastMapIdentifier);
    m_hideSubNode = rs.boolAt(c.hideSubNode);
    m_nodeString = rs.stringAt(c.nodeString);
    m_formulaString = rs.stringAt(c.formulaString);
    m_link = rs.stringAt(c.link);
    m_borderType = rs.intAt(c.borderType);
    m_lineType = rs.intAt(c.lineType);
    m_frontLineCap = rs.intAt(c.frontLineCap);
    m_frontLinePos = rs.intAt(c.frontLinePos);
    m_endLineCap = rs.intAt(c.endLineCap);
    m_endLinePos = rs.intAt(c.endLinePos);
    m_lineThickness = rs.intAt(c.lineThickness);
    m_lineColor = rs.stringAt(c.lineColor);
    m_relativeLocation = rs.stringAt(c.relativeLocation);
    m_textAttributes = rs.stringAt(c.textAttributes);
    m_fgColors = rs.stringAt(c.fgColors);
    m_bgColors = rs.stringAt(c.bgColors);
    m_markLines = rs.stringAt(c.markLines);
    m_tables = rs.stringAt(c.tables);

    // Linked sub-map identifiers.
    if (!rs.columnIsNullAt(c.contentMapIdentifier)) {
        const QString text = rs.stringAt(c.contentMapIdentifier);
        QStringList fast;
        if (PXStore::parseJsonStringArray(text, &fast)) {
            m_contentMapIdentifiers = fast;
        } else {
            // Text that neither reader accepts leaves this list absent, whereas the child lists
            // read below become empty in that case.
            const auto list = PXSqliteModelManager::jsonStringToArray(text);
            m_contentMapIdentifiers = list ? toStringList(*list) : std::nullopt;
        }
    }

    // 4-5. The side lists keep their entries; a bad entry marks the record.
    const IdentifierColumn sub = readIdentifierColumn(rs, c.subNodeIdentifiers);
    const IdentifierColumn left = readIdentifierColumn(rs, c.leftNodeIDs);
    const IdentifierColumn right = readIdentifierColumn(rs, c.rightNodeIDs);
    // Loading writes no row. The mark set below makes checkDataVisit write the record later. For
    // example, a root with three children whose side lists hold two and zero entries is marked,
    // because 3 is not 2 + 0.
    m_subNodeIdentifiers = sub.list;
    m_leftNodeIDs = left.list;
    m_rightNodeIDs = right.list;
    if (left.bad || right.bad)
        m_shouldRefreshData = true;

    // 6. Only a NULL parent marks a root; an empty text does not.
    if (rs.columnIsNullAt(c.parentIdentifier) && sub.size() != left.size() + right.size())
        m_shouldRefreshData = true;

    // 7-9. The archived legacy columns are not readable here and count as
    // empty, so only the text columns supply font and colours.
    m_font = fontFromJsonString(rs.stringAt(c.fontText));
    // Empty or unreadable text leaves the colour absent, and rowValues gives a null text for an
    // absent colour, so absence is not turned into black on the way.
    m_textColor = colorFromJsonString(rs.stringAt(c.textColorText));
    m_borderColor = colorFromJsonString(rs.stringAt(c.borderColorText));
    m_contentColor = colorFromJsonString(rs.stringAt(c.contentColorText));

    // Type, alignment and picture address.
    m_nodeType = quint64(rs.longLongIntAt(c.nodeType));
    // SQLite integers are signed, so the unsigned value is cast here and cast back in rowValues.
    m_alignment = quint64(rs.longLongIntAt(c.alignment));
    m_contentImageURL = rs.stringAt(c.contentImageURL);

    // 11. Pictures load for picture nodes only.
    if (m_nodeType == 4) {
        // The identifier comes from the row and becomes part of a file name, so it is checked
        // first. If it is refused, both paths stay empty and the node gets no picture.
        const bool safe = PXStore::isSafeFileComponent(m_identifier);
        const QString path = safe ? imagePathInFolder(c.pictureFolder(), m_identifier) : QString();
        // The older files carry the bare identifier as their name, without an extension.
        const QString oldPath = safe ? c.pictureFolder() + QLatin1Char('/') + m_identifier : QString();
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            m_contentImage = decodeFile(path);
        } else if (!oldPath.isEmpty() && QFileInfo::exists(oldPath)) {
            // Moves an older file to the new name. The old one is deleted only after the new one
            // has been written, so a failed write leaves it to be found at the next load. The
            // picture is shown in either case.
            const QByteArray bytes = readFile(oldPath);
            m_contentImage = QImage::fromData(bytes);
            if (writeFileAtomically(path, bytes))
                QFile::remove(oldPath);
        }
    }

    // The picture size.
    m_imageSize = sizeFromText(rs.stringAt(c.imageSize));

    // Custom content widths by layout.
    const QString widths = rs.stringAt(c.customContentWidth);
    if (!widths.isEmpty()) {
        // Text that is no dictionary is passed over without an error, and the row still loads.
        const auto dict = PXSqliteModelManager::jsonStringToDictionary(widths);
        if (dict)
            m_customContentWidth = std::make_shared<const QVariantMap>(*dict);
    }
}

// ---------------------------------------------------------------------------
// Row texts and values

const QString &PXNodeBaseModel::insertOrReplaceSqlString()
{
    // Built once per process. The 24 names spelled out here must stay in the order of the first 24
    // entries of rowValues; the added names and their placeholders follow them. REPLACE removes
    // the old row and inserts a new one, so a column that is not named falls back to its default
    // and does not keep its former value.
    static const QString text = QStringLiteral(
                                    "INSERT OR REPLACE INTO %1 (identifier,font,nodeType,textColor,hideSubNode,"
                                    "nodeString,borderColor,contentColor,subNodeIdentifiers,leftNodeIDs,rightNodeIDs,"
                                    "parentIdentifier,mapIdentifier,contentMapIdentifier,imageSize,alignment,"
                                    "currentContentWidth,textColorText,borderColorText,contentColorText,fontText,"
                                    "customContentWidth,contentImageURL,formulaString%2) VALUES "
                                    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?%3)")
                                    .arg(kBaseNodeTable, PXSqliteModelManager::getNodeAdd20201015(0),
                                         PXSqliteModelManager::getNodeAdd20201015(1));
    return text;
}

const QString &PXNodeBaseModel::columnSqlString()
{
    return PXSqliteModelManager::nodeColumnSqlString();
}

QString PXNodeBaseModel::identifierListText(const std::optional<QStringList> &list)
{
    // An absent list gives a null string, which stays distinct from the array text of an empty
    // list.
    if (!list)
        return QString();
    return PXStore::jsonStringArrayText(*list);
}

// Each position must match the column name at the same place in insertOrReplaceSqlString: 24
// values for the names spelled there, then 15 for the added columns, starting with the link. The
// four nulls belong to the archived font and colour columns, whose content goes out as text in
// entries 18 to 21. A new column needs its name, its placeholder and its value at the same place.
QVariantList PXNodeBaseModel::rowValues() const
{
    const QVariant null;
    QString widths;
    if (m_customContentWidth)
        widths = PXSqliteModelManager::dictionaryToJSONString(QVariant(*m_customContentWidth));
    return {
        m_identifier,                                   // 1
        null,                                           // 2 font
        qint64(m_nodeType),                             // 3
        null,                                           // 4 textColor
        m_hideSubNode,                                  // 5
        m_nodeString,                                   // 6
        null,                                           // 7 borderColor
        null,                                           // 8 contentColor
        identifierListText(m_subNodeIdentifiers),       // 9
        identifierListText(m_leftNodeIDs),              // 10
        identifierListText(m_rightNodeIDs),             // 11
        m_parentIdentifier,                             // 12
        m_mapIdentifier,                                // 13
        identifierListText(m_contentMapIdentifiers),    // 14
        sizeText(m_imageSize),                          // 15
        qint64(m_alignment),                            // 16
        qint64(0),                                      // 17 currentContentWidth
        jsonStringFromColor(m_textColor),               // 18
        jsonStringFromColor(m_borderColor),             // 19
        jsonStringFromColor(m_contentColor),            // 20
        jsonStringFromFont(m_font),                     // 21
        widths,                                         // 22
        m_contentImageURL,                              // 23
        m_formulaString,                                // 24
        m_link,                                         // 25
        m_borderType,                                   // 26
        m_lineType,
        m_frontLineCap,
        m_frontLinePos,
        m_endLineCap,
        m_endLinePos,
        m_lineThickness,                                // 32
        m_lineColor,                                    // 33
        m_relativeLocation,
        m_textAttributes,
        m_fgColors,
        m_bgColors,
        m_markLines,
        m_tables,                                       // 39
    };
}

// ---------------------------------------------------------------------------
// Encodings

QString PXNodeBaseModel::jsonStringFromColor(const std::optional<Color> &color)
{
    if (!color)
        return QString();
    double r = 0, g = 0, b = 0, a = 1;
    // Colours in other spaces have no direct components to read, so they are converted through
    // QColor first. Both ways give components from 0 to 1.
    if (color->space() == Color::Space::Other) {
        const QColor c = color->toQColor();
        r = c.redF();
        g = c.greenF();
        b = c.blueF();
        a = c.alphaF();
    } else {
        color->getRGBA(&r, &g, &b, &a);
    }
    // Red, green and blue are stored from 0 to 255, alpha from 0 to 1. An opaque colour with red
    // 0.5 and no green or blue gives 127.5, 0, 0, 1. parseColorText divides by 255 again, so the
    // two must change together.
    const double values[4] = {double(float(r * 255.0)), double(float(g * 255.0)), double(float(b * 255.0)),
                              double(float(a))};
    // Nodes of a map mostly share their colours: the last text is kept and
    // handed out again (a shared copy) while the components stay the same.
    struct Last {
        double values[4];
        QString text;
    };
    // Each thread has its own copy, so no lock is needed. A null text means that nothing is kept
    // yet, which matters because the zeros beside it would otherwise match transparent black.
    thread_local Last last{{0, 0, 0, 0}, QString()};
    // The bits are compared, not the values: 0 and -0 count as different, and a NaN matches
    // itself, so the kept text belongs to exactly these components.
    if (last.text.isNull() || std::memcmp(last.values, values, sizeof values) != 0) {
        last.text = PXStore::jsonNumberArrayText(values, 4);
        std::memcpy(last.values, values, sizeof values);
    }
    return last.text;
}

static std::optional<Color> parseColorText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QList<double> list;
    // An array made of numbers is read directly. Other text goes to the general reader, and what
    // is not an array there gives no colour.
    if (!PXStore::parseJsonNumberArray(text, &list)) {
        const QVariant v = PXStore::jsonValue(text);
        if (v.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        list.clear();
        // An entry that is a number in text form is converted, and one that cannot be converted
        // becomes 0 and does not refuse the whole array.
        for (const QVariant &e : v.toList())
            list.append(e.toDouble());
    }
    // Fewer than three components is never written; such text gives no colour.
    if (list.size() < 3)
        return std::nullopt;
    const auto component = [&](int i) { return double(float(list.at(i))); };
    // Three components mean an opaque colour: 255, 0, 0 gives red 1, green 0, blue 0 and alpha 1.
    // Alpha is not divided, as it is stored from 0 to 1. Entries after the fourth are ignored.
    const double a = list.size() > 3 ? component(3) : 1.0;
    return Color::rgb(double(float(component(0) / 255.0)), double(float(component(1) / 255.0)),
                      double(float(component(2) / 255.0)), a);
}

std::optional<Color> PXNodeBaseModel::colorFromJsonString(const QString &text)
{
    // Nodes of a map mostly share their colours: the last text read gives its
    // colour again without being parsed.
    struct Last {
        QString text;
        std::optional<Color> value;
    };
    thread_local Last last{QString(), std::optional<Color>()};
    // A failure is kept too: text that gave no colour gives none again without being parsed. A
    // null text is never taken as kept, but parsing it ends at the first test.
    if (last.text.isNull() || last.text != text) {
        last.value = parseColorText(text);
        last.text = text;
    }
    return last.value;
}

QString PXNodeBaseModel::jsonStringFromFont(const std::optional<FontRef> &font)
{
    if (!font)
        return QString();
    const double size = double(float(font->pointSize));
    // JSON has no form for an infinite or NaN size, so such a font is written like an absent one.
    if (!std::isfinite(size))
        return QString();
    // As with colours, the last text is handed out again for the same font.
    struct Last {
        QString name;
        double size = 0;
        QString text;
    };
    thread_local Last last;
    if (last.text.isNull() || std::memcmp(&last.size, &size, sizeof size) != 0 || last.name != font->name) {
        // Both values go into one arg call, which replaces them in a single pass. With two chained
        // calls, a font name containing %2 would be taken for the second placeholder.
        last.text = QStringLiteral("{\n    \"name\" : %1,\n    \"size\" : %2\n}")
                        .arg(PXStore::jsonQuoted(font->name), numberText(size));
        last.name = font->name;
        last.size = size;
    }
    return last.text;
}

// The name and size a font text gives, before the name is looked up.
static std::optional<std::pair<QString, double>> parseFontText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString name;
    double size = 0;
    const QString nameKey = QStringLiteral("name");
    const QString sizeKey = QStringLiteral("size");
    // A key given twice keeps its last value, as the general reader does;
    // a key that changes kind falls back to the general reader.
    bool mixed = false;
    bool nameIsNumber = false;
    bool sizeIsText = false;
    const bool flat = PXStore::parseJsonFlatObject(
        text,
        [&](const QString &key, const QString &value) {
            // Keys other than these two are ignored. A value of the wrong kind just sets a flag,
            // and the general reader decides what it gives.
            if (key == nameKey)
                name = value;
            else if (key == sizeKey)
                sizeIsText = true;
        },
        [&](const QString &key, double value) {
            if (key == sizeKey)
                size = double(float(value));
            else if (key == nameKey)
                nameIsNumber = true;
        });
    mixed = nameIsNumber || sizeIsText;
    // A size written as the text "14" ends up here: it sets sizeIsText, and the general reader
    // below converts it to 14.
    if (!flat || mixed) {
        name.clear();
        size = 0;
        const QVariant v = PXStore::jsonValue(text);
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = v.toMap();
        name = map.value(QStringLiteral("name")).toString();
        // A missing or unconvertible size gives 0. The size is rounded to float, as in
        // jsonStringFromFont, so that a font read and written again keeps the same text.
        size = double(float(map.value(QStringLiteral("size")).toDouble()));
    }
    // A font without a name counts as no font, while a size of 0 is let through.
    if (name.isEmpty())
        return std::nullopt;
    return std::make_pair(name, size);
}

std::optional<FontRef> PXNodeBaseModel::fontFromJsonString(const QString &text)
{
    // As with colours, the last font text read gives its name and size again;
    // the name is looked up each time, the known fonts may have changed.
    struct Last {
        QString text;
        std::optional<std::pair<QString, double>> value;
    };
    thread_local Last last{QString(), std::nullopt};
    if (last.text.isNull() || last.text != text) {
        last.value = parseFontText(text);
        last.text = text;
    }
    if (!last.value)
        return std::nullopt;
    // Only the parsed name and size are kept between calls; the FontRef itself is made anew for
    // each one.
    return FontRef::named(last.value->first, last.value->second);
}

QString PXNodeBaseModel::sizeText(const QSizeF &size)
{
    // Most nodes share one size (no picture): the last text is handed out again.
    struct Last {
        double values[2];
        QString text;
    };
    thread_local Last last{{0, 0}, QString()};
    const double values[2] = {size.width(), size.height()};
    if (last.text.isNull() || std::memcmp(last.values, values, sizeof values) != 0) {
        // The result has the form {120, 80.5}, which parseSizeText reads back.
        last.text = QLatin1Char('{') + numberText(values[0]) + QLatin1String(", ") + numberText(values[1])
            + QLatin1Char('}');
        std::memcpy(last.values, values, sizeof values);
    }
    return last.text;
}

static QSizeF parseSizeText(const QString &text)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    // "{w, h}": the first two numbers of the text.
    double values[2] = {0, 0};
    int found = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // With {120, 80.5} the brace is skipped, the run from index 1 to 3 gives 120, the comma and
    // the blank are skipped, and the run from 6 to 9 gives 80.5. The second number ends the loop,
    // so text after it is not looked at.
    while (i < n && found < 2) {
        const QChar c = text.at(i);
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) {
            qsizetype j = i + 1;
            while (j < n) {
                const QChar d = text.at(j);
                // Inside a run a sign belongs to the number only directly after e or E, as in
                // 1e+06. Elsewhere it ends the run, so 3-4 reads as 3 and then -4.
                const bool exponentSign = (d == QLatin1Char('-') || d == QLatin1Char('+'))
                    && (text.at(j - 1) == QLatin1Char('e') || text.at(j - 1) == QLatin1Char('E'));
                if (!(d.isDigit() || d == QLatin1Char('.') || d == QLatin1Char('e') || d == QLatin1Char('E') || exponentSign))
                    break;
                ++j;
            }
            bool ok = false;
            // A run that is no number, such as a lone dot, is passed over whole and leaves its
            // place to the next number.
            const double v = QStringView(text).mid(i, j - i).toDouble(&ok);
            if (ok)
                values[found++] = v;
            // The run is at least one character long, so every round moves forward and the loop
            // ends.
            i = j;
        } else {
            ++i;
        }
    }
    // Numbers that were not found stay 0: {5} gives a width of 5 and a height of 0.
    return QSizeF(values[0], values[1]);
}

QSizeF PXNodeBaseModel::sizeFromText(const QString &text)
{
    // As with colours, the last size text read gives its size again.
    struct Last {
        QString text;
        QSizeF value;
    };
    // The default QSizeF has a negative width and height, but it is never handed out, because the
    // null text makes the first call parse.
    thread_local Last last{QString(), QSizeF()};
    if (last.text.isNull() || last.text != text) {
        last.value = parseSizeText(text);
        last.text = text;
    }
    return last.value;
}

// ---------------------------------------------------------------------------
// Checks

bool PXNodeBaseModel::checkContentIdentifierValidateForIdentifiers(const QVariantList &identifiers) const
{
    // The result is true when a bad entry is found, that is, one that is not text or has four
    // characters or fewer. It is false for an empty list. readIdentifierColumn applies the same
    // limit while loading.
    for (const QVariant &entry : identifiers) {
        if (entry.typeId() != QMetaType::QString)
            return true;
        if (entry.toString().size() <= 4)
            return true;
    }
    return false;
}

bool PXNodeBaseModel::isDefaultFont(const std::optional<FontRef> &font) const
{
    // The answer depends on the links: without a map nothing is a default font, and a node whose
    // parent is not linked yet counts as a root.
    const PXMapModelPtr map = mapModel();
    if (!font || !map)
        return false;
    const PXNodeModelPtr parent = parentNodeModel();
    // The depth is 0 for a root, 1 for its direct children and 2 for everything below them.
    const int depth = !parent ? 0 : (!parent->parentNodeModel() ? 1 : 2);
    double size = 0;
    // The default size depends on layout and depth. In layout 2 a root has 22, its children 14 and
    // deeper nodes 11, so a font of size 14 is a default at depth 1 but not at the root. Layouts
    // other than these three have no default here.
    switch (map->layoutType()) {
    case 0:
        size = 14;
        break;
    case 1:
        size = depth < 2 ? 14 : 11;
        break;
    case 2:
        size = depth == 0 ? 22 : (depth == 1 ? 14 : 11);
        break;
    default:
        return false;
    }
    // An exact comparison works because these whole sizes pass through float unchanged.
    return font->name == FontRegistry::current().systemFontName() && font->pointSize == size;
}

// The check on the map concerns the project connection alone. Writes to the recycle database pass
// it, which saveDataToDeleteVisit needs for nodes of a map that has been taken out.
void PXNodeBaseModel::writeRow(PXDatabase *db, const QString &errorFormat)
{
    // A node of a map that has left the project database is not written
    // there: its row would belong to no map, and be lost.
    if (const PXMapModelPtr map = mapModel();
        map && map->removedFromStore() && db && db == PXSqliteModelManager::shareManager()->db()) {
        PXStore::logError(lcModel(), QStringLiteral("%1.writeRow(),%2 not written: its map %3 is no longer stored")
                                         .arg(className(), m_identifier, map->identifier()));
        return;
    }
    // A failure is logged and not returned, so callers carry on with the next node. The format
    // receives the class name, the identifier and the database's message, in that order.
    if (!db || !db->executeUpdate(insertOrReplaceSqlString(), rowValues()))
        PXStore::console(lcModel(), errorFormat.arg(className(), m_identifier,
                                         db ? db->lastErrorMessage() : QStringLiteral("database is not open")));
}

// ---------------------------------------------------------------------------
// Walks over a subtree on an explicit stack, so that a deep tree needs no
// deeper call stack: the node before its children, children in order, and
// `post` once a node's subtree is done. `path` holds the open ancestors; a
// node met again among them is skipped (and reported when a message is
// given).

namespace {

// The caller must keep the root alive, as it is passed as a plain pointer. The set is filled and
// emptied during the walk and is back to its former content at the end.
template <class Pre, class Post>
void walkWithPath(PXNodeBaseModel *root, QSet<const PXNodeBaseModel *> &path, const QString &cycleMessage,
                  Pre &&pre, Post &&post)
{
    struct Frame
    {
        PXNodeBaseModel *node;
        // A copy of the child list, taken after pre has run: changes that pre makes to the
        // children count, later ones do not. The copy also keeps the children alive while they are
        // visited.
        PXNodeModelList children;
        qsizetype next;
    };
    std::vector<Frame> stack;
    auto enter = [&](PXNodeBaseModel *n) {
        // The set holds open ancestors and not all visited nodes. A cycle is cut, but a node that
        // can be reached through two parents is visited twice.
        if (path.contains(n)) {
            // A null message, passed as QString(), skips the node without a log line.
            if (!cycleMessage.isNull())
                PXStore::console(cycleMessage.arg(n->className(), n->identifier()));
            return;
        }
        path.insert(n);
        pre(*n);
        stack.push_back({n, n->subNodeModels(), 0});
    };
    enter(root);
    // For a root A with children B and D, where B has a child C, pre sees A, B, C, D and post sees
    // C, B, D, A.
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.children.size()) {
            // enter may grow the vector and move its frames, which invalidates top. So next is
            // advanced before the call, and top is fetched again in the next round.
            PXNodeBaseModel *child = top.children.at(top.next++).get();
            if (child)
                enter(child);
            continue;
        }
        // The pointer is read first, because pop_back destroys the frame. The node itself stays
        // alive for post through the list in its parent's frame.
        PXNodeBaseModel *done = top.node;
        stack.pop_back();
        path.remove(done);
        post(*done);
    }
}

void noNodePost(PXNodeBaseModel &) {}

} // namespace

void PXNodeBaseModel::checkData()
{
    QSet<const PXNodeBaseModel *> path;
    checkDataVisit(path);
}

// Relations must be built before this runs, because isDefaultFont reads the map and parent links.
// The rows go to the project database.
void PXNodeBaseModel::checkDataVisit(QSet<const PXNodeBaseModel *> &path)
{
    const QString error = QStringLiteral("%1.checkData(),%2 executeUpdate-2 error:%3");
    walkWithPath(
        this, path, QStringLiteral("%1.checkData(),%2 is its own ancestor; skipped"),
        [&](PXNodeBaseModel &n) {
            // A font equal to the layout's default is dropped, so the node follows the default and
            // stores none. The same write also covers a node marked by loading, so no node is
            // written twice in one visit. m_font is reset directly and no setter runs.
            if (n.isDefaultFont(n.m_font)) {
                n.m_font.reset();
                n.writeRow(PXSqliteModelManager::shareManager()->db(), error);
            } else if (n.m_shouldRefreshData) {
                n.writeRow(PXSqliteModelManager::shareManager()->db(), error);
            }
        },
        noNodePost);
}

// ---------------------------------------------------------------------------
// Links

void PXNodeBaseModel::setMapModel(const PXMapModelPtr &map)
{
    QSet<const PXNodeBaseModel *> path;
    setMapModelVisit(map, path);
}

// Handles one node; setMapModelVisit calls it for the whole subtree. Child maps already listed
// stay, and matching ones are added once, unlike in buildContentMapModelVisit, which replaces the
// list.
void PXNodeBaseModel::linkMapModel(const PXMapModelPtr &map)
{
    m_mapModel = map;
    if (map && m_contentMapIdentifiers && !m_contentMapIdentifiers->isEmpty()) {
        // Matches are added in the order of the map's child list, not in the order of the node's
        // identifiers.
        for (const PXMapModelPtr &child : map->childFileModels()) {
            if (!child || !m_contentMapIdentifiers->contains(child->identifier()))
                continue;
            if (!m_contentMapModels.contains(child)) {
                PXMapModelList list = m_contentMapModels;
                list.append(child);
                m_contentMapModels = list;
            }
        }
    }
}

void PXNodeBaseModel::setMapModelVisit(const PXMapModelPtr &map, QSet<const PXNodeBaseModel *> &path)
{
    walkWithPath(
        this, path, QStringLiteral("%1.setMapModel(),%2 is its own ancestor; skipped"),
        [&](PXNodeBaseModel &n) { n.linkMapModel(map); },
        noNodePost);
}

void PXNodeBaseModel::buildContentMapModel(const PXMapModelPtr &map)
{
    QSet<const PXNodeBaseModel *> path;
    buildContentMapModelVisit(map, path);
}

void PXNodeBaseModel::buildContentMapModelVisit(const PXMapModelPtr &map, QSet<const PXNodeBaseModel *> &path)
{
    walkWithPath(
        this, path, QStringLiteral("%1.buildContentMapModel(),%2 is its own ancestor; skipped"),
        [&](PXNodeBaseModel &n) {
            // The new list follows the order of the identifiers. One that resolves to no child map
            // is missing from the models but stays among the identifiers. A null map or a node
            // without identifiers leaves the present list alone.
            if (map && n.m_contentMapIdentifiers && !n.m_contentMapIdentifiers->isEmpty()) {
                PXMapModelList found;
                for (const QString &id : *n.m_contentMapIdentifiers) {
                    if (PXMapModelPtr m = map->getChildFileModel(id))
                        found.append(m);
                }
                n.m_contentMapModels = found;
            }
        },
        noNodePost);
}

QStringList PXNodeBaseModel::searchAllContentMapID() const
{
    QStringList out;
    QSet<const PXNodeBaseModel *> path;
    searchAllContentMapIDVisit(out, path);
    return out;
}

void PXNodeBaseModel::searchAllContentMapIDVisit(QStringList &out, QSet<const PXNodeBaseModel *> &path) const
{
    // The walk needs a mutable node, hence the cast, but the callback just reads. Identifiers come
    // parent first, and one that two nodes name appears twice.
    walkWithPath(
        const_cast<PXNodeBaseModel *>(this), path, QString(),
        [&](PXNodeBaseModel &n) {
            if (n.m_contentMapIdentifiers)
                out += *n.m_contentMapIdentifiers;
        },
        noNodePost);
}

void PXNodeBaseModel::copyTo(PXNodeBaseModel *other) const
{
    if (!other)
        return;
    // Copies exactly the fields that rowValues writes as entries 25 to 39. Text, font, colours,
    // picture and identifiers are left to the caller. The values go through the target's setters
    // and not into its fields, so whatever a setter does on a change happens here too.
    other->setLink(m_link);
    other->setBorderType(m_borderType);
    other->setLineType(m_lineType);
    other->setFrontLineCap(m_frontLineCap);
    other->setFrontLinePos(m_frontLinePos);
    other->setEndLineCap(m_endLineCap);
    other->setEndLinePos(m_endLinePos);
    other->setLineThickness(m_lineThickness);
    other->setLineColor(m_lineColor);
    other->setRelativeLocation(m_relativeLocation);
    other->setTextAttributes(m_textAttributes);
    other->setFgColors(m_fgColors);
    other->setBgColors(m_bgColors);
    other->setMarkLines(m_markLines);
    other->setTables(m_tables);
}

// ---------------------------------------------------------------------------
// Saving

void PXNodeBaseModel::saveToDataBase(PXDatabase *db, quint64 saveType)
{
    const QString typeName = saveTypeName(saveType);
    if (m_logDebug)
        PXStore::console(lcModel(), QStringLiteral("%1.saveToDataBase(%2),(%3)").arg(className(), typeName, m_identifier));

    // The file is written only when it is missing; an existing one is kept, whatever picture is in
    // memory. An identifier that cannot be a file name gives an empty path, which skips the
    // picture but not the row.
    const QString path = m_contentImage.isNull() ? QString() : imagePath();
    if (!path.isEmpty() && !QFileInfo::exists(path)) {
        // A deleted node takes its picture from the file of its source identifier, an imported one
        // from the staged files. Copying those bytes avoids compressing the picture again. Other
        // save types leave the path empty, and readFile then gives nothing.
        QString source;
        if (saveType == ST_DELETE && !m_sourceIdentifier.isEmpty())
            source = imagePathWithIdentifier(m_sourceIdentifier);
        else if (saveType == ST_IMPORT && !m_sourceIdentifier.isEmpty())
            source = stagedPicturePath(m_sourceIdentifier);
        QByteArray bytes = readFile(source);
        if (m_logDebug)
            PXStore::console(lcModel(), QStringLiteral("%1.saveToDataBase(%2),(%3)<---(%4)")
                                 .arg(className(), typeName, m_identifier, m_sourceIdentifier));
        if (bytes.isEmpty()) {
            PXStore::console(lcModel(),
                QStringLiteral("%1.saveToDataBase(%2),(%3),imageData = nil").arg(className(), typeName, m_identifier));
            // Without source bytes the picture in memory is encoded. If that gives nothing either,
            // no file is made and the row below is still written.
            bytes = PXSqliteModelManager::imageCompressToData(m_contentImage, true);
        }
        if (!bytes.isEmpty())
            writeFileAtomically(path, bytes);
    }
    writeRow(db, QStringLiteral("%1.PXNodeBaseModel.saveToDataBase(),%2 executeUpdate-2 error:%3"));
}

void PXNodeBaseModel::saveSelf(quint64 saveType)
{
    saveToDataBase(PXSqliteModelManager::shareManager()->db(), saveType);
}

void PXNodeBaseModel::saveDataToLocal(quint64 saveType)
{
    QSet<const PXNodeBaseModel *> path;
    saveDataToLocalVisit(saveType, path);
}

// The walk opens no transaction. A caller that needs all rows or none has to put one around the
// call.
void PXNodeBaseModel::saveDataToLocalVisit(quint64 saveType, QSet<const PXNodeBaseModel *> &path)
{
    walkWithPath(
        this, path, QStringLiteral("%1.saveDataToLocal(),%2 is its own ancestor; skipped"),
        [&](PXNodeBaseModel &n) { n.saveSelf(saveType); }, noNodePost);
}

void PXNodeBaseModel::saveAllContentData(quint64 saveType)
{
    QSet<const PXNodeBaseModel *> path;
    saveAllContentDataVisit(saveType, path);
}

void PXNodeBaseModel::saveAllContentDataVisit(quint64 saveType, QSet<const PXNodeBaseModel *> &path)
{
    walkWithPath(
        this, path, QString(),
        [&](PXNodeBaseModel &n) {
            n.saveSelf(saveType);
            // The list is copied, so the loop stays valid if saving a map changes the node's own
            // list.
            const PXMapModelList maps = n.m_contentMapModels;
            for (const PXMapModelPtr &map : maps)
                if (map)
                    map->saveDataToLocal(saveType);
        },
        noNodePost);
}

void PXNodeBaseModel::saveDataToDelete()
{
    QSet<const PXNodeBaseModel *> path;
    saveDataToDeleteVisit(path);
}

// Copies the rows and pictures for the recycle database and removes nothing from the project;
// removeDataWithUndoManager does that.
void PXNodeBaseModel::saveDataToDeleteVisit(QSet<const PXNodeBaseModel *> &path)
{
    walkWithPath(
        this, path, QString(),
        [&](PXNodeBaseModel &n) { n.saveToDataBase(PXSqliteModelManager::shareManager()->deleteDB(), ST_DELETE); },
        noNodePost);
}

void PXNodeBaseModel::addDataWithUndoManager(UndoManager *undoManager)
{
    QSet<const PXNodeBaseModel *> path;
    addDataVisit(undoManager, path);
}

void PXNodeBaseModel::addDataVisit(UndoManager *undoManager, QSet<const PXNodeBaseModel *> &path)
{
    // Each node's row is written before its children's; its content maps
    // are relinked and its undo registered after them.
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    walkWithPath(
        this, path, QStringLiteral("%1.addDataWithUndoManager(),%2 is its own ancestor; skipped"),
        [&](PXNodeBaseModel &n) {
            // Leaves out the picture and the row of this node only. The walk goes on to the
            // children, and the step after them still relinks the maps and registers the undo.
            if (!db || !db->open())
                return;
            if (!n.m_identifier.isEmpty()) {
                // The picture is rewritten on a later turn of the main loop;
                // the job keeps the record alive until then.
                const PXNodeModelPtr self = n.selfPtr();
                // The queued call runs after the current one has returned, so the picture saved is
                // the one held at that time. This also restores the file that removeDataVisit
                // deletes when a removal is undone.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self]() {
                        if (self->m_contentImage.isNull())
                            return;
                        QByteArray png;
                        QBuffer buffer(&png);
                        buffer.open(QIODevice::WriteOnly);
                        self->m_contentImage.save(&buffer, "PNG");
                        buffer.close();
                        if (!writeFileAtomically(self->imagePath(), png))
                            PXStore::console(lcModel(), QStringLiteral("%1.addDataWithUndoManager(),%2 writeToFile return NO")
                                                 .arg(self->className(), self->m_identifier));
                    },
                    Qt::QueuedConnection);
            }
            n.writeRow(db, QStringLiteral("%1.addDataWithUndoManager(),%2 executeUpdate error:%3"));
        },
        [&](PXNodeBaseModel &n) {
            const PXNodeModelPtr self = n.selfPtr();
            // Restores the source node that removeDataVisit cleared on these maps.
            for (const PXMapModelPtr &map : n.m_contentMapModels)
                if (map)
                    map->setSourceNodeModel(self);
            if (undoManager) {
                // The undo entry holds the node strongly, so the node lives as long as the entry,
                // but the manager only weakly. If the manager is gone, null is passed on and no
                // further undo is registered. Adding registers a removal and removing registers an
                // adding, so the two methods must stay exact opposites.
                QPointer<UndoManager> um(undoManager);
                undoManager->registerUndo(&n, [self, um]() { self->removeDataWithUndoManager(um.data(), true); });
            }
        });
}

void PXNodeBaseModel::removeDataWithUndoManager(UndoManager *undoManager, bool removeFromDB)
{
    QSet<const PXNodeBaseModel *> path;
    removeDataVisit(undoManager, removeFromDB, path);
}

void PXNodeBaseModel::removeDataVisit(UndoManager *undoManager, bool removeFromDB,
                                      QSet<const PXNodeBaseModel *> &path)
{
    // Each node registers its undo and leaves the database before its
    // children; its content maps are unlinked after them.
    QString pictures;   // the pictures' folder, found once
    walkWithPath(
        this, path, QStringLiteral("%1.removeDataWithUndoManager(),%2 is its own ancestor; skipped"),
        [&](PXNodeBaseModel &n) {
            if (undoManager) {
                const PXNodeModelPtr self = n.selfPtr();
                QPointer<UndoManager> um(undoManager);
                undoManager->registerUndo(&n, [self, um]() { self->addDataWithUndoManager(um.data()); });
            }
            // The flag concerns the row alone; the picture file below is removed in both cases.
            if (removeFromDB)
                n.removeSelfFromDB();
            if (pictures.isNull())
                pictures = imageFolder();
            // The picture stays in m_contentImage after its file is deleted, and addDataVisit
            // writes the file again from there. A refused identifier gives an empty path and no
            // file is touched.
            const QString picture = imagePathInFolder(pictures, n.m_identifier);
            if (!picture.isEmpty() && QFileInfo::exists(picture))
                QFile::remove(picture);
        },
        [](PXNodeBaseModel &n) {
            for (const PXMapModelPtr &map : n.m_contentMapModels)
                if (map)
                    map->setSourceNodeModel(nullptr);
        });
}

// The result tells whether the statement ran, not whether a row was there: in SQL, deleting an
// identifier that is not stored is no error.
bool PXNodeBaseModel::removeSelfFromDB()
{
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    if (!db || !db->open())
        return false;
    // The identifier is bound, never written into the statement text.
    const bool ok = db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kBaseNodeTable),
                                      {m_identifier});
    if (!ok)
        PXStore::console(lcModel(), QStringLiteral("%1.removeDataWithUndoManager(),%2 executeUpdate error:%3")
                             .arg(className(), m_identifier, db->lastErrorMessage()));
    return ok;
}

// ---------------------------------------------------------------------------
// Child lists

void PXNodeBaseModel::addSubNodeModel(const PXNodeModelPtr &child)
{
    if (!child)
        return;
    // The old parent lets go first, so the child is not listed under two parents. If the old
    // parent is this node, the child moves to the end of the list and loses its place in the side
    // lists.
    if (PXNodeModelPtr oldParent = child->parentNodeModel())
        oldParent->removeSubModel(child);
    // Write-through is switched on before the setters below run, so that the child's new parent
    // and map can reach its stored row.
    child->setShouldUpdateData(true);
    child->setParentNodeModel(selfPtr());
    child->setParentIdentifier(m_identifier);
    child->setMapIdentifier(m_mapIdentifier);
    // This passes the map to the child's whole subtree, not just to the child.
    child->setMapModel(mapModel());
    // The lists are read only now, after the possible removal from this same node above.
    // Identifiers and models must name the same children, so both get the child at the end. The
    // side lists are not touched; the two methods for the sides fill them.
    QStringList ids = m_subNodeIdentifiers.value_or(QStringList());
    ids.append(child->identifier());
    setSubNodeIdentifiers(ids);
    PXNodeModelList models = m_subNodeModels;
    models.append(child);
    setSubNodeModels(models);
}

// The child keeps its parent link; addSubNodeModel sets a new one right after calling this. Code
// that removes a child for good must deal with that link itself.
void PXNodeBaseModel::removeSubModel(const PXNodeModelPtr &child)
{
    if (!child)
        return;
    // Switched on first, so that the shortened lists can be stored by the setters that follow.
    setShouldUpdateData(true);
    const QString id = child->identifier();
    QStringList ids = m_subNodeIdentifiers.value_or(QStringList());
    // Removes every occurrence, so an identifier listed twice is gone after one call.
    ids.removeAll(id);
    setSubNodeIdentifiers(ids);
    PXNodeModelList models = m_subNodeModels;
    models.removeAll(child);
    setSubNodeModels(models);
    // The side is found through the models, and its identifier list is then shortened to match.
    // The right side is tried first, and the left one only if the right does not hold the child.
    if (m_rightNodeModels.contains(child)) {
        PXNodeModelList side = m_rightNodeModels;
        side.removeAll(child);
        setRightNodeModels(side);
        QStringList sideIds = m_rightNodeIDs.value_or(QStringList());
        sideIds.removeAll(id);
        setRightNodeIDs(sideIds);
    } else if (m_leftNodeModels.contains(child)) {
        PXNodeModelList side = m_leftNodeModels;
        side.removeAll(child);
        setLeftNodeModels(side);
        QStringList sideIds = m_leftNodeIDs.value_or(QStringList());
        sideIds.removeAll(id);
        setLeftNodeIDs(sideIds);
    }
}

// Fills the side list only. The child must also be in the child list, which the subtree walks
// follow, and a root whose side lists do not add up to its child list is marked when loaded. Call
// addSubNodeModel first, because for a child already under this node it clears the side lists
// again.
void PXNodeBaseModel::addLeftSubNodeModel(const PXNodeModelPtr &child)
{
    if (!child)
        return;
    PXNodeModelList side = m_leftNodeModels;
    side.append(child);
    setLeftNodeModels(side);
    QStringList ids = m_leftNodeIDs.value_or(QStringList());
    ids.append(child->identifier());
    setLeftNodeIDs(ids);
}

// The counterpart for the right side. Like the left one it does not look for the child first, so
// adding it twice lists it twice.
void PXNodeBaseModel::addRightSubNodeModel(const PXNodeModelPtr &child)
{
    if (!child)
        return;
    PXNodeModelList side = m_rightNodeModels;
    side.append(child);
    setRightNodeModels(side);
    QStringList ids = m_rightNodeIDs.value_or(QStringList());
    ids.append(child->identifier());
    setRightNodeIDs(ids);
}

// ---------------------------------------------------------------------------
// Pictures

QString PXNodeBaseModel::imagePathWithIdentifier(const QString &identifier)
{
    // Callers must be ready for a null path, which means that the identifier cannot be used as a
    // file name.
    if (!PXStore::isSafeFileComponent(identifier))
        return QString();
    return imagePathInFolder(imageFolder(), identifier);
}

QString PXNodeBaseModel::imageFolder()
{
    const QString folder = PXStore::homeDirectory() + QStringLiteral("/image");
    // Makes the folder if it is missing and does nothing if it is there. As this happens at every
    // call, loops over many nodes fetch the folder once and use imagePathInFolder.
    QDir().mkpath(folder);
    return folder;
}

QString PXNodeBaseModel::imagePathInFolder(const QString &folder, const QString &identifier)
{
    // Checked here as well, because removeDataVisit comes here directly with a node's identifier.
    if (!PXStore::isSafeFileComponent(identifier))
        return QString();
    return folder + QLatin1Char('/') + identifier + QStringLiteral(".jpg");
}

// The older form of the name, without the extension. initWithResult builds the same path from its
// kept folder when it moves such files.
QString PXNodeBaseModel::oldImagePathWithIdentifier(const QString &identifier)
{
    if (!PXStore::isSafeFileComponent(identifier))
        return QString();
    const QString folder = PXStore::homeDirectory() + QStringLiteral("/image");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + identifier;
}

bool PXNodeBaseModel::writePictureBytes(const QByteArray &bytes) const
{
    // Empty bytes give false and leave an existing file as it was; other bytes replace it.
    return !bytes.isEmpty() && writeFileAtomically(imagePath(), bytes);
}

// Writes the file and leaves m_contentImage alone. loadAttachImage brings the new picture into
// memory afterwards.
bool PXNodeBaseModel::attachNSImage(const QImage &image, bool bFactor)
{
    if (image.isNull())
        return false;
    return writePictureBytes(PXSqliteModelManager::imageCompressToData(image, bFactor));
}

bool PXNodeBaseModel::attachModelImage(const PXNodeBaseModel *other, bool bFactor)
{
    if (!other || other->m_contentImage.isNull())
        return false;
    const QString otherPath = other->imagePath();
    // The other node's file is copied byte for byte if possible, so the picture is not compressed
    // a second time and bFactor plays no part. If the file is missing, empty or cannot be written,
    // the picture in memory is compressed instead.
    if (!otherPath.isEmpty() && QFileInfo::exists(otherPath) && writePictureBytes(readFile(otherPath)))
        return true;
    return attachNSImage(other->m_contentImage, bFactor);
}

bool PXNodeBaseModel::attachFileImage(const QString &path, bool bFactor)
{
    // Decoding first makes sure that the file holds a picture; it is then compressed anew and not
    // copied.
    const QImage image = decodeFile(path);
    if (image.isNull())
        return false;
    return attachNSImage(image, bFactor);
}

bool PXNodeBaseModel::attachURLImage(const QString &address, bool bFactor)
{
    // Only local file addresses are loaded.
    const QUrl url(address);
    // True for addresses with the file scheme. A web address gives false, and so does a bare path
    // such as /a/b.png, because it has no scheme.
    if (!url.isLocalFile())
        return false;
    return attachFileImage(url.toLocalFile(), bFactor);
}

bool PXNodeBaseModel::loadAttachImage()
{
    const QImage image = decodeFile(imagePath());
    // A missing or unreadable file keeps the picture already in memory.
    if (image.isNull())
        return false;
    m_contentImage = image;
    return true;
}

QImage PXNodeBaseModel::imageRotated(float angle) const
{
    // Works from the stored file, not from the picture in memory, and stores nothing: the turned
    // picture goes to the caller alone.
    const QImage image = decodeFile(imagePath());
    if (image.isNull())
        return QImage();
    return ImageUtil::imageRotated(image, angle);
}

// ---------------------------------------------------------------------------
// Staged pictures of an import

namespace {
PXNodeBaseModel::StagedPictureLocator &stagedPictureLocator()
{
    // Created at first use, so the locator can be set during static initialisation of another
    // source file without depending on its order.
    static PXNodeBaseModel::StagedPictureLocator locator;
    return locator;
}
} // namespace

// Has to be called before nodes are saved with ST_IMPORT, as saveToDataBase asks for the staged
// file then. An empty function takes the locator away again.
void PXNodeBaseModel::setStagedPictureLocator(StagedPictureLocator locator)
{
    stagedPictureLocator() = std::move(locator);
}

QString PXNodeBaseModel::stagedPicturePath(const QString &identifier)
{
    // Without a locator the path is null, and saveToDataBase falls back to compressing the picture
    // in memory.
    return stagedPictureLocator() ? stagedPictureLocator()(identifier) : QString();
}
