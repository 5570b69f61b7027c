// Hostile and huge input: documents, pastes and imports that must neither
// hang the window nor lose a word about what happened.

#include "e2e_fixture.h"

#include "app/SingleInstance.h"
#include "common/widgets/Alert.h"
#include "documents/PXZipArchive.h"
#include "model/PXContentLimits.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <cstdio>
#include <future>

namespace {

// A ".plexora" document of one map whose node tree is a chain `levels`
// deep, written with the application's own archive writer.
QString writeChainDocument(const QString &folder, const QString &name, int levels)
{
    QByteArray json = R"({"identifier":"MAP","type":1,"name":")" + name.toUtf8() + R"(","rootNodeModel":)";
    for (int i = 0; i < levels; ++i) {
        json += R"({"identifier":"N)" + QByteArray::number(i) + R"(","nodeString":"level )" + QByteArray::number(i) +
                R"(","nodeType":)" + (i == 0 ? "0" : "2");
        if (i + 1 < levels)
            json += R"(,"subNodeIdentifiers":["N)" + QByteArray::number(i + 1) + R"("],"subNodeModels":[)";
    }
    for (int i = 0; i < levels; ++i)
        json += i == 0 ? "}" : "]}";
    json += "}";
    const QString staging = folder + QStringLiteral("/src-") + name;
    QDir().mkpath(staging);
    QFile file(staging + QStringLiteral("/json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return {};
    file.close();
    const QString document = folder + QLatin1Char('/') + name + QStringLiteral(".plexora");
    if (!PXZipArchive::createZipFileAtPath(document, staging))
        return {};
    QDir(staging).removeRecursively();
    return document;
}

// The texts of every label of the dialogs that show now.
QStringList shownDialogTexts()
{
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QList<QDialog *> dialogs = top->findChildren<QDialog *>();
        if (auto *own = qobject_cast<QDialog *>(top))
            dialogs.append(own);
        for (QDialog *dialog : dialogs) {
            if (!dialog->isVisible())
                continue;
            for (QLabel *label : dialog->findChildren<QLabel *>())
                texts.append(label->text());
        }
    }
    return texts;
}

bool anyTextContains(const QStringList &texts, const QString &part)
{
    for (const QString &text : texts)
        if (text.contains(part))
            return true;
    return false;
}

// Answers every open panel with one file, as a user picking it would.
struct ChosenFile
{
    explicit ChosenFile(const QString &path)
    {
        PXMainControllerEvent::setFileChooser(
            [path](QWidget *, bool, const QString &, const QStringList &, std::function<void(const QString &)> answer) {
                answer(path);
            });
    }
    ~ChosenFile() { PXMainControllerEvent::setFileChooser(nullptr); }
};

enum class Road { CommandLine, HandOver, HomeWindow, Sidebar };

struct ImportRow
{
    const char *name;
    Road road;
    int levels; // of the document's chain; past the depth limit it is refused
};

void PrintTo(const ImportRow &row, std::ostream *os)
{
    *os << row.name;
}

} // namespace

// Every import road ends its progress box and shows its result: the map, or
// the load-failed alert with the limit the document passed.
class ImportRoadStory : public AppStory, public ::testing::WithParamInterface<ImportRow>
{
};

TEST_P(ImportRoadStory, EndsItsBoxAndShowsItsResult)
{
    const ImportRow row = GetParam();
    const bool fits = row.levels <= PXContentLimits::kMaxNodeDepth;
    QTemporaryDir files;
    const QString name = fits ? QStringLiteral("Chain Fits") : QStringLiteral("Chain Too Deep");
    const QString document = writeChainDocument(files.path(), name, row.levels);
    ASSERT_FALSE(document.isEmpty());
    const QString reason = PXContentLimits::limitMessage(PXContentLimits::Limit::NodeDepth);

    PXMainViewController *c = nullptr;
    switch (row.road) {
    case Road::CommandLine:
        // A document start opens the document's project instead of the
        // first window; the result is waited for below.
        run = startApplication({document}, [](const QUrl &) { return true; });
        break;
    case Road::HandOver: {
        ASSERT_TRUE(start());
        c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        // A second launch hands the document over and waits for the answer.
        std::future<bool> handed = std::async(std::launch::async, [document] {
            return SingleInstance::handOver({document}, 5000);
        });
        ASSERT_TRUE(waitFor([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(handed.get());
        break;
    }
    case Road::HomeWindow: {
        ASSERT_TRUE(start());
        ChosenFile chosen(document);
        QAction *import = delegate().homeVC()->itemMenu()->findChild<QAction *>(QStringLiteral("Import_File"));
        ASSERT_NE(import, nullptr);
        import->trigger();
        break;
    }
    case Road::Sidebar: {
        ASSERT_TRUE(start());
        c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        ChosenFile chosen(document);
        QAction *import = c->findChild<QAction *>(QStringLiteral("importFile"));
        ASSERT_NE(import, nullptr);
        import->trigger();
        break;
    }
    }

    if (fits) {
        // The map shows in a project window: on the canvas, or in its tree.
        ASSERT_TRUE(waitFor([&] {
            for (const PXWorkSpaceModelPtr &project : delegate().openedSpaceModels()) {
                PXMainViewController *shown = controllerOf(project);
                if (!shown || !shown->mapView()->mapModel())
                    continue;
                if (shown->selectedMapModel() && shown->selectedMapModel()->name() == name)
                    return true;
                if (row.road == Road::Sidebar && project->rootFileModel()) {
                    for (const PXMapModelPtr &map : project->rootFileModel()->getAllSubModel())
                        if (map && map->name() == name)
                            return true;
                }
            }
            return false;
        })) << row.name;
        EXPECT_FALSE(anyTextContains(shownDialogTexts(), reason));
    } else {
        ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), reason); })) << row.name;
        // Nothing of the document was stored.
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        ASSERT_TRUE(db.open());
        PXResultSetPtr rs = db.executeQuery(QStringLiteral("select count(*) as v from t1_file where name = ?"), {name});
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->intForColumn(QStringLiteral("v")), 0);
    }
    // No window is left with its import box running.
    QTest::qWait(50);
    for (const PXWorkSpaceModelPtr &project : delegate().openedSpaceModels()) {
        PXMainViewController *shown = controllerOf(project);
        if (shown && shown->indicatorImport()) {
            EXPECT_NE(shown->indicatorImport()->messageText(), QStringLiteral("File importing ...")) << row.name;
        }
    }
    EXPECT_TRUE(QDir(home() + QStringLiteral("/temp")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ImportRoadStory,
    ::testing::Values(ImportRow{"command line, imported", Road::CommandLine, 20},
                      ImportRow{"command line, refused", Road::CommandLine, PXContentLimits::kMaxNodeDepth + 1},
                      ImportRow{"hand-over, imported", Road::HandOver, 20},
                      ImportRow{"hand-over, refused", Road::HandOver, PXContentLimits::kMaxNodeDepth + 1},
                      ImportRow{"home window, imported", Road::HomeWindow, 20},
                      ImportRow{"home window, refused", Road::HomeWindow, PXContentLimits::kMaxNodeDepth + 1},
                      ImportRow{"sidebar, imported", Road::Sidebar, 20},
                      ImportRow{"sidebar, refused", Road::Sidebar, PXContentLimits::kMaxNodeDepth + 1}),
    [](const ::testing::TestParamInfo<ImportRow> &info) { return std::to_string(info.index); });

// A map as deep as the depth limit allows, handed over to the running
// application, is imported and opened while the window keeps answering: a
// timer ticking every 10 ms is never held up for a second (the depth limit
// is set so; canvas_bench --open --chain prints the open's figures).
TEST_F(AppStory, AMapAtTheDepthLimitOpensWhileTheWindowAnswers)
{
    QTemporaryDir files;
    const QString document =
        writeChainDocument(files.path(), QStringLiteral("Deepest"), PXContentLimits::kMaxNodeDepth);
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr first = c->mapView()->mapModel();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    clock.start();
    ticker.start(10);
    std::future<bool> handed =
        std::async(std::launch::async, [document] { return SingleInstance::handOver({document}, 5000); });
    // The imported map becomes the window's map (its name then follows its
    // root's text).
    const bool opened = waitFor(
        [&] {
            const PXMapModelPtr shown = c->mapView()->mapModel();
            return shown && shown != first && shown == c->selectedMapModel() && rootOf(c);
        },
        20000);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(handed.get());
    QTest::qWait(100);
    ticker.stop();
    EXPECT_LE(longestGap, 1000) << "the window did not answer for " << longestGap << " ms";
    std::printf("longest wait of the window while a %d-level map was imported and opened: %lld ms\n",
                PXContentLimits::kMaxNodeDepth, longestGap);
}

// A megabyte of text pasted into a node being edited is refused at once,
// with an alert that names the limit; the node keeps its text.
TEST_F(AppStory, AMegabytePasteIntoANodeIsRefusedAtOnce)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    const QString before = root->text;
    // Selected with a click, edited with Space.
    clickNode(c, root);
    ASSERT_TRUE(waitFor([c, root] { return c->mapView()->selectedNodes().contains(root); }, 2000));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    ASSERT_TRUE(Pasteboard::general().setString(QString(1 << 20, u'w')));
    QElapsedTimer clock;
    clock.start();
    key(c, Qt::Key_V, Qt::ControlModifier);
    const QString reason = PXContentLimits::limitMessage(PXContentLimits::Limit::NodeText);
    ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), reason); }, 1000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(root->text, before);
    Pasteboard::general().setString(QString());
}

// A start after an open that never ended (the application was stopped while
// it built the map) shows the project without opening that map again; the
// map is still there to be picked.
TEST_F(AppStory, AMapWhoseOpenNeverEndedIsNotReopenedAtTheNextStart)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
    run.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
    PXSqliteModelManager::resetSharedManagerForTesting();
    // As the defaults stand when the process died inside the open.
    UserDefaults::standard().setString(QStringLiteral("PXMapOpenUnfinished"), mapId);

    ASSERT_TRUE(start());
    ASSERT_FALSE(delegate().openedSpaceModels().empty());
    PXMainViewController *again = controllerOf(delegate().openedSpaceModels().front());
    ASSERT_NE(again, nullptr);
    QTest::qWait(200);
    EXPECT_EQ(again->mapView()->mapModel(), nullptr);
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
}
