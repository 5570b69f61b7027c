// Import of a ".plexora" document or an XMind file into the project.

#include "projects/PXMainControllerEvent.h"
#include "projects/PXXMindImportTask.h"

#include "common/PXLogTextModel.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/WidgetResources.h"
#include "documents/PXJsonMapper.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipPath.h"
#include "documents/compat/PXXMindImport.h"
#include "platform/NotificationCenter.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

namespace {

// Turns a chosen document into a stored map and hangs it in the project's file tree. A path comes
// from the file chooser or straight into importFileAtPath, and its suffix picks one of two routes.
// An XMind file goes to a task that reports back through a callback, while a Plexora file is
// unpacked, mapped from JSON and saved before the call returns. Both routes end in finishImport,
// which needs the map already saved, since it only places it in the tree or reports the failure.
const QString kImportCategory = QStringLiteral("导入文件操作");

} // namespace

// Asks for one file and hands its path to importFileAtPath. The callback holds the controller
// weakly, because it may be destroyed while the chooser is open. An empty path means the user
// cancelled and is only logged.
void PXMainControllerEvent::importFile()
{
    PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("右键导入文件"));
    if (!m_viewController || PXStore::refuseEdit())
        return;
    QPointer<PXMainControllerEvent> self(this);
    fileChooser()(m_viewController->projectWindowView()->window(), false, QString(),
                  {QStringLiteral("Plexora, XMind (*.plexora *.xmind *.PLEXORA *.XMIND)")}, [self](const QString &path) {
                      if (!self)
                          return;
                      if (path.isEmpty()) {
                          PXTrackerSink::logEventWithCategory(kImportCategory, QStringLiteral("取消操作"));
                          return;
                      }
                      self->importFileAtPath(path);
                  });
}

// Imports one file, picking the reader by suffix, so "Plan.v2.XMIND" counts as "xmind". Another
// suffix skips both branches, leaves the map null and ends in finishImport as a failure with an
// empty reason.
void PXMainControllerEvent::importFileAtPath(const QString &path)
{
    // Asked again here, because editing may have become refused while the chooser was open.
    if (PXStore::refuseEdit())
        return;
    // The kind comes from the file's suffix, whatever case it is in.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool xmind = suffix == QLatin1String("xmind");
    const bool plexora = suffix == QLatin1String("plexora");
    PXLogTextModel *log = PXLogTextModel::sharedLogTextModel();
    PXMapModelPtr built;
    QString reason;
    // Whether the window's progress sheet showed the failure and its reason.
    bool shownBySheet = false;
    PXZipPath staging;
    PXZipPath::Scope scope(&staging);
    if (xmind) {
        // Read and converted between the window's events, with a progress
        // box and Cancel; one import at a time per window.
        if (m_xmindImport && m_xmindImport->running())
            return;
        // The task's callback can outlive this call, so it captures a weak pointer and the path by
        // value, never the locals of this function.
        QPointer<PXMainControllerEvent> self(this);
        QWidget *window = m_viewController ? m_viewController->projectWindowView()->window() : nullptr;
        // The first callback stores the map and returns whether the transaction succeeded. The
        // second receives the outcome: a map, or a reason for failure, or the cancelled flag.
        auto *task = new PXXMindImportTask(
            window, path, QFileInfo(path).completeBaseName(),
            [](const PXMapModelPtr &map) {
                // Nothing of a map that could not be stored whole is kept.
                return PXSqliteModelManager::dataSaveinTransactionChecked([&]() { map->saveDataToLocal(ST_UNKNOWN); });
            },
            [self, path](const PXMapModelPtr &map, const QString &why, bool cancelled) {
                // Released through deleteLater, since the task may still be running the code that
                // made this call. This happens before the cancelled check, so a cancelled task is
                // released too, but it shows no alert and adds no map.
                if (self && self->m_xmindImport)
                    self->m_xmindImport->deleteLater();
                if (!self || cancelled)
                    return;
                self->finishImport(map, true, why.isEmpty() ? why : PXWorkSpaceDocument::failureTextForFile(path, why));
            },
            this);
        m_xmindImport = task;
        task->start();
        return;
    } else if (plexora) {
        log->logInfoText(QStringLiteral("start unzip"));
        const QVariant controller = QVariant::fromValue<QObject *>(parent());
        auto &center = NotificationCenter::defaultCenter();
        // Each start notification must be matched by one finish. The branches below call the
        // finish lambda exactly once on each path, so a new early exit here has to call it as
        // well.
        center.postNotification(PXWorkSpaceDocument::kImportStart,
                                QVariantMap{{PXWorkSpaceDocument::kControllerKey, controller}});
        // Every outcome ends the window's progress sheet through the one
        // finish of the import.
        const QString unreadable = Document::whyNotReadable(path);
        // The errno of a write the data folder refused while unpacking.
        int notWritten = 0;
        // Sets the reason and posts the finish. The first cause that applies wins: code "0" clears
        // the reason, then an unreadable file, then a refused write, then the content limit or
        // error text. It captures by reference, so it sees the values unpack leaves in notWritten,
        // and it must not outlive this function.
        auto finish = [&](const QString &code, const QString &error, PXContentLimits::Limit limit) {
            reason = code == QLatin1String("0") ? QString()
                     : !unreadable.isEmpty()    ? unreadable
                     : notWritten               ? PXWorkSpaceDocument::unpackReason(limit, notWritten)
                                                : PXWorkSpaceDocument::reasonFor(limit, error);
            shownBySheet = PXWorkSpaceDocument::postFinish(code, error, controller, reason, path);
        };
        PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
        // An unreadable file is never unpacked. It takes the same "-2" exit as a failed unpack,
        // but finish then reports the text held in unreadable.
        if (unreadable.isEmpty() && staging.unpack(path, &refusal, &notWritten)) {
            log->logInfoText(QStringLiteral("unzip success"));
            QFile file(staging.getTempPath() + QStringLiteral("/json"));
            // A json entry that cannot be opened gives an empty array, so a missing entry and an
            // empty one both end with code "-3".
            const QByteArray json = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (!json.isEmpty()) {
                PXSqliteModelManager::dataOperationWithoutDatabase([&] {
                    log->logInfoText(QStringLiteral("deserialization start..."));
                    // The mapper can set refusal, which finish later turns into the reason when
                    // the model comes back null.
                    built = readMapModelFromJson(json, &refusal);
                    log->logInfoText(QStringLiteral("deserialization end"));
                });
                // A save that was rolled back keeps nothing and shows no map.
                if (built && !PXSqliteModelManager::dataSaveinTransactionChecked([&] { built->saveDataToLocal(2); })) {
                    // Clearing the pointer is what makes finishImport take the failure route, as
                    // it judges success by the map alone.
                    built = nullptr;
                    log->logErrorText(QStringLiteral("save fail"));
                    finish(QStringLiteral("-1"), QStringLiteral("save fail"), refusal);
                } else if (built) {
                    finish(QStringLiteral("0"), {}, refusal);
                } else {
                    finish(QStringLiteral("-1"), QStringLiteral("model is null"), refusal);
                }
            } else {
                log->logErrorText(QStringLiteral("json is empty"));
                finish(QStringLiteral("-3"), QStringLiteral("json is empty"), refusal);
            }
        } else {
            log->logErrorText(QStringLiteral("unzip fail"));
            finish(QStringLiteral("-2"), QStringLiteral("unzip fail"), refusal);
        }
        // The JSON is already in memory and mapped by now, so the unpacked files are no longer
        // needed.
        staging.cleanTempPath();
    }
    // The tree step runs on a later turn of the main queue.
    QPointer<PXMainControllerEvent> self(this);
    const QString named = reason.isEmpty() ? reason : PXWorkSpaceDocument::failureTextForFile(path, reason);
    // The lambda copies its values, because the locals are gone when the queue runs it.
    QMetaObject::invokeMethod(
        this,
        [self, built, xmind, named, shownBySheet] {
            if (self)
                self->finishImport(built, xmind, named, shownBySheet);
        },
        Qt::QueuedConnection);
}

// Common end of both routes: a map is placed in the tree, a null map is reported. Without a view
// controller it does neither and logs no event.
void PXMainControllerEvent::finishImport(const PXMapModelPtr &map, bool xmind, const QString &reason, bool shownBySheet)
{
    if (!m_viewController)
        return;
    if (map) {
        PXTrackerSink::logEventWithCategory(kImportCategory, xmind ? QStringLiteral("导入Xmind文件成功")
                                                                   : QStringLiteral("导入Plexora文件成功"));
        // The right-clicked row is read at this moment, not when the import began. A row below 0
        // means none, and the map then goes to the root.
        const int row = m_fileList->rightSelectedIndex();
        std::shared_ptr<PXTreeNode> parentItem = row < 0 ? nullptr : m_fileList->treeNodeAtRow(row);
        // A row without a tree item stores into the root folder as well.
        if (!parentItem)
            parentItem = m_viewController->rootItem();
        if (!parentItem) {
            PXLogTextModel::sharedLogTextModel()->logErrorText(QStringLiteral("model is null"));
            return;
        }
        loadTreeNodeFromModel(map, parentItem, true);
        return;
    }
    PXTrackerSink::logEventWithCategory(kImportCategory, xmind ? QStringLiteral("导入Xmind文件失败")
                                                               : QStringLiteral("导入Plexora文件失败"));
    // The window's progress sheet already said it failed and why.
    if (shownBySheet)
        return;
    QPointer<PXMainControllerEvent> self(this);
    // Queued, so the alert opens after the current call has unwound. The view controller is
    // checked again in the lambda because it may go away in between.
    QMetaObject::invokeMethod(
        this,
        [self, reason] {
            if (!self || !self->m_viewController)
                return;
            auto *alert = new Alert();
            alert->setMessageText(PXWidgetResources::localizedString(QStringLiteral("family.album.load data failed"),
                                                                     QStringLiteral("Localize"), QString()));
            alert->setInformativeText(reason);
            alert->addButtonWithTitle(
                PXWidgetResources::localizedString(QStringLiteral("OK"), QStringLiteral("Localize"), QStringLiteral("OK")));
            alert->setObjectName(QStringLiteral("loadFailedAlert"));
            self->m_lastFailureAlert = alert;
            // The alert has no parent, so the closing callback is what frees it.
            alert->beginSheetModalForWindow(self->m_viewController->projectWindowView()->window(),
                                            [alert](qint64) { alert->deleteLater(); });
        },
        Qt::QueuedConnection);
}
