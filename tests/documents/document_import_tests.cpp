// Exporting maps to ".plexora" documents and importing them into projects,
// with the notifications and result codes of an import.

#include "document_fixture.h"

#include "store/PXDatabase.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipArchive.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>

#include <atomic>
#include <thread>

// Every export or import removes its staging folder below "temp" when it
// ends, whichever way it ends.
static bool stagingEmpty(const QString &home)
{
    return QDir(home + QStringLiteral("/temp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
}

namespace {

// Keeps handles to the single nodes next to the map, so a test can change a node or compare it
// with its imported copy without searching the tree.
struct SampleMap
{
    PXMapModelPtr map;
    PXNodeModelPtr root, left, right, grandchild, picture;
    PXMapModelPtr subMap;
    QByteArray pictureBytes;
};

PXNodeModelPtr node(const QString &text, quint64 type)
{
    PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    n->setNodeString(text);
    n->setNodeType(type);
    return n;
}

// A 3-level map: root → (left, right → (grandchild, picture)), the left node
// links a sub-map; colours, a font, a formula and a picture on the way.
SampleMap sampleMap(const QByteArray &pictureBytes)
{
    SampleMap s;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        s.map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        s.map->setType(1);
        s.map->setName(QStringLiteral("Physics.v2"));
        s.map->setLayoutType(2);
        s.map->setSkinIndex(4);
        s.root = node(QStringLiteral("Forces"), 0);
        s.map->setRootNodeModel(s.root);
        s.map->setRootNodeIdentifier(s.root->identifier());
        s.root->setMapModel(s.map);
        s.root->setMapIdentifier(s.map->identifier());
        s.left = node(QStringLiteral("Newton \u25A1"), 1);
        // The formula's location 7 is the index of the □ in the text: "Newton " takes up 0 to 6.
        s.left->setFormulaString(QStringLiteral(R"([{"formulaLatex":"F=ma","formulaLocation":"7"}])"));
        s.left->setTextColor(Color::rgb(1.0, 0.5, 0.0, 1.0));
        s.left->setContentColor(Color::rgb(0.0, 0.0, 1.0, 0.5));
        s.left->setFont(FontRef{QStringLiteral("Serif Two"), 18});
        s.right = node(QStringLiteral("Energy"), 1);
        s.grandchild = node(QStringLiteral("Kinetic"), 2);
        s.picture = node(QString(), 4);
        s.picture->setImageSize(QSizeF(16, 12));
        s.picture->setContentImage(QImage::fromData(pictureBytes));
        s.pictureBytes = pictureBytes;
        // The original JPEG bytes are written to the node's own picture path, besides the decoded
        // image set above. The import tests compare files byte for byte with pictureBytes, which
        // an image encoded a second time would not be sure to match.
        QDir().mkpath(QFileInfo(s.picture->imagePath()).absolutePath());
        QFile f(s.picture->imagePath());
        f.open(QIODevice::WriteOnly);
        f.write(pictureBytes);
        f.close();
        // The tests reach nodes by position, so the order matters: left is child 0 and right child
        // 1 of the root, and the picture is child 1 of right.
        s.root->addSubNodeModel(s.left);
        s.root->addSubNodeModel(s.right);
        s.root->addLeftSubNodeModel(s.left);
        s.root->addRightSubNodeModel(s.right);
        s.right->addSubNodeModel(s.grandchild);
        s.right->addSubNodeModel(s.picture);

        s.subMap = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        s.subMap->setType(1);
        s.subMap->setName(QStringLiteral("Sub"));
        PXNodeModelPtr subRoot = node(QStringLiteral("Sub root"), 0);
        s.subMap->setRootNodeModel(subRoot);
        s.subMap->setRootNodeIdentifier(subRoot->identifier());
        subRoot->setMapIdentifier(s.subMap->identifier());
        // The sub-map is linked twice, as a child file of the map and as content of the left node,
        // each time by model and by identifier.
        s.map->setChildFileModels({s.subMap});
        s.map->setChildsIdentifiers(QStringList{s.subMap->identifier()});
        s.left->setContentMapIdentifiers(QStringList{s.subMap->identifier()});
        s.left->setContentMapModels({s.subMap});
    });
    return s;
}

// Gives an empty array for an archive that does not open and for an absent entry alike, so callers
// cannot tell these from an empty entry.
QByteArray readZipEntry(const QString &file, const char *name)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        zip_fclose(f);
    }
    // Closes the archive without writing anything, which suits a handle that was opened for
    // reading only.
    zip_discard(z);
    return out;
}

int nodeRows(const QString &mapIdentifier)
{
    // Counts the nodes of one map only, so rows of its sub-maps are left out. A failed query gives
    // -1.
    PXResultSetPtr rs = PXSqliteModelManager::shareManager()->db()->executeQuery(
        QStringLiteral("select count(*) as v from t1_node where mapIdentifier = ?"), {mapIdentifier});
    return rs && rs->next() ? rs->intForColumn(QStringLiteral("v")) : -1;
}

} // namespace

class DocumentImportTest : public DocumentTest
{
protected:
    QString exportMap(const PXMapModelPtr &map, const QString &name = QStringLiteral("out.plexora"))
    {
        PXWorkSpaceDocument document;
        document.setMapModel(map);
        EXPECT_TRUE(document.writeToURL(path(name), QStringLiteral("plexora")));
        return path(name);
    }
};

TEST_F(DocumentImportTest, ExportHoldsJsonAndOnePictureEntryPerPictureNode)
{
    SampleMap s = sampleMap(jpeg(16, 12, qRgb(10, 200, 30)));
    // Without pictures: the single entry "json".
    PXMapModelPtr plain = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    plain->setRootNodeModel(node(QStringLiteral("only"), 0));
    EXPECT_EQ(PXZipArchive::entryNames(exportMap(plain, "plain.plexora")), QStringList{"json"});
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("节点导出成文件-成功状态")});

    // This picture exists only as an image in memory, with no file written for it here, and must
    // still get its entry in the archive.
    PXNodeModelPtr second = node(QString(), 4);
    second->setContentImage(QImage::fromData(jpeg(4, 4, qRgb(0, 0, 0))));
    s.grandchild->addSubNodeModel(second);
    const QString file = exportMap(s.map);
    // The identifiers are made at run time, so both lists are sorted before they are compared.
    QStringList names = PXZipArchive::entryNames(file);
    names.sort();
    QStringList expected{QStringLiteral("image/") + s.picture->identifier(),
                         QStringLiteral("image/") + second->identifier(), QStringLiteral("json")};
    expected.sort();
    EXPECT_EQ(names, expected);
    // The root's side lists repeat its children in the JSON; their pictures
    // are still one entry each.
    const QJsonObject json = QJsonDocument::fromJson(readZipEntry(file, "json")).object();
    EXPECT_EQ(json.value("rootNodeModel").toObject().value("rightNodeModels").toArray().size(), 1);
    // The staging folder is gone after the export.
    EXPECT_TRUE(stagingEmpty(home()));

    // A document without a map has nothing to write: the export must fail and leave no file at the
    // path.
    PXWorkSpaceDocument empty;
    EXPECT_FALSE(empty.writeToURL(path("none.plexora"), QStringLiteral("plexora")));
    EXPECT_FALSE(QFileInfo::exists(path("none.plexora")));
}

TEST_F(DocumentImportTest, ImportKeepsTheMapUnderNewIdentifiers)
{
    SampleMap s = sampleMap(jpeg(16, 12, qRgb(10, 200, 30)));
    const QString file = exportMap(s.map);
    const QVariant project = projects->addProject(QStringLiteral("Course"), 1);
    // The number matches the project's window, so this project receives the map and "controller-1"
    // appears in the notifications.
    probe->mainWindow = 1;
    NotificationLog log;

    PXWorkSpaceDocument document;
    ASSERT_TRUE(document.readFromURL(file, QStringLiteral("plexora")));
    // The order is part of the contract: the map is announced for opening before the finish is
    // posted.
    EXPECT_EQ(log.names(), (QStringList{"PXImportStart", "openMapModelNotice", "PXImportFinish"}));
    EXPECT_EQ(log.seen[0].object.toMap(), (QVariantMap{{"MainViewController", "controller-1"}}));
    EXPECT_EQ(log.seen[1].object, project);
    EXPECT_EQ(log.finish(), (QVariantMap{{"PXImportFinish", "0"}, {"MainViewController", "controller-1"}}));
    EXPECT_TRUE(log.seen[2].userInfo.isEmpty());
    EXPECT_EQ(projects->saveTypes, QList<quint64>{ST_IMPORT});
    EXPECT_TRUE(stagingEmpty(home()));

    const PXMapModelPtr map = document.mapModel();
    ASSERT_TRUE(map);
    EXPECT_NE(map->identifier(), s.map->identifier());
    EXPECT_EQ(map->name(), QStringLiteral("Physics.v2"));
    EXPECT_EQ(map->layoutType(), 2u);
    EXPECT_EQ(map->skinIndex(), 4);
    EXPECT_EQ(fakeProject(project)->root->childFileModels(), PXMapModelList{map});
    EXPECT_EQ(fakeProject(project)->lastOpenFileID, map->identifier());

    const PXNodeModelPtr root = map->rootNodeModel();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->subNodeModels().size(), 2);
    const PXNodeModelPtr left = root->subNodeModels()[0], right = root->subNodeModels()[1];
    EXPECT_EQ(root->nodeString(), QStringLiteral("Forces"));
    // The side lists must name the imported children by their new identifiers; the exported ones
    // would point at nodes of the old map. A missing list reads as an empty one and fails.
    EXPECT_EQ(root->leftNodeIDs().value_or(QStringList()), QStringList{left->identifier()});
    EXPECT_EQ(root->rightNodeIDs().value_or(QStringList()), QStringList{right->identifier()});
    EXPECT_EQ(left->nodeString(), s.left->nodeString());
    // Compared as parsed JSON, so the order of keys and the spacing in the stored text do not
    // matter.
    EXPECT_EQ(QJsonDocument::fromJson(left->formulaString().toUtf8()).array(),
              (QJsonArray{QJsonObject{{"formulaLatex", "F=ma"}, {"formulaLocation", "7"}}}));
    EXPECT_EQ(left->textColor(), s.left->textColor());
    EXPECT_EQ(left->contentColor(), s.left->contentColor());
    EXPECT_EQ(left->font(), s.left->font());
    ASSERT_EQ(left->contentMapModels().size(), 1);
    EXPECT_EQ(left->contentMapModels()[0]->name(), QStringLiteral("Sub"));
    EXPECT_NE(left->contentMapModels()[0]->identifier(), s.subMap->identifier());
    ASSERT_EQ(right->subNodeModels().size(), 2);
    const PXNodeModelPtr picture = right->subNodeModels()[1];
    EXPECT_EQ(right->subNodeModels()[0]->nodeString(), QStringLiteral("Kinetic"));
    EXPECT_EQ(picture->imageSize(), QSizeF(16, 12));
    // The node gets a new identifier but remembers the exported one as its source.
    EXPECT_EQ(picture->sourceIdentifier(), s.picture->identifier());
    EXPECT_NE(picture->identifier(), s.picture->identifier());
    EXPECT_EQ(readFile(picture->imagePath()), s.pictureBytes);
    // The five rows are root, left, right, grandchild and picture. The root of the sub-map belongs
    // to another map identifier and is not counted.
    EXPECT_EQ(nodeRows(map->identifier()), 5);
}

TEST_F(DocumentImportTest, PictureComesFromTheDocumentNotFromALocalFileOfTheSameIdentifier)
{
    SampleMap s = sampleMap(jpeg(16, 12, qRgb(0, 0, 255)));
    const QString file = exportMap(s.map);
    // The exported node still lives here, with a different picture now.
    const QByteArray changed = jpeg(30, 30, qRgb(255, 0, 0));
    // The file at the exported node's path is replaced after the export. An import that looked
    // there by the old identifier would pick up the red 30x30 picture instead of the packed 16x12
    // one.
    ASSERT_TRUE(writeFile(s.picture->imagePath(), changed));
    projects->addProject(QStringLiteral("Course"), 0);

    PXWorkSpaceDocument document;
    ASSERT_TRUE(document.readFromURL(file, QStringLiteral("plexora")));
    const PXNodeModelPtr picture = document.mapModel()->rootNodeModel()->subNodeModels()[1]->subNodeModels()[1];
    EXPECT_EQ(readFile(picture->imagePath()), s.pictureBytes);
    EXPECT_EQ(picture->contentImage().size(), QSize(16, 12));
}

TEST_F(DocumentImportTest, FailuresEndWithOneFinishAndTheirCode)
{
    const QString notZip = path("plain.plexora");
    ASSERT_TRUE(writeFile(notZip, "just text"));
    const QString noJson = path("nojson.plexora");
    ASSERT_TRUE(makeZip(noJson, {{"image/A", "a"}}));
    const QString emptyJson = path("empty.plexora");
    ASSERT_TRUE(makeZip(emptyJson, {{"json", ""}}));
    const QString arrayJson = path("array.plexora");
    ASSERT_TRUE(makeZip(arrayJson, {{"json", "[1,2]"}}));
    // The "json" entry alone could be read, but the second name climbs out of the staging folder,
    // so the archive as a whole has to fail as "unzip fail".
    const QString slip = path("slip.plexora");
    ASSERT_TRUE(makeZip(slip, {{"json", "{}"}, {"../../escaped", "x"}}));

    struct Case
    {
        QString file;
        QString code;
        QString error;
    };
    // The code tells how far the import came: -2 when the archive cannot be unpacked, -3 when
    // "json" is absent or has no content, and -1 when there is content but no map comes of it, as
    // with the array [1,2].
    const Case cases[] = {
        {notZip, "-2", "unzip fail"},    {slip, "-2", "unzip fail"},        {noJson, "-3", "json is empty"},
        {emptyJson, "-3", "json is empty"}, {arrayJson, "-1", "model is null"},
    };
    projects->addProject(QStringLiteral("Course"), 3);
    for (const Case &c : cases) {
        NotificationLog log;
        PXWorkSpaceDocument document;
        EXPECT_FALSE(document.readFromURL(c.file, QStringLiteral("plexora"))) << c.file.toStdString();
        EXPECT_EQ(log.names(), (QStringList{"PXImportStart", "PXImportFinish"})) << c.file.toStdString();
        // The short error text as it stands, and the words the user reads
        // with the file they are about.
        EXPECT_EQ(log.finish(), (QVariantMap{{"PXImportFinish", c.code},
                                             {"Error", c.error},
                                             {"Reason", PXWorkSpaceDocument::userTextForError(c.error)},
                                             {"File", c.file},
                                             {"MainViewController", "controller-3"}}))
            << c.file.toStdString();
        EXPECT_TRUE(stagingEmpty(home())) << c.file.toStdString();
        EXPECT_FALSE(document.mapModel());
    }
    // From a staging folder one level below home/temp, "../../escaped" would land directly in
    // home.
    EXPECT_FALSE(QFileInfo::exists(home() + "/escaped"));
    EXPECT_EQ(projects->list.size(), 1);
}

TEST_F(DocumentImportTest, ReceivingProjectFollowsTheWindowInFront)
{
    SampleMap s = sampleMap(jpeg(8, 8, qRgb(1, 1, 1)));
    const QString file = exportMap(s.map);

    // A project window in front: its project receives the map.
    const QVariant first = projects->addProject(QStringLiteral("First"), 1);
    const QVariant second = projects->addProject(QStringLiteral("Second"), 2);
    probe->mainWindow = 2;
    {
        PXWorkSpaceDocument document;
        ASSERT_TRUE(document.readFromURL(file, QString()));
        EXPECT_EQ(document.receivingProject(), second);
        EXPECT_EQ(fakeProject(second)->root->childFileModels().size(), 1);
    }
    // The home window in front: the first project of the list.
    probe->mainWindow = 0;
    {
        NotificationLog log;
        PXWorkSpaceDocument document;
        ASSERT_TRUE(document.readFromURL(file, QString()));
        EXPECT_EQ(document.receivingProject(), first);
        EXPECT_EQ(log.seen[0].object.toMap().value("MainViewController"), QVariant("controller-1"));
    }
    // With projects at hand, an import neither replaces the project list nor loads it again.
    EXPECT_EQ(projects->setCalls, 0);
    EXPECT_EQ(projects->initDataCalls, 0);
}

TEST_F(DocumentImportTest, WithoutProjectsTheMapBecomesANewFirstProject)
{
    SampleMap s = sampleMap(jpeg(8, 8, qRgb(1, 1, 1)));
    const QString file = exportMap(s.map);
    NotificationLog log;
    PXWorkSpaceDocument document;
    ASSERT_TRUE(document.readFromURL(file, QString()));
    // The empty list was loaded first.
    EXPECT_EQ(projects->initDataCalls, 1);
    ASSERT_EQ(projects->list.size(), 1);
    const FakeProjectPtr created = fakeProject(projects->list.first());
    // The project takes the map's full name; ".v2" is not cut off as an extension here, unlike in
    // a document's display name.
    EXPECT_EQ(created->name, QStringLiteral("Physics.v2"));
    EXPECT_EQ(created->root->name(), QStringLiteral("Physics.v2"));
    EXPECT_EQ(created->root->childFileModels(), PXMapModelList{document.mapModel()});
    // No window: no controller in either dictionary.
    EXPECT_EQ(log.seen[0].object.toMap(), QVariantMap());
    EXPECT_EQ(log.finish(), (QVariantMap{{"PXImportFinish", "0"}}));
    EXPECT_EQ(log.seen[1].object, projects->list.first());

    // A second read only re-posts the project.
    NotificationLog again;
    // The document already has its map, so reading it again reports success without a start or a
    // finish, and no second project is made.
    EXPECT_TRUE(document.readFromURL(file, QString()));
    EXPECT_EQ(again.names(), QStringList{"openMapModelNotice"});
    EXPECT_EQ(projects->list.size(), 1);
}

TEST_F(DocumentImportTest, DisplayNamesLoseTheirExtensionAndSafeWritesReveal)
{
    PXWorkSpaceDocument document;
    // The part after the last dot is dropped, whatever it is, so "Physics.v2" becomes "Physics".
    // The dot in "a.b/c" lies before the slash and thus belongs to a folder, so that name stays
    // whole.
    const std::pair<QString, QString> names[] = {
        {"Physics.v2", "Physics"}, {"Plain", "Plain"}, {"a.b/c", "a.b/c"}, {"Map.plexora", "Map"}};
    for (const auto &[given, shown] : names) {
        document.setDisplayName(given);
        EXPECT_EQ(document.displayName(), shown) << given.toStdString();
    }
    PXWorkSpaceDocument opened;
    opened.setFileURL(QStringLiteral("/somewhere/Lecture 3.plexora"));
    EXPECT_EQ(opened.displayName(), QStringLiteral("Lecture 3"));

    QStringList revealed;
    Document::setRevealHandler([&](const QString &p) { revealed.append(p); });
    SampleMap s = sampleMap(jpeg(8, 8, qRgb(1, 1, 1)));
    document.setMapModel(s.map);
    ASSERT_TRUE(writeFile(path("keep.plexora"), "old"));
    // The target already holds a file, which the safe write must replace with the new archive
    // before it reveals the path.
    EXPECT_TRUE(document.writeSafelyToURL(path("keep.plexora"), QString()));
    EXPECT_EQ(revealed, QStringList{path("keep.plexora")});
    EXPECT_TRUE(PXZipArchive::entryNames(path("keep.plexora")).contains("json"));

    // A failed write leaves the old file and reveals nothing.
    PXWorkSpaceDocument noMap;
    ASSERT_TRUE(writeFile(path("old.plexora"), "old"));
    EXPECT_FALSE(noMap.writeSafelyToURL(path("old.plexora"), QString()));
    EXPECT_EQ(readFile(path("old.plexora")), QByteArray("old"));
    EXPECT_EQ(revealed.size(), 1);
    // The handler refers to the local list above, so it is removed before that list goes out of
    // scope.
    Document::setRevealHandler(nullptr);
}

TEST_F(DocumentImportTest, ExportMayRunOnAWorkerWhileTheMainThreadServesIt)
{
    SampleMap s = sampleMap(jpeg(16, 12, qRgb(10, 200, 30)));
    PXWorkSpaceDocument document;
    document.setMapModel(s.map);
    std::atomic<bool> done{false};
    bool ok = false;
    // ok is a plain bool: the worker writes it before it sets done, and it is read only after the
    // join.
    std::thread worker([&]() {
        ok = document.writeToURL(path("worker.plexora"), QString());
        done = true;
    });
    // The main thread goes on handling events until the worker is done. Joining right away would
    // stop that, and an export waiting for work on this thread would never end.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ok);
    // The two entries are "json" and the sample's single picture.
    EXPECT_EQ(PXZipArchive::entryNames(path("worker.plexora")).size(), 2);
    // An import can follow.
    projects->addProject(QStringLiteral("Course"), 0);
    PXWorkSpaceDocument importer;
    EXPECT_TRUE(importer.readFromURL(path("worker.plexora"), QString()));
}

namespace {

// The content of a map's tree in pre-order, without identifiers: what an
// import must give back equal.
QStringList treeSignature(const PXMapModelPtr &map)
{
    QStringList out{map->name()};
    std::vector<std::pair<PXNodeModelPtr, int>> stack{{map->rootNodeModel(), 0}};
    while (!stack.empty()) {
        // The pair is copied out of the stack, because pop_back destroys the element it came from.
        const auto [node, depth] = stack.back();
        stack.pop_back();
        // A map without a root gives only its name.
        if (!node)
            continue;
        // One line holds depth, text, type and picture size. The sample's root gives
        // "0|Forces|0|0x0" and its picture node "2||4|16x12"; a node without a picture has size
        // 0x0.
        out.append(QStringLiteral("%1|%2|%3|%4x%5")
                       .arg(depth)
                       .arg(node->nodeString())
                       .arg(node->nodeType())
                       .arg(node->contentImage().width())
                       .arg(node->contentImage().height()));
        const PXNodeModelList children = node->subNodeModels();
        // The stack hands out the last entry first, so the children are pushed in reverse. For
        // left and right, right goes in first and left is taken next, followed by its whole
        // subtree.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, depth + 1});
    }
    return out;
}

} // namespace

TEST_F(DocumentImportTest, TwoExportsAtOnceBothGiveCompleteDocuments)
{
    SampleMap a = sampleMap(jpeg(16, 12, qRgb(10, 200, 30)));
    SampleMap b = sampleMap(jpeg(9, 7, qRgb(200, 10, 30)));
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        b.map->setName(QStringLiteral("Chemistry"));
        for (int i = 0; i < 40; ++i) {
            // Every fourth one a picture node.
            PXNodeModelPtr extra = node(QStringLiteral("bond %1").arg(i), i % 4 == 0 ? 4 : 2);
            if (i % 4 == 0)
                extra->setContentImage(QImage::fromData(jpeg(5 + i, 3, qRgb(i, 0, 0))));
            b.grandchild->addSubNodeModel(extra);
        }
    });
    const QStringList expectedA = treeSignature(a.map), expectedB = treeSignature(b.map);
    // If both maps looked alike, a mix-up between the two exports would go unnoticed.
    ASSERT_NE(expectedA, expectedB);
    projects->addProject(QStringLiteral("Course"), 0);

    // Two exports overlap differently from run to run, so several rounds give a clash more chances
    // to show.
    for (int round = 0; round < 4; ++round) {
        const QString fileA = path(QStringLiteral("a%1.plexora").arg(round));
        const QString fileB = path(QStringLiteral("b%1.plexora").arg(round));
        PXWorkSpaceDocument docA, docB;
        docA.setMapModel(a.map);
        docB.setMapModel(b.map);
        std::atomic<int> done{0};
        bool okA = false, okB = false;
        std::thread first([&]() {
            okA = docA.writeToURL(fileA, QString());
            ++done;
        });
        std::thread second([&]() {
            okB = docB.writeToURL(fileB, QString());
            ++done;
        });
        // Events are handled until both workers have counted themselves done, since either export
        // may need this thread.
        while (done < 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        first.join();
        second.join();
        ASSERT_TRUE(okA && okB) << round;
        EXPECT_TRUE(stagingEmpty(home()));
        EXPECT_EQ(PXZipArchive::entryNames(fileA).size(), 2) << round;
        // Twelve entries: "json", the sample's own picture and the ten added above.
        EXPECT_EQ(PXZipArchive::entryNames(fileB).size(), 12) << round;

        PXWorkSpaceDocument backA, backB;
        ASSERT_TRUE(backA.readFromURL(fileA, QString()));
        ASSERT_TRUE(backB.readFromURL(fileB, QString()));
        EXPECT_EQ(treeSignature(backA.mapModel()), expectedA) << round;
        EXPECT_EQ(treeSignature(backB.mapModel()), expectedB) << round;
        // The signature covers only the size of a picture, so the sample's own one is also
        // compared byte for byte.
        EXPECT_EQ(readFile(backB.mapModel()->rootNodeModel()->subNodeModels()[1]->subNodeModels()[1]->imagePath()),
                  b.pictureBytes);
    }
}
