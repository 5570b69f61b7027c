// Hostile and unlucky imports: trees nested deeper than a document may hold,
// and a store that cannot take the rows. Each import either works whole or
// fails with its error and stores nothing.

#include "document_fixture.h"

#include "documents/PXJsonMapper.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindDocument.h"
#include "documents/compat/PXXMindImport.h"
#include "model/PXContentLimits.h"
#include "store/PXDatabase.h"

#include <QDir>

namespace {

// A ".plexora" JSON map whose node tree is one chain `levels` deep.
QByteArray deepJson(int levels)
{
    // The first loop opens one object per level from the root down, the second closes them from
    // the deepest up. With levels = 2 that gives N0 (type 0) holding N1 (type 2), then "}" for N1,
    // "]}" for N0 and a last "}" for the map. It needs at least one level, as none would leave
    // rootNodeModel without a value.
    QByteArray json = R"({"identifier":"MAP","type":1,"name":"Deep","rootNodeIdentifier":"N0","rootNodeModel":)";
    for (int i = 0; i < levels; ++i) {
        json += R"({"identifier":"N)" + QByteArray::number(i) + R"(","nodeString":"level )" + QByteArray::number(i) +
                R"(","nodeType":)" + QByteArray(i == 0 ? "0" : "2");
        if (i + 1 < levels)
            json += R"(,"subNodeIdentifiers":["N)" + QByteArray::number(i + 1) + R"("],"subNodeModels":[)";
    }
    for (int i = 0; i < levels; ++i)
        json += i == 0 ? "}" : "]}";
    return json + "}";
}

// An XMind "content.xml" whose topic tree is one chain of `topics` topics.
QByteArray deepXMind(int topics)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" version="2.0">)"
                     "<sheet><title>Deep</title>";
    for (int i = 0; i < topics; ++i) {
        xml += "<topic><title>t" + QByteArray::number(i) + "</title>";
        if (i + 1 < topics)
            xml += R"(<children><topics type="attached">)";
    }
    // Closes from the deepest topic outwards; each step but the last also closes the two wrappers
    // the parent opened. With topics = 2, step 0 closes t1 with its topics and children elements,
    // and step 1 closes t0 alone.
    for (int i = 0; i < topics; ++i)
        xml += i + 1 < topics ? "</topic></topics></children>" : "</topic>";
    return xml + "</sheet></xmap-content>";
}

} // namespace

class DeepInputTest : public DocumentTest
{
protected:
    int rows(const char *table)
    {
        // A table name cannot be bound as a parameter, so it goes into the statement text. A query
        // that fails or gives no row returns -1, which no count can equal.
        PXResultSetPtr rs = PXSqliteModelManager::shareManager()->db()->executeQuery(
            QStringLiteral("select count(*) as v from %1").arg(QLatin1String(table)));
        return rs && rs->next() ? rs->intForColumn(QStringLiteral("v")) : -1;
    }
    QStringList pictureFiles()
    {
        const QString folder = QFileInfo(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("x"))).absolutePath();
        return QDir(folder).entryList(QDir::Files);
    }
    bool stagingEmpty()
    {
        // A temp folder that does not exist lists nothing and so counts as empty too.
        return QDir(home() + QStringLiteral("/temp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
    }
};

TEST_F(DeepInputTest, DeepDocumentsImportWholeOrAreRefusedWhole)
{
    const int topicLimit = PXXMindImport::kMaxTopicDepth + 1; // levels 0 … kMaxTopicDepth
    // Chopping one character removes the brace that closes the map, so the fault lies at the very
    // end, behind a tree whose 100,000 nodes are complete.
    QByteArray truncated = deepJson(100000);
    truncated.chop(1);
    QByteArray nameless = deepJson(100000);
    // Levels count from 0, so the deepest node is N99999. The pattern includes the key, so only
    // that node's own identifier is blanked; its parent still lists N99999 among its
    // subNodeIdentifiers.
    nameless.replace(R"("identifier":"N99999")", R"("identifier":"")");
    struct Case
    {
        const char *name;
        bool xmind;
        QByteArray content;
        int levels; // 0: refused
    };
    // The cases at a limit and one past it pin the exact border. The truncated and the nameless
    // text have a second fault besides their depth, yet must end with the same error.
    const Case cases[] = {
        {"plexora 250 levels", false, deepJson(250), 250},
        {"plexora one past the depth limit", false, deepJson(PXContentLimits::kMaxNodeDepth + 1), 0},
        {"plexora at the depth limit", false, deepJson(PXContentLimits::kMaxNodeDepth), PXContentLimits::kMaxNodeDepth},
        {"plexora 100,000 levels (past the depth limit)", false, deepJson(100000), 0},
        {"plexora 100,000 levels, cut short", false, truncated, 0},
        {"plexora 100,000 levels, deepest node without identifier", false, nameless, 0},
        {"xmind at the limit", true, deepXMind(topicLimit), topicLimit},
        {"xmind one past the limit", true, deepXMind(topicLimit + 1), 0},
        {"xmind 100,000 levels", true, deepXMind(100000), 0},
    };
    projects->addProject(QStringLiteral("Course"), 3);
    for (const Case &c : cases) {
        const bool imported = c.levels > 0;
        const QString file = path(QString::fromLatin1(c.name) + (c.xmind ? ".xmind" : ".plexora"));
        ASSERT_TRUE(makeZip(file, {{c.xmind ? "content.xml" : "json", c.content}}));
        // Counted anew for each case, because the cases share one store and the accepted ones
        // leave their rows in it.
        const int nodesBefore = rows("t1_node");
        const int filesBefore = rows("t1_file");
        const qsizetype projectsBefore = projects->list.size();
        NotificationLog log;
        bool ok = false;
        if (c.xmind) {
            PXXMindDocument document;
            ok = document.readFromURL(file, QStringLiteral("xmind"));
        } else {
            PXWorkSpaceDocument document;
            ok = document.readFromURL(file, QStringLiteral("plexora"));
            EXPECT_EQ(log.finish().value("PXImportFinish").toString(), QLatin1String(imported ? "0" : "-1"))
                << c.name;
            if (!imported)
                EXPECT_EQ(log.finish().value("Error").toString(), QStringLiteral("model is null")) << c.name;
            else if (document.mapModel() && document.mapModel()->rootNodeModel())
                EXPECT_EQ(document.mapModel()->rootNodeModel()->allSubNode().size(), c.levels) << c.name;
            else
                ADD_FAILURE() << c.name << ": no map";
        }
        EXPECT_EQ(ok, imported) << c.name;
        EXPECT_EQ(rows("t1_node") - nodesBefore, imported ? c.levels : 0) << c.name;
        if (!imported) {
            EXPECT_EQ(rows("t1_file"), filesBefore) << c.name;
            EXPECT_EQ(projects->list.size(), projectsBefore) << c.name;
            EXPECT_FALSE(log.names().contains("openMapModelNotice")) << c.name;
        }
        EXPECT_TRUE(stagingEmpty()) << c.name;
    }
}

TEST_F(DeepInputTest, DeepMapsExportWholeAndImportBackEqualUpToTheDepthLimit)
{
    projects->addProject(QStringLiteral("Course"), 3);
    // A chain at the limit comes back equal; one of 100,000 levels is
    // written whole but refused on reading, for its depth.
    for (const int levels : {PXContentLimits::kMaxNodeDepth, 100000}) {
        const bool fits = levels <= PXContentLimits::kMaxNodeDepth;
        PXMapModelPtr map;
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            map->setType(1);
            map->setName(QStringLiteral("Deep"));
            // parent starts as the root and moves down to each new child, so the chain grows by a
            // loop, without recursion.
            PXNodeModelPtr parent = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            parent->setNodeType(0);
            parent->setNodeString(QStringLiteral("level 0"));
            map->setRootNodeModel(parent);
            map->setRootNodeIdentifier(parent->identifier());
            for (int i = 1; i < levels; ++i) {
                PXNodeModelPtr child = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
                child->setNodeType(2);
                child->setNodeString(QStringLiteral("level %1").arg(i));
                // Levels 100, 200 and so on carry a formula with their own level as the exponent,
                // so a formula that comes back on another level shows up in the comparison.
                if (i % 100 == 0)
                    child->setFormulaString(QStringLiteral(R"([{"formulaLatex":"x^{%1}","formulaLocation":"0"}])").arg(i));
                parent->addSubNodeModel(child);
                parent = child;
            }
        });
        // The root counts as one level, so a chain of n nodes has depth n.
        EXPECT_EQ(PXJsonMapper::nodeTreeDepth(map), levels);
        PXWorkSpaceDocument exporter;
        exporter.setMapModel(map);
        const QString file = path(QStringLiteral("deep%1.plexora").arg(levels));
        ASSERT_TRUE(exporter.writeToURL(file, QStringLiteral("plexora"))) << levels;
        EXPECT_TRUE(stagingEmpty());

        const int nodesBefore = rows("t1_node");
        PXWorkSpaceDocument importer;
        ASSERT_EQ(importer.readFromURL(file, QStringLiteral("plexora")), fits) << levels;
        EXPECT_TRUE(stagingEmpty());
        if (!fits) {
            EXPECT_EQ(importer.failureReason(), PXContentLimits::limitMessage(PXContentLimits::Limit::NodeDepth));
            EXPECT_EQ(rows("t1_node"), nodesBefore);
            continue;
        }
        EXPECT_EQ(rows("t1_node") - nodesBefore, levels);
        ASSERT_TRUE(importer.mapModel() && importer.mapModel()->rootNodeModel());
        EXPECT_EQ(importer.mapModel()->name(), QStringLiteral("Deep"));
        // The same chain, level by level, under new identifiers.
        PXNodeModelPtr mine = map->rootNodeModel();
        PXNodeModelPtr back = importer.mapModel()->rootNodeModel();
        int level = 0;
        int differences = 0;
        // Walks both chains in step and stops when either ends. value(0) gives a null pointer for
        // a node without children, which ends the loop after the deepest level.
        while (mine && back) {
            // An equal identifier counts as a difference, because the import must give out new
            // ones. Comparing the child counts catches a copy that goes on below the last original
            // node, where the loop no longer looks.
            if (mine->nodeString() != back->nodeString() || mine->nodeType() != back->nodeType() ||
                mine->formulaString() != back->formulaString() || back->identifier() == mine->identifier() ||
                mine->subNodeModels().size() != back->subNodeModels().size())
                ++differences;
            ++level;
            mine = mine->subNodeModels().value(0);
            back = back->subNodeModels().value(0);
        }
        // A copy cut short ends the loop early, so the level count must match as well as the
        // contents.
        EXPECT_EQ(level, levels);
        EXPECT_EQ(differences, 0);
    }
}

// The store refuses to grow (a full disk): SQLite may use no page beyond
// those the database holds now.
TEST_F(DeepInputTest, ImportsOnAFullStoreFailStoreNothingAndKeepWhatWasThere)
{
    // What is stored before the disk fills, and the documents to import.
    const QVariant course = projects->addProject(QStringLiteral("Course"), 3);
    PXMapModelPtr kept;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        kept = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        kept->setType(1);
        kept->setName(QStringLiteral("Kept"));
        PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->setNodeString(QStringLiteral("kept root"));
        // The query at the end looks this node up by its map identifier, so it has to be set
        // before the map is saved.
        root->setMapIdentifier(kept->identifier());
        kept->setRootNodeModel(root);
        kept->setRootNodeIdentifier(root->identifier());
    });
    ASSERT_TRUE(projects->addMapModel(course, kept));
    projects->saveDataToLocalWithID(course, kept->identifier(), ST_IMPORT);
    // A marker value: an import that moves the last open file before it fails would overwrite it.
    fakeProject(course)->lastOpenFileID = QStringLiteral("before");

    PXMapModelPtr big;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        big = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        big->setType(1);
        big->setName(QStringLiteral("Big"));
        PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        big->setRootNodeModel(root);
        // These 2000 children and the root make the 2001 rows that the last import must add.
        for (int i = 0; i < 2000; ++i) {
            PXNodeModelPtr child = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            child->setNodeString(QStringLiteral("node %1 with a text long enough to need pages").arg(i));
            // True for i = 0, 500, 1000 and 1500, so the document brings four pictures, whose
            // files a failed import must not leave behind.
            if (i % 500 == 0)
                child->setContentImage(QImage::fromData(jpeg(8, 8, qRgb(i % 255, 0, 0))));
            root->addSubNodeModel(child);
        }
    });
    PXWorkSpaceDocument exporter;
    exporter.setMapModel(big);
    const QString document = path("big.plexora");
    ASSERT_TRUE(exporter.writeToURL(document, QStringLiteral("plexora")));
    const QString xmind = path("Big.xmind");
    // This is the deepest chain the xmind reader accepts, so the refusal must come from the store
    // and not from the depth.
    ASSERT_TRUE(makeZip(xmind, {{"content.xml", deepXMind(PXXMindImport::kMaxTopicDepth + 1)}}));

    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    const int nodesBefore = rows("t1_node");
    const int filesBefore = rows("t1_file");
    const QStringList picturesBefore = pictureFiles();
    {
        PXResultSetPtr pages = db->executeQuery(QStringLiteral("PRAGMA page_count"));
        ASSERT_TRUE(pages && pages->next());
        const int pageCount = pages->intForColumn(QStringLiteral("page_count"));
        PXResultSetPtr limit = db->executeQuery(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCount));
        ASSERT_TRUE(limit && limit->next());
    }

    struct Case
    {
        const char *name;
        bool xmind;
        bool intoProject; // else no project: one would be created
    };
    const Case cases[] = {
        {"plexora into a project", false, true},
        {"plexora into a new project", false, false},
        {"xmind open", true, false},
    };
    for (const Case &c : cases) {
        const QVariantList listBefore = c.intoProject ? QVariantList{course} : QVariantList{};
        // Both lists are set alike, so a case without a project finds none in either.
        projects->list = listBefore;
        projects->stored = listBefore;
        NotificationLog log;
        if (c.xmind) {
            PXXMindDocument reader;
            EXPECT_FALSE(reader.readFromURL(xmind, QStringLiteral("xmind"))) << c.name;
            // The xmind reader reports this failure through its result alone; no notification is
            // posted, not even a start.
            EXPECT_TRUE(log.names().isEmpty()) << c.name;
        } else {
            PXWorkSpaceDocument reader;
            EXPECT_FALSE(reader.readFromURL(document, QStringLiteral("plexora"))) << c.name;
            EXPECT_EQ(log.names(), (QStringList{"PXImportStart", "PXImportFinish"})) << c.name;
            // The whole dictionary is compared, so an extra key fails as well. The controller
            // comes from the receiving project, so it is expected only in the case that has one.
            QVariantMap expected{{"PXImportFinish", "-1"},
                                 {"Error", "save fail"},
                                 {"Reason", PXWorkSpaceDocument::userTextForError(QStringLiteral("save fail"))},
                                 {"File", document}};
            if (c.intoProject)
                expected.insert("MainViewController", "controller-3");
            EXPECT_EQ(log.finish(), expected) << c.name;
            EXPECT_FALSE(reader.mapModel()) << c.name;
        }
        // Nothing stored, nothing kept in memory, no picture left behind.
        EXPECT_EQ(rows("t1_node"), nodesBefore) << c.name;
        EXPECT_EQ(rows("t1_file"), filesBefore) << c.name;
        EXPECT_EQ(projects->list, listBefore) << c.name;
        // The project is still held through course when the list is empty, so it can be checked in
        // each case: the kept map must be its only child.
        EXPECT_EQ(fakeProject(course)->root->childFileModels(), PXMapModelList{kept}) << c.name;
        EXPECT_EQ(fakeProject(course)->lastOpenFileID, QStringLiteral("before")) << c.name;
        EXPECT_EQ(pictureFiles(), picturesBefore) << c.name;
        EXPECT_TRUE(stagingEmpty()) << c.name;
    }

    // The map stored before is intact, and with room again an import works.
    PXResultSetPtr keptRows = db->executeQuery(
        QStringLiteral("select count(*) as v from t1_node where mapIdentifier = ?"), {kept->identifier()});
    ASSERT_TRUE(keptRows && keptRows->next());
    EXPECT_EQ(keptRows->intForColumn(QStringLiteral("v")), 1);
    ASSERT_TRUE(db->executeQuery(QStringLiteral("PRAGMA max_page_count = 1073741823"))->next());
    projects->list = {course};
    PXWorkSpaceDocument reader;
    // The same file that was refused above now imports, which ties the earlier failures to the
    // full store.
    EXPECT_TRUE(reader.readFromURL(document, QStringLiteral("plexora")));
    EXPECT_EQ(rows("t1_node"), nodesBefore + 2001);
}
