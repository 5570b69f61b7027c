/*
 * Runs the cloud panel against a loopback service and a throwaway database, and gives tests the
 * means to click rows, answer alerts and inspect the result. SetUp redirects the home folder and
 * the host, then builds the panel; delegate calls become short strings in one list, and alerts
 * wait with their callbacks until a test answers them. A test first fills the store and the
 * service, then loads the list, then right-clicks. Checks on stored data use SQL, so they see what
 * was written and not what the models hold. TearDown drops the panel before the caches and the
 * manager.
 */
#pragma once
// The cloud panel against the fake cloud service and a fresh local store:
// a signed-in user, the shared cloud cache (the client's transfer time-out
// cut to 400 ms), recorded delegate calls, and sheets and row alerts
// answered by the test.
#include "account_fixture.h"

#include "cloud/PXCloudCacheManager.h"
#include "cloud/PXRecycleManager.h"
#include "cloud/HttpClient.h"
#include "cloud/ui/PXUserInfoView.h"
#include "common/widgets/Alert.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <variant>

using namespace Loopback;

namespace paneltest {

// Without a name the project is called after its identifier, so "s9" becomes "Project s9".
inline QJsonObject projectForm(const QString &id, const QString &root, const QString &name = {})
{
    return QJsonObject{{"identifier", id}, {"name", name.isEmpty() ? "Project " + id : name}, {"rootFileIdentifier", root}};
}

// A file with a root node is a map, type 1; without one it is a folder, type 0. So f4 with "r4" is
// a map and fd is a folder. Empty optional values are left out of the object instead of being sent
// as empty strings.
inline QJsonObject fileForm(const QString &id, const QString &project, const QString &parent, const QStringList &children = {},
                            const QString &rootNode = {}, const QString &name = {})
{
    QJsonObject o{{"identifier", id},
                  {"name", name.isEmpty() ? "File " + id : name},
                  {"workSpaceIdentifier", project},
                  {"type", rootNode.isEmpty() ? 0 : 1}};
    // The root file of a project has no parent and so no such key.
    if (!parent.isEmpty())
        o.insert("parentIdentifier", parent);
    if (!children.isEmpty())
        o.insert("childsIdentifiers", QJsonArray::fromStringList(children));
    if (!rootNode.isEmpty())
        o.insert("rootNodeIdentifier", rootNode);
    return o;
}

// The text is "cloud " plus the identifier, while storeLocalProject writes "local " plus it. For a
// node on both sides, such as r1, the text tells which copy the store holds.
inline QJsonObject nodeForm(const QString &id, const QString &map, const QStringList &children = {}, const QString &parent = {})
{
    QJsonObject o{{"identifier", id}, {"mapIdentifier", map}, {"nodeString", "cloud " + id}};
    if (!parent.isEmpty())
        o.insert("parentIdentifier", parent);
    if (!children.isEmpty())
        o.insert("subNodeIdentifiers", QJsonArray::fromStringList(children));
    return o;
}

// Turns a delete target into the identifier used in the recorded calls. A target is either a
// project or a tree item; a null pointer, or an item with no model, gives "-".
inline QString callOf(const PXUserInfoViewDelegate::DeleteTarget &target)
{
    if (const auto *p = std::get_if<std::shared_ptr<PXWorkSpaceModel>>(&target))
        return *p ? (*p)->identifier() : QStringLiteral("-");
    const auto &item = std::get<std::shared_ptr<PXTreeNode>>(target);
    if (!item)
        return QStringLiteral("-");
    // The item's project is looked at first, so a project row is named by the project and the node
    // model counts only without one.
    if (item->spaceModel())
        return item->spaceModel()->identifier();
    return item->nodeModel() ? item->nodeModel()->identifier() : QStringLiteral("-");
}

} // namespace paneltest

// Nothing is stored or served by SetUp itself; a derived fixture or test chooses which of the two
// projects it needs by calling the helpers.
class PanelData : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        m_previousHome = qgetenv("PLEXORA_HOME");
        // The home folder must change before the shared manager is reset, so that the next manager
        // opens its store in the temporary folder.
        qputenv("PLEXORA_HOME", m_home->path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
        UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
        user().setEmail(QStringLiteral("me@b.cd"));
        user().setToken(QStringLiteral("tk-0"));
        user().configIsOnline(true);

        // A stalled reply fails after 3 s rather than minutes; a loaded
        // machine running tests side by side still answers a loopback
        // request well within that (400 ms was not enough there).
        m_timeout = util().httpClient()->transferTimeout();
        // The client's former time-out was saved just before, and TearDown puts it back for the
        // tests that follow.
        util().httpClient()->setTransferTimeout(std::chrono::milliseconds(3000));
        // The shared cache: the node loading takes cached nodes from it.
        cloud.clearAllCloudMap();
        PXUserInfoCloudCache::installSharedCache();
        PXRecycleManager::sharedPXRecycleManager()->clearAllCloudWaste();

        panel = std::make_unique<PXUserInfoView>();
        panel->resize(260, 560);
        // Without animation, rows are in place as soon as a folder opens, so rightClick can look
        // through them straight away.
        panel->setAnimationDurationMs(0);
        PXUserInfoViewDelegate d;
        // Each call is written as a prefix and an identifier, as in "will:f4". The recycle calls
        // have an "r" in front, and since waitForCall compares from the start of the string,
        // "will:" never matches "rwill:".
        d.willChangeSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "will:" + m->identifier(); };
        d.didChangeSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "did:" + m->identifier(); };
        d.failChangeSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "fail:" + m->identifier(); };
        d.openProject = [this](PXUserInfoView *, const std::shared_ptr<PXWorkSpaceModel> &p) { calls << "open:" + p->identifier(); };
        d.currentProjectSaveNode = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "current:" + m->identifier(); };
        d.reloadData = [this](PXUserInfoView *, const QString &from) { calls << "reload:" + from; };
        d.willChangeRecycleSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "rwill:" + m->identifier(); };
        d.didChangeRecycleSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "rdid:" + m->identifier(); };
        d.failChangeRecycleSelectedFile = [this](PXUserInfoView *, const PXMapModelPtr &m) { calls << "rfail:" + m->identifier(); };
        // A null item is a normal argument here, as the "cancel:nil" of a download shows. An item
        // that is not null must have a node model.
        auto itemId = [](const std::shared_ptr<PXTreeNode> &item) {
            return item ? item->nodeModel()->identifier() : QStringLiteral("nil");
        };
        d.beginDownloadFile = [this, itemId](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &i) { calls << "begin:" + itemId(i); };
        d.cancelDownliadFile = [this, itemId](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &i) { calls << "cancel:" + itemId(i); };
        d.endDownliadFile = [this, itemId](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &i) { calls << "end:" + itemId(i); };
        d.failDownliadFile = [this, itemId](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &i) { calls << "faildl:" + itemId(i); };
        // The flag is written as a number, so deleting f4 outside the trash records "bdel:f4:0"
        // and inside it "bdel:f4:1".
        d.beginDeleteFile = [this](PXUserInfoView *, const PXUserInfoViewDelegate::DeleteTarget &t, bool inTrash) {
            calls << QStringLiteral("bdel:%1:%2").arg(paneltest::callOf(t)).arg(inTrash);
        };
        d.endDeleteFile = [this](PXUserInfoView *, const PXUserInfoViewDelegate::DeleteTarget &t, bool inTrash) {
            calls << QStringLiteral("edel:%1:%2").arg(paneltest::callOf(t)).arg(inTrash);
        };
        // The state stands between the identifier and the flag, as in "fdel:f4:500:0".
        d.failDeleteFile = [this](PXUserInfoView *, const PXUserInfoViewDelegate::DeleteTarget &t, const QString &state, bool inTrash) {
            calls << QStringLiteral("fdel:%1:%2:%3").arg(paneltest::callOf(t), state).arg(inTrash);
        };
        panel->setDelegate(d);
        // Nothing is shown on screen. The alert and its callback are added together, so entries at
        // the same position belong to each other, and answerSheet relies on that.
        panel->setSheetPresenter([this](Alert *alert, QWidget *, std::function<void(qint64)> done) {
            sheets << alert;
            sheetDone << std::move(done);
        });
        // Row alerts also keep the view they were given, so a test can check where the alert was
        // to appear.
        panel->setRowAlertPresenter([this](Alert *alert, QWidget *view, const QRect &, std::function<void(qint64)> done) {
            alerts << alert;
            alertViews << view;
            alertDone << std::move(done);
        });
    }

    void TearDown() override
    {
        // The panel goes first: its callbacks write into this fixture, and it works with the
        // caches cleared below.
        panel.reset();
        PXUserInfoCloudCache::install({});
        cloud.clearAllCloudMap();
        PXRecycleManager::sharedPXRecycleManager()->clearAllCloudWaste();
        // The manager must let go of its store before the home folder changes back and before the
        // temporary folder is deleted with the fixture.
        PXSqliteModelManager::resetSharedManagerForTesting();
        qputenv("PLEXORA_HOME", m_previousHome);
        util().httpClient()->setTransferTimeout(m_timeout);
        AccountFixture::TearDown();
    }

    static PXSqliteModelManager *manager() { return PXSqliteModelManager::shareManager(); }
    static PXDatabase *db()
    {
        PXSqliteModelManager *m = manager();
        return m->db() ? m->db() : m->queue()->database();
    }
    // The query has to name its result "v", and only the first row is read. A failed query or a
    // missing row gives an empty QVariant, which later turns into an empty string or 0.
    static QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        PXResultSetPtr rs = db()->executeQuery(sql, args);
        if (!rs || !rs->next())
            return {};
        return rs->objectForColumn(QStringLiteral("v"));
    }
    static QString fileColumn(const QString &id, const QString &column)
    {
        // SQL can bind values but not column names, so the column goes into the text and the
        // identifier is bound. An empty result means an empty column or no row at all; hasFile
        // tells the two apart.
        return scalar(QStringLiteral("select %1 as v from t1_file where identifier = ?").arg(column), {id}).toString();
    }
    // Exactly one row counts as present, so a duplicate identifier would also give false.
    static bool hasFile(const QString &id) { return scalar(QStringLiteral("select count(*) as v from t1_file where identifier = ?"), {id}).toInt() == 1; }
    // Sorted by identifier, not by place in the tree: the local f1, whose root r1 holds a, gives
    // a, r1.
    static QStringList nodeIds(const QString &map)
    {
        QStringList out;
        PXResultSetPtr rs = db()->executeQuery(QStringLiteral("select identifier from t1_node where mapIdentifier = ? order by identifier"), {map});
        while (rs && rs->next())
            out << rs->stringForColumn(QStringLiteral("identifier"));
        return out;
    }
    // Keeps the order in which the folder's row lists its children, so tests can tell an added map
    // from a moved one. Text that cannot be read as an array gives an empty list.
    static QStringList childIds(const QString &folder)
    {
        const QString text = fileColumn(folder, QStringLiteral("childsIdentifiers"));
        QStringList out;
        for (const QVariant &v : PXSqliteModelManager::jsonStringToArray(text).value_or(QVariantList()))
            out << v.toString();
        return out;
    }
    // The rows of the store, to check that nothing changed.
    static QStringList storeRows()
    {
        // Only these columns are compared. With modifyTime among them, a project or file row that
        // is saved again with a new time counts as changed even if the rest is equal.
        const QList<std::pair<QString, QStringList>> tables{
            {QStringLiteral("t1_workspace"), {"identifier", "name", "rootFileIdentifier", "lastOpenFileID", "modifyTime"}},
            {QStringLiteral("t1_file"),
             {"identifier", "name", "parentIdentifier", "childsIdentifiers", "workSpaceIdentifier", "rootNodeIdentifier", "modifyTime"}},
            {QStringLiteral("t1_node"), {"identifier", "mapIdentifier", "nodeString", "subNodeIdentifiers"}}};
        QStringList rows;
        for (const auto &[table, columns] : tables) {
            // A fixed order keeps the comparison independent of the order in which rows were
            // written.
            PXResultSetPtr rs = db()->executeQuery(QStringLiteral("select * from %1 order by identifier").arg(table));
            while (rs && rs->next()) {
                QStringList cells;
                for (const QString &c : columns)
                    cells << rs->stringForColumn(c);
                // The table name leads each line, so the local node a gives a line that starts
                // "t1_node:a|f1|local a|".
                rows << table + ":" + cells.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

    // The local project "s1": root "f0" with the map "f1" (nodes r1 > a, a
    // with a picture) and the folder "fd" holding the map "f5".
    void storeLocalProject()
    {
        auto space = std::make_shared<PXWorkSpaceModel>();
        space->setShouldUpdateData(false);
        space->setIdentifier(QStringLiteral("s1"));
        // The qualified calls run the base class's setters, whatever the derived class may
        // override.
        space->PXSpaceBaseModel::setName(QStringLiteral("Local"));
        space->PXSpaceBaseModel::setRootFileIdentifier(QStringLiteral("f0"));
        // A fixed time in the models, so that a later save with the current time stands out in
        // storeRows.
        space->setModifyTime(QStringLiteral("2026-01-01 00:00:00.000"));
        // The type is 0 for a folder and 1 for a map, matching the forms the service hands out.
        // Only f0 is given no parent.
        auto file = [](const QString &id, const QString &name, quint64 type, const QString &parent) {
            auto m = std::make_shared<PXMapSqliteModel>();
            m->setShouldUpdateData(false);
            m->setIdentifier(id);
            m->setName(name);
            m->setType(type);
            m->setParentIdentifier(parent);
            m->setWorkSpaceIdentifier(QStringLiteral("s1"));
            m->setModifyTime(QStringLiteral("2026-01-01 00:00:00.000"));
            return m;
        };
        auto f0 = file("f0", "Root", 0, {});
        auto f1 = file("f1", "Map", 1, "f0");
        auto fd = file("fd", "Folder", 0, "f0");
        auto f5 = file("f5", "Inner", 1, "fd");
        // The identifiers and the models must name the same children in the same order: childIds
        // reads the stored identifiers, while the models form the tree in memory.
        f0->setChildsIdentifiers(QStringList{"f1", "fd"});
        f0->setChildFileModels({f1, fd});
        fd->setChildsIdentifiers(QStringList{"f5"});
        fd->setChildFileModels({f5});
        // Node text begins with "local ", the counterpart of the "cloud " in nodeForm.
        auto node = [](const QString &id, const QString &map, const QStringList &children) {
            auto n = std::make_shared<PXNodeSqliteModel>();
            n->setShouldUpdateData(false);
            n->setIdentifier(id);
            n->setMapIdentifier(map);
            n->setNodeString("local " + id);
            n->setSubNodeIdentifiers(children);
            return n;
        };
        auto r1 = node("r1", "f1", {"a"});
        auto a = node("a", "f1", {});
        r1->setSubNodeModels({a});
        // A map needs both the identifier of its root node and the node model itself, just as
        // folders need both for their children.
        f1->setRootNodeIdentifier("r1");
        f1->setRootNodeModel(r1);
        auto r5 = node("r5", "f5", {});
        f5->setRootNodeIdentifier("r5");
        f5->setRootNodeModel(r5);
        space->setRootFileModel(f0);
        // Only the project is passed to the save, so every file and node must already hang from
        // it. The single transaction stores the tree as a whole.
        PXSqliteModelManager::dataSaveinTransaction([&] { space->saveDataToLocal(ST_EDIT); });
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // r1 exists on both sides and a only here, so after a replacement one picture should
        // remain and the other should be gone.
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("r1")}) {
            const QString path = PXNodeBaseModel::imagePathWithIdentifier(id);
            // QImage::save does not create folders, so the path has to exist first.
            QDir().mkpath(QFileInfo(path).absolutePath());
            picture.save(path, "JPG");
        }
        // Runs after the save so that the manager's project list, which tests search by
        // identifier, includes the new project.
        manager()->initData();
    }

    // The cloud copy of "s1" (root f0: f1 with nodes r1 > b, f4 with r4;
    // folder fd: f6 with r6) and the cloud-only project "s9" (root g0: g1).
    void serveCloud()
    {
        service.putProject(paneltest::projectForm("s1", "f0", "Cloud s1"));
        // f4 stands between f1 and fd, so the order of f0's stored children shows whether the
        // cloud's list was taken over or a map was added to the local one.
        service.putFile(paneltest::fileForm("f0", "s1", {}, {"f1", "f4", "fd"}));
        // Same identifier and same name as the local map, which is what makes the download of f1 a
        // clash.
        service.putFile(paneltest::fileForm("f1", "s1", "f0", {}, "r1", "Map"));
        service.putFile(paneltest::fileForm("f4", "s1", "f0", {}, "r4"));
        // The cloud folder holds f6 and the local one f5, so tests can see whether children are
        // merged.
        service.putFile(paneltest::fileForm("fd", "s1", "f0", {"f6"}));
        service.putFile(paneltest::fileForm("f6", "s1", "fd", {}, "r6"));
        service.putNode(paneltest::nodeForm("r1", "f1", {"b"}));
        // b is unknown to the store and a is unknown to the cloud; the node lists of f1 therefore
        // show which copy was kept.
        service.putNode(paneltest::nodeForm("b", "f1", {}, "r1"));
        service.putNode(paneltest::nodeForm("r4", "f4"));
        service.putNode(paneltest::nodeForm("r6", "f6"));
        // s9 is never stored locally, so its maps have no folder to land in.
        service.putProject(paneltest::projectForm("s9", "g0"));
        service.putFile(paneltest::fileForm("g0", "s9", {}, {"g1"}));
        service.putFile(paneltest::fileForm("g1", "s9", "g0", {}, "q1"));
        service.putNode(paneltest::nodeForm("q1", "g1"));
    }

    // The owner's list request and its initData.
    void loadCloudList(const QString &openID = QStringLiteral("s1"))
    {
        QString state;
        cloud.requestProjectGzipInfo({}, [&](const QString &s, const std::optional<QJsonObject> &) { state = s; });
        // The state stays empty until the reply arrives, so the wait covers every outcome and not
        // just success.
        ASSERT_TRUE(Loopback::waitUntil([&] { return !state.isEmpty(); }));
        // For another state the captured log lines are reported first, because the assertion below
        // leaves this function at once.
        if (state != QLatin1String("200"))
            for (const QString &line : cloudtest::capturedLog())
                ADD_FAILURE() << line.toStdString();
        ASSERT_EQ(state, QStringLiteral("200"));
        // The project to open is set before initData, which builds the rows for it.
        panel->setOpenID(openID);
        panel->initData();
    }

    // The row of the tree item whose model has the identifier (expanding
    // folders on the way), as a right-click would leave it.
    int rightClick(const QString &id)
    {
        // Opening a folder adds rows below it, and rowCount is read afresh at each step, so the
        // children are usually met in the same pass. Further passes catch rows that appear later,
        // and the fourth is the limit.
        for (int round = 0; round < 4; ++round)
            for (int r = 0; r < panel->rowCount(); ++r) {
                const auto item = panel->itemAtRow(r);
                if (item && item->nodeModel() && item->nodeModel()->identifier() == id) {
                    // The selection is what the panel's menu and download action work on; the
                    // returned row serves callers that ask for the menu.
                    panel->setRightSelectedIndex(r);
                    return r;
                }
                if (item && item->type() == PXTreeNode::Folder)
                    panel->openItemWithIndex(r);
            }
        // This marks the test as failed but does not stop it, so callers go on with -1.
        ADD_FAILURE() << "no row for " << id.toStdString();
        return -1;
    }

    bool waitForCall(const QString &prefix, int timeoutMs = 5000)
    {
        // Any recorded call may match, including an old one, so a test that waits twice for the
        // same prefix has to clear the list in between. The result is false when the time runs
        // out.
        return Loopback::waitUntil(
            [&] {
                for (const QString &c : std::as_const(calls))
                    if (c.startsWith(prefix))
                        return true;
                return false;
            },
            timeoutMs);
    }

    void answerAlert(qint64 answer)
    {
        ASSERT_FALSE(alertDone.isEmpty());
        // All three entries are taken out before the callback runs, since the callback may present
        // another alert, which must then be first in the lists.
        auto done = alertDone.takeFirst();
        Alert *alert = alerts.takeFirst();
        alertViews.takeFirst();
        done(answer);
        // The alert is deleted only after its callback has returned, so the callback can still use
        // it. Pointers a test took from the list are invalid from here on.
        delete alert;
    }
    void answerSheet(qint64 answer)
    {
        ASSERT_FALSE(sheetDone.isEmpty());
        // Removed before the callback runs: continuing a project download presents the progress
        // sheet from inside it, and that sheet must become the first.
        auto done = sheetDone.takeFirst();
        sheets.takeFirst();
        done(answer);
    }

    static QString L(const char *key, const char *table, const char *fallback = "")
    {
        // Tests compare with the text looked up by key, so they do not depend on one language's
        // wording.
        return Bundle::localizedString(QString::fromUtf8(key), QString::fromUtf8(table), QString::fromUtf8(fallback));
    }

    // One object is shared by all tests of the process, which is why both SetUp and TearDown empty
    // it.
    PXCloudCacheManager &cloud = *PXCloudCacheManager::shared();
    std::unique_ptr<PXUserInfoView> panel;
    // In the order the delegate calls arrived; tests compare the whole list, so an extra or
    // missing call fails them.
    QStringList calls;
    // Runs in step with sheetDone, oldest first.
    QList<Alert *> sheets;
    QList<std::function<void(qint64)>> sheetDone;
    // Runs in step with alertViews and alertDone; adding to or taking from one of the three means
    // doing the same to the others.
    QList<Alert *> alerts;
    QList<QWidget *> alertViews;
    QList<std::function<void(qint64)>> alertDone;

private:
    // Deletes the folder and the store in it when the fixture is destroyed, which is after
    // TearDown has released the manager.
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_previousHome;
    std::chrono::milliseconds m_timeout{};
};
