// The JSON form of map documents: what the writer puts in a node or map
// object, what the reader accepts, and the copy a read document becomes.

#include "document_fixture.h"

#include "documents/PXJsonMapper.h"
#include "documents/PXJsonWriter.h"
#include "platform/UndoManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sets only the identifier and the type, so each other field keeps the value a fresh record starts
// with. Tests that compare types pass their own instead of relying on the default of 2.
PXNodeModelPtr plainNode(const QString &id, quint64 type = 2)
{
    auto node = std::make_shared<PXNodeSqliteModel>();
    node->setIdentifier(id);
    node->setNodeType(type);
    return node;
}

// Goes through the written bytes, so a test sees the JSON kind of a value and not the QVariant it
// was made from. Text that fails to parse comes back as an empty object. A check that a key is
// missing therefore needs a check for a present key beside it.
QJsonObject parse(const QVariantMap &object)
{
    return QJsonDocument::fromJson(PXJsonWriter::write(object)).object();
}

// The document is a local that ends with this call, so the returned node must hold its own data.
// Callers assert the pointer first, because a rejected object gives null.
PXNodeModelPtr readNode(const QByteArray &json)
{
    const PXJsonDocument doc = PXJsonDocument::fromJson(json);
    return PXJsonMapper::nodeFromJsonObject(doc.root());
}

} // namespace

// Both number kinds lose their value on a careless trip through double: 18446744073709551615 would
// round up to 18446744073709551616, and 0.1f would print as 0.10000000149011612 instead of 0.1.
TEST(JsonWriter, KeepsUnsignedAndSinglePrecisionValuesExact)
{
    // QVariantMap orders its keys, so the members are written as f, g, l, s, u although "u" is
    // given first here.
    const QVariantMap object{
        {QStringLiteral("u"), QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max())},
        {QStringLiteral("f"), QVariant::fromValue(127.5f)},
        {QStringLiteral("g"), QVariant::fromValue(0.1f)},
        {QStringLiteral("s"), QStringLiteral("a\"b\\c\n\x01 é")},
        {QStringLiteral("l"), QVariantList{1, true, QVariant()}},
    };
    EXPECT_EQ(PXJsonWriter::write(object),
              QByteArray("{\"f\":127.5,\"g\":0.1,\"l\":[1,true,null],\"s\":\"a\\\"b\\\\c\\n\\u0001 \xc3\xa9\","
                         "\"u\":18446744073709551615}"));
}

class JsonMapperTest : public DocumentTest
{
};

TEST_F(JsonMapperTest, NodeObjectHoldsItsFieldsAndLeavesOutExcludedAndAbsentOnes)
{
    PXNodeModelPtr node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("N1"));
    node->setShouldRefreshData(true); // the base record's refresh mark is not the JSON flag
    node->setHideSubNode(true);
    // Given a value on purpose, so that its absence below can only come from being excluded.
    node->setSourceIdentifier(QStringLiteral("SRC"));
    node->setNodeString(QStringLiteral("x"));
    node->setLineThickness(-3);
    const QJsonObject o = parse(PXJsonMapper::jsonObjectForNode(*node));

    EXPECT_EQ(o.value("identifier").toString(), QStringLiteral("N1"));
    EXPECT_EQ(o.value("hideSubNode").toVariant(), QVariant(1));
    // Pins the JSON kind: the flag has to be the number 1, and a JSON true would fail here.
    EXPECT_TRUE(o.value("hideSubNode").isDouble());
    EXPECT_EQ(o.value("shouldRefreshData").toVariant(), QVariant(0));
    EXPECT_EQ(o.value("lineThickness").toInt(), -3);
    // A fresh record has every bit of its source type set; written exactly.
    EXPECT_TRUE(PXJsonWriter::write(PXJsonMapper::jsonObjectForNode(*node)).contains("\"sourceType\":18446744073709551615"));
    // Two reasons for absence meet in this list. A key such as sourceIdentifier has a value and is
    // still left out, while textColor, font and contentImage were not set, and an unset value must
    // leave no key at all, not a null.
    for (const char *key : {"shouldUpdateData", "contentMapModels", "mapModel", "node", "parentNodeModel", "logDebug",
                            "sourceIdentifier", "textColor", "borderColor", "contentColor", "font", "imageSize",
                            "contentImage", "formulaString", "maskImage"})
        EXPECT_FALSE(o.contains(QLatin1String(key))) << key;
}

TEST_F(JsonMapperTest, MapObjectLeavesOutLinksSwitchesAndAbsentValues)
{
    PXMapModelPtr parent = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("P"));
    PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("M"));
    // This switch, the parent and the undo manager are all set before writing, so the missing keys
    // below show exclusion and not mere emptiness.
    map->setShouldUpdateData(true);
    map->setParentFileModel(parent);
    map->setUndoManager(std::make_shared<UndoManager>());
    map->setExpanded(true);
    map->setName(QStringLiteral("Map"));
    QJsonObject o = parse(PXJsonMapper::jsonObjectForMap(*map));
    EXPECT_EQ(o.value("expanded").toVariant(), QVariant(1));
    EXPECT_EQ(o.value("isFreelayout").toVariant(), QVariant(0));
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("Map"));
    // rootNodeModel and backColor are missing here only because they have no value yet. The second
    // half of the test sets both and expects them to appear.
    for (const char *key : {"shouldUpdateData", "undoManager", "node", "parentFileModel", "workSpaceModel",
                            "sourceNodeModel", "logDebug", "rootNodeModel", "backColor"})
        EXPECT_FALSE(o.contains(QLatin1String(key))) << key;
    map->setBackColor(QStringLiteral("#ffffff"));
    map->setRootNodeModel(plainNode(QStringLiteral("R"), 0));
    // The object is a snapshot, so the map has to be written again before the new values can be
    // seen.
    o = parse(PXJsonMapper::jsonObjectForMap(*map));
    EXPECT_EQ(o.value("backColor").toString(), QStringLiteral("#ffffff"));
    // The root node is nested as a full object inside the map object, not just named by its
    // identifier.
    EXPECT_EQ(o.value("rootNodeModel").toObject().value("identifier").toString(), QStringLiteral("R"));
}

TEST_F(JsonMapperTest, WriteHookEncodesColoursFontSizeAndFormulas)
{
    PXNodeModelPtr node = plainNode(QStringLiteral("N"), 4);
    // Red, green and blue are written on a scale of 255 and alpha stays between 0 and 1. The 0.5
    // red becomes 127.5 and is not rounded to a whole number.
    node->setTextColor(Color::rgb(0.5, 1.0, 0.0, 0.25));
    // A grey has a single brightness, yet it must come out with the same four entries as an RGB
    // colour. Its blue entry is 0.2 × 255 = 51, checked with a tolerance because the product need
    // not be exact.
    node->setBorderColor(Color::grey(0.2, 1.0));
    node->setFont(FontRef{QStringLiteral("Serif Two"), 13.5});
    node->setImageSize(QSizeF(40, 30));
    // Three records for three paths: one with an identifier to drop, one with a numeric location
    // and both picture texts, and one without LaTeX text.
    node->setFormulaString(QStringLiteral(
        R"([{"formulaLatex":"x^2","formulaLocation":"0","formulaId":"a"},)"
        R"({"formulaLatex":"y","formulaLocation":4,"formulaBase64":"QQ==","formulaSvgBase64":"Qg=="},)"
        R"({"formulaLocation":"2"}])"));
    const QJsonObject o = parse(PXJsonMapper::jsonObjectForNode(*node));

    EXPECT_EQ(o.value("textColor").toArray(), (QJsonArray{127.5, 255, 0, 0.25}));
    EXPECT_EQ(o.value("borderColor").toArray().size(), 4);
    EXPECT_NEAR(o.value("borderColor").toArray()[2].toDouble(), 51.0, 1e-4);
    EXPECT_EQ(o.value("font").toObject(), (QJsonObject{{"name", "Serif Two"}, {"size", 13.5}}));
    EXPECT_EQ(o.value("imageSize").toArray(), (QJsonArray{40, 30}));
    // The record without a LaTeX text is skipped; the identifier is not written.
    const QJsonArray formulas = o.value("formulaString").toArray();
    ASSERT_EQ(formulas.size(), 2);
    EXPECT_EQ(formulas[0].toObject(), (QJsonObject{{"formulaLatex", "x^2"}, {"formulaLocation", "0"}}));
    // Four keys means that both base64 texts were kept beside the LaTeX text and the location.
    EXPECT_EQ(formulas[1].toObject().size(), 4);
    // The location was stored as the number 4 but is written as text, so a reader meets one kind
    // whichever way it was stored.
    EXPECT_EQ(formulas[1].toObject().value("formulaLocation").toString(), QStringLiteral("4"));

    struct Case
    {
        QString stored;
        bool present;
        QJsonValue value;
    };
    // Null and empty differ here: a null string leaves the key out, while an empty one is written
    // as an empty text. Text that is not JSON, and an array without records, also leave no key.
    const Case cases[] = {
        {QString(), false, {}},
        {QStringLiteral(""), true, QStringLiteral("")},
        {QStringLiteral("not json"), false, {}},
        {QStringLiteral("[]"), false, {}},
    };
    for (const Case &c : cases) {
        node->setFormulaString(c.stored);
        const QJsonObject w = parse(PXJsonMapper::jsonObjectForNode(*node));
        EXPECT_EQ(w.contains("formulaString"), c.present) << c.stored.toStdString();
        // A missing key reads as undefined, so the value is compared only where one is expected.
        if (c.present) {
            EXPECT_EQ(w.value("formulaString"), c.value);
        }
    }
}

TEST_F(JsonMapperTest, PictureIsStagedOnlyWithAStagingFolder)
{
    PXNodeModelPtr node = plainNode(QStringLiteral("PIC"), 4);
    node->setContentImage(QImage::fromData(jpeg(8, 6, qRgb(200, 0, 0))));
    ASSERT_FALSE(node->contentImage().isNull());

    // Has to run before the staging folder is created. Without that folder there is nowhere to put
    // the picture, so the key must be missing even though the node holds one.
    EXPECT_FALSE(parse(PXJsonMapper::jsonObjectForNode(*node)).contains("contentImage"));

    // The folder is made through the shared path object and is not passed to the mapper, so
    // creating it is enough to change what the later writes do.
    const QString staging = PXZipPath::sharePath()->createTempPath();
    // The stored picture file is copied byte for byte when it exists.
    const QByteArray stored = jpeg(8, 6, qRgb(0, 0, 200));
    ASSERT_TRUE(writeFile(node->imagePath(), stored));
    // The JSON carries only this marker text. The picture itself goes into the staging folder as a
    // file named after the node's identifier.
    EXPECT_EQ(parse(PXJsonMapper::jsonObjectForNode(*node)).value("contentImage").toString(),
              QStringLiteral("ContentImage"));
    // The stored file is blue and the picture in memory is red, so equal bytes prove that the file
    // was copied and the memory picture was not encoded.
    EXPECT_EQ(readFile(staging + "/image/PIC"), stored);

    // Without a stored file the in-memory picture is encoded.
    QFile::remove(node->imagePath());
    // The earlier copy is removed as well, otherwise the check below could find it and pass
    // without anything new being written.
    QFile::remove(staging + "/image/PIC");
    EXPECT_TRUE(parse(PXJsonMapper::jsonObjectForNode(*node)).contains("contentImage"));
    // Only decodes the result, because encoded bytes depend on the encoder and cannot be compared
    // with a fixed value.
    EXPECT_FALSE(QImage::fromData(readFile(staging + "/image/PIC")).isNull());

    // An identifier that is not a plain file name never becomes a path.
    for (const char *id : {"../x", "a/b", ".."}) {
        // The same node still holds its picture and the staging folder still exists, so the
        // identifier is the only thing left that can stop the staging.
        node->setIdentifier(QString::fromLatin1(id));
        EXPECT_FALSE(parse(PXJsonMapper::jsonObjectForNode(*node)).contains("contentImage")) << id;
    }
    EXPECT_FALSE(QFileInfo::exists(home() + "/x"));
}

TEST_F(JsonMapperTest, ReadHookNormalisesFormulasOrDropsThemWhole)
{
    struct Case
    {
        const char *formulas;
        QString expected;
    };
    // The location always ends as whole-number text. Leading digits are kept (" 12abc" gives
    // "12"), a fraction is cut and not rounded (5.9 gives "5"), and text without digits or a
    // missing location gives "0".
    const Case cases[] = {
        {R"([{"formulaLatex":"a","formulaLocation":3}])", R"([{"formulaLatex":"a","formulaLocation":"3"}])"},
        {R"([{"formulaLatex":"a","formulaLocation":"3"}])", R"([{"formulaLatex":"a","formulaLocation":"3"}])"},
        {R"([{"formulaLatex":"a","formulaLocation":"x"}])", R"([{"formulaLatex":"a","formulaLocation":"0"}])"},
        {R"([{"formulaLatex":"a","formulaLocation":" 12abc"}])", R"([{"formulaLatex":"a","formulaLocation":"12"}])"},
        {R"([{"formulaLatex":"a","formulaLocation":5.9}])", R"([{"formulaLatex":"a","formulaLocation":"5"}])"},
        {R"([{"formulaLatex":"a"}])", R"([{"formulaLatex":"a","formulaLocation":"0"}])"},
        {R"([{"formulaLatex":"a","formulaLocation":1,"formulaSvgBase64":"Uw=="}])",
         R"([{"formulaLatex":"a","formulaLocation":"1","formulaSvgBase64":"Uw=="}])"},
        // One bad element drops the whole array.
        {R"([{"formulaLatex":"a","formulaLocation":1},{"formulaLocation":2}])", QString()},
        {R"([{"formulaLatex":"a","formulaLocation":1},7])", QString()},
        // A formula text given as text is taken as it stands.
        {R"("[1,2]")", QStringLiteral("[1,2]")},
    };
    for (const Case &c : cases) {
        // The formulas are pasted in as raw JSON, which lets one table hold both arrays and a
        // quoted text.
        const QByteArray json = QByteArray(R"({"identifier":"N","formulaString":)") + c.formulas + "}";
        PXNodeModelPtr node = readNode(json);
        // Dropped formulas must not cost the node: it is still returned, only with its formula
        // text empty.
        ASSERT_TRUE(node) << c.formulas;
        // An exact text comparison, so it also fixes the compact form and the key order of the
        // normalised array. QString compares null and empty as equal, so either would satisfy the
        // dropped rows.
        EXPECT_EQ(node->formulaString(), c.expected) << c.formulas;
    }
}

TEST_F(JsonMapperTest, ReadHookSideListsColoursSizesAndFonts)
{
    // The left list is an array packed into a text, the right list is a text that is no array, and
    // the colours and the size have wrong lengths except for textColor.
    PXNodeModelPtr a = readNode(R"({"identifier":"A","leftNodeIDs":"[\"x\",\"y\"]","rightNodeIDs":"nope",
        "textColor":[255,127.5,0,0.5],"borderColor":[1,2,3],"imageSize":[1,2,3],
        "contentColor":[0,0,0,1,1],"font":{"size":20}})");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->leftNodeIDs().value_or(QStringList()), (QStringList{"x", "y"}));
    // An unreadable list becomes a list that is present but empty, which differs from a node whose
    // list was not given.
    ASSERT_TRUE(a->rightNodeIDs().has_value());
    EXPECT_TRUE(a->rightNodeIDs()->isEmpty());
    ASSERT_TRUE(a->textColor());
    // Reading divides by 255 again: 127.5 / 255 = 0.5. Alpha is taken as it is.
    EXPECT_DOUBLE_EQ(a->textColor()->greenComponent(), 0.5);
    EXPECT_DOUBLE_EQ(a->textColor()->alphaComponent(), 0.5);
    // A colour needs exactly four entries. The three here and the five in contentColor both leave
    // the colour unset.
    EXPECT_FALSE(a->borderColor());
    EXPECT_FALSE(a->contentColor());
    // QSizeF() is the invalid size of -1 by -1, not zero by zero, so a wrong entry count reads as
    // no size.
    EXPECT_EQ(a->imageSize(), QSizeF());
    ASSERT_TRUE(a->font());
    // Without a name the size is not used either: the 20 is ignored and the system font at 14
    // takes its place.
    EXPECT_EQ(*a->font(), FontRef::systemFont(14));

    PXNodeModelPtr b = readNode(R"({"identifier":"B","leftNodeIDs":["x","y"],"imageSize":[3,4],
        "font":{"name":"Serif Two","size":"17"}})");
    // A real array and an array packed into a text must give the same list.
    EXPECT_EQ(b->leftNodeIDs(), a->leftNodeIDs());
    EXPECT_EQ(b->imageSize(), QSizeF(3, 4));
    ASSERT_TRUE(b->font());
    EXPECT_EQ(b->font()->name, QStringLiteral("Serif Two"));

    PXNodeModelPtr c = readNode(R"({"identifier":"C","font":{"name":"No Such Font","size":12}})");
    // A name that finds no font leaves the node without one, unlike a missing name, which falls
    // back to the system font.
    EXPECT_FALSE(c->font());
    // The identifier from the document is kept as the source identifier, which lets a copied node
    // be traced back.
    EXPECT_EQ(c->sourceIdentifier(), QStringLiteral("C"));
}

TEST_F(JsonMapperTest, ReadHookFindsStagedPicturesByDocumentIdentifierOnly)
{
    const QString staging = PXZipPath::sharePath()->createTempPath();
    // Each picture that may be found has its own size, so the size of the loaded image tells which
    // file was read.
    ASSERT_TRUE(writeFile(staging + "/image/BARE", jpeg(4, 4, qRgb(1, 2, 3))));
    ASSERT_TRUE(writeFile(staging + "/image/EXT.jpg", jpeg(5, 5, qRgb(1, 2, 3))));
    ASSERT_TRUE(writeFile(staging + "/image/MARKED", jpeg(6, 6, qRgb(1, 2, 3))));
    // This picture and the next lie exactly where "../x" and "a/b" would lead from the image
    // folder. If such an identifier were used as a path, the node would show a 7 by 7 picture.
    ASSERT_TRUE(writeFile(staging + "/x", jpeg(7, 7, qRgb(1, 2, 3))));
    ASSERT_TRUE(writeFile(staging + "/image/a/b", jpeg(7, 7, qRgb(1, 2, 3))));

    struct Case
    {
        const char *json;
        QSize size;
    };
    // Type 4 looks for a picture without being told, under the bare name or with .jpg added. Type
    // 2 looks only when the object carries the marker, so MARKED appears once with it and once
    // without.
    const Case cases[] = {
        {R"({"identifier":"BARE","nodeType":4})", QSize(4, 4)},
        {R"({"identifier":"EXT","nodeType":4})", QSize(5, 5)},
        {R"({"identifier":"MARKED","nodeType":2,"contentImage":"ContentImage"})", QSize(6, 6)},
        {R"({"identifier":"MARKED","nodeType":2})", QSize()},
        {R"({"identifier":"MISSING","nodeType":4})", QSize()},
        {R"({"identifier":"../x","nodeType":4})", QSize()},
        {R"({"identifier":"a/b","nodeType":4})", QSize()},
        {R"({"identifier":"..","nodeType":4})", QSize()},
    };
    for (const Case &c : cases) {
        PXNodeModelPtr node = readNode(c.json);
        ASSERT_TRUE(node) << c.json;
        // A null QImage reports a size of 0 by 0 while QSize() is -1 by -1, so a missing picture
        // is mapped to QSize() to match the table.
        EXPECT_EQ(node->contentImage().isNull() ? QSize() : node->contentImage().size(), c.size) << c.json;
    }
}

TEST_F(JsonMapperTest, MalformedTreesAreRejectedOrLeftWithoutChildren)
{
    // A node object without an identifier rejects the whole document.
    EXPECT_FALSE(PXJsonMapper::mapFromJsonData(
        R"({"identifier":"M","type":1,"rootNodeModel":{"identifier":"R","subNodeModels":[{"nodeString":"x"}]}})"));
    // A child list holding a non-object leaves the node without children.
    PXNodeModelPtr node = readNode(R"({"identifier":"R","subNodeIdentifiers":["a","b"],
        "subNodeModels":[{"identifier":"a"},3]})");
    ASSERT_TRUE(node);
    // The first child is valid and is dropped too: a list is taken whole or not at all. The listed
    // identifiers do not bring children back.
    EXPECT_TRUE(node->subNodeModels().isEmpty());
    PXMapModelPtr map = PXJsonMapper::mapFromJsonData(
        R"({"identifier":"F","type":0,"name":"F","childFileModels":[{"identifier":"m","name":"m"},"x"]})");
    ASSERT_TRUE(map);
    // Folders follow the same rule for their maps, and the folder itself survives.
    EXPECT_TRUE(map->childFileModels().isEmpty());

    // None of these has an object at the top level, be it empty input, an array, broken text or a
    // plain value, and each must give null.
    for (const char *bad : {"", "[]", "\"text\"", "{not json", "3"})
        EXPECT_FALSE(readMapModelFromJson(QByteArray(bad))) << bad;
}

TEST_F(JsonMapperTest, ReadingTwoFoldersGivesTheSameTreeUnderNewIdentifiers)
{
    // Folder root with two folders, each with one map; the first map links a
    // sub-map from its root node.
    auto mapJson = [](const char *id, const char *name, const char *root, const char *extra) {
        // %1 is the map, %2 its name, %3 the root node and %4 further members of the root. A
        // non-empty %4 must start with a comma, as it follows the child list directly. "%3c"
        // becomes R1c, the child's identifier.
        return QStringLiteral(R"({"identifier":"%1","type":1,"name":"%2","layoutType":2,"skinIndex":3,
            "rootNodeIdentifier":"%3","rootNodeModel":{"identifier":"%3","nodeType":0,"nodeString":"%2 root",
            "subNodeIdentifiers":["%3c"],"rightNodeIDs":["%3c"],
            "subNodeModels":[{"identifier":"%3c","nodeType":1,"nodeString":"child"}]%4}})")
            .arg(QLatin1String(id), QLatin1String(name), QLatin1String(root), QLatin1String(extra));
    };
    const QString json =
        QStringLiteral(R"({"identifier":"TOP","type":0,"name":"Top","childFileModels":[
        {"identifier":"F1","type":0,"name":"One","childFileModels":[%1,%2]},
        {"identifier":"F2","type":0,"name":"Two","childFileModels":[%3]}]})")
            .arg(mapJson("M1", "First", "R1", R"(,"contentMapIdentifiers":["S1"])"), mapJson("S1", "Sub", "RS", ""),
                 mapJson("M2", "Second", "R2", ""));

    PXMapModelPtr copy;
    // The result is captured by reference and checked right after the call, so the operation has
    // to run before this returns.
    PXSqliteModelManager::dataOperationWithoutDatabase(
        [&]() { copy = PXSqliteModelManager::readMapModelFromJson(json.toUtf8()); });
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->identifier(), QStringLiteral("TOP"));
    EXPECT_EQ(copy->name(), QStringLiteral("Top"));
    ASSERT_EQ(copy->childFileModels().size(), 2);
    const PXMapModelPtr one = copy->childFileModels()[0];
    const PXMapModelPtr two = copy->childFileModels()[1];
    EXPECT_EQ(one->name(), QStringLiteral("One"));
    // Links must follow the new identifiers: the folder points to the copied parent, not to "TOP".
    EXPECT_EQ(one->parentIdentifier(), copy->identifier());
    EXPECT_EQ(two->childFileModels().size(), 1);
    // The linked sub-map travels with its node and stays a child of the map.
    ASSERT_EQ(one->childFileModels().size(), 2);
    const PXMapModelPtr first = one->childFileModels()[0];
    EXPECT_EQ(first->name(), QStringLiteral("First"));
    EXPECT_EQ(first->layoutType(), 2u);
    EXPECT_EQ(first->skinIndex(), 3);
    const PXNodeModelPtr root = first->rootNodeModel();
    ASSERT_TRUE(root);
    // The old identifier survives only as the source identifier, while the node's own one is
    // replaced.
    EXPECT_EQ(root->sourceIdentifier(), QStringLiteral("R1"));
    EXPECT_NE(root->identifier(), QStringLiteral("R1"));
    EXPECT_EQ(first->rootNodeIdentifier(), root->identifier());
    EXPECT_EQ(root->mapIdentifier(), first->identifier());
    ASSERT_EQ(root->subNodeModels().size(), 1);
    const PXNodeModelPtr child = root->subNodeModels()[0];
    EXPECT_EQ(child->sourceIdentifier(), QStringLiteral("R1c"));
    EXPECT_EQ(child->parentIdentifier(), root->identifier());
    // The document listed R1c here. The entry has to be translated to the child's new identifier,
    // or the list would name a node that is not in the copy.
    EXPECT_EQ(root->rightNodeIDs().value_or(QStringList()), QStringList{child->identifier()});
    ASSERT_EQ(root->contentMapModels().size(), 1);
    EXPECT_EQ(root->contentMapModels()[0]->name(), QStringLiteral("Sub"));
    // The text lists S1 only beside M1 under F1. The link in R1 is what places it under the copy
    // of M1, and the node and the map must hold the same sub-map.
    EXPECT_TRUE(first->childFileModels().contains(root->contentMapModels()[0]));
    EXPECT_EQ(root->contentMapIdentifiers().value_or(QStringList()),
              QStringList{root->contentMapModels()[0]->identifier()});
}

TEST(JsonMapper, RefreshNodeTypeRelevelsAllButAnnotationsAndPictures)
{
    PXNodeModelPtr top = plainNode("T", 2);
    PXNodeModelPtr normal = plainNode("a", 2), note = plainNode("b", 3), picture = plainNode("c", 4);
    PXNodeModelPtr grandchild = plainNode("d", 1), underNote = plainNode("e", 1);
    normal->setSubNodeModels({grandchild});
    note->setSubNodeModels({underNote});
    top->setSubNodeModels({normal, note, picture});

    // The level grows by one per generation: 0 for the top, 1 for the normal child, 2 for its own
    // child. The walk stops at types 3 and 4, so the node under the annotation keeps its 1.
    top->refreshNodeType(0);
    EXPECT_EQ(top->nodeType(), 0u);
    EXPECT_EQ(normal->nodeType(), 1u);
    EXPECT_EQ(grandchild->nodeType(), 2u);
    EXPECT_EQ(note->nodeType(), 3u);
    EXPECT_EQ(underNote->nodeType(), 1u);
    EXPECT_EQ(picture->nodeType(), 4u);
}
