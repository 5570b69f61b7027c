// Copy and paste of maps and folders; importing ".plexora" documents and
// XMind files into the tree.

#include "projects_fixture.h"

#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipArchive.h"
#include "model/PXPasteboard.h"
#include "platform/NotificationCenter.h"
#include "xmind_testdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace {

// Reads the model's child list and not the tree's rows, so an order checked with it is the order
// the folder model itself holds.
QStringList pasteChildNames(const PXMapModelPtr &folder)
{
    QStringList out;
    for (const PXMapModelPtr &m : folder->childFileModels())
        out << m->name();
    return out;
}

// Names come in pasteboard order. The board is shared by the whole process, so what it holds
// depends on the last copy or set call, also one from an earlier test.
QStringList clipboardNames()
{
    QStringList out;
    for (const PXMapModelPtr &m : PXPasteboard::shareBoard()->pasteMapModels())
        out << m->name();
    return out;
}

} // namespace

// The tree the tests work on: "Folder" with the maps "A" and "A(1)", the map "Holder" with the
// children "Sub" and "Plain child", and the map "X" last. The names "A" and "A(1)" are chosen so
// that a pasted "A" clashes and the first free number is 2.
class PasteTest : public ProjectsTest
{
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // Empties the shared board, or maps left by an earlier test would be pasted here too.
        PXPasteboard::shareBoard()->setPasteMapModels({});
        folder = record("F", "Folder", 0);
        inFolder = record("FA", "A", 1);
        contain(folder, {inFolder, record("FA1", "A(1)", 1)});
        holder = mapWithNodes("H", "Holder", {"n"});
        sub = mapWithNodes("S", "Sub");
        plainChild = record("PC", "Plain child", 1);
        contain(holder, {sub, plainChild});
        // This link is the one thing that sets "Sub" apart from "Plain child": both are children
        // of "Holder", but "Sub" belongs to one of its nodes. The copy test depends on it.
        sub->setSourceNodeModel(holder->rootNodeModel()->subNodeModels()[0]);
        open(savedProject({folder, holder, record("X", "X", 1)}));
        // rowOf() searches the rows of the tree, so "A" or "Sub" inside a closed parent would give
        // -1.
        tree()->expandAll();
    }
    // Selects the named rows as a set and puts the right click on the first of them, so that the
    // click lies inside the set and copyFile() takes the whole set. The list must not be empty,
    // because first() needs an element.
    void select(const QStringList &names)
    {
        QList<int> rowsOf;
        for (const QString &n : names)
            rowsOf << rowOf(n);
        event->setMultiSelectedIndexSet(rowsOf);
        tree()->setRightSelectedIndex(rowsOf.first());
    }
    PXMapModelPtr folder, inFolder, holder, sub, plainChild;
};

// Copying a selection must not put a map on the board twice, once by itself and once inside a
// selected parent.
TEST_F(PasteTest, CopiesLeaveOutWhatTheirParentCarries)
{
    select({"Folder", "A"});
    event->copyFile();
    EXPECT_EQ(clipboardNames(), QStringList{"Folder"});
    select({"Holder", "Sub", "Plain child"});
    event->copyFile();
    // "Sub" goes along with "Holder" because a node of "Holder" is its source. "Plain child" has
    // no such node, so it is copied as an entry of its own although its parent is selected too.
    EXPECT_EQ(clipboardNames(), (QStringList{"Holder", "Plain child"}));
    // A right-click outside the set copies that row alone.
    tree()->setRightSelectedIndex(rowOf("X"));
    // The set of three rows from the last select() has not been reset; the right click on "X"
    // alone makes the difference.
    event->copyFile();
    EXPECT_EQ(clipboardNames(), QStringList{"X"});
}

// Three targets in turn: a map row takes the copies right after itself, a folder row takes them at
// its top, and row -1 stands for empty space below the tree.
TEST_F(PasteTest, PastesLandAfterTheAnchorAtAFoldersTopOrAtTheEnd)
{
    PXPasteboard::shareBoard()->addMapModels({record("P1", "One", 1), record("P2", "Two", 1)});
    tree()->setRightSelectedIndex(rowOf("A"));
    event->pasteFile();
    // Each copy goes in directly after the anchor: "One" gives A, One, A(1), then "Two" takes the
    // same place and gives A, Two, One, A(1).
    EXPECT_EQ(pasteChildNames(folder), (QStringList{"A", "Two", "One", "A(1)"}));   // reverse order after an anchor
    // The copy must also be stored, once, under the new parent and in the project's own workspace.
    EXPECT_EQ(rows(db(), "t1_file", "name = 'One' and parentIdentifier = 'F' and workSpaceIdentifier = 'WS'"), 1);
    // Pasting ends a running file search. The lower bound leaves open how often it does so.
    EXPECT_GE(window.searchEnds, 1);

    PXPasteboard::shareBoard()->addMapModels({record("P3", "Three", 1)});
    tree()->setRightSelectedIndex(rowOf("Folder"));
    event->pasteFile();
    EXPECT_EQ(pasteChildNames(folder).first(), "Three");

    tree()->setRightSelectedIndex(-1);                         // empty space: the last row's folder, at the end
    event->pasteFile();
    // The last row is "X", whose folder is the root folder, so the copy becomes the root's last
    // child.
    EXPECT_EQ(pasteChildNames(window.project->rootFileModel()).last(), "Three");

    // Pasting twice gives independent copies with fresh identifiers.
    const PXMapModelList root = window.project->rootFileModel()->childFileModels();
    // Both maps were pasted from the one clipboard record "Three", one into the root and one into
    // "Folder".
    EXPECT_NE(root.last()->identifier(), folder->childFileModels().first()->identifier());
}

// Runs the four answers one after another on the same folder, so each expected list starts from
// what the answer before it left behind.
TEST_F(PasteTest, ClashesAskAndEachAnswerDoesItsPart)
{
    PXPasteboard::shareBoard()->addMapModels({record("Q1", "A", 1), record("Q2", "A(1)", 1), record("Q3", "New", 1)});
    // Response 0 leaves each alert open and keeps its answer in pendingAnswer, which lets the test
    // look at the state first and answer later. Each new pasteFile() overwrites the kept answer.
    answerAlerts(0);
    tree()->setRightSelectedIndex(rowOf("Folder"));
    event->pasteFile();
    ASSERT_EQ(alertTexts.size(), 1);
    // The text lists the clashing names alone; "New" has no namesake in "Folder" yet and is not
    // mentioned.
    EXPECT_TRUE(alertTexts[0].endsWith("\"A\", \"A(1)\""));
    // Taken while the alert is open, so that the checks below can tell a cancelled paste, which
    // leaves the count alone, from one that goes through and adds 1.
    const int endsBefore = window.searchEnds;

    pendingAnswer(1000);                                       // Cancel
    // Cancel drops the whole paste, including "New", which did not clash.
    EXPECT_EQ(pasteChildNames(folder), (QStringList{"A", "A(1)"}));
    EXPECT_EQ(window.searchEnds, endsBefore);

    event->pasteFile();
    pendingAnswer(1001);                                       // Skip: the rest at the end
    // After Skip the remaining map is appended, unlike a paste without a clash, which goes to the
    // folder's top.
    EXPECT_EQ(pasteChildNames(folder), (QStringList{"A", "A(1)", "New"}));
    EXPECT_EQ(window.searchEnds, endsBefore + 1);

    // "New" is now in the folder as well, so from here on all three clipboard maps clash.
    event->pasteFile();
    pendingAnswer(1003);                                       // Keep both
    // At the folder's top, each before the last: reverse clipboard order.
    EXPECT_EQ(pasteChildNames(folder), (QStringList{"New(1)", "A(1)(1)", "A(2)", "A", "A(1)", "New"}));

    // The folder holds six maps now. The three from the clipboard have namesakes, which are
    // recycled, while "New(1)", "A(1)(1)" and "A(2)" stay because their names are not on the
    // board.
    event->pasteFile();
    pendingAnswer(1002);                                       // Replace: clashing ones to the trash
    EXPECT_EQ(pasteChildNames(folder).count("A"), 1);
    // The replacements are appended in clipboard order, not reversed as with Keep both.
    EXPECT_EQ(pasteChildNames(folder).mid(pasteChildNames(folder).size() - 3), (QStringList{"A", "A(1)", "New"}));
    // A row in the trash database shows that the old map was moved there and not just dropped from
    // the folder.
    EXPECT_EQ(rows(deleteDB(), "t1_file", "name = 'A'"), 1);
    EXPECT_EQ(rows(deleteDB(), "t1_file", "name = 'A(1)'"), 1);
}

// When the old map cannot be moved to the trash, it has to stay where it is. Its copy is then left
// out, since otherwise two maps named "A" would stand side by side; maps without a clash are still
// pasted.
TEST_F(PasteTest, ReplaceKeepsAChildThatCannotBeRecycledAndSkipsItsCopy)
{
    PXPasteboard::shareBoard()->addMapModels({record("Q1", "A", 1), record("Q3", "Fresh", 1)});
    // Makes each insert into the trash table abort, so that recycling "A" fails inside SQLite
    // while the project's own database keeps working.
    ASSERT_TRUE(deleteDB()->executeUpdate(
        QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON t1_file BEGIN SELECT RAISE(ABORT, 'full'); END")));
    answerAlerts(1002);
    tree()->setRightSelectedIndex(rowOf("Folder"));
    event->pasteFile();
    // The one "A" is the old map; "Fresh" is appended as the paste goes on after the failure.
    EXPECT_EQ(pasteChildNames(folder), (QStringList{"A", "A(1)", "Fresh"}));
    // The tree item must still hang under the folder's item, so that model and sidebar agree after
    // the failed move.
    EXPECT_EQ(inFolder->node()->supNode(), folder->node());
}

// The free number is looked for below the target folder: "A" and "A(1)" are taken, which makes the
// copy "A(2)".
TEST_F(PasteTest, KeepBothCountsNamesInTheWholeTargetSubtree)
{
    PXPasteboard::shareBoard()->addMapModels({record("Q1", "A", 1)});
    answerAlerts(1003);
    tree()->setRightSelectedIndex(rowOf("Folder"));
    event->pasteFile();
    EXPECT_EQ(pasteChildNames(folder), (QStringList{"A(2)", "A", "A(1)"}));
    // "A(2)" now stands before "A", which puts "A" at 2 when the folder's item counts as 0.
    EXPECT_EQ(PXMainControllerEvent::getIndexInTreeNode(folder->node(), inFolder->node(), 0), 2);
    // "Holder" is not below "Folder". The answer is then 0, whatever the last argument is, here 5.
    EXPECT_EQ(PXMainControllerEvent::getIndexInTreeNode(folder->node(), holder->node(), 5), 0);
}

// ---- import -----------------------------------------------------------------------------------

class ImportTest : public ProjectsTest
{
protected:
    // Opens a project of two rows, "Folder" at 0 and "Map" at 1, and records the import
    // notifications in posted.
    void SetUp() override
    {
        ProjectsTest::SetUp();
        folder = record("F", "Folder", 0);
        mapRow = record("M", "Map", 1);
        open(savedProject({folder, mapRow}));
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("PXImportStart"), {}, &guard,
                                                        [this](const Notification &) { posted << "start"; });
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("PXImportFinish"), {}, &guard, [this](const Notification &n) {
                // An import without an error text gives "0 " with the space at the end, because a
                // missing map value turns into an empty string.
                const QVariantMap m = n.object.toMap();
                posted << m.value("PXImportFinish").toString() + QLatin1Char(' ') + m.value("Error").toString();
            });
    }
    // Open sheets are dismissed while the controller and its host widget still exist; the base
    // class deletes both.
    void TearDown() override
    {
        closeSheets();
        ProjectsTest::TearDown();
    }
    // Rejects each visible top-level dialog. topLevelWidgets() returns a list of its own, so
    // closing dialogs does not disturb the loop.
    static void closeSheets()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
    }
    // A ".plexora" of a map "Imported" with two nodes, the second with a picture.
    QString plexoraFile(const QString &fileName)
    {
        auto map = mapWithNodes("SRC", "Imported", {"first", "pictured"});
        const PXNodeModelPtr pictured = map->rootNodeModel()->subNodeModels()[1];
        // QImage::save() does not create directories, so the picture's folder has to be there
        // first.
        QDir().mkpath(QFileInfo(pictured->imagePath()).path());
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(pictured->imagePath(), "PNG");
        // Names the base class's setter explicitly, which keeps an override in the derived class
        // from running.
        pictured->PXNodeBaseModel::setContentImage(picture);
        PXWorkSpaceDocument document;
        document.setDisplayName("Imported");
        document.setMapModel(map);
        const QString path = dir.filePath(fileName);
        // A fatal assertion is not possible in a function that returns a value, so a failed write
        // is reported here and the path is returned all the same.
        EXPECT_TRUE(document.writeSafelyToURL(path, "plexora"));
        return path;
    }
    // Writes the entries as real files below "<name>.d" and zips that directory, so
    // "empty.plexora" is staged as "empty.plexora.d/json". A key may contain slashes; an empty
    // value gives an empty entry.
    QString zipOf(const QString &name, const QMap<QString, QByteArray> &entries)
    {
        const QString staging = dir.filePath(name + ".d");
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            QDir().mkpath(QFileInfo(staging + "/" + it.key()).path());
            QFile f(staging + "/" + it.key());
            f.open(QIODevice::WriteOnly);
            f.write(it.value());
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(PXZipArchive::createZipFileAtPath(path, staging));
        return path;
    }
    // An archive whose second entry is named "../x".
    QString escapingArchive()
    {
        // Made with libzip directly, because zipOf() would write a file for "../x" outside its
        // staging directory instead of producing an entry with that name.
        const QString path = dir.filePath("escape.plexora");
        int error = 0;
        zip_t *archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        static const char json[] = "{}";
        static const char outside[] = "outside";
        // With a last argument of 0, libzip does not take over the buffer, and it reads the data
        // when the archive is closed. The arrays therefore have to live until zip_close(). The
        // lengths 2 and 7 leave out the closing zero bytes.
        zip_file_add(archive, "json", zip_source_buffer(archive, json, 2, 0), ZIP_FL_ENC_UTF_8);
        zip_file_add(archive, "../x", zip_source_buffer(archive, outside, 7, 0), ZIP_FL_ENC_UTF_8);
        zip_close(archive);
        return path;
    }
    void runImport(const QString &path)
    {
        // The chooser stays installed after this function returns, so the path is captured by
        // value. It answers at once, in place of a panel the user would have to close.
        PXMainControllerEvent::setFileChooser([path](QWidget *, bool, const QString &, const QStringList &filters,
                                                     std::function<void(const QString &)> answer) {
            EXPECT_TRUE(filters.join(' ').contains("*.XMIND"));
            answer(path);
        });
        event->importFile();
        // Lets the queued part of the import run, so that callers can check the result straight
        // away.
        turn();
    }

    QTemporaryDir dir;
    QObject guard;
    QStringList posted;
    PXMapModelPtr folder, mapRow;
};

// Imports the same file once for each kind of target and checks the parent in the model, in the
// database and on the canvas.
TEST_F(ImportTest, PlexoraDocumentsLandByTheTargetRowAndBringTheirPictures)
{
    const QString file = plexoraFile("doc.PLEXORA");            // the suffix in any case
    struct Case
    {
        int row;
        QString parent;
    };
    tree()->expandAll();
    // With the tree expanded, row 0 is "Folder" and row 1 is "Map". A folder row takes the import
    // itself, while a map row, empty space and a row past the end all lead to the root folder
    // here.
    const Case cases[] = {{-1, "ROOT-WS"}, {1, "ROOT-WS"} /* a map row */, {0, "F"}, {99, "ROOT-WS"} /* no item */};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        posted.clear();
        tree()->setRightSelectedIndex(c.row);
        runImport(file);
        EXPECT_EQ(posted, (QStringList{"start", "0 "}));
        const PXMapModelPtr parent = c.parent == "F" ? folder : window.project->rootFileModel();
        const PXMapModelPtr imported = parent->childFileModels().last();
        ASSERT_EQ(imported->name(), "Imported");
        EXPECT_EQ(column(db(), "t1_file", "parentIdentifier", imported->identifier()).toString(), c.parent);
        EXPECT_EQ(window.canvas, imported);
        // Takes the import out of the model and the tree again, so that rows 0 and 1 mean the same
        // in the next case and last() cannot return an earlier import.
        parent->removeSubModel(imported);
        if (auto item = imported->node())
            item->removeFromSupnodeWithLabelBar(nullptr);
        event->reloadFileListView();
        tree()->expandAll();
    }
    EXPECT_TRUE(tree()->isItemExpanded(folder->node().get()));
    // The new copy's picture is in the picture folder; the staging is gone.
    ASSERT_TRUE(window.canvas->rootNodeModel());
    // value(1) gives a null pointer when there is no second node, which the next assertion
    // reports; an index operator would not allow that.
    const PXNodeModelPtr pictured = window.canvas->rootNodeModel()->subNodeModels().value(1);
    ASSERT_TRUE(pictured);
    // plexoraFile() also saved a picture for the source node, so the identifier is checked first:
    // the file looked for below has to belong to the copy.
    EXPECT_NE(pictured->identifier(), "SRC-2");
    EXPECT_TRUE(QFileInfo::exists(pictured->imagePath()));
    EXPECT_TRUE(QDir(home() + "/temp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Each kind of broken file must post its own code after "start", leave the project as it was and
// show the alert.
TEST_F(ImportTest, PlexoraFailuresPostTheirCodesAndShowTheLoadFailedAlert)
{
    struct Case
    {
        QString file;
        QString posted;
    };
    const Case cases[] = {
        {zipOf("empty.plexora", {{"json", QByteArray()}}), "-3 json is empty"},
        {zipOf("nomap.plexora", {{"json", "[1, 2]"}}), "-1 model is null"},
        {[this] {
             // The file object goes out of scope at the end of the lambda, which flushes and
             // closes the file before the import reads it.
             QFile f(dir.filePath("garbage.plexora"));
             f.open(QIODevice::WriteOnly);
             f.write("not a zip");
             return f.fileName();
         }(),
         "-2 unzip fail"},
        {escapingArchive(), "-2 unzip fail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        posted.clear();
        tree()->setRightSelectedIndex(-1);
        runImport(c.file);
        EXPECT_EQ(posted, (QStringList{"start", c.posted}));
        // Nothing half imported may stay behind in the root folder.
        EXPECT_EQ(pasteChildNames(window.project->rootFileModel()), (QStringList{"Folder", "Map"}));
        ASSERT_TRUE(event->lastFailureAlert());
        // Dismisses the alert of this case, so that it does not stay open into the next one.
        closeSheets();
        turn();
    }
    // "../x" would end up at one of these two places, depending on whether the archive is unpacked
    // in "temp" itself or in a directory inside it.
    EXPECT_FALSE(QFileInfo::exists(home() + "/x"));
    EXPECT_FALSE(QFileInfo::exists(home() + "/temp/x"));
}

// The import path for XMind files posts neither start nor finish, which is how this test tells
// which of the two paths a file took.
TEST_F(ImportTest, XMindFilesPostNothingAndTakeTheFileNameWithoutItsSuffix)
{
    const QString xmind = dir.filePath("Lecture.notes.XMind");
    const QString source = xmindTestFile("legacy-xml.xmind");
    PLEXORA_SKIP_WITHOUT_XMIND(source);
    QFile::copy(source, xmind);
    tree()->setRightSelectedIndex(-1);
    runImport(xmind);
    EXPECT_TRUE(posted.isEmpty());
    const PXMapModelPtr imported = window.project->rootFileModel()->childFileModels().last();
    // Just the last suffix is cut off, in any case: "Lecture.notes.XMind" keeps its inner dot.
    EXPECT_EQ(imported->name(), "Lecture.notes");
    EXPECT_EQ(tree()->selectedRow(), rowOf("Lecture.notes"));
    EXPECT_EQ(rows(db(), "t1_file", QStringLiteral("identifier = '%1'").arg(imported->identifier())), 1);

    // A folder named like an XMind file does not make a ".plexora" one.
    QDir().mkpath(dir.filePath("notes.xmind.d"));
    const QString inside = dir.filePath("notes.xmind.d/doc.plexora");
    // The full path contains ".xmind", but the file's own suffix decides. QFile::copy() does not
    // create directories, hence the mkpath before it.
    QFile::copy(plexoraFile("doc.plexora"), inside);
    runImport(inside);
    // Nothing was posted before this import, so both entries come from it and show that the
    // ".plexora" path was taken.
    EXPECT_EQ(posted, (QStringList{"start", "0 "}));

    // A file of neither kind fails with the alert.
    posted.clear();
    runImport(dir.filePath("notes.txt"));
    // No notification is sent for an unknown suffix; the alert is the one sign of the failure.
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_TRUE(event->lastFailureAlert());
}

TEST_F(ImportTest, ACancelledPanelChangesNothing)
{
    PXMainControllerEvent::setFileChooser(
        [](QWidget *, bool, const QString &, const QStringList &, std::function<void(const QString &)> answer) {
            // An empty path is the panel's way of saying that the user cancelled. It must not be
            // treated as a file that failed to load, so no alert may appear.
            answer(QString());
        });
    event->importFile();
    turn();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(pasteChildNames(window.project->rootFileModel()), (QStringList{"Folder", "Map"}));
    EXPECT_FALSE(event->lastFailureAlert());
}
