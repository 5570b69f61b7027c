// The older per-map and per-node package documents.

#include "document_fixture.h"

#include "documents/compat/PXMapDocument.h"
#include "documents/compat/PXNodeDocument.h"
#include "documents/PXJsonWriter.h"
#include "documents/compat/PXTreeRelationNode.h"
#include "platform/PropertyList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Missing or unreadable data gives an empty object, so a check for a certain value fails instead
// of crashing.
QJsonObject jsonOf(const QByteArray &data)
{
    return QJsonDocument::fromJson(data).object();
}
} // namespace

class LegacyPackageTest : public DocumentTest
{
};

TEST_F(LegacyPackageTest, MapPackageKeepsOneContentEntryWithTheLatestJson)
{
    PXMapDocument doc(path("Map.pkg"));
    doc.setName(QStringLiteral("First"));
    doc.setLayoutType(2);
    doc.setSkinIndex(-1);
    PXDocumentPackage first = doc.fileWrapperOfType(PXMapDocument::kMapPackageType);
    doc.setName(QStringLiteral("Second"));
    // Asking again must replace the content entry with the current values, not add a second one
    // beside it.
    const PXDocumentPackage second = doc.fileWrapperOfType(PXMapDocument::kMapPackageType);
    EXPECT_EQ(second.entries.keys(), QStringList{"contentData"});
    // Compares the whole object, so an additional key would fail as well. Here expanded is a JSON
    // false, where the map mapper writes 0 or 1.
    EXPECT_EQ(jsonOf(second.entries.value("contentData")),
              (QJsonObject{{"name", "Second"}, {"type", 0}, {"lineType", 0}, {"themeType", 0}, {"layoutType", 2},
                           {"expanded", false}, {"skinIndex", -1}}));
    // A relation node with content adds "RelationData"; other entries stay.
    doc.nodeRelationNode = std::make_shared<PXTreeRelationNode>();
    // The identifier is what gives the relation node content.
    doc.nodeRelationNode->identifier = QStringLiteral("R");
    const PXDocumentPackage third = doc.fileWrapperOfType(PXMapDocument::kMapPackageType);
    // The keys come back in byte order, which puts the capital R before the small c.
    EXPECT_EQ(third.entries.keys(), (QStringList{"RelationData", "contentData"}));

    ASSERT_TRUE(doc.save());
    // On disk the package is a folder, with each entry as a file of the same name.
    EXPECT_EQ(jsonOf(readFile(path("Map.pkg/contentData"))).value("name").toString(), QStringLiteral("Second"));

    int status = 0;
    // Packages have no single-block form, so both the writing and the reading call refuse and
    // report -4.
    EXPECT_FALSE(doc.dataOfType(PXMapDocument::kMapPackageType, &status));
    EXPECT_EQ(status, -4);
    // Reset, so that the second -4 must come from the reading call and is not left over from the
    // first.
    status = 0;
    EXPECT_FALSE(doc.readFromData("x", PXMapDocument::kMapPackageType, &status));
    EXPECT_EQ(status, -4);
}

TEST_F(LegacyPackageTest, NodeDocumentsAreSavedOnlyAfterTheMapSaved)
{
    auto node = std::make_shared<PXNodeDocument>(path("Node.pkg"));
    node->setNodeString(QStringLiteral("n"));

    // The map's location is a plain file, so its save fails.
    ASSERT_TRUE(writeFile(path("blocked"), "file"));
    PXMapDocument failing(path("blocked"));
    failing.nodeDocuments = {node};
    EXPECT_FALSE(failing.save());
    // The node document itself could be saved, so its missing package shows that the failed map
    // save stopped the sequence before it.
    EXPECT_FALSE(QFileInfo::exists(path("Node.pkg")));

    PXMapDocument saving(path("Map.pkg"));
    saving.nodeDocuments = {node};
    EXPECT_TRUE(saving.save());
    // The same node document now reaches the disk through the map's save alone, as the test does
    // not save it directly.
    EXPECT_EQ(jsonOf(readFile(path("Node.pkg/contentData"))).value("nodeString").toString(), QStringLiteral("n"));

    // Opening a package saves it straight back.
    bool ok = false;
    std::unique_ptr<PXMapDocument> reopened = PXMapDocument::initWithContentsOfURL(path("Map.pkg"), QString(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(reopened->documentFileWrapper().has_value());
    // The flag is still true from the call before, so the check below also proves that a failed
    // opening writes it.
    PXMapDocument::initWithContentsOfURL(path("nothing"), QString(), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(LegacyPackageTest, NodeJsonWritesWholeColourValuesAndReadsThemBack)
{
    PXNodeDocumentModel plain;
    plain.nodeString = QStringLiteral("text");
    plain.formulaString = QStringLiteral("[]");
    // Unset fonts, colours and sizes leave no key. The formula text "[]" is written as it stands,
    // where the node mapper would leave it out.
    EXPECT_EQ(QStringList(jsonOf(PXJsonWriter::write(plain.jsonObject())).keys()),
              (QStringList{"alignment", "formulaString", "hideSubNode", "nodeString", "nodeType"}));

    PXNodeDocumentModel model;
    model.textColor = Color::rgb(0.5, 1.0, 0.0, 0.5);
    model.font = FontRef{QStringLiteral("Serif Two"), 12.5};
    model.imageSize = QSizeF(3, 4);
    QVariantMap written;
    EXPECT_TRUE(model.modelCustomTransformToDictionary(written));
    // Colour parts are cut to whole numbers: 0.5 × 255 = 127.5 becomes 127. Alpha stays a
    // fraction.
    EXPECT_EQ(written.value("textColor").toList(), (QVariantList{127, 255, 0, 0.5}));
    EXPECT_EQ(written.value("font").toMap().value("size").toDouble(), 12.5);
    EXPECT_EQ(written.value("imageSize").toList(), (QVariantList{3.0, 4.0}));

    PXNodeDocumentModel back;
    back.modelCustomTransformFromDictionary(written);
    ASSERT_TRUE(back.textColor);
    // The cut cannot be undone, so red returns as 127 / 255, about 0.498, and not 0.5. The
    // expected value divides in single precision to match the result exactly.
    EXPECT_DOUBLE_EQ(back.textColor->redComponent(), double(127.0f / 255.0f));
    EXPECT_DOUBLE_EQ(back.textColor->alphaComponent(), 0.5);
    EXPECT_EQ(back.font, model.font);
    EXPECT_EQ(back.imageSize, QSizeF(3, 4));
}

TEST_F(LegacyPackageTest, WronglyKindedFontOrColourEndsTheReading)
{
    struct Case
    {
        QVariantMap input;
        bool font, border, text;
        QSizeF size;
    };
    const QVariantList colour{255, 0, 0, 1};
    // A font of the wrong kind stops before the colours and the size, and a wrong border colour
    // stops before the text colour and the size. A wrong size costs only itself, and a missing key
    // stops nothing, as the last row shows.
    const Case cases[] = {
        {{{"font", "Serif Two"}, {"borderColor", colour}, {"textColor", colour}, {"imageSize", QVariantList{1, 2}}},
         false, false, false, QSizeF(0, 0)},
        {{{"borderColor", "red"}, {"textColor", colour}, {"imageSize", QVariantList{1, 2}}}, false, false, false,
         QSizeF(0, 0)},
        {{{"borderColor", colour}, {"textColor", colour}, {"imageSize", "big"}}, false, true, true, QSizeF(0, 0)},
        {{{"textColor", colour}, {"imageSize", QVariantList{1, 2}}}, false, false, true, QSizeF(1, 2)},
    };
    for (const Case &c : cases) {
        PXNodeDocumentModel model;
        // Returns true even when the reading ended early, so the result does not tell a caller
        // that fields were skipped.
        EXPECT_TRUE(model.modelCustomTransformFromDictionary(c.input));
        EXPECT_EQ(model.font.has_value(), c.font);
        EXPECT_EQ(model.borderColor.has_value(), c.border);
        EXPECT_EQ(model.textColor.has_value(), c.text);
        EXPECT_EQ(model.imageSize, c.size);
    }
}

TEST_F(LegacyPackageTest, NodeSettersAreUndoableAndReadingTakesNotesNotContent)
{
    PXNodeDocument doc(path("N.pkg"));
    EXPECT_EQ(doc.metaDataDict(), (QVariantMap{{"disclosedKey", true}, {"value2", "someText"}}));

    // The group makes the three setters one step, so a single undo has to take all of them back.
    doc.undoManager()->beginUndoGrouping();
    doc.setNodeString(QStringLiteral("a"));
    doc.setNodeType(3);
    doc.setImageSize(QSizeF(2, 0));
    doc.undoManager()->endUndoGrouping();
    doc.undoManager()->beginUndoGrouping();
    // If this registered a step, the undo below would take back only that step and the first group
    // would stay in place.
    doc.setNodeString(QStringLiteral("a")); // unchanged: nothing registered
    doc.undoManager()->endUndoGrouping();
    doc.undoManager()->undo();
    // Undo restores the null string the document began with, which isNull tells apart from an
    // empty one.
    EXPECT_TRUE(doc.nodeString().isNull());
    EXPECT_EQ(doc.nodeType(), 0u);
    EXPECT_EQ(doc.imageSize(), QSizeF(0, 0));
    doc.undoManager()->redo();
    EXPECT_EQ(doc.nodeString(), QStringLiteral("a"));
    EXPECT_EQ(doc.imageSize(), QSizeF(2, 0));

    PXDocumentPackage package;
    package.addRegularFile("Text.txt", "notes \xc3\xa9");
    package.addRegularFile("MetaData.plist", PropertyList::toByteArray(QVariantMap{{"k", "v"}}));
    package.addRegularFile("contentData", R"({"nodeString":"ignored"})");
    EXPECT_TRUE(doc.readFromFileWrapper(package, PXNodeDocument::kNodePackageType));
    // The notes come from Text.txt, decoded as UTF-8: the bytes c3 a9 become é.
    EXPECT_EQ(doc.notes(), QStringLiteral("notes é"));
    // The metadata read replaces the default dictionary as a whole, with none of its keys left.
    EXPECT_EQ(doc.metaDataDict(), (QVariantMap{{"k", "v"}}));
    // The contentData entry is present but is not applied, so the text from the redo stays.
    EXPECT_EQ(doc.nodeString(), QStringLiteral("a"));
    // The package that was read is kept with the document.
    EXPECT_TRUE(doc.documentFileWrapper().has_value());
}
