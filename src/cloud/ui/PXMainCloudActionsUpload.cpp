// The window's uploads: whole projects chosen from the local project list
// (toolbar), and the changed maps of the window's project (file tree).
#include "cloud/ui/PXMainCloudActions.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXServiceTimeInfoData.h"
#include "cloud/ui/AccountLook.h"
#include "common/PXAnalytics.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXSpaceBaseModel.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QPushButton>

namespace {

QString trUpload(const QString &key, const QString &table, const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

QString uploadingText()
{
    return trUpload(QStringLiteral("uploading..."), QStringLiteral("PXLocalize1_5"), QStringLiteral("uploading..."));
}

QString processingText()
{
    return trUpload(QStringLiteral("cloudIsProcessing"), QStringLiteral("PXLocalize1_6"),
             QStringLiteral("The cloud is processing, please wait."));
}

QString successText()
{
    return trUpload(QStringLiteral("Successful upload"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Successful upload"));
}

QString networkText()
{
    return AccountLook::networkFailureText();
}

// These three codes form one group: both upload paths answer them with the same log-in-again text.
// The meaning belongs to this service reply only; the set-password window reads "204" as an e-mail
// that is already registered.
bool loginExpired(const QString &state)
{
    return state == QLatin1String("204") || state == QLatin1String("205") || state == QLatin1String("206");
}

QString loginExpiredText()
{
    return trUpload(QStringLiteral("plexora.login expired"), QStringLiteral("PXLocalize1_5"),
             QStringLiteral("Login has expired, please log in again!"));
}

// A message change on a sheet that may be showing.
void setMessage(Alert *alert, const QString &text)
{
    // A null alert is accepted, so callers may pass a lookup result straight in.
    if (!alert)
        return;
    alert->setMessageText(text);
    // The layout runs again after each text change, because the new message can be longer or
    // shorter than the one the sheet was laid out for.
    alert->layout();
}

// Copies the store's list of shared pointers, so the caller works on a fixed list whose projects
// stay alive even if the store's own list changes later.
QList<PXWorkSpaceModelPtr> storeProjects()
{
    const auto &list = PXSqliteModelManager::shareManager()->spaceModels();
    return QList<PXWorkSpaceModelPtr>(list.begin(), list.end());
}

} // namespace

// ---- whole projects (toolbar) ------------------------------------------------------

void PXMainCloudActions::iCloudUploadAction()
{
    // The gate may call back after a sign-in has taken its time, so the window is held weakly and
    // looked up again when the upload is due.
    QPointer<PXMainCloudActions> self(this);
    const auto upload = [self] {
        if (self)
            self->cloudUpload();
    };
    signInGate(upload, upload, false, true);
}

// Runs in three stages: a sheet to tick projects, a progress sheet, then the service call whose
// state picks the closing message. Each stage starts from the callback of the one before it, so
// nothing here blocks.
void PXMainCloudActions::cloudUpload()
{
    // A list source set on the window wins over the local store. The result is captured by the
    // sheet's callback, because the ticked row numbers only make sense against this very list.
    const QList<PXWorkSpaceModelPtr> projects = m_window.projects ? m_window.projects() : storeProjects();
    auto *alert = new Alert(this);
    alert->addButtonWithTitle(trUpload(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(trUpload(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setMessageText(trUpload(QStringLiteral("select_to_upload"), QStringLiteral("PXLocalize")));
    alert->setInformativeText(trUpload(QStringLiteral("careful_cover"), QStringLiteral("PXLocalize")));
    PXAlertListView *list = PXAlertListView::alertListView();
    list->setFixedSize(300, 200);
    QStringList names;
    // A null project still adds an empty name. That keeps row numbers equal to list positions:
    // with [A, null, B], B is row 2 in both, and skipping the null would make a tick on B point at
    // the wrong entry.
    for (const PXWorkSpaceModelPtr &project : projects)
        names.append(project ? project->name() : QString());
    list->setItems(names);
    alert->setAccessoryView(list);
    alert->layout();

    QPointer<PXMainCloudActions> self(this);
    QPointer<Alert> ref(alert);
    QPointer<PXAlertListView> listRef(list);
    m_presenter(alert, m_window.sheetWindow, [self, ref, listRef, projects](qint64 answer) {
        QList<std::shared_ptr<PXSpaceBaseModel>> chosen;
        // The rows are read before the alert is disposed of below, since the list is its accessory
        // view. Any answer but the first button leaves the choice empty.
        if (answer == Alert::kFirstButtonReturn && listRef) {
            const QSet<qint64> rows = listRef->selectIndexSet();
            // Walking the projects rather than the set gives list order, whatever order the rows
            // were ticked in; a ticked null project is dropped here.
            for (qsizetype i = 0; i < projects.size(); ++i)
                if (rows.contains(i) && projects.at(i))
                    chosen.append(projects.at(i));
        }
        // Deletion is deferred because this code runs inside the alert's own callback.
        if (ref)
            ref->deleteLater();
        // No window or nothing ticked ends here, before a progress sheet appears or a request is
        // made.
        if (!self || chosen.isEmpty())
            return;

        // The run owns its sheet; closing it does nothing further.
        auto sheetRef = std::make_shared<QPointer<Alert>>();
        // The close callback needs the sheet that this same call returns, so it captures a shared
        // holder that is filled on the next statement. Until then the holder is null and the
        // callback does nothing.
        Alert *sheet = self->showProgressSheet(uploadingText(), self, [sheetRef](qint64) {
            if (*sheetRef)
                (*sheetRef)->deleteLater();
        });
        *sheetRef = sheet;
        QPointer<Alert> progress(sheet);
        // The reply captures only the progress sheet, not the window: the result is still recorded
        // when the window has gone, and the message is shown only if the sheet survives.
        PXServiceSessionUtil::defaultUtil()->uploadProjectsWithSpaceModels(chosen, [progress](const QString &state) {
            QString message;
            if (state == QLatin1String("200")) {
                PXAnalytics::RecordEvent(QStringLiteral("上传到云端-成功状态"));
                message = successText();
            } else {
                // For example "205" gives the log-in-again text, while "500" or an empty state
                // gives the network text.
                message = loginExpired(state) ? loginExpiredText() : networkText();
                PXAnalytics::RecordEvent(QStringLiteral("上传到云端-失败状态"));
            }
            // The sheet is touched on the main thread only, and checked there rather than here, as
            // it may be destroyed before the queued call runs.
            runOnMainAsync([progress, message] {
                if (progress)
                    endProgressSheet(progress, message);
            });
        });
    });
}

// ---- changed maps (file tree) ------------------------------------------------------

void PXMainCloudActions::uploadProject(const std::function<void()> &uploadFile)
{
    // Like the toolbar's, the pending upload runs at one sign-in only.
    signInGate(uploadFile, uploadFile, false, true);
}

// Uploads the changed maps of one project. It first asks the service for that project's file
// information, then hands the reply to an object that compares it with the local project and
// uploads the differences. The caller's slot holds the current progress sheet, so the caller and
// this method work on the same one.
void PXMainCloudActions::uploadFile(const std::shared_ptr<PXTreeNode> &target, const PXWorkSpaceModelPtr &project,
                                    const UploadSheetSlot &slot)
{
    QObject *owner = slot.owner ? slot.owner.data() : this;
    // The old alert must be fetched before the slot is given the new one, otherwise it could no
    // longer be found for disposal.
    Alert *previous = slot.get ? slot.get() : nullptr;
    auto *alert = new Alert(owner);
    if (slot.set)
        slot.set(alert);
    // A previous alert that still has a sheet is left alone; only one without a sheet is deleted.
    if (previous && previous != alert && !previous->sheet())
        previous->deleteLater();

    const PXMapModelPtr model = target ? target->nodeModel() : nullptr;
    const QString spaceIdentifier = model ? model->workSpaceIdentifier() : QString();
    // A null target, a node without a model and a model without a project identifier all end up
    // here with an empty string. Without the identifier there is nothing to ask the service about,
    // so a notice is shown and no request is sent.
    if (spaceIdentifier.isEmpty()) {
        auto *failed = new Alert(this);
        failed->addButtonWithTitle(trUpload(QStringLiteral("Cancel"), QStringLiteral("Localize")));
        failed->setMessageText(trUpload(QStringLiteral("family.album.load data failed"), QStringLiteral("Localize")));
        failed->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
        failed->setAlertStyle(Alert::Style::Informational);
        failed->layout();
        QPointer<Alert> ref(failed);
        m_presenter(failed, mainWindow(), [ref](qint64) {
            if (ref)
                ref->deleteLater();
        });
        return;
    }

    alert->setMessageText(uploadingText());
    alert->addButtonWithTitle(trUpload(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->showSpinner();
    // The sheet stays with the file commands after it closes.
    m_presenter(alert, mainWindow(), [](qint64) {});

    QPointer<PXMainCloudActions> self(this);
    QPointer<Alert> progress(alert);
    // The getter is copied because the slot is only a reference, while the callbacks below run
    // after this method has returned.
    const auto get = slot.get;
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    util->requestProjectGzipInfo(
        {spaceIdentifier}, [self, progress, get, project](const QString &state, const std::optional<QJsonObject> &reply) {
            // A reply counts only with state "200" and a non-empty object; "200" with no object or
            // an empty one is handled as a failure.
            if (state != QLatin1String("200") || !reply || reply->isEmpty()) {
                // Checked in order: "206" gives the log-in-again text, "207" the bare word, the
                // rest the network text. A "200" that arrives with an empty reply therefore also
                // shows the network text.
                const QString message = loginExpired(state)         ? loginExpiredText()
                                        : state == QLatin1String("207") ? QStringLiteral("error")
                                                                         : networkText();
                runOnMainAsync([progress, message] {
                    if (progress)
                        endProgressSheet(progress, message);
                });
                return;
            }
            const std::shared_ptr<PXServiceTimeInfoData> info = PXServiceTimeInfoData::fromJson(*reply);
            info->uploadDifferentFileInLocalSpace(
                project,
                [self, get](qint64 finished, qint64 total) {
                    runOnMainAsync([self, get, finished, total] {
                        // The sheet is looked up at each step instead of being captured, so
                        // progress goes to whichever sheet the slot holds at that moment. Without
                        // a getter or a sheet the step is dropped.
                        Alert *current = get ? get() : nullptr;
                        if (!current)
                            return;
                        // With the fallback text, 3 of 10 reads "uploading image...  :3/10". At 10
                        // of 10 the count gives way to the processing text, as the service still
                        // has work to do; 0 of 0 takes that branch too.
                        const QString text =
                            finished == total
                                ? QStringLiteral("%1").arg(processingText())
                                : QStringLiteral("%1  :%2/%3")
                                      .arg(trUpload(QStringLiteral("uploading image..."), QStringLiteral("PXLocalize1_5"),
                                             QStringLiteral("uploading image...")))
                                      .arg(finished)
                                      .arg(total);
                        setMessage(current, text);
                        // The sheet's text changes even when the window has gone; only the signal
                        // needs the window.
                        if (self)
                            emit self->uploadImageProgressShown(text);
                    });
                },
                [self, progress](bool ok) {
                    runOnMainAsync([self, progress, ok] {
                        PXAnalytics::RecordEvent(ok ? QStringLiteral("上传到云端-成功状态")
                                                    : QStringLiteral("上传到云端-失败状态"));
                        // The cloud list is reloaded after a failure as well as after a success,
                        // and before the sheet gets its final message.
                        if (self)
                            self->loadCloudListData();
                        if (progress)
                            endProgressSheet(progress, ok ? successText() : networkText());
                    });
                });
        });
}
