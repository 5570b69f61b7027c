/*
 * Checks how node models are stored and read back: column by column, with their JSON texts for
 * colours and fonts, with their picture files on disk, and through undoable removal of whole
 * subtrees. Rows go in either through a model's save or as raw inserts, and come out as fresh
 * models, so that what is checked is the stored state and not the object that wrote it. Picture
 * tests use different colours and file formats to show which source a file came from. The helpers
 * at the top are shared by the tests, which each work in the fixture's database and home folder.
 */
#include "store_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads the row into a new model, so nothing in it comes from an object the test already holds. A
// failed statement and a missing row both give null.
PXNodeModelPtr loadNode(PXDatabase *db, const QString &id)
{
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from t1_node where identifier = ?"), {id});
    // The result set stands before the first row until next() succeeds, so the model may be built
    // only after this check.
    if (!rs || !rs->next())
        return nullptr;
    return PXNodeSqliteModel::modelWithResult(*rs);
}

// The default size is deliberately not square, 8 by 6, so that a quarter turn shows up in the
// size.
QImage solidImage(QColor colour, int w = 8, int h = 6)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The buffer writes straight into the byte array, which is declared first and therefore outlives
// it.
QByteArray pngBytes(const QImage &img)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

// Replaces a file that is already there. It returns void because ASSERT_TRUE needs that, and a
// failure ends only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing does not create its folder, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or cannot be opened gives empty bytes, so a comparison with real picture
// data fails instead of crashing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The second pass picks up work that was queued while the first one ran.
void drainMainQueue()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Inserts a raw row; columns not named stay NULL.
void insertRow(PXDatabase *db, const QVariantMap &columns)
{
    // Names, marks and values are filled in the same loop, so the n-th mark belongs to the n-th
    // column whatever order the map yields.
    QStringList names, marks;
    QVariantList values;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    ASSERT_TRUE(db->executeUpdate(
        QStringLiteral("insert into t1_node (%1) values (%2)").arg(names.join(','), marks.join(',')), values))
        << db->lastErrorMessage().toStdString();
}

} // namespace

// Sets a broad range of fields, saves once, then checks the raw columns and a model loaded from
// the row. A new column needs the statement's placeholder count and the column list to be changed
// together.
TEST_F(StoreTest, NodeRowRoundTrip)
{
    // The fixed count makes a column that is added or dropped in the statement show up here.
    EXPECT_EQ(PXNodeBaseModel::insertOrReplaceSqlString().count(QLatin1Char('?')), 39);
    EXPECT_TRUE(PXNodeBaseModel::columnSqlString().startsWith(QStringLiteral("id,identifier,font,nodeType,")));

    auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NODE-1"));
    EXPECT_EQ(node->sourceType(), PXNodeBaseModel::kSourceTypeNew);
    node->setParentIdentifier(QStringLiteral("PARENT-1"));
    node->setMapIdentifier(QStringLiteral("MAP-1"));
    // The superscript two is outside ASCII, which checks that the text survives the trip through
    // the database.
    node->setNodeString(QStringLiteral("x \u00b2"));
    node->setFormulaString(QStringLiteral("[]"));
    node->setNodeType(2);
    node->setHideSubNode(true);
    node->setAlignment(1);
    node->setFont(FontRef{QStringLiteral("Serif Two"), 13.5});
    node->setTextColor(Color::rgb(0.1, 0.2, 0.3, 0.5));
    node->setBorderColor(Color::grey(0.5));
    node->setContentColor(Color::rgb(1, 0, 0));
    // The base setter stores the size whatever the node type; the overriding setter leaves the
    // size column of a type 2 node alone.
    node->PXNodeBaseModel::setImageSize(QSizeF(120, 80.5));
    node->setSubNodeIdentifiers(QStringList{QStringLiteral("CHILD-1"), QStringLiteral("CHILD-2")});
    node->setContentMapIdentifiers(QStringList{QStringLiteral("MAP-9")});
    node->setCustomContentWidth(std::make_shared<const QVariantMap>(QVariantMap{{QStringLiteral("ClassicCustomWidth"), 200}}));
    node->setContentImageURL(QStringLiteral("https://example.invalid/p.png"));
    node->setLink(QStringLiteral("L"));
    node->setLineThickness(3);
    node->setTables(QStringLiteral("T"));
    node->saveSelf(ST_EDIT);

    EXPECT_EQ(scalar(db(), QStringLiteral("select imageSize as v from t1_node")).toString(), QStringLiteral("{120, 80.5}"));
    // Font and colours were set above, yet these columns stay NULL: the values are kept as JSON
    // text in other columns, such as fontText.
    for (const char *legacy : {"font", "textColor", "borderColor", "contentColor", "maskImage"})
        EXPECT_FALSE(scalar(db(), QStringLiteral("select %1 as v from t1_node").arg(QString::fromLatin1(legacy))).isValid())
            << legacy;
    EXPECT_EQ(scalar(db(), QStringLiteral("select currentContentWidth as v from t1_node")).toInt(), 0);
    // A list that was never set is stored as NULL, and comes back below as no list rather than an
    // empty one.
    EXPECT_FALSE(scalar(db(), QStringLiteral("select leftNodeIDs as v from t1_node")).isValid());

    auto back = loadNode(db(), QStringLiteral("NODE-1"));
    ASSERT_TRUE(back);
    // A new model reports kSourceTypeNew, while one read from a row reports 0.
    EXPECT_EQ(back->sourceType(), 0u);
    EXPECT_FALSE(back->shouldUpdateData());
    // Not set before the save; a loaded node takes its own identifier as its source.
    EXPECT_EQ(back->sourceIdentifier(), QStringLiteral("NODE-1"));
    EXPECT_EQ(back->parentIdentifier(), QStringLiteral("PARENT-1"));
    EXPECT_EQ(back->nodeString(), QStringLiteral("x \u00b2"));
    EXPECT_EQ(back->nodeType(), 2u);
    EXPECT_TRUE(back->hideSubNode());
    EXPECT_EQ(back->alignment(), 1u);
    // Asserted because the following lines dereference the optional.
    ASSERT_TRUE(back->font());
    EXPECT_EQ(back->font()->name, QStringLiteral("Serif Two"));
    EXPECT_EQ(back->font()->pointSize, 13.5);
    ASSERT_TRUE(back->textColor() && back->borderColor() && back->contentColor());
    // Compared in single precision, since the components go through a JSON text on a 0 to 255
    // scale. Here 0.2 is written as about 51 and divided again on reading.
    EXPECT_FLOAT_EQ(float(back->textColor()->greenComponent()), 0.2f);
    EXPECT_FLOAT_EQ(float(back->textColor()->alphaComponent()), 0.5f);
    // A grey of 0.5 comes back with its level in the red component.
    EXPECT_FLOAT_EQ(float(back->borderColor()->redComponent()), 0.5f);
    EXPECT_FLOAT_EQ(float(back->contentColor()->redComponent()), 1.0f);
    EXPECT_EQ(back->imageSize(), QSizeF(120, 80.5));
    EXPECT_EQ(back->subNodeIdentifiers(), (QStringList{QStringLiteral("CHILD-1"), QStringLiteral("CHILD-2")}));
    EXPECT_FALSE(back->leftNodeIDs());
    EXPECT_EQ(back->contentMapIdentifiers(), QStringList{QStringLiteral("MAP-9")});
    ASSERT_TRUE(back->customContentWidth());
    EXPECT_EQ(back->customContentWidth()->value(QStringLiteral("ClassicCustomWidth")).toInt(), 200);
    EXPECT_EQ(back->contentImageURL(), QStringLiteral("https://example.invalid/p.png"));
    EXPECT_EQ(back->link(), QStringLiteral("L"));
    EXPECT_EQ(back->lineThickness(), 3);
    EXPECT_EQ(back->tables(), QStringLiteral("T"));
    EXPECT_FALSE(back->shouldRefreshData());
}

// Loading a row sets shouldRefreshData when its child lists look incomplete. Either a root has a
// child that is in neither side list, or a side list holds an entry that is not text or is shorter
// than five characters.
TEST_F(StoreTest, ReadingMarksRowsThatNeedRewriting)
{
    struct Case {
        const char *name;
        // NULL and empty text differ here: only a NULL parent makes the row a root, so the row
        // with an empty parent text is not checked for unplaced children.
        QVariant parent;
        QString sub, left, right;
        bool marked;
    } cases[] = {
        {"root with a child on no side", QVariant(), R"(["AAAAA","BBBBB","CCCCC"])", R"(["AAAAA"])", R"(["BBBBB"])", true},
        {"root with every child placed", QVariant(), R"(["AAAAA","BBBBB"])", R"(["AAAAA"])", R"(["BBBBB"])", false},
        {"empty parent text is no root", QStringLiteral(""), R"(["AAAAA"])", QString(), QString(), false},
        {"four-character side entry", QStringLiteral("P"), QString(), R"(["ABCD"])", QString(), true},
        {"five-character side entry", QStringLiteral("P"), QString(), R"(["ABCDE"])", QString(), false},
        {"non-text side entry", QStringLiteral("P"), QString(), QString(), R"([12345])", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Numbering starts at ROW-1 in table order. The checks after the loop fetch ROW-1 and
        // ROW-6 by name, so inserting or reordering cases changes what they look at.
        const QString id = QStringLiteral("ROW-%1").arg(++n);
        insertRow(db(), {{QStringLiteral("identifier"), id},
                         {QStringLiteral("parentIdentifier"), c.parent},
                         {QStringLiteral("subNodeIdentifiers"), c.sub},
                         {QStringLiteral("leftNodeIDs"), c.left},
                         {QStringLiteral("rightNodeIDs"), c.right}});
        auto node = loadNode(db(), id);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->shouldRefreshData(), c.marked) << c.name;
    }
    // The side lists are read as they stand.
    auto root = loadNode(db(), QStringLiteral("ROW-1"));
    // CCCCC is on no side, yet the left list still has its one entry: reading only marks the row
    // and does not place the child.
    EXPECT_EQ(root->leftNodeIDs(), QStringList{QStringLiteral("AAAAA")});
    EXPECT_EQ(root->subNodeIdentifiers()->size(), 3);
    auto numeric = loadNode(db(), QStringLiteral("ROW-6"));
    // The number that caused the mark is kept in the list and not dropped.
    EXPECT_EQ(numeric->rightNodeIDs()->size(), 1);
}

// Covers the text forms in both directions, including what counts as "no value": malformed JSON,
// the wrong JSON type, too few colour components, or a font name that is not known.
TEST_F(StoreTest, ColourAndFontTexts)
{
    // Colour channels are on a 0 to 255 scale in the text and 0 to 1 in the model, so 255 becomes
    // 1.0. Alpha is stored as it is, without scaling.
    const auto red = PXNodeBaseModel::colorFromJsonString(QStringLiteral("[255, 0, 0, 1]"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->redComponent(), 1.0);
    EXPECT_EQ(red->greenComponent(), 0.0);
    EXPECT_EQ(red->alphaComponent(), 1.0);
    for (const char *none : {"{}", "", "not json", "[1]", "\"text\""})
        EXPECT_FALSE(PXNodeBaseModel::colorFromJsonString(QString::fromLatin1(none))) << none;

    const auto written = PXSqliteModelManager::jsonStringToArray(PXNodeBaseModel::jsonStringFromColor(Color::rgb(1, 0, 0, 1)));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (QVariantList{255.0, 0.0, 0.0, 1.0}));
    // A grey is written as three equal channels: 0.5 times 255 gives 127.5, kept unrounded, with
    // alpha 0.25 unchanged.
    const auto grey = PXSqliteModelManager::jsonStringToArray(PXNodeBaseModel::jsonStringFromColor(Color::grey(0.5, 0.25)));
    EXPECT_EQ(*grey, (QVariantList{127.5, 127.5, 127.5, 0.25}));
    // No colour gives a null string, which is how the column ends up NULL.
    EXPECT_TRUE(PXNodeBaseModel::jsonStringFromColor(std::nullopt).isNull());

    const QString fontText = PXNodeBaseModel::jsonStringFromFont(FontRef{QStringLiteral("Serif Two"), 12.1});
    const auto dict = PXSqliteModelManager::jsonStringToDictionary(fontText);
    ASSERT_TRUE(dict);
    // The size passes through single precision, so the text holds about 12.1000004 and not 12.1.
    // Comparing it with the plain double would fail.
    EXPECT_EQ(dict->value(QStringLiteral("size")).toDouble(), double(12.1f));
    EXPECT_TRUE(PXNodeBaseModel::fontFromJsonString(fontText));
    // Well-formed JSON is not enough; a font that cannot be found by name is read as no font.
    EXPECT_FALSE(PXNodeBaseModel::fontFromJsonString(QStringLiteral("{\"name\": \"Unknown Face\", \"size\": 12}")));
    EXPECT_FALSE(PXNodeBaseModel::fontFromJsonString(QStringLiteral("[1]")));

    EXPECT_EQ(PXNodeBaseModel::sizeFromText(QString()), QSizeF(0, 0));
    // Exponents and negative numbers are accepted: 1e+03 is read as 1000.
    EXPECT_EQ(PXNodeBaseModel::sizeFromText(QStringLiteral("{1e+03, -2.5}")), QSizeF(1000, -2.5));
}

// The default font size depends on the map's layout and the node's depth. For layout 2 the table
// gives 22 at the root, 14 one level down and 11 at depth two; a font that matches its default is
// dropped, any other is stored.
TEST_F(StoreTest, CheckDataStoresOnlyFontsThatDifferFromTheDefault)
{
    struct Case {
        // Layout 1 shows that depth counts: size 14 is the default at the root but not at depth
        // two. In layout 5 size 14 is stored even for the root.
        quint64 layout;
        int depth;
        double size;
        bool stored;
    } cases[] = {
        {2, 1, 14, false}, {2, 1, 15, true}, {2, 0, 22, false}, {2, 2, 11, false},
        {1, 0, 14, false}, {1, 2, 14, true}, {0, 0, 14, false}, {0, 2, 14, false},
        {5, 0, 14, true},
    };
    for (const Case &c : cases) {
        auto map = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("MAP"));
        map->setLayoutType(c.layout);
        PXNodeModelList chain;
        // Builds a single line of nodes down to the wanted depth. For depth 2 that is N0, N1 and
        // N2, with N2 as the target.
        for (int i = 0; i <= c.depth; ++i) {
            auto n = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("N%1").arg(i));
            if (!chain.isEmpty())
                chain.last()->addSubNodeModel(n);
            chain.append(n);
        }
        // Attached to the top node once the chain is complete; the layout that decides the default
        // sizes comes from this map.
        chain.first()->setMapModel(map);
        auto target = chain.last();
        target->setFont(FontRef{QStringLiteral("System Sans"), c.size});
        // Only the target is marked; ancestors have no font and stay unwritten.
        target->setShouldRefreshData(true);
        // The cases reuse the same node identifiers, so rows of the previous case have to go
        // before counting.
        ASSERT_TRUE(db()->executeUpdate(QStringLiteral("delete from t1_node")));
        // Called on the top node, so the check has to walk down to reach the marked target.
        chain.first()->checkData();
        // Exactly one row: only marked nodes are written, so the ancestors leave nothing behind.
        EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 1);
        const QVariant fontText = scalar(db(), QStringLiteral("select fontText as v from t1_node where identifier = ?"),
                                         {target->identifier()});
        EXPECT_EQ(fontText.isValid(), c.stored) << "layout " << c.layout << " depth " << c.depth << " size " << c.size;
        // A default font is removed from the model as well as from the row, so memory and database
        // agree afterwards.
        EXPECT_EQ(target->font().has_value(), c.stored);
        // The mark is never cleared.
        EXPECT_TRUE(target->shouldRefreshData());
    }
}

// Pictures are found by the node's identifier in the file system, not through a column. Covers the
// move from the old file name, decoding by content, the node type that triggers loading, and
// identifiers that must not become paths.
TEST_F(StoreTest, PicturesLoadForPictureNodesByContent)
{
    const QByteArray png = pngBytes(solidImage(Qt::green));
    // A picture node whose file exists only under the old-style name.
    writeFile(PXNodeBaseModel::oldImagePathWithIdentifier(QStringLiteral("PIC-OLD")), png);
    insertRow(db(), {{QStringLiteral("identifier"), QStringLiteral("PIC-OLD")}, {QStringLiteral("nodeType"), 4}});
    // Loading finds the file under its old name and moves it: afterwards it exists under the new
    // name and no longer under the old one.
    auto old = loadNode(db(), QStringLiteral("PIC-OLD"));
    EXPECT_FALSE(old->contentImage().isNull());
    EXPECT_TRUE(QFileInfo::exists(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("PIC-OLD"))));
    EXPECT_FALSE(QFileInfo::exists(PXNodeBaseModel::oldImagePathWithIdentifier(QStringLiteral("PIC-OLD"))));

    // PNG bytes under ".jpg" still decode; a type-2 node loads no picture.
    writeFile(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("PIC-PNG")), png);
    writeFile(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("TEXT-NODE")), png);
    insertRow(db(), {{QStringLiteral("identifier"), QStringLiteral("PIC-PNG")}, {QStringLiteral("nodeType"), 4}});
    insertRow(db(), {{QStringLiteral("identifier"), QStringLiteral("TEXT-NODE")}, {QStringLiteral("nodeType"), 2}});
    auto pic = loadNode(db(), QStringLiteral("PIC-PNG"));
    // PNG is lossless, so the exact colour can be compared; with JPEG a pixel could be slightly
    // off.
    EXPECT_EQ(QColor(pic->contentImage().pixel(0, 0)), QColor(Qt::green));
    EXPECT_TRUE(loadNode(db(), QStringLiteral("TEXT-NODE"))->contentImage().isNull());
    auto text = loadNode(db(), QStringLiteral("TEXT-NODE"));
    EXPECT_TRUE(text->loadAttachImage()); // explicit loading does not look at the type
    // A quarter turn swaps the sides, from 8 by 6 to 6 by 8.
    EXPECT_EQ(pic->imageRotated(90).size(), QSize(6, 8));

    // Identifiers that are not plain file names have no picture path.
    for (const char *bad : {"../escape", "a/b", "a\\b", ".", "..", ""}) {
        EXPECT_TRUE(PXNodeBaseModel::imagePathWithIdentifier(QString::fromLatin1(bad)).isNull()) << bad;
        EXPECT_TRUE(PXNodeBaseModel::oldImagePathWithIdentifier(QString::fromLatin1(bad)).isNull()) << bad;
    }
    auto escape = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("../escape"));
    escape->PXNodeBaseModel::setContentImage(solidImage(Qt::red));
    // Saving a node with such an identifier must still not put its picture outside the picture
    // folder.
    escape->saveSelf(ST_EDIT);
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/escape.jpg")));
    EXPECT_FALSE(escape->attachNSImage(solidImage(Qt::red), true));
}

// copyTo sets the target's fields in memory without going through write-through, so a caller who
// wants the copy stored has to save the target afterwards.
TEST_F(StoreTest, CopyToCopiesExtensionFieldsWithoutWriting)
{
    auto source = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("SRC"));
    source->setLink(QStringLiteral("link"));
    source->setBorderType(1);
    source->setEndLinePos(6);
    source->setLineColor(QStringLiteral("#fff"));
    source->setBgColors(QStringLiteral("bg"));
    auto target = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("DST"));
    // The row must exist before the copy, so that the later queries can show its columns
    // unchanged.
    target->saveSelf(ST_CREATE);
    // Turned on to prove the point: even with write-through active, the copied fields do not reach
    // the row.
    target->setShouldUpdateData(true);
    source->copyTo(target.get());
    EXPECT_EQ(target->link(), QStringLiteral("link"));
    EXPECT_EQ(target->borderType(), 1);
    EXPECT_EQ(target->endLinePos(), 6);
    EXPECT_EQ(target->lineColor(), QStringLiteral("#fff"));
    EXPECT_EQ(target->bgColors(), QStringLiteral("bg"));
    EXPECT_FALSE(scalar(db(), QStringLiteral("select link as v from t1_node where identifier = 'DST'")).isValid());
    EXPECT_EQ(scalar(db(), QStringLiteral("select borderType as v from t1_node where identifier = 'DST'")).toInt(), 0);
}

// A save writes the picture file only if none is there and the model holds a picture. The save
// type then decides the source: memory for an edit, the source node's file for a delete, the
// staging folder for an import.
TEST_F(StoreTest, SavesWriteAMissingPictureFromTheRightSource)
{
    const QImage red = solidImage(Qt::red);
    // Memory holds red and the files hold blue PNG bytes, so the content of a written file tells
    // which source was used.
    const QByteArray bluePng = pngBytes(solidImage(Qt::blue));

    // Type 1: the in-memory picture as JPEG; a second save leaves the file.
    auto edit = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("EDIT-1"));
    edit->PXNodeBaseModel::setContentImage(red);
    edit->saveSelf(ST_EDIT);
    const QByteArray first = readFile(edit->imagePath());
    // FF D8 are the first two bytes of a JPEG file, so the picture was encoded from memory.
    EXPECT_TRUE(first.startsWith("\xFF\xD8"));
    // Swaps in other bytes, so that a second save which wrote the file again would be noticed.
    writeFile(edit->imagePath(), bluePng);
    edit->saveSelf(ST_EDIT);
    EXPECT_EQ(readFile(edit->imagePath()), bluePng);

    // Type 3: the bytes of the source node's file.
    writeFile(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("ORIGINAL")), bluePng);
    auto copy = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("RECYCLED"));
    copy->setSourceIdentifier(QStringLiteral("ORIGINAL"));
    copy->PXNodeBaseModel::setContentImage(red);
    // The row goes to the delete database, while the picture is copied from the file of the source
    // identifier and not encoded from the red one in memory.
    copy->saveToDataBase(manager()->deleteDB(), ST_DELETE);
    EXPECT_EQ(readFile(copy->imagePath()), bluePng);
    EXPECT_EQ(count(manager()->deleteDB(), QStringLiteral("t1_node")), 1);

    // Type 2: the staging folder's bare name, else the ".jpg" name, else
    // the in-memory picture.
    // An import's unpacked pictures, found as the documents library finds
    // them.
    const QString staging = home() + QStringLiteral("/temp");
    QDir().mkpath(staging + QStringLiteral("/image"));
    // The folder is captured by value because the class keeps the function after this statement.
    // If neither file exists it still returns the ".jpg" path, and the save then falls back to the
    // picture in memory.
    PXNodeBaseModel::setStagedPictureLocator([staging](const QString &id) {
        const QString bare = staging + QStringLiteral("/image/") + id;
        return QFileInfo::exists(bare) ? bare : bare + QStringLiteral(".jpg");
    });
    struct Case {
        const char *id;
        const char *fileName; // in the staging "image" folder, or none
    } cases[] = {{"IMP-BARE", "IMP-BARE"}, {"IMP-JPG", "IMP-JPG.jpg"}, {"IMP-NONE", nullptr}};
    for (const Case &c : cases) {
        if (c.fileName)
            writeFile(staging + QStringLiteral("/image/") + QString::fromLatin1(c.fileName), bluePng);
        // The new identifier differs from the source on purpose: staged files are looked up by
        // source identifier and written under the node's own.
        auto imported = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NEW-") + QString::fromLatin1(c.id));
        imported->setSourceIdentifier(QString::fromLatin1(c.id));
        imported->PXNodeBaseModel::setContentImage(red);
        imported->saveSelf(ST_IMPORT);
        const QByteArray written = readFile(imported->imagePath());
        if (c.fileName) {
            EXPECT_EQ(written, bluePng) << c.id;
        } else {
            EXPECT_TRUE(written.startsWith("\xFF\xD8")) << c.id;
        }
    }

    // The locator belongs to the class and not to a node, so without this reset it would carry
    // over into later tests.
    PXNodeBaseModel::setStagedPictureLocator(nullptr);

    // No picture in memory: no file, whatever the type.
    for (quint64 type : {ST_UNKNOWN, ST_EDIT, ST_IMPORT, ST_DELETE}) {
        auto plain = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("PLAIN-%1").arg(type));
        // This source has a file on disk, so a save that copied it without a picture in memory
        // would leave a file here.
        plain->setSourceIdentifier(QStringLiteral("ORIGINAL"));
        plain->saveSelf(type);
        EXPECT_FALSE(QFileInfo::exists(plain->imagePath())) << type;
    }

    // Numbers without a name of their own, such as 0 and 8, fall back to ST_UNKNOWN.
    EXPECT_EQ(saveTypeName(0), QStringLiteral("ST_UNKNOWN"));
    EXPECT_EQ(saveTypeName(8), QStringLiteral("ST_UNKNOWN"));
    EXPECT_EQ(saveTypeName(7), QStringLiteral("ST_CREATE"));
    EXPECT_EQ(saveTypeName(3), QStringLiteral("ST_DELETE"));
}

// Removes and restores a root with two children, where one child has a picture. Rows and picture
// files are checked separately, as the file can go while the row stays and comes back later than
// the row.
TEST_F(StoreTest, UndoablePresenceOfASubtree)
{
    UndoManager undo;
    // Grouping by event is turned off so that the explicit begin and end below alone decide what
    // one undo takes back.
    undo.setGroupsByEvent(false);
    auto root = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("ROOT"));
    auto a = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("CHILD-A"));
    auto b = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("CHILD-B"));
    root->addSubNodeModel(a);
    root->addSubNodeModel(b);
    b->setNodeType(4);
    b->PXNodeBaseModel::setContentImage(solidImage(Qt::red));
    // Saving the root writes the whole subtree, which gives the three rows counted below.
    root->saveDataToLocal(ST_CREATE);
    ASSERT_TRUE(QFileInfo::exists(b->imagePath()));

    // Keeping the rows still deletes the picture files.
    root->removeDataWithUndoManager(nullptr, false);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 3);
    EXPECT_FALSE(QFileInfo::exists(b->imagePath()));

    // One inverse per node of the subtree.
    undo.beginUndoGrouping();
    root->removeDataWithUndoManager(&undo, true);
    undo.endUndoGrouping();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    undo.undo();
    // The rows return at once, but the picture is written from the queue, so the file is read only
    // after draining. Its content comes from memory, because the file was already deleted above.
    drainMainQueue();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 3);
    // The re-add writes the picture again, as PNG, on a later turn.
    EXPECT_TRUE(readFile(b->imagePath()).startsWith("\x89PNG"));
    // Undoing must itself register the opposite step, or there would be nothing to redo.
    ASSERT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    EXPECT_FALSE(QFileInfo::exists(b->imagePath()));
    // The rows are already gone at this point, so removing a missing row counts as success.
    EXPECT_TRUE(root->removeSelfFromDB());
}

// Covers what adding and removing children keep in step: the identifier lists, the model lists,
// the parent link and the map identifier. The second half checks which sources a picture can be
// attached from.
TEST_F(StoreTest, ChildListEditsAndPictureAttachments)
{
    auto root = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("ROOT"));
    root->setMapIdentifier(QStringLiteral("MAP-1"));
    auto a = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("AAAAA"));
    auto b = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("BBBBB"));
    root->addSubNodeModel(a);
    root->addSubNodeModel(b);
    // Adding a child turns on its write-through and passes it the parent link and the parent's map
    // identifier.
    EXPECT_TRUE(a->shouldUpdateData());
    EXPECT_EQ(a->parentNodeModel(), root);
    EXPECT_EQ(a->parentIdentifier(), QStringLiteral("ROOT"));
    EXPECT_EQ(a->mapIdentifier(), QStringLiteral("MAP-1"));
    root->addRightSubNodeModel(b);
    root->addRightSubNodeModel(b);
    // The side list does not drop duplicates, so adding the same child twice gives two entries in
    // identifiers and models alike.
    EXPECT_EQ(root->rightNodeIDs(), (QStringList{QStringLiteral("BBBBB"), QStringLiteral("BBBBB")}));
    EXPECT_EQ(root->rightNodeModels().size(), 2);

    root->removeSubModel(a); // on no side: child lists only
    EXPECT_EQ(root->subNodeIdentifiers(), QStringList{QStringLiteral("BBBBB")});
    EXPECT_EQ(root->rightNodeIDs()->size(), 2);
    // One removal clears both duplicate side entries along with the child entry.
    root->removeSubModel(b);
    EXPECT_TRUE(root->subNodeModels().isEmpty());
    EXPECT_TRUE(root->rightNodeIDs()->isEmpty());
    EXPECT_TRUE(root->rightNodeModels().isEmpty());

    // Moving a child to another parent detaches it first.
    auto other = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("OTHER"));
    // The node was removed from the root above, so it is put back first to have a parent to move
    // away from.
    root->addSubNodeModel(a);
    other->addSubNodeModel(a);
    EXPECT_TRUE(root->subNodeModels().isEmpty());
    EXPECT_EQ(a->parentNodeModel(), other);

    // attachModelImage: nothing in memory → false; no file → encoded.
    auto target = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("TARGET"));
    EXPECT_FALSE(target->attachModelImage(a.get(), true));
    // The picture is in memory only, with no file yet, so the next call has to encode it as JPEG.
    a->PXNodeBaseModel::setContentImage(solidImage(Qt::red));
    EXPECT_TRUE(target->attachModelImage(a.get(), true));
    EXPECT_TRUE(readFile(target->imagePath()).startsWith("\xFF\xD8"));
    // Now a file exists and differs from the red picture in memory; the equal bytes below show
    // that the file is copied as it is and wins over memory.
    writeFile(a->imagePath(), pngBytes(solidImage(Qt::blue)));
    EXPECT_TRUE(target->attachModelImage(a.get(), false));
    EXPECT_EQ(readFile(target->imagePath()), readFile(a->imagePath()));
    EXPECT_FALSE(target->attachFileImage(home() + QStringLiteral("/missing.png"), true));
    // A URL works here when it points to a local file; the web address on the next line is refused
    // with false.
    EXPECT_TRUE(target->attachURLImage(QUrl::fromLocalFile(a->imagePath()).toString(), true));
    EXPECT_FALSE(target->attachURLImage(QStringLiteral("https://example.invalid/x.png"), true));
}
