// Map documents imported into the application's own projects, and the JSON
// form of a project.

#include "document_fixture.h"

#include "store/PXDatabase.h"
#include "documents/PXJsonWriter.h"
#include "documents/PXDocumentWorkSpace.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindDocument.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

// Reads map documents into projects that live in the SQLite store, and turns a project into JSON
// and back. The set-up puts the store-backed projects in force, so each import here ends in the
// shared manager's space models. A test first writes its own source file, a small exported map or
// a zipped XMind document, then reads it through the document class. Results are checked twice, on
// the models in memory and by SQL on the tables, because a project that exists only in memory
// would pass the first check alone.
class DocumentWorkSpaceTest : public DocumentTest
{
protected:
    // The base set-up runs first, so the projects installed here are the ones in force when the
    // test body starts.
    void SetUp() override
    {
        DocumentTest::SetUp();
        PXDocumentProjects::setCurrent(std::make_shared<PXDocumentWorkSpaceProjects>());
    }

    // The query has to name its result column "v". No result set or no row gives -1, so a failed
    // query cannot pass for a count of 0.
    static int rows(const QString &sql, const QVariantList &args = {})
    {
        PXResultSetPtr rs = PXSqliteModelManager::shareManager()->db()->executeQuery(sql, args);
        return rs && rs->next() ? rs->intForColumn(QStringLiteral("v")) : -1;
    }

    // Writes a map of two nodes, a root and one child, which is where the node count of 2 in the
    // import test comes from. The write is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QString exportSample(const QString &name)
    {
        PXMapModelPtr map;
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            map->setType(1);
            map->setName(name);
            PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            root->setNodeString(QStringLiteral("root"));
            map->setRootNodeModel(root);
            // The root is set both as a model and by identifier, so the two have to be kept in
            // step when this sample changes.
            map->setRootNodeIdentifier(root->identifier());
            PXNodeModelPtr child = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            child->setNodeType(1);
            root->addSubNodeModel(child);
        });
        PXWorkSpaceDocument doc;
        doc.setMapModel(map);
        const QString file = path(name + ".plexora");
        EXPECT_TRUE(doc.writeToURL(file, QString()));
        return file;
    }
};

TEST_F(DocumentWorkSpaceTest, ImportIntoNoProjectCreatesAStoredFirstProject)
{
    const QString file = exportSample(QStringLiteral("Chemistry"));
    // The log has to exist before the import, as it is read afterwards for what was posted
    // meanwhile.
    NotificationLog log;
    PXWorkSpaceDocument doc;
    ASSERT_TRUE(doc.readFromURL(file, QString()));
    const auto &spaces = PXSqliteModelManager::shareManager()->spaceModels();
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(spaces.size(), 1u);
    const PXWorkSpaceModelPtr space = spaces.front();
    EXPECT_EQ(space->name(), QStringLiteral("Chemistry"));
    // The second notification logged carries the new project as its object, so this also fixes the
    // order of posting.
    EXPECT_EQ(PXDocumentWorkSpaceProjects::unwrap(log.seen[1].object), space);
    EXPECT_EQ(rows("select count(*) as v from t1_workspace where identifier = ?", {space->identifier()}), 1);
    EXPECT_EQ(rows("select count(*) as v from t1_node where mapIdentifier = ?", {doc.mapModel()->identifier()}), 2);

    // A second document goes into that project.
    PXWorkSpaceDocument second;
    ASSERT_TRUE(second.readFromURL(exportSample(QStringLiteral("Biology")), QString()));
    EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().size(), 1u);
    EXPECT_EQ(space->lastOpenFileID(), second.mapModel()->identifier());
    // Chemistry and Biology, side by side under the one root folder.
    EXPECT_EQ(space->rootFileModel()->childFileModels().size(), 2);
}

TEST_F(DocumentWorkSpaceTest, XMindFileBecomesAStoredProject)
{
    const QByteArray content = R"(<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0"><sheet><title>S</title>
        <topic><title>Root</title><children><topics type="attached"><topic><title>A</title></topic></topics></children>
        </topic></sheet></xmap-content>)";
    ASSERT_TRUE(makeZip(path("Notes.xmind"), {{"content.xml", content}}));
    PXXMindDocument doc;
    ASSERT_TRUE(doc.readFromURL(path("Notes.xmind"), QString()));
    const PXWorkSpaceModelPtr space = PXDocumentWorkSpaceProjects::unwrap(doc.spaceModel());
    ASSERT_TRUE(space);
    EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().front(), space);
    EXPECT_EQ(rows("select count(*) as v from t1_workspace where identifier = ?", {space->identifier()}), 1);
    // No map is named in the query: Root and A are the only node rows in the whole table.
    EXPECT_EQ(rows("select count(*) as v from t1_node", {}), 2);
}

TEST_F(DocumentWorkSpaceTest, ProjectJsonCarriesTheRootFolderAndLeavesOutItsSwitches)
{
    PXWorkSpaceDocument importer;
    ASSERT_TRUE(importer.readFromURL(exportSample(QStringLiteral("Maths")), QString()));
    const PXWorkSpaceModelPtr space = PXSqliteModelManager::shareManager()->spaceModels().front();

    const QVariantMap object = PXDocumentWorkSpace::jsonObjectForSpace(*space);
    for (const char *key : {"shouldUpdateData", "window", "logDebug"})
        EXPECT_FALSE(object.contains(QLatin1String(key))) << key;
    EXPECT_EQ(object.value("name").toString(), QStringLiteral("Maths"));

    // The object goes through bytes and the parser, so a value that does not survive as JSON text
    // shows up here.
    const PXJsonDocument json = PXJsonDocument::fromJson(PXJsonWriter::write(object));
    const PXWorkSpaceModelPtr back = PXDocumentWorkSpace::spaceFromJsonObject(json.root());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identifier(), space->identifier());
    EXPECT_EQ(back->lastOpenFileID(), space->lastOpenFileID());
    ASSERT_TRUE(back->rootFileModel());
    EXPECT_EQ(back->rootFileModel()->childFileModels().size(), 1);

    PXDocumentWorkSpace::writeSpaceModelToJson(space);
    // Pending events run before the file is read, so work handed to the event loop gets its turn.
    QCoreApplication::processEvents();
    const QByteArray written = readFile(PXSqliteModelManager::jsonPathWithName(space->identifier()));
    // Parsed with Qt's reader instead of PXJsonDocument, so the file is checked independently of
    // the project's own JSON reader.
    EXPECT_EQ(QJsonDocument::fromJson(written).object().value("identifier").toString(), space->identifier());
}
