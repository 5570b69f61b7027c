// Hostile and huge input: documents, pastes and imports that must neither
// hang the window nor lose a word about what happened.

#include "e2e_fixture.h"

#include "FakeCloudService.h"
#include "app/PXMainViewControllerCloud.h"
#include "app/SingleInstance.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXSegment.h"
#include "model/PXContentLimits.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>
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
    return writeJsonDocument(folder, name, json);
}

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
        EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_file where name = ?"), {name}), 0);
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

    LongestWait waits;
    waits.start();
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
    waits.stop();
    EXPECT_LE(waits.longest, 1000) << "the window did not answer for " << waits.longest << " ms";
    std::printf("longest wait of the window while a %d-level map was imported and opened: %lld ms\n",
                PXContentLimits::kMaxNodeDepth, waits.longest);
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
    ASSERT_TRUE(waitFor([c, root] { return c->mapView()->selectedNodes().contains(root); }));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    ASSERT_TRUE(Pasteboard::general().setString(QString(1 << 20, u'w')));
    QElapsedTimer clock;
    clock.start();
    key(c, Qt::Key_V, Qt::ControlModifier);
    const QString reason = PXContentLimits::limitMessage(PXContentLimits::Limit::NodeText);
    ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), reason); }));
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
    quit();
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

// ---- Network forms (cloud panel and login) --------------------------------
// The cloud tab against the loopback fake cloud service: the user signs in
// through the login window with the keyboard and one click, and a cloud
// list that fails says so in the panel instead of showing an empty cloud.




namespace {

// Clicks a widget at its centre.
void clickWidget(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

} // namespace

class CloudListStory : public AppStory
{
};

TEST_F(CloudListStory, AFailedCloudListSaysWhatFailedInThePanel)
{
    struct Row {
        const char *name;
        Loopback::ScriptedReply reply;
        const char *says;
    };
    const Row rows[] = {
        {"server error", Loopback::ScriptedReply::text("oops", "text/plain", 500), "HTTP 500"},
        {"bad gzip", Loopback::ScriptedReply::text("not gzip", "application/json"), "compressed data"},
    };
    Loopback::FakeCloudService service;
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    const QString email = QStringLiteral("student@example.org");
    const QString password = QStringLiteral("pw-story");
    service.addAccount(email, password, QStringLiteral("u7"));
    service.setFault("/data/dataInfoGzipList", rows[0].reply);

    // The cloud tab: its segment button in the right panel.
    QList<PXAutoPopBtn *> segments = c->segmentControl->findChildren<PXAutoPopBtn *>();
    std::sort(segments.begin(), segments.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    ASSERT_GE(segments.size(), 4);
    clickWidget(segments[3]);
    EXPECT_EQ(c->segmentControl->selectedIndex(), 3);
    PXMainCloudActions *actions = cloudActionsOf(c);
    ASSERT_NE(actions, nullptr);
    PXUserLogController *login = actions->userLogWC();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login));

    // Sign in: type into both fields, then one click on Login.
    clickWidget(login->emailTextField);
    QTest::keyClicks(login->emailTextField, email);
    clickWidget(login->pwdTextField);
    QTest::keyClicks(login->pwdTextField, password);
    clickWidget(login->doneBtn);
    ASSERT_TRUE(waitFor([] { return PXUser::currentUser().isOnline(); }));
    EXPECT_EQ(service.requestsTo("/user/login").size(), 1);

    PXUserInfoView *panel = actions->userInfoView();
    ASSERT_TRUE(waitFor([&] { return !panel->listError().isEmpty(); }));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        service.setFault("/data/dataInfoGzipList", row.reply);
        if (row.reply.status != rows[0].reply.status || row.reply.body != rows[0].reply.body) {
            clickWidget(panel->btnUpdateNow); // refresh the list
            ASSERT_TRUE(waitFor([&] { return panel->btnUpdateNow->isEnabled() && panel->listError().contains(QLatin1String(row.says)); }));
        }
        EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
        EXPECT_TRUE(panel->noDataLabel->isVisible());
        EXPECT_TRUE(panel->noDataLabel->text().contains(QLatin1String(row.says))) << panel->noDataLabel->text().toStdString();
    }
    service.clearFaults();
    UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
}
