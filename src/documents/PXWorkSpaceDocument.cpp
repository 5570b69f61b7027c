#include "documents/PXWorkSpaceDocument.h"

#include "documents/Logging.h"
#include "common/PXAnalytics.h"
#include "model/PXDocumentProjects.h"
#include "model/PXImportProbe.h"
#include "documents/PXJsonMapper.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/AtomicWrite.h"

#include <QFile>

const QString PXWorkSpaceDocument::kImportStart = QStringLiteral("PXImportStart");
const QString PXWorkSpaceDocument::kImportFinish = QStringLiteral("PXImportFinish");
const QString PXWorkSpaceDocument::kOpenMapModel = QStringLiteral("openMapModelNotice");
const QString PXWorkSpaceDocument::kControllerKey = QStringLiteral("MainViewController");
const QString PXWorkSpaceDocument::kErrorKey = QStringLiteral("Error");
const QString PXWorkSpaceDocument::kExportEvent = QStringLiteral("节点导出成文件-成功状态");

PXWorkSpaceDocument::PXWorkSpaceDocument()
{
    m_logDebug = false;
}

void PXWorkSpaceDocument::setDisplayName(const QString &name)
{
    Document::setDisplayName(stringByDeletingPathExtension(name));
}

bool PXWorkSpaceDocument::writeSafelyToURL(const QString &path, const QString &typeName)
{
    const bool ok = Document::writeSafelyToURL(path, typeName);
    if (ok)
        reveal(path);
    return ok;
}

bool PXWorkSpaceDocument::writeToURL(const QString &path, const QString &)
{
    // The records are read, and pictures staged, on the main thread; only
    // zipping may run on the caller's thread. The staging lock is taken on
    // the main thread and given back here once zipping is done.
    PXZipPath *zipPath = PXZipPath::sharePath();
    QString staging;
    bool staged = false;
    runOnMainSync([&]() {
        PXZipArchive::lockStaging();
        staging = zipPath->createTempPath();
        if (m_mapModel) {
            const QByteArray json = PXJsonMapper::jsonDataForMap(m_mapModel);
            staged = writeFileAtomically(staging + QStringLiteral("/json"), json);
        }
        if (!staged) {
            zipPath->cleanTempPath();
            PXZipArchive::unlockStaging();
        }
    });
    if (!staged)
        return false;
    PXAnalytics::RecordEvent(kExportEvent);
    const bool zipped = PXZipArchive::createZipFileAtPath(path, staging);
    zipPath->cleanTempPath();
    PXZipArchive::unlockStaging();
    return zipped;
}

QVariant PXWorkSpaceDocument::getWorkSpaceModel() const
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    if (!projects)
        return {};
    const QVariantList list = projects->spaceModels();
    const QVariant front = PXImportProbe::current().projectOfMainWindow(list);
    if (front.isValid())
        return front;
    if (!list.isEmpty())
        return list.first();
    return {};
}

void PXWorkSpaceDocument::postFinish(const QString &code, const QString &error, const QVariant &controller)
{
    QVariantMap info;
    info.insert(kImportFinish, code);
    if (!error.isEmpty())
        info.insert(kErrorKey, error);
    if (controller.isValid())
        info.insert(kControllerKey, controller);
    NotificationCenter::defaultCenter().postNotification(kImportFinish, info);
}

bool PXWorkSpaceDocument::readFromURL(const QString &path, const QString &)
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    if (m_mapModel) {
        NotificationCenter::defaultCenter().postNotification(kOpenMapModel, m_receivingProject);
        return true;
    }
    if (!projects) {
        PXStore::logError(lcDocuments(), QStringLiteral("no project store for the document"));
        return false;
    }
    PXZipArchive::StagingGuard guard;
    setFileURL(path);
    if (projects->spaceModels().isEmpty())
        projects->initData();
    const QVariant project = getWorkSpaceModel();

    PXZipPath *zipPath = PXZipPath::sharePath();
    const QString staging = zipPath->createTempPath();
    PXStore::logInfo(lcDocuments(), QStringLiteral("start unzip"));
    const QVariant controller =
        project.isValid() ? PXImportProbe::current().controllerOfProject(project) : QVariant();
    QVariantMap start;
    if (controller.isValid())
        start.insert(kControllerKey, controller);
    NotificationCenter::defaultCenter().postNotification(kImportStart, start);

    if (!PXZipArchive::unzipFileAtPath(path, staging)) {
        PXStore::logError(lcDocuments(), QStringLiteral("unzip fail"));
        postFinish(QStringLiteral("-2"), QStringLiteral("unzip fail"), controller);
        return false;
    }
    return importUnpacked(project, controller);
}

bool PXWorkSpaceDocument::importUnpacked(const QVariant &project, const QVariant &controller)
{
    PXDocumentProjects *projects = PXDocumentProjects::current();
    PXZipPath *zipPath = PXZipPath::sharePath();
    PXStore::logInfo(lcDocuments(), QStringLiteral("unzip success"));
    QByteArray json;
    {
        QFile file(zipPath->getTempPath() + QStringLiteral("/json"));
        if (file.open(QIODevice::ReadOnly))
            json = file.readAll();
    }
    if (json.isEmpty()) {
        PXStore::logError(lcDocuments(), QStringLiteral("json is empty"));
        postFinish(QStringLiteral("-3"), QStringLiteral("json is empty"), controller);
        return false;
    }
    PXStore::logInfo(lcDocuments(), QStringLiteral("deserialization start..."));
    PXMapModelPtr map;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { map = readMapModelFromJson(json); });
    PXStore::logInfo(lcDocuments(), QStringLiteral("deserialization end"));
    if (!map) {
        zipPath->cleanTempPath();
        PXStore::logError(lcDocuments(), QStringLiteral("model is null"));
        postFinish(QStringLiteral("-1"), QStringLiteral("model is null"), controller);
        return false;
    }
    m_mapModel = map;

    QVariant receiving;
    bool created = false;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        if (project.isValid() && projects->addMapModel(project, map)) {
            receiving = project;
        } else {
            receiving = projects->spaceWithMapModel(map);
            created = true;
        }
    });
    m_receivingProject = receiving;
    PXSqliteModelManager::dataSaveinTransaction(
        [&]() { projects->saveDataToLocalWithID(receiving, map->identifier(), ST_IMPORT); });
    if (created)
        projects->putFirst(receiving);
    runOnMainSync([&]() { NotificationCenter::defaultCenter().postNotification(kOpenMapModel, receiving); });
    zipPath->cleanTempPath();
    postFinish(QStringLiteral("0"), QString(), controller);
    return true;
}
