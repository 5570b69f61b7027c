// Import of a ".plexora" document or an XMind file into the project.

#include "projects/PXMainControllerEvent.h"

#include "common/PXLogTextModel.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/WidgetResources.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "documents/compat/PXXMindImport.h"
#include "platform/NotificationCenter.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString kImportCategory = QStringLiteral("导入文件操作");

QVariantMap finishObject(PXMainControllerEvent *event, const QString &code, const QString &error)
{
    QVariantMap map{{QStringLiteral("MainViewController"), QVariant::fromValue<QObject *>(event->parent())},
                    {QStringLiteral("PXImportFinish"), code}};
    if (!error.isEmpty())
        map.insert(QStringLiteral("Error"), error);
    return map;
}

} // namespace

void PXMainControllerEvent::importFile()
{
    PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("右键导入文件"));
    if (!m_viewController)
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

void PXMainControllerEvent::importFileAtPath(const QString &path)
{
    // The kind comes from the file's suffix, whatever case it is in.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool xmind = suffix == QLatin1String("xmind");
    const bool plexora = suffix == QLatin1String("plexora");
    PXLogTextModel *log = PXLogTextModel::sharedLogTextModel();
    PXMapModelPtr built;
    PXZipPath staging;
    PXZipPath::Scope scope(&staging);
    if (xmind) {
        const QString folder = staging.createTempPath();
        if (!folder.isEmpty() && PXZipArchive::unzipFileAtPath(path, folder)) {
            if (const auto dictionary = PXXMindImport::contentDictionaryOfFolder(folder))
                built = PXSqliteModelManager::getMapModelFromXMindDic(*dictionary, QFileInfo(path).completeBaseName());
        }
        staging.cleanTempPath();
    } else if (plexora) {
        const QString folder = staging.createTempPath();
        log->logInfoText(QStringLiteral("start unzip"));
        auto &center = NotificationCenter::defaultCenter();
        center.postNotification(QStringLiteral("PXImportStart"),
                                QVariantMap{{QStringLiteral("MainViewController"), QVariant::fromValue<QObject *>(parent())}});
        if (!folder.isEmpty() && PXZipArchive::unzipFileAtPath(path, folder)) {
            log->logInfoText(QStringLiteral("unzip success"));
            QFile file(folder + QStringLiteral("/json"));
            const QByteArray json = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (!json.isEmpty()) {
                PXSqliteModelManager::dataOperationWithoutDatabase([&] {
                    log->logInfoText(QStringLiteral("deserialization start..."));
                    built = PXSqliteModelManager::readMapModelFromJson(json);
                    log->logInfoText(QStringLiteral("deserialization end"));
                });
                if (built) {
                    PXSqliteModelManager::dataSaveinTransaction([&] { built->saveDataToLocal(2); });
                    center.postNotification(QStringLiteral("PXImportFinish"), finishObject(this, QStringLiteral("0"), {}));
                } else {
                    center.postNotification(QStringLiteral("PXImportFinish"),
                                            finishObject(this, QStringLiteral("-1"), QStringLiteral("model is null")));
                }
            } else {
                log->logErrorText(QStringLiteral("json is empty"));
                center.postNotification(QStringLiteral("PXImportFinish"),
                                        finishObject(this, QStringLiteral("-3"), QStringLiteral("json is empty")));
            }
        } else {
            log->logErrorText(QStringLiteral("unzip fail"));
            center.postNotification(QStringLiteral("PXImportFinish"),
                                    finishObject(this, QStringLiteral("-2"), QStringLiteral("unzip fail")));
        }
        staging.cleanTempPath();
    }
    // The tree step runs on a later turn of the main queue.
    QPointer<PXMainControllerEvent> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, built, xmind] {
            if (self)
                self->finishImport(built, xmind);
        },
        Qt::QueuedConnection);
}

void PXMainControllerEvent::finishImport(const PXMapModelPtr &map, bool xmind)
{
    if (!m_viewController)
        return;
    if (map) {
        PXTrackerSink::logEventWithCategory(kImportCategory, xmind ? QStringLiteral("导入Xmind文件成功")
                                                                   : QStringLiteral("导入Plexora文件成功"));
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
    QPointer<PXMainControllerEvent> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_viewController)
                return;
            auto *alert = new Alert();
            alert->setMessageText(PXWidgetResources::localizedString(QStringLiteral("family.album.load data failed"),
                                                                     QStringLiteral("Localize"), QString()));
            alert->addButtonWithTitle(
                PXWidgetResources::localizedString(QStringLiteral("OK"), QStringLiteral("Localize"), QStringLiteral("OK")));
            alert->setObjectName(QStringLiteral("loadFailedAlert"));
            self->m_lastFailureAlert = alert;
            alert->beginSheetModalForWindow(self->m_viewController->projectWindowView()->window(),
                                            [alert](qint64) { alert->deleteLater(); });
        },
        Qt::QueuedConnection);
}
