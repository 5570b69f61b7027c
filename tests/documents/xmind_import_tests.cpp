// Converting XMind content into maps and projects, and opening XMind files.

#include "document_fixture.h"
#include "xmind_testdata.h"

#include "documents/compat/PXXMindDocument.h"
#include "documents/compat/PXXMindImport.h"
#include "documents/compat/PXXmlDictionaryReader.h"
#include "documents/PXZipArchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Every export or import removes its staging folder below "temp" when it
// ends, whichever way it ends.
static bool xmindStagingEmpty(const QString &home)
{
    // A "temp" folder that was never created lists nothing either, so this also holds when no
    // staging was made.
    return QDir(home + QStringLiteral("/temp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty();
}

namespace {

// The root element stays open here; whoever appends sheets must also append "</xmap-content>".
const char *kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0" version="2.0">)";

// A null title writes an empty title element, which the import treats as a topic without a title.
// Texts go in as raw XML, so a title with markup characters would have to be escaped by the
// caller.
QString topic(const QString &title, const QString &children = QString(), const QString &extra = QString())
{
    const QString t = title.isNull() ? QStringLiteral("<title/>") : QStringLiteral("<title>%1</title>").arg(title);
    return QStringLiteral("<topic>%1%2%3</topic>").arg(t, extra, children);
}

// Despite the name, the group gets whatever type is passed; tests pass "detached" to build the
// other kind.
QString attached(const QStringList &topics, const QString &type = QStringLiteral("attached"))
{
    return QStringLiteral(R"(<topics type="%1">%2</topics>)").arg(type, topics.join(QString()));
}

QString children(const QString &groups)
{
    return QStringLiteral("<children>%1</children>").arg(groups);
}

// Goes in as the `extra` argument of topic(), because the number belongs to the topic whose
// children it splits.
QString rightNumber(int r)
{
    return QStringLiteral("<extensions><extension><content><right-number>%1</right-number></content></extension>"
                          "</extensions>")
        .arg(r);
}

QString sheet(const QString &title, const QString &root)
{
    return QStringLiteral("<sheet><title>%1</title>%2</sheet>").arg(title, root);
}

// The sheets must form well-formed XML, since the parser's result is dereferenced directly. An
// empty string is allowed and gives a document without sheets.
QVariantMap document(const QString &sheets)
{
    return *PXXmlDictionaryReader::dictionaryForXMLData((QLatin1String(kHead) + sheets + "</xmap-content>").toUtf8());
}

QStringList xmindTexts(const PXNodeModelList &nodes)
{
    QStringList out;
    for (const PXNodeModelPtr &n : nodes)
        out.append(n->nodeString());
    return out;
}

// The root with three attached children, each with one child.
QString threeChildRoot(const QString &extra)
{
    return topic("Root",
                 children(attached({topic("A", children(attached({topic("A1")}))), topic("B"), topic("C")})),
                 extra);
}

} // namespace

class XMindImportTest : public DocumentTest
{
};

TEST_F(XMindImportTest, OneSheetBecomesAMapNamedAfterTheFileWithSideLists)
{
    PXMapModelPtr map =
        PXXMindImport::getMapModelFromXMindDic(document(sheet("Sheet title", threeChildRoot(rightNumber(2)))), "File");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->name(), QStringLiteral("File"));
    EXPECT_EQ(map->type(), 1u);
    EXPECT_EQ(map->layoutType(), 2u);
    EXPECT_EQ(map->skinIndex(), 2);
    const PXNodeModelPtr root = map->rootNodeModel();
    ASSERT_TRUE(root);
    EXPECT_EQ(map->rootNodeIdentifier(), root->identifier());
    EXPECT_EQ(root->nodeType(), 0u);
    EXPECT_EQ(root->mapModel(), map);
    EXPECT_EQ(xmindTexts(root->subNodeModels()), (QStringList{"A", "B", "C"}));
    // With right number 2, the children at positions 0 and 1 go right and the one at position 2
    // goes left.
    EXPECT_EQ(xmindTexts(root->rightNodeModels()), (QStringList{"A", "B"}));
    EXPECT_EQ(xmindTexts(root->leftNodeModels()), QStringList{"C"});
    EXPECT_EQ(root->rightNodeIDs().value_or(QStringList()).size(), 2);
    for (const PXNodeModelPtr &child : root->subNodeModels())
        EXPECT_EQ(child->nodeType(), 1u);
    // value(0) gives a null pointer when A has no child, so the next check fails cleanly instead
    // of an index running past the end.
    const PXNodeModelPtr a1 = root->subNodeModels()[0]->subNodeModels().value(0);
    ASSERT_TRUE(a1);
    // Node types follow the depth: 0 for the root, 1 for its children and 2 below them.
    EXPECT_EQ(a1->nodeType(), 2u);
    EXPECT_EQ(a1->mapIdentifier(), map->identifier());
    EXPECT_TRUE(a1->formulaString().isEmpty());
}

TEST_F(XMindImportTest, RightNumberDecidesTheSides)
{
    struct Case
    {
        QString root;
        QStringList all, right, left;
    };
    // A missing right number and 0 differ: without one both side lists stay empty, while 0 puts
    // every child on the left. In the last case A stands at position 0, the untitled topic at 1
    // and C at 2, so right number 2 sends C left. Counting only the kept topics would put C at 1
    // and wrongly on the right. X is lost together with its untitled parent.
    const Case cases[] = {
        {threeChildRoot(QString()), {"A", "B", "C"}, {}, {}},
        {threeChildRoot(rightNumber(0)), {"A", "B", "C"}, {}, {"A", "B", "C"}},
        {topic("Root", children(attached({topic("Only")})), rightNumber(1)), {"Only"}, {"Only"}, {}},
        {topic("Root", children(attached({topic("Only")})), rightNumber(0)), {"Only"}, {}, {"Only"}},
        {topic("Root", children(attached({topic("Only")})), QString()), {"Only"}, {}, {}},
        // A dropped topic still counts for the positions of later siblings.
        {topic("Root", children(attached({topic("A"), topic(QString(), children(attached({topic("X")}))), topic("C")})),
               rightNumber(2)),
         {"A", "C"},
         {"A"},
         {"C"}},
    };
    for (const Case &c : cases) {
        PXMapModelPtr map = PXXMindImport::getMapModelFromXMindDic(document(sheet("S", c.root)), "F");
        ASSERT_TRUE(map) << c.root.toStdString();
        const PXNodeModelPtr root = map->rootNodeModel();
        EXPECT_EQ(xmindTexts(root->subNodeModels()), c.all) << c.root.toStdString();
        EXPECT_EQ(xmindTexts(root->rightNodeModels()), c.right) << c.root.toStdString();
        EXPECT_EQ(xmindTexts(root->leftNodeModels()), c.left) << c.root.toStdString();
    }
}

TEST_F(XMindImportTest, OnlyTheLastAttachedGroupOfSeveralIsUsed)
{
    // The detached group stands first and the attached one last, so only the topics of the second
    // group may become children.
    const QString twoGroups = topic(
        "Root", children(attached({topic("Floating")}, "detached") + attached({topic("First"), topic("Second")})));
    PXMapModelPtr map = PXXMindImport::getMapModelFromXMindDic(document(sheet("S", twoGroups)), "F");
    ASSERT_TRUE(map);
    EXPECT_EQ(xmindTexts(map->rootNodeModel()->subNodeModels()), (QStringList{"First", "Second"}));

    // A group that stands alone is used even when its type is "detached", so the type by itself
    // does not shut a group out in XML content.
    const QString loneGroup = topic("Root", children(attached({topic("Floating")}, "detached")));
    map = PXXMindImport::getMapModelFromXMindDic(document(sheet("S", loneGroup)), "F");
    EXPECT_EQ(xmindTexts(map->rootNodeModel()->subNodeModels()), QStringList{"Floating"});
}

TEST_F(XMindImportTest, SeveralSheetsBecomeAFolderAndUnusableSheetsAreSkipped)
{
    // Of these four sheets the second has no title of its own and the fourth has a root topic
    // without one. Both are left out, and Beta moves up to index 1 in the folder.
    const QString sheets = sheet("Alpha", topic("R1")) + "<sheet><topic><title>No title</title></topic></sheet>" +
                           sheet("Beta", topic("R2")) + sheet("Gamma", "<topic><title/></topic>");
    PXMapModelPtr folder = PXXMindImport::getMapModelFromXMindDic(document(sheets), "Course");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->type(), 0u);
    EXPECT_EQ(folder->name(), QStringLiteral("Course"));
    // This has to stop the test on a mismatch, because the lines after it index into the list.
    ASSERT_EQ(folder->childFileModels().size(), 2);
    EXPECT_EQ(folder->childFileModels()[0]->name(), QStringLiteral("Alpha"));
    EXPECT_EQ(folder->childFileModels()[1]->name(), QStringLiteral("Beta"));
    EXPECT_EQ(folder->childFileModels()[1]->parentIdentifier(), folder->identifier());

    // A single sheet that yields no map gives nothing.
    EXPECT_FALSE(PXXMindImport::getMapModelFromXMindDic(document(sheet("S", "<topic><title/></topic>")), "F"));
    // Neither a document without sheets nor a dictionary without the expected content may yield an
    // empty folder; both give null.
    EXPECT_FALSE(PXXMindImport::getMapModelFromXMindDic(document(QString()), "F"));
    EXPECT_FALSE(PXXMindImport::getMapModelFromXMindDic(QVariantMap{{"other", QVariantMap()}}, "F"));
}

TEST_F(XMindImportTest, OpeningAFileMakesANewFirstProjectWithoutImportNotifications)
{
    const QVariant existing = projects->addProject("Existing", 1);
    const QString file = path("Two sheets.xmind");
    ASSERT_TRUE(makeZip(file, {{"content.xml", (QLatin1String(kHead) + sheet("Alpha", topic("R1")) +
                                                sheet("Beta", topic("R2")) + "</xmap-content>")
                                                   .toUtf8()}}));
    // The log starts after the existing project was added, so it holds only what opening the file
    // posts.
    NotificationLog log;
    PXXMindDocument doc;
    ASSERT_TRUE(doc.readFromURL(file, QStringLiteral("xmind")));
    EXPECT_EQ(log.names(), QStringList{"openMapModelNotice"});
    // The new project goes in front, which moves the existing one from index 0 to 1.
    ASSERT_EQ(projects->list.size(), 2);
    EXPECT_EQ(projects->list[1], existing);
    // The notification carries the new project itself as its object, so a receiver need not search
    // the list for it.
    EXPECT_EQ(log.seen[0].object, projects->list[0]);
    const FakeProjectPtr created = fakeProject(projects->list[0]);
    EXPECT_EQ(created->name, QStringLiteral("Two sheets"));
    EXPECT_EQ(created->root->name(), QStringLiteral("Two sheets"));
    EXPECT_EQ(created->root->childFileModels().size(), 2);
    EXPECT_EQ(projects->saveTypes, QList<quint64>{ST_UNKNOWN});
    EXPECT_TRUE(xmindStagingEmpty(home()));

    // XMind files can only be read through this class: writing is refused even though the document
    // has just opened one.
    EXPECT_FALSE(doc.writeToURL(path("x.xmind"), QString()));
}

TEST_F(XMindImportTest, FilesThatDoNotConvertCreateNothing)
{
    // Each file fails at a different step: the first is no archive, the second lacks "content.xml"
    // and the third holds XML that is cut off. The fourth has usable content, but one entry name
    // leads out of the target folder, and that refuses the whole file.
    ASSERT_TRUE(writeFile(path("text.xmind"), "not a zip"));
    ASSERT_TRUE(makeZip(path("nocontent.xmind"), {{"meta.xml", "<meta/>"}}));
    ASSERT_TRUE(makeZip(path("badxml.xmind"), {{"content.xml", "<xmap-content><sheet>"}}));
    ASSERT_TRUE(makeZip(path("slip.xmind"), {{"content.xml", (QLatin1String(kHead) + sheet("A", topic("R")) +
                                                              "</xmap-content>").toUtf8()},
                                             {"../outside", "x"}}));
    for (const char *name : {"text.xmind", "nocontent.xmind", "badxml.xmind", "slip.xmind"}) {
        NotificationLog log;
        PXXMindDocument doc;
        EXPECT_FALSE(doc.readFromURL(path(name), QStringLiteral("xmind"))) << name;
        // A failed read must not post the open notification, or receivers would act on a project
        // that does not exist.
        EXPECT_TRUE(log.seen.isEmpty()) << name;
    }
    EXPECT_TRUE(projects->list.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home() + "/outside"));
}

TEST(XMindImportName, LosesTheFirstXMindEnding)
{
    // Only the first ".xmind" goes, wherever it stands: "a.xmind.xmind" keeps its second one, and
    // "x.xmind b" loses it from the middle.
    const std::pair<const char *, const char *> cases[] = {
        {"Biology.xmind", "Biology"}, {"Biology", "Biology"}, {"a.xmind.xmind", "a.xmind"}, {"x.xmind b", "x b"}};
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(PXXMindImport::nameFromDisplayName(given), QString::fromUtf8(expected)) << given;
}

class XMindRealFileTest : public DocumentTest
{
protected:
    QString real(const char *name)
    {
        return xmindTestFile(name);
    }
};

TEST_F(XMindRealFileTest, XmlFormatImportsItsSheetsAndAttachedTopics)
{
    const QString file = real("legacy-xml.xmind");
    PLEXORA_SKIP_WITHOUT_XMIND(file);
    PXXMindDocument doc;
    ASSERT_TRUE(doc.readFromURL(file, QStringLiteral("xmind")));
    const FakeProjectPtr project = fakeProject(doc.spaceModel());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, QStringLiteral("legacy-xml"));
    const PXMapModelPtr folder = project->root;
    ASSERT_EQ(folder->childFileModels().size(), 2);
    EXPECT_EQ(folder->childFileModels()[0]->name(), QStringLiteral("Sheet 1"));
    EXPECT_EQ(folder->childFileModels()[1]->name(), QStringLiteral("Sheet 2"));

    const PXNodeModelPtr root = folder->childFileModels()[0]->rootNodeModel();
    EXPECT_EQ(root->nodeString(), QStringLiteral("test"));
    // The detached group is ignored; the right number 3 puts all three right.
    EXPECT_EQ(xmindTexts(root->subNodeModels()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(xmindTexts(root->rightNodeModels()), (QStringList{"a", "b", "c"}));
    // Topics without title text are dropped with their subtrees.
    EXPECT_EQ(xmindTexts(root->subNodeModels()[0]->subNodeModels()), (QStringList{"e", "d", "e"}));
    EXPECT_EQ(xmindTexts(root->subNodeModels()[1]->subNodeModels()), (QStringList{"types", QStringLiteral("测试"), "</>{}[]*+-"}));
    // The summary group of "c" is not a child group.
    EXPECT_EQ(xmindTexts(root->subNodeModels()[2]->subNodeModels()), (QStringList{"a", "a", "a"}));

    const PXNodeModelPtr root2 = folder->childFileModels()[1]->rootNodeModel();
    EXPECT_EQ(xmindTexts(root2->subNodeModels()), (QStringList{"a", "b"}));
    EXPECT_EQ(xmindTexts(root2->subNodeModels()[0]->subNodeModels()), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(root2->subNodeModels()[0]->subNodeModels()[0]->nodeType(), 2u);
}

namespace {

// The tree a "content.json" topic describes under the import's rules: its
// title, then its attached topics with a title, each with its subtree,
// as "title(child,child)".
QString expectedTree(const QJsonObject &topic)
{
    // Missing keys read as empty values, so a topic without "children" ends the recursion. An
    // untitled child is passed over before the recursive call, which drops its subtree too: a
    // topic A with the children A1, an untitled one and A2 gives "A(A1,A2)".
    QStringList children;
    for (const QJsonValue &child : topic.value("children").toObject().value("attached").toArray())
        if (!child.toObject().value("title").toString().isEmpty())
            children.append(expectedTree(child.toObject()));
    const QString title = topic.value("title").toString();
    return children.isEmpty() ? title : title + "(" + children.join(",") + ")";
}

// Must write the same form as expectedTree(), because the two strings are compared directly. It
// filters nothing, so a topic that the import should have dropped shows up as a difference.
QString importedTree(const PXNodeModelPtr &node)
{
    QStringList children;
    for (const PXNodeModelPtr &child : node->subNodeModels())
        children.append(importedTree(child));
    return children.isEmpty() ? node->nodeString() : node->nodeString() + "(" + children.join(",") + ")";
}

} // namespace

TEST_F(XMindRealFileTest, NewerFormatImportsEveryTopicOfItsJsonContent)
{
    const QString file = real("newer-json.xmind");
    PLEXORA_SKIP_WITHOUT_XMIND(file);
    // The file's own content.json is the reference.
    QTemporaryDir unpacked;
    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(file, unpacked.path()));
    QFile json(unpacked.filePath("content.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // Unreadable JSON would give an empty array here, which the size check below catches.
    const QJsonArray sheets = QJsonDocument::fromJson(json.readAll()).array();
    ASSERT_EQ(sheets.size(), 2);

    PXXMindDocument doc;
    ASSERT_TRUE(doc.readFromURL(file, QStringLiteral("xmind")));
    const FakeProjectPtr project = fakeProject(doc.spaceModel());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, QStringLiteral("newer-json"));
    // Two sheets: a folder named after the file with one map per sheet.
    const PXMapModelPtr folder = project->root;
    ASSERT_EQ(folder->childFileModels().size(), 2);
    int topics = 0;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject sheet = sheets[i].toObject();
        const PXMapModelPtr map = folder->childFileModels()[i];
        EXPECT_EQ(map->name(), sheet.value("title").toString());
        const PXNodeModelPtr root = map->rootNodeModel();
        ASSERT_TRUE(root);
        EXPECT_EQ(importedTree(root), expectedTree(sheet.value("rootTopic").toObject()));
        topics += int(root->allSubNode().size());
        // The right number 2 of the file puts the first two children right.
        EXPECT_EQ(xmindTexts(root->rightNodeModels()), xmindTexts(root->subNodeModels().mid(0, 2)));
        // The first sheet's root has just two children, so mid(2) is empty there and its left list
        // must be empty as well.
        EXPECT_EQ(xmindTexts(root->leftNodeModels()), xmindTexts(root->subNodeModels().mid(2)));
    }
    // Every attached topic with a title: 21 of the 23 attached topics (an
    // untitled one goes with its one subtopic), nothing of the placeholder.
    EXPECT_EQ(topics, 21);
    EXPECT_EQ(xmindTexts(folder->childFileModels()[0]->rootNodeModel()->subNodeModels()),
              (QStringList{"topic 1", "topic 2"}));
}

TEST_F(XMindImportTest, JsonContentConvertsByTheRulesOfTheXmlContent)
{
    // Every archive below contains this XML, so a root named "Warning" reveals that the XML was
    // read and "Root" that the JSON was.
    const QByteArray placeholder =
        (QLatin1String(kHead) + sheet("Placeholder", topic("Warning")) + "</xmap-content>").toUtf8();
    // `children` is a comma-separated list of topic objects. `extra` must bring its own leading
    // comma, since it follows the closed "children" object.
    auto root = [](const char *children, const char *extra = "") {
        return QByteArray(R"({"title":"Root","children":{"attached":[)") + children + "]}" + extra + "}";
    };
    const QByteArray right2 = R"(,"extensions":[{"provider":"org.xmind.ui.map.unbalanced","content":[{"name":"right-number","content":"2"}]}])";
    // The untitled topic takes position 1, so B stands at 2 and C at 3. With right number 2 only A
    // goes right, although B is the second child that is kept.
    const QByteArray abc =
        R"({"title":"A","children":{"attached":[{"title":"A1"}]}},{"title":""},{"title":"B"},{"title":"C"})";
    struct Case
    {
        const char *name;
        QByteArray json;   // content.json; none: the file has none
        QStringList all, right, left;
        QString firstChildren; // texts of the first child's children
        bool imports = true;
    };
    const Case cases[] = {
        {"right number", "[{\"title\":\"S\",\"rootTopic\":" + root(abc, right2) + "}]", {"A", "B", "C"}, {"A"}, {"B", "C"},
         "A1"},
        {"no right number", "[{\"title\":\"S\",\"rootTopic\":" + root(abc) + "}]", {"A", "B", "C"}, {}, {}, "A1"},
        {"detached topics are not children",
         R"([{"title":"S","rootTopic":{"title":"Root","children":{"detached":[{"title":"D"}],"attached":[{"title":"A"}]}}}])",
         {"A"}, {}, {}, ""},
        {"only the placeholder xml", QByteArray(), {}, {}, {}, ""},
        {"json that is not an array", R"({"title":"S"})", {}, {}, {}, "", false},
        {"json cut short", "[{\"title\":\"S\",\"rootTopic\":" + root(abc), {}, {}, {}, "", false},
        {"sheet without a root topic", R"([{"title":"S"}])", {}, {}, {}, "", false},
        {"root without a title", R"([{"title":"S","rootTopic":{"title":""}}])", {}, {}, {}, "", false},
    };
    for (const Case &c : cases) {
        const QString file = path(QString::fromLatin1(c.name) + ".xmind");
        QList<QPair<QString, QByteArray>> entries{{"content.xml", placeholder}};
        // A null byte array means that the archive gets no "content.json" at all, which is not the
        // same as an entry with unusable content.
        if (!c.json.isNull())
            entries.append({"content.json", c.json});
        ASSERT_TRUE(makeZip(file, entries)) << c.name;
        // The project list grows over the loop, as all cases share one fixture, so a refused file
        // is measured against the count just before it.
        const qsizetype before = projects->list.size();
        PXXMindDocument doc;
        // The refused cases also carry the valid placeholder XML. They must still fail, so JSON
        // that cannot be used does not make the import fall back to the XML.
        EXPECT_EQ(doc.readFromURL(file, QStringLiteral("xmind")), c.imports) << c.name;
        EXPECT_TRUE(xmindStagingEmpty(home())) << c.name;
        if (!c.imports) {
            EXPECT_EQ(projects->list.size(), before) << c.name;
            continue;
        }
        const FakeProjectPtr project = fakeProject(doc.spaceModel());
        ASSERT_TRUE(project && project->root->childFileModels().size() == 1) << c.name;
        const PXMapModelPtr map = project->root->childFileModels()[0];
        // One sheet: the map is named after the file.
        EXPECT_EQ(map->name(), QString::fromLatin1(c.name)) << c.name;
        const PXNodeModelPtr r = map->rootNodeModel();
        // The XML is read only when there is no JSON.
        EXPECT_EQ(r->nodeString(), QLatin1String(c.json.isNull() ? "Warning" : "Root")) << c.name;
        EXPECT_EQ(xmindTexts(r->subNodeModels()), c.all) << c.name;
        EXPECT_EQ(xmindTexts(r->rightNodeModels()), c.right) << c.name;
        EXPECT_EQ(xmindTexts(r->leftNodeModels()), c.left) << c.name;
        // The placeholder's root has no children, so there is no first child to look at in that
        // case.
        if (!r->subNodeModels().isEmpty()) {
            EXPECT_EQ(xmindTexts(r->subNodeModels()[0]->subNodeModels()).join(","), c.firstChildren) << c.name;
            EXPECT_EQ(r->subNodeModels()[0]->nodeType(), 1u) << c.name;
        }
    }
}

TEST_F(XMindImportTest, JsonTopicTreesDeeperThanTheLimitAreRefusedWhole)
{
    // Builds one sheet whose topics each hold the next as their only child, using loops so that
    // the depth does not cost stack here.
    auto chain = [](int topics) {
        QByteArray json = R"([{"title":"Deep","rootTopic":)";
        for (int i = 0; i < topics; ++i) {
            json += R"({"title":"t)" + QByteArray::number(i) + '"';
            if (i + 1 < topics)
                json += R"(,"children":{"attached":[)";
        }
        // The closers run from the innermost topic outwards. With two topics, the first "}]}"
        // closes t1, the attached array and the children object of t0, and the final "}" closes t0
        // itself.
        for (int i = 0; i < topics; ++i)
            json += i + 1 < topics ? "}]}" : "}";
        return json + "}]";
    };
    const int atLimit = PXXMindImport::kMaxTopicDepth + 1; // levels 0 … kMaxTopicDepth
    const std::optional<QVariantMap> fits = PXXMindImport::dictionaryForContentJson(chain(atLimit));
    // Both later uses need a value here, the dereference first of all, so the test stops if the
    // chain at the limit is refused.
    ASSERT_TRUE(fits);
    const PXMapModelPtr map = PXXMindImport::getMapModelFromXMindDic(*fits, "Deep");
    ASSERT_TRUE(map);
    // The chain has exactly `atLimit` topics with its root included, so allSubNode() counts the
    // node it is called on too.
    EXPECT_EQ(map->rootNodeModel()->allSubNode().size(), atLimit);
    // One topic more gives no dictionary at all, rather than a tree cut off at the limit.
    EXPECT_FALSE(PXXMindImport::dictionaryForContentJson(chain(atLimit + 1)));
}
