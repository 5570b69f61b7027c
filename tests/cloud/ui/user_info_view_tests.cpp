// The cloud panel: its three faces, the account line and menu, the project
// list and tree from an in-memory cloud cache, the default map, opening a
// map read-only and keeping the selection over reloads.
#include "account_fixture.h"

#include "cloud/PXCloudCacheManager.h"
#include "cloud/ui/PXPwdChangeController.h"
#include "cloud/ui/PXUserInfoView.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

namespace {

// A cloud project cache held in memory: projects with their trees, and
// answers to node fetches that the test releases.
struct MemoryCloudCache
{
    // The order matters: without an open ID, or with an unknown one, the tests expect the first
    // entry to be browsed.
    QList<std::shared_ptr<PXWorkSpaceModel>> projects;
    // Holds what make() built, folders and maps alike, by identifier; using an identifier twice
    // replaces the earlier entry.
    QHash<QString, PXMapModelPtr> files;
    // One getCacheMap call that waits for its answer: the map asked for, and the callback that
    // takes a map and a state string.
    struct Fetch
    {
        PXMapModelPtr map;
        std::function<void(const PXMapModelPtr &, const QString &)> done;
    };
    // Nothing here is answered by itself. A fetch waits until answerFetches() runs it or a test
    // clears the list, so a test can act between request and answer.
    QList<Fetch> fetches;

    // Type 0 stands for roots and folders in these trees and type 1 for maps. A parent has to
    // exist before its children, and the order of the calls is the order of the rows.
    PXMapModelPtr make(const QString &id, const QString &name, quint64 type, const PXMapModelPtr &parent = nullptr)
    {
        auto m = std::make_shared<PXMapSqliteModel>();
        m->setShouldUpdateData(false);
        m->setIdentifier(id);
        m->setName(name);
        m->setType(type);
        m->setSourceType(1);
        if (parent)
            parent->addSubModel(m);
        m->setShouldUpdateData(false);
        files.insert(id, m);
        return m;
    }
    std::shared_ptr<PXWorkSpaceModel> project(const QString &id, const QString &name, const PXMapModelPtr &root)
    {
        auto p = std::make_shared<PXWorkSpaceModel>();
        p->setIdentifier(id);
        p->setName(name);
        // The project keeps only the root's identifier, so the tree itself is found through files.
        // A null root is allowed and leaves the project without one.
        p->setRootFileIdentifier(root ? root->identifier() : QString());
        projects.append(p);
        return p;
    }
    // The callbacks capture this, so the struct has to outlive their installation; the fixture's
    // TearDown installs an empty set before the member is destroyed.
    void install()
    {
        PXUserInfoCloudCache cache;
        // Returns the list as it is at the time of the call, so a test that clears projects needs
        // no second install().
        cache.cacheSpaceModels = [this] { return projects; };
        // This lookup and the next read the same table, and both give a null pointer for an
        // unknown identifier.
        cache.loadFileModel = [this](const QString &id) { return files.value(id); };
        cache.getCloudMap = [this](const QString &id) { return files.value(id); };
        // Only queues the request. Calling done right here would make it impossible to test an
        // answer that arrives after another map was opened.
        cache.getCacheMap = [this](const PXMapModelPtr &map, std::function<void(const PXMapModelPtr &, const QString &)> done) {
            fetches.append({map, std::move(done)});
        };
        PXUserInfoCloudCache::install(cache);
    }
};

} // namespace

// Each test starts with two cached projects and a panel on its sign-in face that has not loaded
// them; a test calls initData() when it wants the tree.
class CloudPanel : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        // Project A: root > (empty folder E, folder F > map m1, map m2);
        // project B: root > map b1.
        auto rootA = cache.make(QStringLiteral("rA"), QStringLiteral("Root A"), 0);
        // E is made before F, so a search for Root A's default map meets an empty folder first and
        // has to go on to reach m1.
        cache.make(QStringLiteral("E"), QStringLiteral("Empty"), 0, rootA);
        auto f = cache.make(QStringLiteral("F"), QStringLiteral("Folder"), 0, rootA);
        cache.make(QStringLiteral("m1"), QStringLiteral("Map one"), 1, f);
        cache.make(QStringLiteral("m2"), QStringLiteral("Map two"), 1, rootA);
        auto rootB = cache.make(QStringLiteral("rB"), QStringLiteral("Root B"), 0);
        cache.make(QStringLiteral("b1"), QStringLiteral(""), 1, rootB);
        cache.project(QStringLiteral("A"), QStringLiteral("Project A"), rootA);
        cache.project(QStringLiteral("B"), QStringLiteral("Project B"), rootB);
        cache.install();

        panel = std::make_unique<PXUserInfoView>();
        panel->resize(260, 560);
        PXUserInfoViewDelegate d;
        // All callbacks write into one list, so a test can compare the exact order of events, such
        // as will:m1 followed by did:m1.
        d.willChangeSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << QStringLiteral("will:") + m->identifier(); };
        d.didChangeSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << QStringLiteral("did:") + m->identifier(); };
        d.failChangeSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << QStringLiteral("fail:") + m->identifier(); };
        d.reloadData = [this](PXUserInfoView *, const QString &from) { calls << QStringLiteral("reload:") + from; };
        d.logInAtUserInfoView = [this](PXUserInfoView *) { calls << QStringLiteral("login"); };
        d.signInAtUserInfoView = [this](PXUserInfoView *) { calls << QStringLiteral("signin"); };
        d.openiCloudForUserInfoView = [this](PXUserInfoView *) { calls << QStringLiteral("icloud"); };
        panel->setDelegate(d);
    }
    void TearDown() override
    {
        // The panel goes first, because its delegate callbacks point into this fixture. Then the
        // cache callbacks are replaced, and only then does the base class clean up.
        panel.reset();
        PXUserInfoCloudCache::install({});
        AccountFixture::TearDown();
    }

    void answerFetches(const QString &state)
    {
        // The list is copied and emptied before any callback runs, so a fetch started from within
        // a callback stays queued for the next call and does not disturb the loop.
        const auto pending = cache.fetches;
        cache.fetches.clear();
        for (const auto &f : pending)
            f.done(f.map, state);
    }

    // Declared ahead of the panel, so it is destroyed after it.
    MemoryCloudCache cache;
    std::unique_ptr<PXUserInfoView> panel;
    QStringList calls;
};

// The steps build on each other: the open ID and the project list changed in one step are what the
// next one starts from.
TEST_F(CloudPanel, FacesAndTheAccountLine)
{
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::SignIn);
    panel->configUserInfo();
    EXPECT_EQ(panel->userInfoBtn->text(), QStringLiteral("Logged out"));
    user().setEmail(QStringLiteral("ada@example.org"));
    panel->configUserInfo();
    EXPECT_EQ(panel->userInfoBtn->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::SignIn); // configUserInfo changes no face

    panel->noData();
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
    EXPECT_EQ(panel->spaceModel, nullptr);

    panel->initData();
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::CloudArea);
    EXPECT_EQ(panel->spaceModel->identifier(), QStringLiteral("A")); // the first
    EXPECT_EQ(panel->projectNameLabel->text(), QStringLiteral("Project A"));
    // The number in brackets is the count of cached projects: two here, zero once the list is
    // cleared below.
    EXPECT_TRUE(panel->signLabel->text().contains(QStringLiteral("(2)")));

    panel->setOpenID(QStringLiteral("B"));
    panel->initData();
    EXPECT_EQ(panel->spaceModel->identifier(), QStringLiteral("B"));
    // A row without any name shows one space.
    ASSERT_EQ(panel->rowCount(), 1);
    // The space is checked in the view's data, in the row item and in the node's model, so all
    // three have to agree.
    EXPECT_EQ(panel->fileListView->model()->index(0, 0).data().toString(), QStringLiteral(" "));
    EXPECT_EQ(panel->itemAtRow(0)->name(), QStringLiteral(" "));
    EXPECT_EQ(panel->itemAtRow(0)->nodeModel()->name(), QStringLiteral(" "));

    // An open ID that matches no project falls back to the first one instead of keeping B or
    // showing the empty face.
    panel->setOpenID(QStringLiteral("missing"));
    panel->initData();
    EXPECT_EQ(panel->spaceModel->identifier(), QStringLiteral("A"));

    cache.projects.clear();
    panel->initData();
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
    EXPECT_TRUE(panel->signLabel->text().contains(QStringLiteral("(0)")));
    // The caller owns the menu that makeProjectsMenu() returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(panel->makeProjectsMenu());
    EXPECT_TRUE(menu->actions().isEmpty());
}

TEST_F(CloudPanel, DefaultMapSkipsEmptyFoldersAndClimbs)
{
    EXPECT_EQ(PXUserInfoView::findDefaultMapWithModel(nullptr), nullptr);
    // The search goes depth first: it passes E, enters F and finds m1, although m2 lies directly
    // beneath the root.
    EXPECT_EQ(PXUserInfoView::findDefaultMapWithModel(cache.files.value(QStringLiteral("rA")))->identifier(), QStringLiteral("m1"));
    // A map given as the starting point is its own default.
    EXPECT_EQ(PXUserInfoView::findDefaultMapWithModel(cache.files.value(QStringLiteral("m2")))->identifier(), QStringLiteral("m2"));
    // From the empty folder the walk goes on to its next sibling's map.
    EXPECT_EQ(PXUserInfoView::findDefaultMapWithModel(cache.files.value(QStringLiteral("E")))->identifier(), QStringLiteral("m1"));
    // Folders without maps: nothing.
    auto lonely = cache.make(QStringLiteral("L"), QStringLiteral("Lonely"), 0);
    // L has no parent, so there is no sibling to go on to, and its only child is a folder without
    // maps.
    cache.make(QStringLiteral("L2"), QStringLiteral("Inner"), 0, lonely);
    EXPECT_EQ(PXUserInfoView::findDefaultMapWithModel(lonely), nullptr);
}

// Picking a project takes two steps: openMenuAction() sets shouldOpenFile and asks the owner to
// reload, and the initData() that follows uses up the flag and leads to the map being opened.
TEST_F(CloudPanel, PickingAProjectBrowsesItAndOpensItsDefaultMap)
{
    panel->initData();
    panel->openMenuAction(panel->spaceModel); // the browsed one: nothing
    EXPECT_TRUE(calls.isEmpty());
    panel->openMenuAction(cache.projects.at(1));
    EXPECT_EQ(calls, QStringList{QStringLiteral("reload:openMenuAction")});
    EXPECT_TRUE(panel->shouldOpenFile);
    panel->initData(); // what the owner's reload ends with
    EXPECT_FALSE(panel->shouldOpenFile);
    settle();
    // The root itself has no row, so b1, the only child of Root B, is row 0.
    EXPECT_EQ(panel->selectedRow(), 0);
    // mid(1) skips the reload entry that was checked above.
    EXPECT_EQ(calls.mid(1), QStringList{QStringLiteral("will:b1")});
    // Until the fetch is answered only the "will" entry exists; the "did" entry needs state 200.
    answerFetches(QStringLiteral("200"));
    EXPECT_EQ(calls.last(), QStringLiteral("did:b1"));
}

TEST_F(CloudPanel, OpeningAMapAndKeepingItOverReloads)
{
    panel->initData();
    // Rows: Empty, Folder, Map two (Folder collapsed).
    ASSERT_EQ(panel->rowCount(), 3);
    panel->openItemWithIndex(1); // a folder expands
    // Map one now sits beneath its folder: row 0 is Empty, 1 Folder, 2 Map one and 3 Map two. The
    // row numbers below rely on this.
    EXPECT_EQ(panel->rowCount(), 4);
    EXPECT_TRUE(calls.isEmpty());
    panel->openItemWithIndex(2); // Map one
    EXPECT_EQ(calls, QStringList{QStringLiteral("will:m1")});
    ASSERT_EQ(cache.fetches.size(), 1);
    // Another map opened meanwhile: the first answer is dropped.
    panel->openItemWithIndex(3);
    // Both waiting fetches get state 200, m1 first, so m1 is dropped for being out of date and not
    // for a bad state.
    answerFetches(QStringLiteral("200"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("will:m1"), QStringLiteral("will:m2"), QStringLiteral("did:m2")}));

    // A reload keeps the map the user looks at.
    panel->initData();
    settle();
    // The map is looked up through the selected row, because its row number changes when the
    // reload closes the folder.
    EXPECT_EQ(panel->itemAtRow(panel->selectedRow())->nodeModel()->identifier(), QStringLiteral("m2"));
    // Unless the canvas has loaded another map meanwhile.
    panel->mapViewLoadChange(panel->selectedMapModel);
    // Reporting the map that is already selected leaves the selection alone; reporting m1 while m2
    // is selected clears it.
    EXPECT_NE(panel->selectedMapModel, nullptr);
    panel->mapViewLoadChange(cache.files.value(QStringLiteral("m1")));
    EXPECT_EQ(panel->selectedMapModel, nullptr);

    // A failed fetch: the network toast and the fail callback.
    cache.fetches.clear();
    // With both lists emptied, the answer below reaches only the new fetch of m1, and the last
    // entry can only come from this part.
    calls.clear();
    panel->openItemWithIndex(1); // the reloaded tree starts collapsed
    panel->openItemWithIndex(2);
    answerFetches(QStringLiteral("500"));
    EXPECT_EQ(calls.last(), QStringLiteral("fail:m1"));
    // Exactly one toast also shows that the dropped answer for m1 earlier raised none.
    EXPECT_EQ(errorToasts.size(), 1);
}

TEST_F(CloudPanel, ButtonsAndMenusReachTheOwner)
{
    panel->loginBtn->click();
    panel->signInBtn->click();
    panel->iCloudBtn->click();
    panel->topiCloudBtn->click();
    panel->btnUpdateNow->click();
    // "icloud" appears twice because two buttons lead to the same callback.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("login"), QStringLiteral("signin"), QStringLiteral("icloud"), QStringLiteral("icloud"),
                                  QStringLiteral("reload:updateProject")}));
    // One call switches all three project buttons together.
    panel->enableUpdate(false);
    for (QPushButton *b : {panel->btnUpdateNow, panel->btnShowProject, panel->btnDownloadProject})
        EXPECT_FALSE(b->isEnabled());
    panel->enableUpdate(true);
    EXPECT_TRUE(panel->btnDownloadProject->isEnabled());

    std::unique_ptr<QMenu> account(panel->makeAccountMenu());
    ASSERT_EQ(account->actions().size(), 3);
    // Entry 0 opens the password window; entry 1 is the one that signs out, as the next test uses
    // it.
    account->actions().at(0)->trigger();
    PXPwdChangeController *change = panel->pwdChangeWC();
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isVisible());
    change->closeAction();
    // Asking again after closing has to bring back the same controller, so the pointers are
    // compared.
    panel->changePassword();
    EXPECT_EQ(panel->pwdChangeWC(), change); // reused
    change->closeAction();

    std::unique_ptr<QMenu> projects(panel->makeProjectsMenu());
    // One entry for each cached project, in cache order, each with a submenu of three actions.
    ASSERT_EQ(projects->actions().size(), 2);
    EXPECT_EQ(projects->actions().at(1)->text(), QStringLiteral("Project B"));
    EXPECT_EQ(projects->actions().at(1)->menu()->actions().size(), 3);
}

TEST_F(CloudPanel, SignOutIsLocalAndShowsTheSignInFace)
{
    // The account is filled in completely first, so the checks below can tell what signing out
    // removes from what it keeps.
    user().setEmail(QStringLiteral("ada@example.org"));
    user().setToken(QStringLiteral("tk-1"));
    user().setUserID(QStringLiteral("u1"));
    user().configIsOnline(true);
    panel->initData();
    std::unique_ptr<QMenu> account(panel->makeAccountMenu());
    account->actions().at(1)->trigger();
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::SignIn);
    EXPECT_FALSE(user().isOnline());
    EXPECT_TRUE(user().token().isEmpty());
    EXPECT_EQ(user().email(), QStringLiteral("ada@example.org"));
    // The token has to be gone from the stored record as well as from memory, or it would come
    // back with the next load.
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("token")));
    ASSERT_EQ(holder.calls.size(), 1);
    EXPECT_EQ(holder.calls.first().kind, QStringLiteral("cancel"));
    EXPECT_EQ(holder.calls.first().tag, QStringLiteral("signOut"));
    // No request reached the service, so signing out does not depend on a connection.
    EXPECT_TRUE(service.server().requests().isEmpty());
}

TEST_F(CloudPanel, RendersItsThreeFaces)
{
    panel->configUserInfo();
    render(panel.get(), QStringLiteral("panel_signin"));
    user().setEmail(QStringLiteral("ada@example.org"));
    panel->configUserInfo();
    panel->noData();
    render(panel.get(), QStringLiteral("panel_empty"));
    panel->initData();
    // Opens the folder and then Map one. The fetch is never answered, so the picture shows the
    // panel while the map is still awaited.
    panel->openItemWithIndex(1);
    panel->openItemWithIndex(2);
    render(panel.get(), QStringLiteral("panel_cloud"));
}

// The application's panel reads the shared cloud cache itself.
TEST(CloudPanelSharedCache, ReadsWhatTheSharedCloudCacheHolds)
{
    // The manager is a single object shared by the whole process, and this test has no fixture to
    // clean up after it.
    PXCloudCacheManager *shared = PXCloudCacheManager::shared();
    // The two records refer to each other: the file names its project cs1, and the project names
    // cf0 as its root file.
    const QJsonObject file{{"identifier", "cf0"}, {"name", "Cloud root"}, {"workSpaceIdentifier", "cs1"}, {"type", 0}};
    const QJsonObject project{{"identifier", "cs1"}, {"name", "Cloud project"}, {"rootFileIdentifier", "cf0"}};
    shared->loadCloudData(QJsonObject{{"tfiles", QJsonArray{file}}, {"tworkspaces", QJsonArray{project}}});

    PXUserInfoCloudCache::installSharedCache();
    const PXUserInfoCloudCache &cache = PXUserInfoCloudCache::current();
    ASSERT_EQ(cache.cacheSpaceModels().size(), 1);
    EXPECT_EQ(cache.cacheSpaceModels().first()->identifier(), QStringLiteral("cs1"));
    EXPECT_EQ(cache.getCloudMap(QStringLiteral("cf0")), shared->getCloudMap(QStringLiteral("cf0")));
    // Two null pointers would also compare equal above, so this line proves that the model was
    // found.
    EXPECT_TRUE(cache.getCloudMap(QStringLiteral("cf0")));
    EXPECT_EQ(cache.loadFileModel(QStringLiteral("cf0")), shared->getCloudMap(QStringLiteral("cf0")));
    EXPECT_FALSE(cache.getCloudMap(QStringLiteral("missing")));

    // Shared data and installed callbacks outlive the test, so both are reset for the tests that
    // follow.
    shared->clearAllCloudMap();
    PXUserInfoCloudCache::install({});
}
