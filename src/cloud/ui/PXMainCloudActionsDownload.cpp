// The window's downloads into the local store: the projects of the cloud
// list chosen in the sync sheet, and the projects of the old iCloud records
// read page by page and written row by row.
#include "cloud/ui/PXMainCloudActions.h"

#include "cloud/CloudRecordSource.h"
#include "cloud/PXCloudKitManager.h"
#include "cloud/PXServiceDownloadData.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/ui/PXCloudSyncController.h"
#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "store/PXStoreSupport.h"

#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace {

// Texts come from the PXLocalize table unless a caller names another; the expired-login text lives
// in PXLocalize1_5 and the buttons of the iCloud choice in Localize.
QString trDownload(const QString &key, const QString &table = QStringLiteral("PXLocalize"), const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

const QString kTransferCategory = QStringLiteral("iCloud传输操作");

void logTransfer(const QString &action)
{
    PXTrackerSink::logEventWithCategory(kTransferCategory, action);
}

// Row n must show the name of record n, because the download code uses a ticked row directly as an
// index into the records. Callers therefore give up on an unnamed record instead of skipping it,
// which would shift every later row.
PXAlertListView *makeList(const QStringList &names)
{
    PXAlertListView *list = PXAlertListView::alertListView();
    list->setFixedSize(300, 200);
    list->setItems(names);
    return list;
}

// A set promises no order, so the rows are sorted and projects are handled from top to bottom:
// ticks 4, 0, 2 give 0, 2, 4. A null list, as when the guarded pointer has cleared, gives no rows,
// which callers treat as nothing chosen.
QList<qint64> tickedRows(const PXAlertListView *list)
{
    QList<qint64> rows = list ? list->selectIndexSet().values() : QList<qint64>();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// One download run: its progress sheet and its success flag, shared by
// the run's callbacks. The flag is read and written on the main thread;
// the count of outstanding record fetches on any thread.
struct DownloadRun
{
    QPointer<Alert> sheet;
    bool succeeded = true;
    // Used only by the iCloud run, which starts many fetches. The sync sheet's download is a
    // single request and leaves this at 0.
    std::atomic<int> outstanding{0};
};
using DownloadRunPtr = std::shared_ptr<DownloadRun>;

// Closing the sheet with OK after a success records it and re-reads the
// project list.
std::function<void(qint64)> closingOf(const DownloadRunPtr &run, std::function<void()> refresh)
{
    // The lambda keeps the run alive until the sheet is answered. It looks up the sheet at that
    // moment, since this function is called before the sheet exists and the caller stores it in
    // the run afterwards.
    return [run, refresh](qint64) {
        if (run->sheet)
            run->sheet->deleteLater();
        // After a failure the sheet just goes away: no success is logged and the project list is
        // not read again.
        if (!run->succeeded)
            return;
        logTransfer(QStringLiteral("iCloud下载数据成功"));
        // The window may leave this hook unset, and calling an empty std::function throws.
        if (refresh)
            refresh();
    };
}

} // namespace

// ---- cloud projects ----------------------------------------------------------------

void PXMainCloudActions::iCloudDownloadAction()
{
    QPointer<PXMainCloudActions> self(this);
    const auto download = [self] {
        if (self)
            self->cloudDownload();
    };
    // The same lambda serves as the immediate work and as the action left for after sign-in. The
    // guarded pointer matters for the second case, where this object may be gone by the time the
    // user has signed in.
    signInGate(download, download, false, true);
}

void PXMainCloudActions::cloudDownload()
{
    QPointer<PXMainCloudActions> self(this);
    // The state is not looked at: the list decides.
    PXServiceSessionUtil::defaultUtil()->requestProjectListFromServerWithCompletion([self](const QString &,
                                                                                             const QJsonValue &list) {
        if (!self)
            return;
        // Only an answer that is no array ends here. An empty array goes on and opens the sheet
        // with an empty list, so the sheet's iCloud choice can still be reached.
        if (!list.isArray()) {
            self->showMessageAlert(trDownload(QStringLiteral("no_data")));
            return;
        }
        const QJsonArray records = list.toArray();
        QStringList names;
        for (const QJsonValue &element : records) {
            // An element that is no object is treated like one without a name. A single such
            // element refuses the whole list: with three records and the second unnamed, no sheet
            // appears.
            const QString name = element.isObject() ? element.toObject().value(QStringLiteral("name")).toString() : QString();
            if (name.isEmpty()) {
                logTransfer(QStringLiteral("iCloud下载数据失败"));
                self->showMessageAlert(trDownload(QStringLiteral("abnormal_data")));
                return;
            }
            names.append(name);
        }
        auto *sync = new PXCloudSyncController();
        sync->setDownloadMode(true);
        sync->resize(510, 397);
        PXAlertListView *listView = makeList(names);
        sync->setListView(listView);
        self->m_syncController = sync;
        QPointer<PXAlertListView> listRef(listView);
        QPointer<PXCloudSyncController> syncRef(sync);
        // The records are captured by value, so the rows ticked later still index the same array
        // the list was built from. A code other than the two tested only closes the sheet.
        sync->setCompletion([self, listRef, syncRef, records](int code) {
            // The ticked download is called directly, while the list still exists and its ticks
            // can be read. The iCloud download waits for the next pass of the event loop, so its
            // progress sheet comes up after this one is hidden.
            if (self && code == PXCloudSyncController::kDone)
                self->downloadingWithContentView(listRef, records);
            else if (self && code == PXCloudSyncController::kICloud)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->iCloudDownload();
                });
            // This runs inside the sheet's own callback, so the sheet is hidden now and deleted
            // later; deleting it here would destroy an object still in use.
            if (syncRef) {
                syncRef->hide();
                syncRef->deleteLater();
            }
        });
        self->m_syncPresenter(sync, self->mainWindow());
    });
}

// Turns the ticked rows into project identifiers, asks the service for all of them in one request,
// and reports the result on one progress sheet. With nothing ticked it returns before the store is
// even asked whether it accepts edits.
void PXMainCloudActions::downloadingWithContentView(PXAlertListView *listView, const QJsonArray &spaceRecords)
{
    const QList<qint64> rows = tickedRows(listView);
    // The ticked projects are written into the local store: refused where
    // nothing can be saved.
    if (rows.isEmpty() || PXStore::refuseEdit())
        return;
    auto run = std::make_shared<DownloadRun>();
    run->sheet = showProgressSheet(trDownload(QStringLiteral("Downloading_data")), this, closingOf(run, m_window.refreshData));

    QStringList identifiers;
    for (qint64 row : rows) {
        // A row out of range, an element that is no object, and an identifier that is missing or
        // no string all come out as an empty string here, so the one test below covers them.
        const QString identifier = spaceRecords.at(row).toObject().value(QStringLiteral("identifier")).toString();
        if (identifier.isEmpty()) {
            // A project the service named without an identifier: nothing to ask for.
            run->succeeded = false;
            // The request goes out only after this loop, so one bad identifier means that nothing
            // is downloaded, not even the projects before it.
            endProgressSheet(run->sheet, trDownload(QStringLiteral("abnormal_data")));
            return;
        }
        identifiers.append(identifier);
    }
    PXServiceSessionUtil::defaultUtil()->downloadProjectWithIdentifiers(
        identifiers, [run](const std::optional<QJsonObject> &data, const QString &state) {
            QString message;
            // State "200" alone is not enough: with an empty object the code falls to the last
            // branch and, as the state is none of the expired-login ones, reports "Download
            // Failed".
            if (state == QLatin1String("200") && data && !data->isEmpty()) {
                // All rows in one transaction; a failed save keeps nothing.
                if (PXServiceDownloadData::fromJson(*data)->saveDataToLocal()) {
                    PXAnalytics::RecordEvent(QStringLiteral("从云端下载-成功状态"));
                    run->succeeded = true;
                    message = trDownload(QStringLiteral("Download Completed"));
                } else {
                    run->succeeded = false;
                    message = trDownload(QStringLiteral("Download Failed"));
                }
            } else {
                run->succeeded = false;
                message = state == QLatin1String("204") || state == QLatin1String("205") || state == QLatin1String("206")
                              ? trDownload(QStringLiteral("plexora.login expired"), QStringLiteral("PXLocalize1_5"),
                                  QStringLiteral("Login has expired, please log in again!"))
                              : trDownload(QStringLiteral("Download Failed"));
            }
            // The flag is settled before this is posted. The sheet's OK appears only when it ends,
            // so the closing callback sees the final result.
            runOnMainAsync([run, message] { endProgressSheet(run->sheet, message); });
        });
}

// ---- iCloud records ----------------------------------------------------------------

void PXMainCloudActions::iCloudDownload()
{
    // The exchange tests and claims the flag in one step, so two calls cannot both get past it.
    // The later one returns without showing a sheet.
    if (m_inSync->exchange(true))
        return;
    // The closing callback has to exist before the sheet does, so it reads the sheet through this
    // shared holder, filled in right after. No DownloadRun is needed yet, as this stage only
    // fetches the list to choose from.
    auto sheetRef = std::make_shared<QPointer<Alert>>();
    Alert *sheet = showProgressSheet(trDownload(QStringLiteral("Downloading_data")), this, [sheetRef](qint64) {
        if (*sheetRef)
            (*sheetRef)->deleteLater();
    });
    *sheetRef = sheet;
    PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("点击iCloud同步按钮"));

    QPointer<PXMainCloudActions> self(this);
    QPointer<Alert> first(sheet);
    // The handler holds the flag itself, so it can reset it from another thread, and even after
    // this object is gone.
    const auto inSync = m_inSync;
    const std::shared_ptr<CloudRecordSource> source = PXCloudKitManager::privateCloudDatabase();
    const bool onThisSystem = source && source->isAvailableOnThisSystem();
    PXCloudKitManager::connectiCloudWithComplitionHandler([self, first, inSync, onThisSystem](int status, const std::optional<CloudError> &) {
        // Reset on success and failure alike, otherwise later calls would return at once. The flag
        // thus covers the connection check, not the fetches that follow it.
        inSync->store(false);
        if (status == 1) {
            PXCloudKitManager::fetchAllProjectWithCompletionHandler(
                [self, first](const std::optional<QList<CloudRecord>> &records, const std::optional<CloudError> &error) {
                    const std::optional<QString> description =
                        error ? std::optional<QString>(error->description) : std::nullopt;
                    // Sheets belong to the main thread, and this object may disappear before the
                    // posted call runs, so it is checked there and not here.
                    runOnMainAsync([self, first, records, description] {
                        if (self)
                            self->iCloudProjectsArrived(records, description, first);
                    });
                });
            return;
        }
        // No account where iCloud exists asks the user to sign in; where it
        // does not exist at all, signing in cannot help.
        const QString message = !onThisSystem ? trDownload(QStringLiteral("icloud_not_available"), QStringLiteral("PXLocalize"),
                                                  QStringLiteral("iCloud is not available on this system."))
                                : status == 3 ? trDownload(QStringLiteral("icloud_open"))
                                              : trDownload(QStringLiteral("unknown_error"));
        runOnMainAsync([first, message] { endProgressSheet(first, message); });
    });
}

void PXMainCloudActions::iCloudProjectsArrived(const std::optional<QList<CloudRecord>> &records,
                                               const std::optional<QString> &error, QPointer<Alert> sheet)
{
    if (error) {
        endProgressSheet(sheet, QStringLiteral("%1:%2").arg(trDownload(QStringLiteral("unknown_error")), *error));
        return;
    }
    if (!records || records->isEmpty()) {
        endProgressSheet(sheet, trDownload(QStringLiteral("no_data")));
        return;
    }
    // The exits above put their message on the progress sheet, so it is dismissed only now. From
    // here on, an error needs an alert of its own.
    dismissSheet(sheet);
    QStringList names;
    for (const CloudRecord &record : *records) {
        const QString name = record.text(QStringLiteral("name")).value_or(QString());
        if (name.isEmpty()) {
            logTransfer(QStringLiteral("iCloud下载数据失败"));
            showMessageAlert(trDownload(QStringLiteral("abnormal_data")));
            return;
        }
        names.append(name);
    }
    auto *choice = new Alert(this);
    // Buttons answer by position, and iCloudChoiceMade takes the first one as the go-ahead, so the
    // order of these two calls matters.
    choice->addButtonWithTitle(trDownload(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    choice->addButtonWithTitle(trDownload(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    choice->setMessageText(trDownload(QStringLiteral("select_to_download")));
    choice->setInformativeText(trDownload(QStringLiteral("careful_cover")));
    PXAlertListView *list = makeList(names);
    choice->setAccessoryView(list);
    choice->layout();
    QPointer<PXMainCloudActions> self(this);
    QPointer<Alert> ref(choice);
    QPointer<PXAlertListView> listRef(list);
    // The answer arrives after this function has returned, when the referenced records may be
    // gone, so the callback gets its own copy.
    const QList<CloudRecord> all = *records;
    // The choice is handled before the alert is deleted, because the ticks are read from the list
    // inside it.
    m_presenter(choice, m_window.sheetWindow, [self, ref, listRef, all](qint64 answer) {
        if (self)
            self->iCloudChoiceMade(answer, listRef, all);
        if (ref)
            ref->deleteLater();
    });
}

namespace {

// A row that could not be written: the run ends with "abnormal_data" and
// keeps its fetch counted, so it never completes.
void failRun(const DownloadRunPtr &run)
{
    // Nothing here stops fetches already under way. They go on and return their own counts, but
    // the count kept by the failed one holds the total above zero.
    runOnMainAsync([run] {
        logTransfer(QStringLiteral("iCloud下载数据失败"));
        run->succeeded = false;
        PXMainCloudActions::endProgressSheet(run->sheet, trDownload(QStringLiteral("abnormal_data")));
    });
}

// One fetch fewer; the last one completes the run.
void release(const DownloadRunPtr &run)
{
    // fetch_sub returns the value before the subtraction, so 1 means the count has just reached
    // zero. If two callbacks finish at a count of 2, one gets 2 and leaves, the other gets 1 and
    // completes the run.
    if (run->outstanding.fetch_sub(1) != 1)
        return;
    runOnMainAsync([run] {
        run->succeeded = true;
        PXMainCloudActions::endProgressSheet(run->sheet, trDownload(QStringLiteral("Download Completed")));
    });
}

// The caller must have added one count for this fetch beforehand. It is given back once every node
// is written, which includes a map without nodes.
void fetchNodes(const DownloadRunPtr &run, const QString &mapIdentifier)
{
    PXCloudKitManager::fetchAllNodeWithFileID(
        mapIdentifier, [run](const std::optional<QList<CloudRecord>> &records, const std::optional<CloudError> &) {
            // A failed query counts as no records.
            for (const CloudRecord &node : records.value_or(QList<CloudRecord>())) {
                if (!PXCloudKitManager::updateNodeModelWithCloudRecord(node)) {
                    failRun(run);
                    return;
                }
            }
            release(run);
        });
}

// Needs a count taken by the caller, like fetchNodes. For one project with two maps the count goes
// from 1 to 2 for the project and to 4 for the maps; the release here, the one in iCloudChoiceMade
// and the two node fetches bring it to 0.
void fetchMaps(const DownloadRunPtr &run, const QString &projectIdentifier)
{
    PXCloudKitManager::fetchAllFileWithProjectID(
        projectIdentifier, [run](const std::optional<QList<CloudRecord>> &records, const std::optional<CloudError> &) {
            for (const CloudRecord &map : records.value_or(QList<CloudRecord>())) {
                if (!PXCloudKitManager::updateMapModelWithCloudRecord(map)) {
                    failRun(run);
                    return;
                }
                // Counted before the fetch starts; counted afterwards, a quick answer could bring
                // the total to zero while maps are still waiting.
                run->outstanding.fetch_add(1);
                fetchNodes(run, map.text(QStringLiteral("identifier")).value_or(QString()));
            }
            release(run);
        });
}

} // namespace

void PXMainCloudActions::iCloudChoiceMade(qint64 answer, PXAlertListView *list, const QList<CloudRecord> &records)
{
    // Any answer but the first button counts as a cancel and is logged as one. Confirming with
    // nothing ticked ends quietly a few lines below.
    if (answer != Alert::kFirstButtonReturn) {
        logTransfer(QStringLiteral("取消操作"));
        return;
    }
    const QList<qint64> rows = tickedRows(list);
    if (rows.isEmpty())
        return;
    auto run = std::make_shared<DownloadRun>();
    run->sheet = showProgressSheet(trDownload(QStringLiteral("Downloading_data")), this, closingOf(run, m_window.refreshData));
    // The run holds one count of its own until every chosen project has
    // started its fetch, so it cannot complete between two projects, and
    // a project that cannot be written keeps it from completing at all.
    run->outstanding.store(1);
    for (qint64 row : rows) {
        const CloudRecord &project = records.at(row);
        // The project's own row is written before its maps are asked for, just as each map is
        // written before its nodes.
        if (!PXCloudKitManager::updateWorkSpaceModelWithCloudRecord(project)) {
            logTransfer(QStringLiteral("iCloud下载数据失败"));
            run->succeeded = false;
            endProgressSheet(run->sheet, trDownload(QStringLiteral("abnormal_data")));
            // Leaves without releasing the run's own count. An earlier project's last release then
            // takes the total from 2 to 1, sees 2, and does not report completion over the error.
            return;
        }
        run->outstanding.fetch_add(1);
        fetchMaps(run, project.text(QStringLiteral("identifier")).value_or(QString()));
    }
    // Gives back the run's own count. If every fetch has already finished, this call is the one
    // that completes the run.
    release(run);
}
